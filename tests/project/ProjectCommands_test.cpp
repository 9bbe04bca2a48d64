/*
 * Runs the commands that create and open projects on files in a temporary folder, then checks what
 * a call may change: the project held in current, the recent file list, the questions and messages
 * shown, and the bytes on disk. A test queues its answers before the call, because the command
 * asks while it runs. The prompt gathers messages from call to call, so a test that compares the
 * whole list after an earlier message clears it first. Replacing the current project saves it, and
 * several tests read that saved file back to prove it.
 */
#include "project/ProjectCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/TempDir.h"
#include "project/ProjectTestUtil.h"
#include "project/ScriptedPrompt.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// Keeps the list in memory as a set, so adding a path twice leaves one entry and a test can
// compare the whole list without regard to order.
class Recent : public RecentFiles {
public:
    void add(const std::string& path) override { paths.insert(path); }
    // The result tells whether the path was listed: erase gives 1 for a listed path and 0 for an
    // unknown one. The expected messages differ in the same way, with the line about the removed
    // entry appearing just for listed paths.
    bool remove(const std::string& path) override { return paths.erase(path) > 0; }
    std::set<std::string> paths;
};

// Members are destroyed in reverse order of declaration, so current goes first, while the context,
// the prompt and the folder it worked with still exist. Keep it last when adding members.
class CommandsTest : public ::testing::Test {
protected:
    // The context holds a plain pointer to the fixture's own prompt. Tests that need another
    // prompt copy the context and change the pointer in the copy, which leaves this one as it is.
    CommandsTest() { context.prompt = &prompt; }
    std::string path(const std::string& rel) const { return dir.str() + "/" + rel; }

    test::TempDir dir;
    test::RecordingPrompt prompt;
    ProjectContext context;
    Recent recent;
    std::unique_ptr<CProject> current;
};

TEST_F(CommandsTest, CreateAsksBeforeOverwritingAnExistingProject) {
    dir.write("index.html", test::page({"a.html"}));
    dir.write("a.html", test::page({}));
    dir.write("index.wsp", "old project");

    // Cancel must leave no trace: the old bytes stay, no project is opened and no message follows
    // the question.
    prompt.answers = {Answer::Cancel};
    EXPECT_FALSE(runCreateProjectFromFile(path("index.html"), current, context, &recent));
    EXPECT_EQ(test::readFile(path("index.wsp")), "old project");
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0], "A project file already exists at the location\n\n\"" + path("index.wsp") +
                                       "\"\n\nDo you want to overwrite this project?");
    EXPECT_EQ(current, nullptr);
    EXPECT_TRUE(prompt.messages.empty());

    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(runCreateProjectFromFile(path("index.html"), current, context, &recent));
    ASSERT_NE(current, nullptr);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the file begins with the version line. The old text "old project" would give npos.
    EXPECT_EQ(test::readFile(path("index.wsp")).rfind("Corvell Version 2.03\n", 0), 0u);
    // The list holds the project file, not the page the command was given. Being the sole entry,
    // it also shows that the cancelled call added nothing.
    EXPECT_EQ(recent.paths, (std::set<std::string>{path("index.wsp")}));
    EXPECT_TRUE(prompt.messages.empty());
}

