#pragma once
// The commands that reach beyond the site's folder: External Links (every
// web address the site links to, checked), Import Site and View Site.
namespace corvell {

class CommandRegistry;
class FrameServices;

void registerExternalCommands(CommandRegistry& registry, FrameServices& frame);

}  // namespace corvell
