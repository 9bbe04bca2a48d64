#pragma once
// The Summary command: the site's figures, counted on a worker thread.
namespace corvell {

class CommandRegistry;
class FrameServices;

void registerSummaryCommands(CommandRegistry& registry, FrameServices& frame);

}  // namespace corvell
