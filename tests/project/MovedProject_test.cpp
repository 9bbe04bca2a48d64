// A project file opened in another folder than the one it was written in
// (the site was moved or copied), and project files whose home page is no
// file of the project's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/TempDir.h"
#include "project/CProject.h"
#include "project/ProjectPaths.h"
#include "project/ProjectTestUtil.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// Every file below root (symbolic links as their targets' text), with its
// permissions, by path relative to root.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), root);
        const auto perms = std::to_string(static_cast<unsigned>(it->symlink_status().permissions()));
        if (it->is_symlink()) files[rel.string()] = "link " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) files[rel.string()] = "folder " + perms;
        else files[rel.string()] = perms + " " + test::readFile(it->path());
    }
    return files;
}

void copyFolder(const fs::path& from, const fs::path& to) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

class MovedProjectTest : public ::testing::Test {
protected:
    MovedProjectTest() { context.prompt = &prompt; }

    // A folder name with characters that the file URLs escape.
    fs::path site() const { return dir.path() / "my site"; }
    fs::path copy() const { return dir.path() / "my site 2"; }

    void writeSite() const {
        dir.write("my site/index.html",
                  test::page({"a.html", "sub/b.htm#top", "pic.gif", "missing.html", "http://example.com/x"}));
        dir.write("my site/a.html", test::page({"index.html", "sub/b.htm", "../outside.html"}));
        dir.write("my site/sub/b.htm", test::page({"../index.html", "../a.html"}));
        dir.write("my site/pic.gif", "GIF89a");
        dir.write("my site/lonely.html", test::page({"a.html"}));
        dir.write("outside.html", test::page({}));
        fs::create_symlink("a.html", site() / "alias.html");
    }

    // Maps the site, keeps a pocket of a local file and an address, saves.
    void makeProject(const fs::path& folder) {
        CProject project(context);
        ASSERT_TRUE(project.createFromFile((folder / "index.html").string()));
        addPocket(project, folder);
        ASSERT_TRUE(project.close());
    }
    static void addPocket(CProject& project, const fs::path& folder) {
        SiteFile* a = project.recordForKey((folder / "a.html").string());
        SiteFile* web = project.recordForKey("http://example.com/x");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(web, nullptr);
        project.createPocket("Kept", std::vector<CProject::RecordCommand>{{a, "FIND x"}, {web, std::nullopt}});
    }

    test::TempDir dir;
    test::RecordingPrompt prompt;
    ProjectContext context;
};

TEST_F(MovedProjectTest, ACopiedProjectOpensAsTheProjectOfItsOwnFolder) {
    writeSite();
    makeProject(site());
    const auto original = snapshot(site());
    copyFolder(site(), copy());
    const std::string from = site().string(), to = copy().string();

    CProject project(context);
    ASSERT_TRUE(project.open((copy() / "index.wsp").string()));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], project_text::projectMovedText(from, to));
    EXPECT_EQ(project.movedFromFolder(), from);
    EXPECT_EQ(project.homePage(), fileURLForPath(to + "/index.html"));
    EXPECT_EQ(project.linkMapPath(), to + "/index.wsm");
    ASSERT_NE(project.folderTree(), nullptr);
    EXPECT_EQ(project.folderTree()->path(), to);

    // Every record, pocket entry and address of the map names the copy;
    // what lay outside the old folder stays where it was.
    for (const auto& [key, record] : project.records()) EXPECT_FALSE(key.starts_with(from + "/")) << key;
    for (const char* rel : {"index.html", "a.html", "sub/b.htm", "pic.gif", "missing.html", "lonely.html"})
        EXPECT_NE(project.recordForKey(to + "/" + rel), nullptr) << rel;
    EXPECT_FALSE(project.recordForKey(to + "/sub/b.htm")->isOrphan());
    EXPECT_TRUE(project.recordForKey(to + "/missing.html")->isBroken());
    EXPECT_TRUE(project.recordForKey(to + "/lonely.html")->isOrphan());
    ASSERT_NE(project.recordForKey(dir.str() + "/outside.html"), nullptr);
    const std::string oldAddress = fileURLForPath(from) + "/";
    for (const auto& [key, doc] : project.scanner().documents()) {
        EXPECT_FALSE(key.starts_with(oldAddress)) << key;
        for (const WebLinkPtr& l : doc->getOutgoingLinks())
            EXPECT_FALSE(l->getURL().toString().starts_with(oldAddress)) << key << " -> " << l->getURL().toString();
        for (const WebLinkPtr& l : doc->getIncomingLinks())
            EXPECT_FALSE(l->getURL().toString().starts_with(oldAddress)) << key << " <- " << l->getURL().toString();
    }
    ASSERT_EQ(project.pockets().size(), 1u);
    const Pocket& pocket = *project.pockets()[0];
    ASSERT_EQ(pocket.count(), 2u);
    EXPECT_EQ(pocket.entries()[0].file->key(), to + "/a.html");
    EXPECT_EQ(pocket.entries()[0].command, "FIND x");
    EXPECT_EQ(pocket.entries()[1].file->key(), "http://example.com/x");

    // Saved, the copy's project and link map are what mapping the copy
    // afresh writes.
    ASSERT_TRUE(project.save());
    project.clear();
    const std::string movedProject = test::readFile(copy() / "index.wsp");
    const std::string movedMap = test::readFile(copy() / "index.wsm");
    fs::remove(copy() / "index.wsp");
    fs::remove(copy() / "index.wsm");
    CProject fresh(context);
    ASSERT_TRUE(fresh.createFromFile(to + "/index.html"));
    addPocket(fresh, copy());
    ASSERT_TRUE(fresh.save());
    EXPECT_EQ(movedProject, test::readFile(copy() / "index.wsp"));
    EXPECT_TRUE(movedMap == test::readFile(copy() / "index.wsm"));

    // Opened again, the copy is at home: nothing more is said.
    prompt.messages.clear();
    CProject again(context);
    ASSERT_TRUE(again.open(to + "/index.wsp"));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(again.movedFromFolder(), "");

    EXPECT_EQ(snapshot(site()), original);
}

