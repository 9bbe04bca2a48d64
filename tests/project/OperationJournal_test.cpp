// File operations as transactions: Cancel late in a move still means that
// nothing happened, a replaced file comes back when the move is undone, and
// recovery reads only what a journal holds whole: a torn commit mark is no
// commit, a journal that is not one stops every operation until the user
// has looked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "common/TempDir.h"
#include "project/CProject.h"
#include "project/FileOperations.h"
#include "project/OperationJournal.h"
#include "project/ScriptedPrompt.h"

namespace corvell {
namespace {

using test::ScriptedPrompt;
using test::TempDir;
namespace fs = std::filesystem;

// Snapshot of a folder as path and contents, so comparing two of them shows files that were added,
// removed, moved or changed.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        // The project file and link map are left out, so saving the project doesn't count as a
        // change. A journal is still included, because the extension of index.wsp.journal is
        // .journal, and so are temporary files such as .page.htm.corvell-AbC123.
        if (ext != ".wsp" && ext != ".wsm") files[entry.path().string()] = test::readFile(entry.path());
    }
    return files;
}

void writeAt(const std::string& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// index.html and the read-only ro.htm link to a.htm; dest/ already holds
// a file called a.htm.
struct ReplaceSite {
    TempDir dir;
    fs::path root = dir.path() / "site";
    ScriptedPrompt prompt;
    // Declared after prompt and so destroyed before it, because the project's context holds a
    // pointer to the prompt.
    std::unique_ptr<CProject> project;
    ReplaceSite() {
        dir.write("site/index.html", "<a href=\"a.htm\">a</a> <a href=\"ro.htm\">ro</a>\n");
        dir.write("site/a.htm", "<p>the one that moves</p>\n");
        dir.write("site/ro.htm", "<a href=\"a.htm\">a</a>\n");
        dir.write("site/dest/a.htm", "<p>the one in the way</p>\n");
        ::chmod((root / "ro.htm").c_str(), 0444);
        ProjectContext context;
        context.prompt = &prompt;
        project = std::make_unique<CProject>(context);
        // EXPECT and not ASSERT, because a failing ASSERT returns from the function, which
        // googletest can't do in a constructor.
        EXPECT_TRUE(project->createFromFile((root / "index.html").string()));
    }
    std::string p(const char* rel) const { return (root / rel).string(); }
};

// Cancel comes at the third question, when the user has already agreed to the move and the
// replacement. Everything must return to its earlier state, and the same move must then still work
// on the same project.
TEST(OperationJournal, CancelAtAReadOnlyPageUndoesTheMoveAndTheReplace) {
    ReplaceSite site;
    const auto before = filesBelow(site.root);
    site.prompt.push(Answer::Yes);     // repair the links
    site.prompt.push(Answer::Yes);     // replace dest/a.htm
    site.prompt.push(Answer::Cancel);  // fix the link in the read-only ro.htm?
    FileOperations ops(*site.project, site.prompt);
    // False for a cancelled move as well; lastReport tells it apart from a failure by undone being
    // set with no failures listed.
    EXPECT_FALSE(ops.move({site.p("a.htm")}, site.p("dest")));
    EXPECT_FALSE(site.prompt.unexpected);
    ASSERT_EQ(site.prompt.questions.size(), 3u);
    EXPECT_EQ(site.prompt.questions[2].title, "Fix Link To Moved File");
    EXPECT_TRUE(ops.lastReport().undone);
    EXPECT_TRUE(ops.lastReport().failures.empty());
    EXPECT_TRUE(site.prompt.messages.empty()) << "Cancel is no failure";
    EXPECT_EQ(filesBelow(site.root), before) << "both a.htm files back, no page changed, nothing left over";
    EXPECT_FALSE(fs::exists(site.p("index.wsp.journal")));

    // Answered Yes, the same move goes through and the page stays read-only.
    site.prompt.push(Answer::Yes);
    site.prompt.push(Answer::Yes);
    site.prompt.push(Answer::Yes);
    // Uses the same project and FileOperations object as the cancelled try, so it also shows that
    // undoing left the link map fit for another move.
    EXPECT_TRUE(ops.move({site.p("a.htm")}, site.p("dest")));
    // The old copies of the replaced files are freed in the background.
    background_cleanup::wait();
    EXPECT_EQ(test::readFile(site.p("dest/a.htm")), "<p>the one that moves</p>\n");
    EXPECT_EQ(test::readFile(site.p("ro.htm")), "<a href=\"dest/a.htm\">a</a>\n");
    struct stat st {};
    ASSERT_EQ(::stat(site.p("ro.htm").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    // The site starts with four counted files: index.html, a.htm, ro.htm and dest/a.htm.
    // Afterwards a.htm has taken the place of dest/a.htm, which leaves three. The wait above is
    // needed because an old copy not yet freed would be counted too.
    EXPECT_EQ(filesBelow(site.root).size(), before.size() - 1) << "the replaced file is gone, nothing left over";
    EXPECT_FALSE(fs::exists(site.p("index.wsp.journal")));
}

// The commit mark is the last thing written before anything is final: a
// journal that cannot take it undoes the whole move, staged pages included.
TEST(OperationJournal, AJournalThatCannotBeCommittedUndoesTheMove) {
    ReplaceSite site;
    const auto before = filesBelow(site.root);
    const std::string journal = site.p("index.wsp.journal");
    site.prompt.push(Answer::Yes);  // repair the links
    site.prompt.push(Answer::Yes);  // replace dest/a.htm
    site.prompt.push(Answer::Yes);  // fix the link in the read-only ro.htm
    // While the pages are staged, the journal is taken away for a symbolic
    // link, which the journal never writes through.
    site.prompt.onAsk = [&](std::size_t asked) {
        if (asked != 3) return;
        fs::remove(journal);
        fs::create_symlink("elsewhere", journal);
    };
    FileOperations ops(*site.project, site.prompt);
    EXPECT_FALSE(ops.move({site.p("a.htm")}, site.p("dest")));
    EXPECT_FALSE(site.prompt.unexpected);
    EXPECT_TRUE(ops.lastReport().undone);
    ASSERT_EQ(ops.lastReport().failures.size(), 1u);
    EXPECT_EQ(ops.lastReport().failures[0].path, journal);
    ASSERT_EQ(site.prompt.messages.size(), 1u);
    EXPECT_NE(site.prompt.messages[0].text.find("cannot write the operation journal"), std::string::npos);
    EXPECT_NE(site.prompt.messages[0].text.find("Nothing was changed: the move has been undone."), std::string::npos);
    EXPECT_EQ(filesBelow(site.root), before) << "both a.htm files back, no page changed, no staged page left";
    EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
}

// Recovery works from the journal's path alone, with no project open. The files are laid out as an
// interrupted move leaves them: x.htm is already in new/, while the new text of page.htm still
// waits in a temporary file beside it.
TEST(OperationJournal, RecoveryTrustsOnlyWholeLines) {
    TempDir dir;
    const std::string root = dir.str() + "/site";
    dir.write("site/new/x.htm", "moved");
    dir.write("site/page.htm", "old page");
    dir.write("site/.page.htm.corvell-AbC123", "new page");
    const std::string journal = dir.str() + "/site/index.wsp.journal";
    // One record per line with tabs between the fields. The move step names the old and the new
    // path, the page step names the page and the temporary file with its new text. No commit mark
    // is included; each case adds its own ending.
    const std::string plan = "corvell-journal 1\noperation\tmove\nroot\t" + root + "\nstep\tmove\t" + root +
                             "/x.htm\t" + root + "/new/x.htm\t0\nplanned\nstep\tpage\t" + root + "/page.htm\t" + root +
                             "/.page.htm.corvell-AbC123\t0\n";
    struct Case {
        const char* name;
        std::string tail;
        RecoveryReport::Outcome outcome;
        const char* page;  // what page.htm holds afterwards
        bool moved;        // x.htm stays in new/
    };
    // The first ending lacks both the rest of the word and the line break, so it doesn't count:
    // x.htm goes back and page.htm keeps its old text. The second is a whole line, so the work is
    // completed: x.htm stays in new/ and page.htm gets the new text.
    const Case cases[] = {
        {"commit mark cut short", "commit", RecoveryReport::Outcome::RolledBack, "old page", false},
        {"committed", "committed\n", RecoveryReport::Outcome::Finished, "new page", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Recovery changes these files, so each case lays them out again.
        dir.write("site/new/x.htm", "moved");
        // A rolled back case leaves x.htm here. Removing a file that doesn't exist is no error, so
        // the first round passes as well.
        fs::remove(root + "/x.htm");
        dir.write("site/page.htm", "old page");
        dir.write("site/.page.htm.corvell-AbC123", "new page");
        dir.write("site/index.wsp.journal", plan + c.tail);
        const RecoveryReport report = recoverInterruptedOperation(journal);
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.operation, "move");
        EXPECT_TRUE(report.failures.empty());
        EXPECT_EQ(test::readFile(root + "/page.htm"), c.page);
        EXPECT_EQ(fs::exists(root + "/new/x.htm"), c.moved);
        EXPECT_EQ(fs::exists(root + "/x.htm"), !c.moved);
        // The temporary file goes in both outcomes, either thrown away or used up as the new page.
        EXPECT_FALSE(fs::exists(root + "/.page.htm.corvell-AbC123"));
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_NE(recoveryText(report, journal).find(c.moved ? "has been finished" : "has been undone"),
                  std::string::npos);
    }
}

// The undo of a move that was to replace a file, by how far it had got:
// whatever the point, the file it was to replace comes back with its bytes
// and the moving file is where it was.
TEST(OperationJournal, UndoingAMoveNeverLosesTheFileItWasToReplace) {
    TempDir dir;
    const std::string root = dir.str() + "/site";
    const std::string moving = root + "/a.htm", target = root + "/dest/a.htm";
    const std::string aside = root + "/dest/.a.htm.corvell-Zz9999";
    const std::string journal = root + "/index.wsp.journal";
    const std::string plan = "corvell-journal 1\noperation\tmove\nroot\t" + root + "\nstep\taside\t" + target + "\t" +
                             aside + "\t0\nstep\tmove\t" + moving + "\t" + target + "\t0\nplanned\n";
    struct Case {
        const char* name;
        const char* atMoving;  // what each path holds when the undo starts; null: absent
        const char* atTarget;
        const char* atAside;
    };
    const Case cases[] = {
        {"stopped before the file was set aside", "moving", "in the way", nullptr},
        {"stopped after the file was set aside", "moving", nullptr, "in the way"},
        {"stopped after the move", nullptr, "moving", "in the way"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        fs::create_directories(root + "/dest");
        const std::pair<const char*, std::string> files[] = {
            {c.atMoving, moving}, {c.atTarget, target}, {c.atAside, aside}};
        for (const auto& [bytes, path] : files)
            if (bytes) writeAt(path, bytes);
        writeAt(journal, plan);
        const RecoveryReport report = recoverInterruptedOperation(journal);
        EXPECT_EQ(report.outcome, RecoveryReport::Outcome::RolledBack);
        EXPECT_TRUE(report.failures.empty());
        ASSERT_TRUE(fs::exists(target)) << "the file in the way is never deleted";
        EXPECT_EQ(test::readFile(target), "in the way");
        EXPECT_EQ(test::readFile(moving), "moving");
        EXPECT_FALSE(fs::exists(aside));
        EXPECT_FALSE(fs::exists(journal));
    }
}

// A recovery that cannot put every file right says that it could not, and
// nothing else: no word of the site being as before or finished. It keeps
// the journal and every file of ours (a staged page, a set-aside file), so
// that the next open, once the cause is gone, completes it.
TEST(OperationJournal, ARecoveryThatFailsSaysSoAndKeepsItsJournal) {
    TempDir dir;
    const std::string root = dir.str() + "/site";
    const std::string journal = root + "/index.wsp.journal";
    const std::string staged = root + "/.page.htm.corvell-AbC123";
    const std::string head = "corvell-journal 1\noperation\tmove\nroot\t" + root + "\n";
    struct Case {
        const char* name;
        std::string journal;
        std::string missingFolder;  // its absence makes the step fail
        RecoveryReport::Outcome outcome;
        const char* failedText;
        const char* doneText;
        std::string failingPath;
    };
    const Case cases[] = {
        {"undo of a move whose old folder is gone",
         head + "step\tmove\t" + root + "/gone/x.htm\t" + root + "/new/x.htm\t0\nplanned\n", root + "/gone",
         RecoveryReport::Outcome::RolledBack, "It could not be undone completely.", "It has been undone",
         root + "/new/x.htm"},
        {"finish of a page whose folder is gone",
         head + "step\tmove\t" + root + "/x.htm\t" + root + "/new/x.htm\t0\nplanned\nstep\tpage\t" + root +
             "/sub/page.htm\t" + staged + "\t0\ncommitted\n",
         root + "/sub", RecoveryReport::Outcome::Finished, "It could not be finished completely.",
         "It has been finished", root + "/sub/page.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        dir.write("site/new/x.htm", "moved");
        dir.write("site/.page.htm.corvell-AbC123", "new page");
        writeAt(journal, c.journal);

        const RecoveryReport failed = recoverInterruptedOperation(journal);
        EXPECT_EQ(failed.outcome, c.outcome);
        ASSERT_EQ(failed.failures.size(), 1u);
        EXPECT_EQ(failed.failures[0].path, c.failingPath);
        const std::string text = recoveryText(failed, journal);
        EXPECT_NE(text.find(c.failedText), std::string::npos) << text;
        EXPECT_NE(text.find(c.failingPath), std::string::npos) << text;
        EXPECT_NE(text.find(journal + " is kept"), std::string::npos) << text;
        for (const char* claim : {c.doneText, "every file is where it was before", "no page was changed", "removed."})
            EXPECT_EQ(text.find(claim), std::string::npos) << "claims \"" << claim << "\": " << text;
        EXPECT_TRUE(fs::exists(journal)) << "a failed recovery keeps its journal";
        EXPECT_EQ(test::readFile(staged), "new page") << "and the files of ours the next try needs";

        // The cause gone, the next open completes it.
        fs::create_directories(c.missingFolder);
        const RecoveryReport again = recoverInterruptedOperation(journal);
        EXPECT_EQ(again.outcome, c.outcome);
        EXPECT_TRUE(again.failures.empty());
        EXPECT_NE(recoveryText(again, journal).find(c.doneText), std::string::npos) << recoveryText(again, journal);
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_FALSE(fs::exists(staged));
        if (c.outcome == RecoveryReport::Outcome::RolledBack) {
            EXPECT_EQ(test::readFile(root + "/gone/x.htm"), "moved");
        } else {
            EXPECT_EQ(test::readFile(root + "/sub/page.htm"), "new page");
        }
    }
}

TEST(OperationJournal, AJournalThatIsNotOneStopsEveryOperation) {
    ReplaceSite site;
    const std::string journal = site.p("index.wsp.journal");
    // The first line is right, but the operation and root lines are missing and the step has one
    // field where two paths belong. It is written after the project was created, so the move
    // itself has to come upon it.
    site.dir.write("site/index.wsp.journal", "corvell-journal 1\nplanned\nstep\tmove\tno tabs\n");
    // Taken with the journal in place, so the comparison at the end also shows that the refused
    // move left the journal's bytes alone.
    const auto before = filesBelow(site.root);
    const RecoveryReport report = recoverInterruptedOperation(journal);
    EXPECT_EQ(report.outcome, RecoveryReport::Outcome::Unreadable);
    EXPECT_TRUE(fs::exists(journal)) << "left for the user to look at";
    EXPECT_NE(recoveryText(report, journal).find(journal), std::string::npos);

    // Answers for the repair and replace questions, so that the move is not stopped by a lack of
    // consent.
    site.prompt.push(Answer::Yes);
    site.prompt.push(Answer::Yes);
    FileOperations ops(*site.project, site.prompt);
    EXPECT_FALSE(ops.move({site.p("a.htm")}, site.p("dest")));
    ASSERT_EQ(ops.lastReport().failures.size(), 1u);
    // The failure names the journal and not a.htm, since the journal is what the user has to look
    // at.
    EXPECT_EQ(ops.lastReport().failures[0].path, journal);
    ASSERT_EQ(site.prompt.messages.size(), 1u);
    EXPECT_NE(site.prompt.messages[0].text.find("Nothing was changed"), std::string::npos);
    EXPECT_EQ(filesBelow(site.root), before);
}

}  // namespace
}  // namespace corvell
