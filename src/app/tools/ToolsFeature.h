#pragma once
// The Tools menu's outside programs: the style sheet editor, document
// conversion and its options, and Change Livery (a plug-in library that
// rewrites the site's pages).
namespace corvell {

class CommandRegistry;
class FrameServices;

void registerToolCommands(CommandRegistry& registry, FrameServices& frame);

}  // namespace corvell
