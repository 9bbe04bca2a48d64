/*
 * Runs file operations on a small site on disk, then steps back and forth through the project's
 * history and compares the whole folder tree at each stop. The history belongs to the project, so
 * a step recorded through one FileOperations object can be undone or redone through another.
 * Answers to questions are queued in the scripted prompt before the operation runs. The refusal
 * tests change the disk between the steps and expect the exact reason, with a refused undo leaving
 * both the disk and the history as they were.
 */
#include "project/OperationHistory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "common/OutsideSite.h"
#include "project/CProject.h"
#include "project/FileOperations.h"
#include "project/OperationJournal.h"
#include "project/ScriptedPrompt.h"
#include "project/Trash.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using test::ScriptedPrompt;

// The site of OutsideSite (links that leave the site folder, symbolic
// links), with a style sheet, pages that link to it from two folders and
// a folder to move into.
struct HistorySite : test::OutsideSite {
    // Declared before project, whose context keeps a pointer to it. Members are destroyed in
    // reverse order, so the project goes while the prompt still exists.
    ScriptedPrompt prompt;
    std::unique_ptr<CProject> project;

    // The pages must be on disk before createFromFile maps them. They link to one another and to
    // the style sheet, so moving or renaming one of these files leaves links in others to repair.
    HistorySite() {
        dir.write("site/a.html",
                  "<html><head><link rel=\"stylesheet\" href=\"css/site.css\"></head><body><p>kite a</p>"
                  "<a href=\"index.html\">home</a> <a href=\"about.html\">about</a> "
                  "<a href=\"docs/guide.html#start\">guide</a></body></html>\n");
        dir.write("site/about.html",
                  "<html><head><link rel=\"stylesheet\" href=\"css/site.css\"></head><body>"
                  "<a href=\"a.html\">a</a> <a href=\"docs/guide.html\">guide</a> <img src=\"img/logo.png\">"
                  "</body></html>\n");
        dir.write("site/docs/guide.html",
                  "<html><head><link rel=\"stylesheet\" href=\"../css/site.css\"></head><body id=\"start\">"
                  "<a href=\"../about.html\">about</a> <a href=\"../a.html\">a</a></body></html>\n");
        dir.write("site/css/site.css", "body { background: url(../img/logo.png); }\n");
        dir.write("site/img/logo.png", std::string("\x89PNG\r\n\x1a\n", 8));
        fs::create_directories(root / "archive");
        ProjectContext context;
        context.prompt = &prompt;
        project = std::make_unique<CProject>(context);
        // Not an ASSERT, because gtest's fatal checks return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(project->createFromFile(home.string()));
    }

    // Every file, folder and symbolic link under the site folder with its
    // bytes, but the project's own files (saved after every operation).
    std::map<std::string, std::string> siteFiles() const {
        // The old copies of rewritten pages are freed in the background.
        background_cleanup::wait();
        // Folders are entered with a trailing slash and an empty value, so an empty folder counts
        // too and a folder cannot be taken for a file: docs gives "docs/", its page
        // "docs/guide.html".
        std::map<std::string, std::string> files;
        // By default the iterator does not descend into symbolic links to folders, so files beyond
        // them stay out of this map.
        for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
            const fs::path p = it->path();
            const std::string ext = p.extension().string();
            if (ext == ".wsp" || ext == ".wsm" || ext == ".journal") continue;
            const std::string key = p.lexically_relative(root).string();
            // Tested first because is_directory() follows links, and a link to a folder would
            // otherwise be recorded as a folder.
            if (it->is_symlink()) files[key] = "-> " + fs::read_symlink(p).string();
            else if (it->is_directory()) files[key + "/"] = "";
            else files[key] = test::readFile(p);
        }
        return files;
    }

    OperationHistory& history() { return project->operationHistory(); }
    // The new FileOperations knows nothing of the operation being undone, so what the step needs
    // has to come from the project's history.
    bool undo() {
        FileOperations ops(*project, prompt);
        return history().undo(ops);
    }
    bool redo() {
        FileOperations ops(*project, prompt);
        return history().redo(ops);
    }
    std::string path(const char* relative) const { return (root / relative).string(); }
};

