#pragma once
// The window's Find, Replace and Undo Replace commands, and the pocket
// entries' commands (a stored request sent to the HTML editor).
namespace corvell {

class CommandRegistry;
class FrameServices;

void registerFindCommands(CommandRegistry& registry, FrameServices& frame);

}  // namespace corvell
