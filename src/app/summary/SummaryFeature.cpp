#include "app/summary/SummaryFeature.h"

#include "app/CommandRegistry.h"
#include "app/FrameServices.h"
#include "app/summary/SummaryDialogs.h"

namespace corvell {

void registerSummaryCommands(CommandRegistry& registry, FrameServices& frame) {
    registry.bind(cmd::Summary, [&frame] {
        CProject* project = frame.project();
        if (!project || frame.busy()) return;
        // The worker reads the project while its progress dialog is up:
        // nothing may remap it meanwhile.
        frame.runBusy([&frame, project] { runSummaryCommand(*project, frame.prompt(), frame.dialogParent()); },
                      BusyChanges::Own);
    });
}

}  // namespace corvell
