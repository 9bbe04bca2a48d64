#include "app/publish/PublishFeature.h"

#include "app/CommandRegistry.h"
#include "app/FrameServices.h"
#include "app/publish/PublishDialog.h"

namespace corvell {
namespace {

void publish(FrameServices& frame) {
    CProject* project = frame.project();
    if (!project || frame.busy()) return;
    // Each run pauses the change watch itself (a local site may lie inside
    // the project); changes made outside while the dialog is open are taken
    // up by the dialog's own timer, between runs.
    frame.runBusy(
        [&frame, project] {
            PublishDialog::run(*project, frame.prompt(), frame.settingsPath(), frame.applicationDirectory(),
                               frame.dialogParent(), [&frame] { return frame.takeOutsideChanges(); });
        },
        BusyChanges::Outside);
}

}  // namespace

void registerPublishCommands(CommandRegistry& registry, FrameServices& frame) {
    registry.bind(cmd::Publish, [&frame] { publish(frame); });
}

}  // namespace corvell
