// File operations as transactions: Cancel late in a move still means that
// nothing happened, a replaced file comes back when the move is undone, and
// recovery reads only what a journal holds whole: a torn commit mark is no
// commit, a journal that is not one stops every operation until the user
// has looked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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
