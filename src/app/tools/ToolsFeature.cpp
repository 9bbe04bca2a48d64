/*
 * Binds the tool commands to the registry. Three of them go straight to runToolCommand with the
 * settings and the default launcher, while Change Livery runs inside runBusy, with a change
 * watcher of its own around it when the frame is not watching already.
 */
#include "app/tools/ToolsFeature.h"

#include <memory>

#include "app/CommandRegistry.h"
#include "app/FrameServices.h"
#include "integration/ExternalTools.h"
#include "integration/ProgramLauncher.h"
#include "project/CProject.h"
#include "project/ChangeWatcher.h"
#include "support/AppSettings.h"

namespace corvell {
namespace {

void changeLivery(FrameServices& frame) {
    if (frame.busy()) return;
    CProject* project = frame.project();
    // The library rewrites pages while the program waits in front: the
    // watcher notes what it changed, as it would for any other program.
    std::unique_ptr<ChangeWatcher> watch;
    if (project && !frame.changesWatched() && !project->rootFolder().empty()) {
        watch = std::make_unique<ChangeWatcher>(*project, project->rootFolder());
        // A watcher that cannot start is dropped, and the command runs without one.
        if (!watch->start()) watch.reset();
    }
    frame.runBusy(
        [&frame, project] {
            ChangeLivery command(frame.prompt());
            (void)command.run(project, frame.dialogParent());
        },
        BusyChanges::Outside);
    // Stopped only after runBusy returns, so the watch spans the whole run.
    if (watch) watch->stop();
}

}  // namespace

void registerToolCommands(CommandRegistry& registry, FrameServices& frame) {
    for (int id : {cmd::StyleSheets, cmd::ConvertDocuments, cmd::ConversionOptions})
        registry.bind(
            id, [&frame, id] { runToolCommand(static_cast<ToolCommand>(id), frame.settings(), defaultLauncher()); });
    registry.bind(cmd::ChangeLivery, [&frame] { changeLivery(frame); });
}

}  // namespace corvell
