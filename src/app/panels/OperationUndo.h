#pragma once
// Edit > Undo and Redo for the project's file operations (move, rename,
// copy, delete), over the project's OperationHistory. Each runs as a file
// operation of its own behind the progress dialog; afterwards the site is
// mapped again and saved. The entries name the operation, and a step the
// disk no longer allows is disabled with its reason as the entry's tip and
// status text; the disk is looked at when a menu is about to be shown and
// again when the command runs.
namespace corvell {

class CProject;
class CommandRegistry;
class FrameServices;
struct CommandState;

void registerUndoCommands(CommandRegistry& registry, FrameServices& frame);

// Fills the Undo and Redo names and the reasons found at the last check.
void describeOperationUndo(CProject* project, CommandState& state);
// Looks at the disk for what stops an undo or redo now.
void checkOperationUndo(CProject* project);

}  // namespace corvell
