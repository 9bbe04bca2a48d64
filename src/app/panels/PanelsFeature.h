#pragma once
// The project's file commands, run on the project panel's choice: New
// Folder, Cut, Copy, Paste, Delete, Rename; Properties; and links created
// to files dropped on a page of a view.
namespace corvell {

class CommandRegistry;
class FrameServices;

void registerPanelCommands(CommandRegistry& registry, FrameServices& frame);

}  // namespace corvell
