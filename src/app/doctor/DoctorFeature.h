#pragma once
// The link doctor's commands: Broken Links and Orphan Files with their
// dialogs, and the Fix Broken Links dialog for a broken target shown in a
// view, a pocket or another dialog.
namespace corvell {

class CommandRegistry;
class FrameServices;

void registerDoctorCommands(CommandRegistry& registry, FrameServices& frame);

}  // namespace corvell