// At the overwrite question No opens the project that is there (the user
// asked for that site), Cancel leaves the open project as it was; No is the
// default answer. A project file that cannot be read is reported as Open
// Project reports it.
TEST_F(CommandsTest, OverwriteQuestionNoOpensTheExistingProjectCancelNothing) {
    dir.write("site/index.html", test::page({"a.html"}));
    dir.write("site/a.html", test::page({}));
    dir.write("other/index.html", test::page({}));
    ASSERT_TRUE(runCreateProjectFromFile(path("site/index.html"), current, context, &recent));
    // The pocket exists just in memory at this point. Creating the other project next replaces
    // this one and so saves it, which puts the pocket into the bytes read below.
    current->createPocket("Kept", std::vector<SiteFile*>{current->recordForKey(path("site/a.html"))});
    ASSERT_TRUE(runCreateProjectFromFile(path("other/index.html"), current, context, &recent));
    const std::string saved = test::readFile(path("site/index.wsp"));
    ASSERT_NE(saved.find("[ Bag ]\nKept\n"), std::string::npos);

    struct Case {
        const char* name;
        Answer answer;
        bool opened;
        const char* projectAfter;  // below the temporary folder
    };
    // The order matters. Cancel runs while other/index.wsp is open and must leave it so; after No,
    // site/index.wsp is the current project, and a Cancel case placed later would find the wrong
    // one.
    const Case cases[] = {
        {"Cancel", Answer::Cancel, false, "other/index.wsp"},
        {"No", Answer::No, true, "site/index.wsp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedPrompt scripted{c.answer};
        ProjectContext asking = context;
        asking.prompt = &scripted;
        // Creating the site project above already listed its path, so without this the count below
        // would be 1 even after Cancel.
        recent.paths.clear();
        EXPECT_EQ(runCreateProjectFromFile(path("site/index.html"), current, asking, &recent), c.opened);
        ASSERT_EQ(scripted.questions.size(), 1u);
        EXPECT_TRUE(scripted.questions[0].allowed.hasDefault());
        EXPECT_EQ(scripted.questions[0].allowed.defaultAnswer(), Answer::No);
        EXPECT_TRUE(scripted.messages.empty());
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->projectFilePath(), path(c.projectAfter));
        EXPECT_EQ(recent.paths.count(path("site/index.wsp")), c.opened ? 1u : 0u);
    }
    // The project opened is the one that was there, pocket and all.
    ASSERT_EQ(current->pockets().size(), 1u);
    EXPECT_EQ(current->pockets().front()->name(), "Kept");
    // Equal bytes show that No went on to open the file without writing a freshly mapped project
    // over it.
    EXPECT_EQ(test::readFile(path("site/index.wsp")), saved);

    current.reset();  // not saved over the damaged file below
    dir.write("site/index.wsp", "old project");
    test::ScriptedPrompt scripted{Answer::No};
    ProjectContext asking = context;
    asking.prompt = &scripted;
    // No leads on to opening the file that is there, which now fails. The No case above left the
    // path in the recent list, so the message ends with the line about removing it.
    EXPECT_FALSE(runCreateProjectFromFile(path("site/index.html"), current, asking, &recent));
    EXPECT_EQ(current, nullptr);
    ASSERT_EQ(scripted.messages.size(), 1u);
    EXPECT_EQ(scripted.messages[0].text, "The selected project\n\"" + path("site/index.wsp") +
                                             "\"\ncould not be opened.\n"
                                             "It is not a Corvell project file: it names no home page.\n" +
                                             std::string(command_text::kRemovedFromRecent));
    EXPECT_EQ(recent.paths.count(path("site/index.wsp")), 0u);
    EXPECT_EQ(test::readFile(path("site/index.wsp")), "old project");
}

TEST_F(CommandsTest, CreateFailsWhereNothingCanBeMapped) {
    // The folder does not exist, so there is no project file to overwrite and no question to
    // expect. The two full stops in the message are part of the exact text.
    EXPECT_FALSE(runCreateProjectFromFile(path("no/such/folder/index.html"), current, context, &recent));
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{"Project could not be opened.."}));
    EXPECT_TRUE(prompt.questions.empty());
    EXPECT_TRUE(recent.paths.empty());
}

TEST_F(CommandsTest, OpenChecksTheExtensionAndTheFile) {
    // Of the three paths tried below, other.doc is left out on purpose: its message must come
    // without the line about the removed entry.
    recent.paths = {path("site.txt"), path("gone.wsp")};
    EXPECT_FALSE(runOpenProject(path("site.txt"), current, context, &recent));
    EXPECT_FALSE(runOpenProject(path("other.doc"), current, context, &recent));
    EXPECT_FALSE(runOpenProject(path("gone.wsp"), current, context, &recent));
    // Three calls give four messages, because the missing gone.wsp is reported twice: first that
    // it was not found, then that the project could not be opened. No site.txt exists either, yet
    // its message is about the file's kind, so the extension is checked first.
    EXPECT_EQ(
        prompt.messages,
        (std::vector<std::string>{
            "Invalid project file : " + path("site.txt") + "\nThe entry has been removed from the recent file list.\n",
            "Invalid project file : " + path("other.doc") + "\n",
            "Could not find project file : " + path("gone.wsp"),
            "The selected project\n\"" + path("gone.wsp") +
                "\"\ncould not be opened.\nThe entry has been removed from the recent file list.\n",
        }));
    EXPECT_TRUE(recent.paths.empty());

    prompt.messages.clear();
    // This call takes no recent list, so its message has neither the line about the entry nor the
    // closing line break.
    EXPECT_FALSE(openProjectInCore(path("site.txt"), current, context));
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{"Invalid project file : " + path("site.txt")}));
}

