#pragma once
// Every feature's commands, bound in one place when the window is built.
namespace corvell {

class CommandRegistry;
class FrameServices;

void registerFeatureCommands(CommandRegistry& registry, FrameServices& frame);

}  // namespace corvell