// The old folder is neither read nor needed: a copy opens with the
// original gone, and a project whose old link map is the only one there is
// refused rather than read from the old place.
TEST_F(MovedProjectTest, TheOldFolderIsNeverRead) {
    writeSite();
    makeProject(site());
    copyFolder(site(), copy());
    fs::rename(site(), dir.path() / "gone");
    CProject project(context);
    ASSERT_TRUE(project.open((copy() / "index.wsp").string()));
    EXPECT_FALSE(project.recordForKey(copy().string() + "/a.html")->isOrphan());

    fs::rename(dir.path() / "gone", site());
    fs::remove(copy() / "index.wsm");
    prompt.messages.clear();
    CProject noMap(context);
    EXPECT_FALSE(noMap.open((copy() / "index.wsp").string()));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.messages[0].find(copy().string() + "/index.wsm"), std::string::npos) << prompt.messages[0];
}

// A home page that is no file of the project file's folder (nor one of
// the same name beside it) is refused at once: no folder is walked, no
// page is read.
TEST_F(MovedProjectTest, HomePagesOutsideTheProjectFolderAreRefused) {
    writeSite();
    makeProject(site());
    dir.write("elsewhere/other.html", test::page({}));
    const std::string folder = site().string();
    const std::string map = folder + "/index.wsm";
    struct Case {
        const char* name;
        const char* version;
        std::string homePage;
    };
    const Case cases[] = {
        {"a damaged address", "2.03", "file:///x]"},
        {"the root folder", "2.03", "file:///"},
        {"the project folder itself", "2.03", fileURLForPath(folder) + "/"},
        {"a folder of the project", "2.03", fileURLForPath(folder + "/sub")},
        {"a page elsewhere", "2.03", fileURLForPath(dir.str() + "/elsewhere/other.html")},
        {"a page below the project folder", "2.03", fileURLForPath(folder + "/sub/b.htm")},
        {"a web address", "2.03", "http://example.com/index.html"},
        {"no address at all", "2.03", "not a url"},
        {"an empty line", "2.03", ""},
        {"layout 2.0, a damaged address", "2.0", "file:///x]"},
        {"layout 2.0, the root folder", "2.0", "file:///"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("Corvell Version ") + c.version + "\n[ Home Page ]\n" + c.homePage +
                                 "\n[ Link Map ]\n" + map + "\n";
        dir.write("my site/damaged.wsp", text);
        prompt.messages.clear();
        test::RecordingProgress progress;
        ProjectContext watched = context;
        watched.progress = &progress;
        CProject project(watched);
        EXPECT_FALSE(project.open(folder + "/damaged.wsp"));
        ASSERT_EQ(prompt.messages.size(), 1u);
        EXPECT_EQ(prompt.messages[0], project_text::homePageNotInProjectFolderText(c.homePage, folder));
        EXPECT_TRUE(progress.statuses.empty()) << progress.statuses.front();
        EXPECT_EQ(project.folderTree(), nullptr);
        EXPECT_EQ(test::readFile(folder + "/damaged.wsp"), text);
    }
}

// A home page of the project file's own folder that has gone opens (the
// map shows it as it was); a copy whose home page has gone does not.
TEST_F(MovedProjectTest, AHomePageThatHasGone) {
    writeSite();
    makeProject(site());
    copyFolder(site(), copy());
    fs::remove(copy() / "index.html");
    CProject moved(context);
    EXPECT_FALSE(moved.open((copy() / "index.wsp").string()));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], project_text::homePageNotInProjectFolderText(
                                      fileURLForPath(site().string() + "/index.html"), copy().string()));

    fs::remove(site() / "index.html");
    prompt.messages.clear();
    CProject atHome(context);
    EXPECT_TRUE(atHome.open((site() / "index.wsp").string()));
    EXPECT_TRUE(prompt.messages.empty());
}

// A project reached through a symbolic link to its folder is at home.
TEST_F(MovedProjectTest, AFolderReachedThroughALinkIsTheSameFolder) {
    writeSite();
    makeProject(site());
    fs::create_directory_symlink(site(), dir.path() / "linked");
    CProject project(context);
    ASSERT_TRUE(project.open((dir.path() / "linked/index.wsp").string()));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(project.homePage(), fileURLForPath(site().string() + "/index.html"));
}

}  // namespace
}  // namespace corvell
