/*
 * Binds the find, replace and undo commands and the pocket action to the functions that carry them
 * out. A find or replace fills a fresh FindCommandHost from the frame, and its callbacks lead back
 * to the frame's status line, remap and editor.
 */
#include "app/find/FindFeature.h"

#include "app/CommandRegistry.h"
#include "app/FrameServices.h"
#include "app/StatusLine.h"
#include "app/find/FindCommand.h"
#include "project/SiteFile.h"
#include "support/AppSettings.h"

namespace corvell {
namespace {

void findCommand(FrameServices& frame, bool replace) {
    runProjectCommand(frame, [&frame, replace](CProject& project) {
        FindCommandHost host;
        host.project = &project;
        host.prompt = &frame.prompt();
        host.undo = &frame.replaceUndo();
        host.profilePath = frame.settingsPath();
        host.applicationDirectory = frame.settings().applicationDirectory;
        host.parent = frame.dialogParent();
        // The callbacks capture the frame by reference, so the frame must outlive the command.
        host.status = [&frame](const QString& text) { frame.statusLine().showProgress(text, QString()); };
        host.ready = [&frame] { frame.statusLine().endProgress(); };
        host.remap = [&frame] { frame.remapNow(); };
        host.editor = [&frame](const FindRequest& request) { frame.openInEditor(request); };
        runFindCommand(host, replace);
    });
}

void undoReplaceCommand(FrameServices& frame) {
    // With nothing to undo, the command ends before runProjectCommand is entered.
    if (!frame.replaceUndo().available()) return;
    runProjectCommand(frame, [&frame](CProject&) {
        // The map needs rebuilding only if at least one page was restored.
        if (undoReplace(frame.replaceUndo(), frame.prompt())) frame.remapNow();
    });
}

}  // namespace

void registerFindCommands(CommandRegistry& registry, FrameServices& frame) {
    registry.bind(cmd::Find, [&frame] { findCommand(frame, false); });
    registry.bind(cmd::Replace, [&frame] { findCommand(frame, true); });
    registry.bind(cmd::UndoReplace, [&frame] { undoReplaceCommand(frame); });
    registry.recordActions().pocketCommand = [&frame](SiteFile* record, const std::string& command) {
        if (!record) return;
        // The page comes from the record, not from the stored command, which entries of one pocket
        // may share.
        runPocketCommand(frame.prompt(), command, record->fullPath(),
                         [&frame](const FindRequest& request) { frame.openInEditor(request); });
    };
}

}  // namespace corvell