// The name in undoName is expected for the undo and for the redo of the same step. Where
// asksRepair is set, one Yes must be queued before run for the question about repairing links.
struct OperationCase {
    const char* name;
    const char* undoName;
    std::function<bool(HistorySite&, FileOperations&)> run;
    bool asksRepair;
};

// The refusal test below picks rows by index, 0 for the move, 3 for the copy and 4 for the delete,
// so new rows belong at the end. The copy row negates empty() because copy returns a container,
// and an empty one counts as failure here.
const OperationCase kOperations[] = {
    {"move", "Move 'site.css'",
     [](HistorySite& s, FileOperations& ops) { return ops.move({s.path("css/site.css")}, s.path("archive")); }, true},
    {"move folder", "Move 'docs'",
     [](HistorySite& s, FileOperations& ops) { return ops.move({s.path("docs")}, s.path("archive")); }, true},
    {"rename", "Rename 'about.html'",
     [](HistorySite& s, FileOperations& ops) { return ops.rename(s.path("about.html"), "about-us.html"); }, true},
    {"copy", "Copy 'docs'",
     [](HistorySite& s, FileOperations& ops) { return !ops.copy({s.path("docs")}, s.path("archive")).empty(); }, false},
    {"delete", "Delete 'about.html'",
     [](HistorySite& s, FileOperations& ops) { return ops.remove({s.path("about.html")}); }, false},
};

TEST(OperationHistory, UndoRedoUndoLeavesTheSiteByteForByte) {
    for (const OperationCase& c : kOperations) {
        SCOPED_TRACE(c.name);
        HistorySite site;
        const auto outside = site.outsideFiles();
        const auto before = site.siteFiles();
        if (c.asksRepair) site.prompt.push(Answer::Yes);
        {
            FileOperations ops(*site.project, site.prompt);
            ASSERT_TRUE(c.run(site, ops));
        }
        const auto after = site.siteFiles();
        // Without a visible change the comparisons after each undo would pass even if undo did
        // nothing.
        ASSERT_NE(after, before);
        EXPECT_EQ(site.history().undoName(), c.undoName);
        EXPECT_FALSE(site.history().hasRedo());
        const std::size_t asked = site.prompt.questions.size();

        // The steps are undo, redo, undo: round 0 does the first two and round 1 stops after its
        // undo, so the loop ends with nothing left to undo.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            EXPECT_EQ(site.history().undoRefusal(), std::nullopt);
            ASSERT_TRUE(site.undo());
            EXPECT_EQ(site.siteFiles(), before);
            EXPECT_EQ(site.history().redoName(), c.undoName);
            if (round == 1) break;
            EXPECT_EQ(site.history().redoRefusal(), std::nullopt);
            ASSERT_TRUE(site.redo());
            EXPECT_EQ(site.siteFiles(), after);
            EXPECT_EQ(site.history().undoName(), c.undoName);
        }
        EXPECT_FALSE(site.history().hasUndo());
        // The repair answer given once holds for every step after it.
        EXPECT_EQ(site.prompt.questions.size(), asked);
        EXPECT_FALSE(site.prompt.unexpected);
        // gtest evaluates the streamed message only when the check fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(site.prompt.messages.empty()) << site.prompt.messages.front().text;
        EXPECT_EQ(site.outsideFiles(), outside);
    }
}

