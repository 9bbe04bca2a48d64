#include "project/ProjectCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/TempDir.h"
#include "project/ProjectTestUtil.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

class Recent : public RecentFiles {
public:
    void add(const std::string& path) override { paths.insert(path); }
    bool remove(const std::string& path) override { return paths.erase(path) > 0; }
    std::set<std::string> paths;
};

class CommandsTest : public ::testing::Test {
protected:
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

    for (Answer answer : {Answer::No, Answer::Cancel}) {
        prompt.answers = {answer};
        EXPECT_FALSE(runCreateProjectFromFile(path("index.html"), current, context, &recent));
        EXPECT_EQ(test::readFile(path("index.wsp")), "old project");
    }
    ASSERT_EQ(prompt.questions.size(), 2u);
    EXPECT_EQ(prompt.questions[0], "A project file already exists at the location\n\n\"" + path("index.wsp") +
                                       "\"\n\nDo you want to overwrite this project?");
    EXPECT_EQ(current, nullptr);

    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(runCreateProjectFromFile(path("index.html"), current, context, &recent));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(test::readFile(path("index.wsp")).rfind("Corvell Version 2.03\n", 0), 0u);
    EXPECT_EQ(recent.paths, (std::set<std::string>{path("index.wsp")}));
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(CommandsTest, CreateFailsWhereNothingCanBeMapped) {
    EXPECT_FALSE(runCreateProjectFromFile(path("no/such/folder/index.html"), current, context, &recent));
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{"Project could not be opened.."}));
    EXPECT_TRUE(prompt.questions.empty());
    EXPECT_TRUE(recent.paths.empty());
}

TEST_F(CommandsTest, OpenChecksTheExtensionAndTheFile) {
    recent.paths = {path("site.txt"), path("gone.wsp")};
    EXPECT_FALSE(runOpenProject(path("site.txt"), current, context, &recent));
    EXPECT_FALSE(runOpenProject(path("other.doc"), current, context, &recent));
    EXPECT_FALSE(runOpenProject(path("gone.wsp"), current, context, &recent));
    EXPECT_EQ(prompt.messages,
              (std::vector<std::string>{
                  "Invalid project file : " + path("site.txt") + "\nThe entry has been removed from the recent file list.\n",
                  "Invalid project file : " + path("other.doc") + "\n",
                  "Could not find project file : " + path("gone.wsp"),
                  "The selected project\n\"" + path("gone.wsp") +
                      "\"\ncould not be opened.\nThe entry has been removed from the recent file list.\n",
              }));
    EXPECT_TRUE(recent.paths.empty());

    prompt.messages.clear();
    EXPECT_FALSE(openProjectInCore(path("site.txt"), current, context));
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{"Invalid project file : " + path("site.txt")}));
}

TEST_F(CommandsTest, OpenReplacesAndSavesTheCurrentProject) {
    dir.write("one/index.html", test::page({}));
    dir.write("two/index.html", test::page({}));
    ASSERT_TRUE(runCreateProjectFromFile(path("one/index.html"), current, context, &recent));
    ASSERT_TRUE(runCreateProjectFromFile(path("two/index.html"), current, context, &recent));
    ASSERT_NE(current, nullptr);
    current->createPocket("Kept", std::vector<SiteFile*>{current->recordForKey(path("two/index.html"))});

    // Capital extension passes the check.
    fs::rename(path("one/index.wsp"), path("one/INDEX.WSP"));
    ASSERT_TRUE(runOpenProject(path("one/INDEX.WSP"), current, context, &recent));
    EXPECT_EQ(current->projectFilePath(), path("one/INDEX.WSP"));
    EXPECT_TRUE(recent.paths.count(path("one/INDEX.WSP")));
    EXPECT_NE(test::readFile(path("two/index.wsp")).find("[ Bag ]\nKept\n"), std::string::npos);
    EXPECT_TRUE(prompt.messages.empty());
}

}  // namespace
}  // namespace corvell
