/*
 * Connects the Undo and Redo commands to the project's operation history. Running a step asks the
 * history afresh whether it is refused, while the menu state is filled from the result of the last
 * check, so checkOperationUndo() has to come before describeOperationUndo() for current reasons.
 */
#include "app/panels/OperationUndo.h"

#include "app/CommandRegistry.h"
#include "app/CommandTable.h"
#include "app/FileOperationRunner.h"
#include "app/FrameServices.h"
#include "app/StatusLine.h"
#include "project/CProject.h"
#include "project/OperationHistory.h"
#include "project/UserPrompt.h"

namespace corvell {
namespace {

enum class Step { Undo, Redo };

// Both directions share one path and differ only in the history calls. Nothing happens without a
// project or while other work is running.
void runStep(FrameServices& frame, Step step) {
    CProject* project = frame.project();
    if (!project || frame.busy() || FileOperationRunner::isRunning()) return;
    OperationHistory& history = project->operationHistory();
    const bool undoing = step == Step::Undo;
    // The disk may have changed since the menu was shown (or the key pressed
    // without it).
    if (const auto why = undoing ? history.undoRefusal() : history.redoRefusal()) {
        // Stores the fresh findings, so that the updateCommands() below can show them in the menu.
        history.check();
        frame.prompt().message(*why, kAppTitle);
        frame.updateCommands();
        return;
    }
    frame.runBusy(
        [&] {
            const bool done = FileOperationRunner::run(
                frame.dialogParent(), *project, frame.prompt(),
                [&](FileOperations& ops) { return undoing ? history.undo(ops) : history.redo(ops); });
            // A step that did not succeed skips the remap and the save, but the views, status line
            // and menu below are still settled.
            if (!done) return;
            // As after the operation itself: the site mapped again and kept.
            frame.remapNow();
            frame.saveProject();
        },
        BusyChanges::Own);
    frame.settleViews();
    frame.statusLine().endProgress();
    history.check();
    frame.updateCommands();
}

}  // namespace

void registerUndoCommands(CommandRegistry& registry, FrameServices& frame) {
    registry.bind(cmd::Undo, [&frame] { runStep(frame, Step::Undo); });
    registry.bind(cmd::Redo, [&frame] { runStep(frame, Step::Redo); });
}

void describeOperationUndo(CProject* project, CommandState& state) {
    if (!project) return;
    const OperationHistory& history = project->operationHistory();
    state.undoName = history.undoName();
    state.redoName = history.redoName();
    // An empty string stands for a step that is not refused.
    state.undoRefusal = history.checkedUndoRefusal().value_or(std::string());
    state.redoRefusal = history.checkedRedoRefusal().value_or(std::string());
}

void checkOperationUndo(CProject* project) {
    if (project) project->operationHistory().check();
}

}  // namespace corvell
