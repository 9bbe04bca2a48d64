#pragma once
// The Publish command: the destination sites and their runs.
namespace corvell {

class CommandRegistry;
class FrameServices;

void registerPublishCommands(CommandRegistry& registry, FrameServices& frame);

}  // namespace corvell