TEST_F(CommandsTest, OpenReplacesAndSavesTheCurrentProject) {
    dir.write("one/index.html", test::page({}));
    dir.write("two/index.html", test::page({}));
    ASSERT_TRUE(runCreateProjectFromFile(path("one/index.html"), current, context, &recent));
    ASSERT_TRUE(runCreateProjectFromFile(path("two/index.html"), current, context, &recent));
    ASSERT_NE(current, nullptr);
    // Nothing here saves the pocket. Finding it in two/index.wsp after the other project is opened
    // proves that the replaced project was written out.
    current->createPocket("Kept", std::vector<SiteFile*>{current->recordForKey(path("two/index.html"))});

    // Capital extension passes the check.
    fs::rename(path("one/index.wsp"), path("one/INDEX.WSP"));
    ASSERT_TRUE(runOpenProject(path("one/INDEX.WSP"), current, context, &recent));
    // The path is kept as it was given, capitals included, and goes into the recent list in the
    // same spelling.
    EXPECT_EQ(current->projectFilePath(), path("one/INDEX.WSP"));
    EXPECT_TRUE(recent.paths.count(path("one/INDEX.WSP")));
    EXPECT_NE(test::readFile(path("two/index.wsp")).find("[ Bag ]\nKept\n"), std::string::npos);
    EXPECT_TRUE(prompt.messages.empty());
}

// The window's Open Project on files that merely carry the extension: the
// command's own message, no project, and the file left as it was.
TEST_F(CommandsTest, OpenRefusesFilesThatAreNotProjects) {
    std::string random(100 * 1024, '\0');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. With 32-bit
    // unsigned arithmetic the first step turns 7 into 3429651764; shifted right by 16 that is
    // 52332, whose low byte is 108, the letter l.
    unsigned state = 7;
    for (char& c : random) {
        state = state * 1103515245u + 12345u;
        // The byte is taken from bit 16 upwards because the low bits of such a generator repeat
        // after short cycles.
        c = static_cast<char>(state >> 16);
    }
    const std::pair<const char*, std::string> files[] = {
        {"random.wsp", random},
        {"notes.wsp", "Shopping list\nkite string, ripstop\n"},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        dir.write(name, bytes);
        recent.paths = {path(name)};
        prompt.messages.clear();
        EXPECT_FALSE(runOpenProject(path(name), current, context, &recent));
        EXPECT_EQ(current, nullptr);
        EXPECT_EQ(prompt.messages,
                  (std::vector<std::string>{"The selected project\n\"" + path(name) +
                                            "\"\ncould not be opened.\n"
                                            "It is not a Corvell project file: it names no home page.\n"
                                            "The entry has been removed from the recent file list.\n"}));
        EXPECT_TRUE(recent.paths.empty());
        EXPECT_EQ(test::readFile(path(name)), bytes);
    }
}

// A project file that cannot be read, or is damaged, leaves the project in
// place open and unchanged, and the one message names the file and why.
TEST_F(CommandsTest, AFailedOpenKeepsTheCurrentProjectAndNamesTheReason) {
    dir.write("site/index.html", test::page({"a.html"}));
    dir.write("site/a.html", test::page({}));
    ASSERT_TRUE(runCreateProjectFromFile(path("site/index.html"), current, context, &recent));
    // Kept to compare addresses: the same object must stay in place, not a copy read again from
    // disk.
    CProject* const before = current.get();
    const std::string home = "file://" + path("site/index.html");
    struct Case {
        const char* name;
        std::string bytes;  // written as the file; none: a folder of that name
        std::string reason;
    };
    const Case cases[] = {
        {"empty.wsp", "", "It is empty: it is not a Corvell project file."},
        {"version.wsp", "Corvell Version 2.03\n", "It is damaged: it ends at line 1, after its version line."},
        {"order.wsp", "Corvell Version 2.03\n[ Link Map ]\nx.wsm\n[ Home Page ]\n" + home + "\n",
         "It is damaged at line 3: the link map is named before the home page."},
        {"short.wsp", "Corvell Version 2.03\n\n[ Home Page ]\n" + home + "\n",
         "It is damaged: it ends at line 4 without naming its link map."},
        {"layout1.wsp", "[Home Page]\nnowhere/index.html\n",
         "It is damaged at line 2: its home page \"" + path("nowhere/index.html") + "\" could not be mapped."},
        {"folder.wsp", "", "It is a folder, not a project file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name decides, since empty.wsp has no bytes either. The string_view makes this a
        // comparison of text; two plain char pointers would be compared by address.
        if (std::string_view(c.name) == "folder.wsp") {
            fs::create_directories(path(c.name));
        } else {
            dir.write(c.name, c.bytes);
        }
        prompt.messages.clear();
        EXPECT_FALSE(runOpenProject(path(c.name), current, context, &recent));
        ASSERT_EQ(current.get(), before);
        EXPECT_EQ(current->projectFilePath(), path("site/index.wsp"));
        EXPECT_NE(current->recordForKey(path("site/a.html")), nullptr);
        // The failing files were never in the recent list, so the message ends with the reason and
        // says nothing of a removed entry.
        EXPECT_EQ(prompt.messages, (std::vector<std::string>{"The selected project\n\"" + path(c.name) +
                                                             "\"\ncould not be opened.\n" + c.reason + "\n"}));
        if (std::string_view(c.name) != "folder.wsp") {
            EXPECT_EQ(test::readFile(path(c.name)), c.bytes);
        }
    }
    // Without the command's message, the core tells the reason itself.
    prompt.messages.clear();
    EXPECT_FALSE(openProjectInCore(path("version.wsp"), current, context));
    EXPECT_EQ(current.get(), before);
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{"It is damaged: it ends at line 1, after its version line."}));
}

