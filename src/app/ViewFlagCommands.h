#pragma once
// The View menu's switches: Mark Site Files, Legend, Show Duplicate Links
// and Full View. Each flips its flag, tells the views, and those kept
// across sessions go to the settings file.
namespace corvell {

class CommandRegistry;
class FrameServices;

void registerViewFlagCommands(CommandRegistry& registry, FrameServices& frame);

}  // namespace corvell
