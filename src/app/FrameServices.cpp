/*
 * Runs work on the open project as the program's own change, then ends the progress display and
 * refreshes the commands.
 */
#include "app/FrameServices.h"

#include "app/StatusLine.h"
#include "project/CProject.h"

namespace corvell {

void runProjectCommand(FrameServices& frame, const std::function<void(CProject&)>& work) {
    CProject* project = frame.project();
    if (!project || frame.busy()) return;
    frame.runBusy([&] { work(*project); }, BusyChanges::Own);
    frame.statusLine().endProgress();
    frame.updateCommands();
}

}  // namespace corvell