// Open Project given a web page: the project beside it opens at once; with
// none, Yes to the question maps one from the page, No keeps what is open.
TEST_F(CommandsTest, OpenGivenAHomePageOpensOrMakesItsProject) {
    dir.write("one/index.html", test::page({}));
    dir.write("two/index.html", test::page({"b.html"}));
    dir.write("two/b.html", test::page({}));
    ASSERT_TRUE(runCreateProjectFromFile(path("one/index.html"), current, context, &recent));
    current->createPocket("Kept", std::vector<SiteFile*>{current->recordForKey(path("one/index.html"))});
    CProject* const one = current.get();

    prompt.answers = {Answer::No};
    EXPECT_FALSE(runOpenProjectOrPage(path("two/index.html"), current, context, &recent));
    EXPECT_EQ(current.get(), one);
    // After No, not even an empty project file may be left beside the page.
    EXPECT_FALSE(fs::exists(path("two/index.wsp")));
    ASSERT_EQ(prompt.questions, (std::vector<std::string>{makeProjectQuestion(path("two/index.html"))}));
    EXPECT_EQ(prompt.ids, (std::vector<Question>{Question::MakeProjectFromPage}));

    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(runOpenProjectOrPage(path("two/index.html"), current, context, &recent));
    EXPECT_EQ(current->projectFilePath(), path("two/index.wsp"));
    EXPECT_NE(current->recordForKey(path("two/b.html")), nullptr);
    // The project it replaced was saved, pocket and all.
    EXPECT_NE(test::readFile(path("one/index.wsp")).find("[ Bag ]\nKept\n"), std::string::npos);

    // The page of a project: its project opens, nothing is asked.
    prompt.questions.clear();
    // The page now has the project file saved when the other project replaced it. The single
    // pocket found below shows that this file was loaded, since a project mapped anew from the
    // page would have none.
    ASSERT_TRUE(runOpenProjectOrPage(path("one/index.html"), current, context, &recent));
    EXPECT_EQ(current->projectFilePath(), path("one/index.wsp"));
    ASSERT_EQ(current->pockets().size(), 1u);
    EXPECT_TRUE(prompt.questions.empty());
    // A project file opens as Open Project does; another file is refused.
    ASSERT_TRUE(runOpenProjectOrPage(path("two/index.wsp"), current, context, &recent));
    EXPECT_EQ(current->projectFilePath(), path("two/index.wsp"));
    dir.write("notes.txt", "n");
    EXPECT_FALSE(runOpenProjectOrPage(path("notes.txt"), current, context, &recent));
    EXPECT_EQ(current->projectFilePath(), path("two/index.wsp"));
    // This path was never listed as recent, so the text stops after the file name.
    EXPECT_EQ(prompt.messages.back(), "Invalid project file : " + path("notes.txt") + "\n");
    EXPECT_TRUE(prompt.questions.empty());
}

// New Project From File given a project file as its home page would write
// the project over the page it maps.
TEST_F(CommandsTest, CreateNeverWritesOverItsOwnHomePage) {
    const std::string bytes = "Corvell Version 2.03\n[ Home Page ]\nfile:///elsewhere/index.html\n";
    dir.write("x.wsp", bytes);
    // Yes is ready in case the overwrite question comes up, so the file has to survive even with
    // consent given. The project path is the page's path with the extension wsp: index.html gives
    // index.wsp, but x.wsp gives x.wsp itself.
    prompt.answers = {Answer::Yes};
    EXPECT_FALSE(runCreateProjectFromFile(path("x.wsp"), current, context, &recent));
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{"Project could not be opened.."}));
    EXPECT_EQ(test::readFile(path("x.wsp")), bytes);
    EXPECT_EQ(current, nullptr);
}

}  // namespace
}  // namespace corvell
