#include "app/doctor/DoctorFeature.h"

#include "app/CommandRegistry.h"
#include "app/FrameServices.h"
#include "app/doctor/FixBrokenLinksDialog.h"
#include "app/doctor/SiteSearchDialog.h"
#include "project/CProject.h"

namespace corvell {
namespace {

void fixBrokenLink(FrameServices& frame, SiteFile* record) {
    if (!record) return;
    runProjectCommand(frame, [&frame, record](CProject& project) {
        // The fix remaps; the Web View lets go of the old records when the
        // remap starts and draws the new ones after it, so it stays painted
        // under the dialog.
        project.setCurrentRecord(record);
        FixBrokenLinksDialog dialog(project, frame.prompt(), true, frame.dialogParent());
        // Each fix is kept the moment it is made, not when the dialog closes.
        dialog.setAfterFix([&frame] { frame.saveProject(); });
        dialog.exec();
        frame.settleViews();
        frame.saveProject();
    });
}

// A search, its dialog and the fixes made from it; a fix remaps, and the
// Web View follows the remap's hints and stays painted under the dialogs.
void searchCommand(FrameServices& frame, bool brokenLinks) {
    runProjectCommand(frame, [&frame, brokenLinks](CProject& project) {
        if (brokenLinks)
            BrokenLinksDialog::run(project, frame.prompt(), frame.dialogParent(), [&frame] { frame.saveProject(); });
        else OrphanFilesDialog::run(project, frame.prompt(), frame.dialogParent());
        frame.settleViews();
        // Fixed links and the search's pocket are kept at once.
        frame.saveProject();
    });
}

}  // namespace

void registerDoctorCommands(CommandRegistry& registry, FrameServices& frame) {
    registry.bind(cmd::BrokenLinks, [&frame] { searchCommand(frame, true); });
    registry.bind(cmd::OrphanFiles, [&frame] { searchCommand(frame, false); });
    RecordActions& actions = registry.recordActions();
    actions.fixBrokenLink = [&frame](SiteFile* record) { fixBrokenLink(frame, record); };
    actions.fixCurrentRecord = [&frame](CProject& project, UserPrompt& prompt, QWidget* parent) {
        // Mapped again and kept after each fix, as from the views.
        FixBrokenLinksDialog fix(project, prompt, true, parent);
        fix.setAfterFix([&frame] { frame.saveProject(); });
        fix.exec();
    };
}

}  // namespace corvell