TEST(OperationHistory, AnUndoTheDiskNoLongerAllowsIsRefusedWithItsReason) {
    struct Case {
        const char* name;
        std::function<bool(HistorySite&, FileOperations&)> run;
        bool asksRepair;
        std::function<void(HistorySite&)> meanwhile;
        const char* reason;
    };
    // The first case works because about.html links to css/site.css, so the move rewrote it. An
    // edit inside a copied folder is reported under the folder that was copied, archive/docs,
    // while a moved file is reported by its own path.
    const Case cases[] = {
        {"a rewritten page edited", kOperations[0].run, true,
         [](HistorySite& s) { s.dir.write("site/about.html", "<html><body>edited</body></html>\n"); },
         "Cannot undo Move 'site.css': about.html changed since"},
        {"the moved file edited", kOperations[0].run, true,
         [](HistorySite& s) { s.dir.write("site/archive/site.css", "p {}\n"); },
         "Cannot undo Move 'site.css': archive/site.css changed since"},
        {"a file in the way", kOperations[0].run, true,
         [](HistorySite& s) { s.dir.write("site/css/site.css", "new\n"); },
         "Cannot undo Move 'site.css': css/site.css is in the way"},
        {"the trash emptied", kOperations[4].run, false,
         [](HistorySite& s) { fs::remove_all(homeTrashFolder() / "files"); },
         "Cannot undo Delete 'about.html': about.html is no longer in the trash"},
        {"a copy edited", kOperations[3].run, false,
         [](HistorySite& s) { s.dir.write("site/archive/docs/guide.html", "mine now\n"); },
         "Cannot undo Copy 'docs': archive/docs changed since"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistorySite site;
        if (c.asksRepair) site.prompt.push(Answer::Yes);
        {
            FileOperations ops(*site.project, site.prompt);
            ASSERT_TRUE(c.run(site, ops));
        }
        c.meanwhile(site);
        // Taken after the change made in between, so a refused undo must leave that change in
        // place too. The step itself stays in the history, open to undo, and no redo appears.
        const auto now = site.siteFiles();
        EXPECT_EQ(site.history().undoRefusal(), std::optional<std::string>(c.reason));
        EXPECT_FALSE(site.undo());
        EXPECT_EQ(site.siteFiles(), now);
        EXPECT_TRUE(site.history().hasUndo());
        EXPECT_FALSE(site.history().hasRedo());
    }
}

TEST(OperationHistory, ARedoIsRefusedOnceAPageChangedAfterTheUndo) {
    HistorySite site;
    site.prompt.push(Answer::Yes);
    {
        FileOperations ops(*site.project, site.prompt);
        ASSERT_TRUE(ops.rename(site.path("about.html"), "about-us.html"));
    }
    ASSERT_TRUE(site.undo());
    // guide.html links to about.html, so the rename rewrote it and the undo put it back. A redo
    // would have to rewrite it again, but the page is no longer the one the undo left.
    site.dir.write("site/docs/guide.html", "<html><body>rewritten by hand</body></html>\n");
    EXPECT_EQ(site.history().redoRefusal(),
              std::optional<std::string>("Cannot redo Rename 'about.html': docs/guide.html changed since"));
    EXPECT_FALSE(site.redo());
    EXPECT_TRUE(fs::exists(site.path("about.html")));
}

TEST(OperationHistory, ANewOperationForgetsTheRedoAndAMoveThatReplacedCannotBeUndone) {
    HistorySite site;
    // The move below lands on this file and replaces it, which is the reason given when its undo
    // is refused.
    site.dir.write("site/archive/site.css", "older\n");
    site.prompt.push(Answer::Yes);  // repair
    site.prompt.push(Answer::Yes);  // replace the file in the archive
    {
        FileOperations ops(*site.project, site.prompt);
        ASSERT_TRUE(ops.move({site.path("css/site.css")}, site.path("archive")));
    }
    EXPECT_EQ(site.history().undoRefusal(),
              std::optional<std::string>("Cannot undo Move 'site.css': it replaced the site.css that was there"));
    FileOperations ops(*site.project, site.prompt);
    // The delete lies above the move in the history and undo takes the newest step first, so it
    // succeeds although the move beneath it is refused.
    ASSERT_TRUE(ops.remove({site.path("img/logo.png")}));
    ASSERT_TRUE(site.undo());
    EXPECT_TRUE(site.history().hasRedo());
    // A new operation drops the undone delete from the redo side and becomes the next step to
    // undo, on top of the move.
    ASSERT_FALSE(ops.copy({site.path("a.html")}, site.path("docs")).empty());
    EXPECT_FALSE(site.history().hasRedo());
    EXPECT_EQ(site.history().undoName(), "Copy 'a.html'");
}

}  // namespace
}  // namespace corvell
