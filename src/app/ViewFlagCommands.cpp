/*
 * Binds the view switches to one function that flips the flag in the window's shared ViewFlags,
 * then tells the project's views the new value. Two of the switches are also written to the
 * settings file.
 */
#include "app/ViewFlagCommands.h"

#include "app/CommandRegistry.h"
#include "app/FrameServices.h"
#include "project/CProject.h"
#include "support/AppSettings.h"
#include "support/IniFile.h"

namespace corvell {
namespace {

void toggleViewFlag(FrameServices& frame, int id) {
    CProject* project = frame.project();
    // Without a project the flags stay as they are.
    if (!project) return;
    ViewFlags& flags = frame.viewFlags();
    IniFile profile(frame.settingsPath());
    switch (id) {
        case cmd::MarkSiteFiles:
            flags.viewSiteFiles = !flags.viewSiteFiles;
            // Two hints go out in this order, the second with the flag already flipped.
            project->notifyViews(ViewHint::RemapAboutToStart);
            project->notifyViews(ViewHint::MarkSiteFiles, flags.viewSiteFiles);
            (void)profile.writeInt("options", "view site files", flags.viewSiteFiles ? 1 : 0);
            break;
        case cmd::Legend:
            // Neither this flag nor the one for duplicate links is written to the profile here.
            flags.showLegend = !flags.showLegend;
            project->notifyViews(ViewHint::Legend, flags.showLegend);
            break;
        case cmd::ShowDuplicateLinks:
            flags.showDuplicateLinks = !flags.showDuplicateLinks;
            project->notifyViews(ViewHint::DuplicateLinks, flags.showDuplicateLinks);
            break;
        case cmd::FullView:
            flags.fullView = !flags.fullView;
            project->notifyViews(ViewHint::FullView, flags.fullView);
            (void)profile.writeInt("options", "full view", flags.fullView ? 1 : 0);
            break;
        default: break;
    }
}

}  // namespace

void registerViewFlagCommands(CommandRegistry& registry, FrameServices& frame) {
    // The id is captured by value because the loop variable is gone when the command runs; frame
    // is held by reference and must outlive the bindings.
    for (int id : {cmd::MarkSiteFiles, cmd::Legend, cmd::ShowDuplicateLinks, cmd::FullView})
        registry.bind(id, [&frame, id] { toggleViewFlag(frame, id); });
}

}  // namespace corvell
