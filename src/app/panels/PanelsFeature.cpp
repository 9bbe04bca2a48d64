/*
 * Binds the panel's file commands, Properties, undo and link creation to the frame. Most file
 * commands do no work here: they send a hint through the project, and the tree panel acts on it
 * with the paths it holds. The frame's clipboard state only records whether those paths were cut
 * or copied, so the two have to change together. Commands that change files run inside runBusy(),
 * and are refused while the frame is already busy.
 */
#include "app/panels/PanelsFeature.h"

#include <QTimer>

#include "app/CommandRegistry.h"
#include "app/FrameServices.h"
#include "app/GuiPrompt.h"
#include "app/StatusLine.h"
#include "app/panels/CTreeProjectView.h"
#include "app/panels/OperationUndo.h"
#include "app/panels/PropertiesDialog.h"
#include "office/ProgramOfficeLinks.h"
#include "project/CProject.h"
#include "project/FileKinds.h"
#include "project/LinkCreation.h"

namespace corvell {
namespace {

// After a cut the state becomes Empty, so a second paste sends no hint; after a copy it stays and
// the files can be pasted again.
void pasteCommand(CProject& project, ClipboardState& clipboard) {
    if (clipboard == ClipboardState::Cut) {
        project.notifyViews(ViewHint::PasteAfterCut);
        clipboard = ClipboardState::Empty;
    } else if (clipboard == ClipboardState::Copied) {
        project.notifyViews(ViewHint::PasteAfterCopy);
    }
}

void deleteCommand(FrameServices& frame) {
    // The wait cursor lasts until the function returns, so it also covers settling the views.
    WaitCursor wait;
    (void)frame.projectPanel().deleteSelected();
    // A remap that failed half way leaves the views waiting.
    frame.settleViews();
    frame.statusLine().endProgress();
}

// The busy check keeps a command from starting inside another one, for instance while a question
// of the first is still open.
void fileCommand(FrameServices& frame, int id) {
    CProject* project = frame.project();
    if (!project || frame.busy()) return;
    frame.runBusy(
        [&frame, project, id] {
            ClipboardState& clipboard = frame.clipboard();
            switch (id) {
                case cmd::NewFolder: project->notifyViews(ViewHint::NewFolder); break;
                case cmd::Cut:
                    // The hint makes the panel note its selected paths; the state set next decides
                    // which paste hint pasteCommand() sends later.
                    project->notifyViews(ViewHint::Cut);
                    clipboard = ClipboardState::Cut;
                    break;
                case cmd::Copy:
                    project->notifyViews(ViewHint::Copy);
                    clipboard = ClipboardState::Copied;
                    break;
                case cmd::Paste: pasteCommand(*project, clipboard); break;
                case cmd::Delete: deleteCommand(frame); break;
                case cmd::Rename: project->notifyViews(ViewHint::Rename); break;
                default: break;
            }
        },
        BusyChanges::Own);
}

// The properties of the first selected local file.
void showProperties(FrameServices& frame) {
    CProject* project = frame.project();
    if (!project) return;
    // Records that are not local files are passed over, and the loop ends after one dialog. With
    // no local file selected nothing opens.
    for (const SiteFile* record : project->selection()) {
        if (!record->isLocalFileURL()) continue;
        PropertiesDialog dialog(QString::fromStdString(record->fullPath()),
                                QString::fromStdString(displayKind(*record)), frame.dialogParent());
        dialog.exec();
        return;
    }
}

// Links to the files go into the page (after the question), then the site
// is mapped again.
void createLinksTo(FrameServices& frame, SiteFile* page, const std::vector<std::string>& files) {
    CProject* project = frame.project();
    if (!project || frame.busy() || !page) return;
    // Turns true only for the outcome Added, so any other outcome leads to no remap.
    bool added = false;
    frame.runBusy(
        [&] {
            // Handed to createLinks() for adding a link to an office document. Exactly 1 from
            // addLink() counts as success; otherwise the reason goes back through why.
            const OfficeLinkAdder office = [](const std::string& document, const std::string& text,
                                              const std::string& address, std::string& why) {
                OfficeLinks& links = programOfficeLinks();
                if (links.addLink(document, text, address, {}) == 1) return true;
                why = links.lastError();
                return false;
            };
            added = createLinks(*project, files, *page, frame.prompt(), office) == LinkCreationOutcome::Added;
        },
        BusyChanges::Own);
    // The views show the new links once the site is mapped again.
    if (added) QTimer::singleShot(0, frame.dialogParent(), [&frame] { frame.remapProject(); });
}

}  // namespace

void registerPanelCommands(CommandRegistry& registry, FrameServices& frame) {
    // The id is captured by value because the loop variable is gone when the command runs. The
    // frame is held by reference and must outlive the registered commands.
    for (int id : {cmd::NewFolder, cmd::Cut, cmd::Copy, cmd::Paste, cmd::Delete, cmd::Rename})
        registry.bind(id, [&frame, id] { fileCommand(frame, id); });
    registry.bind(cmd::Properties, [&frame] { showProperties(frame); });
    registerUndoCommands(registry, frame);
    registry.recordActions().createLinks = [&frame](SiteFile* page, const std::vector<std::string>& files) {
        createLinksTo(frame, page, files);
    };
}

}  // namespace corvell
