// The incremental remap against the map a full remap makes of the same
// files: after each kind of edit the two must hold the same documents, the
// same links and the same marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "common/TempDir.h"
#include "project/CProject.h"
#include "project/ProjectTestUtil.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// The link map and the marks of every record of a file on disk, as text:
// one line per document (address, state, outgoing links in order, incoming
// referrers as a set) and one per file record (orphan, broken).
std::string signature(const CProject& project, const fs::path& root) {
    std::ostringstream out;
    std::set<std::string> lines;
    for (const auto& [text, doc] : project.scanner().documents()) {
        if (!doc || !doc->isPresent()) continue;
        std::string line = doc->getURL().toString() + " state " + std::to_string(static_cast<int>(doc->getState()));
        line += " ->";
        for (const WebLinkPtr& link : doc->getOutgoingLinks()) line.append(" ").append(link->getURL().toString());
        std::set<std::string> incoming;
        for (const WebLinkPtr& link : doc->getIncomingLinks()) incoming.insert(link->getURL().toString());
        line += " <-";
        for (const std::string& s : incoming) line += " " + s;
        lines.insert(line);
    }
    for (const std::string& l : lines) out << l << "\n";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".wsp") || name.ends_with(".wsm")) continue;
        const SiteFile* record = project.recordForKey(entry.path().string());
        out << entry.path().string() << (record ? "" : " no record") << (record && record->isOrphan() ? " orphan" : "")
            << (record && record->isBroken() ? " broken" : "") << "\n";
    }
    return out.str();
}

class IncrementalRemapTest : public ::testing::Test {
protected:
    IncrementalRemapTest() { context.prompt = &prompt; }

    void SetUp() override {
        const std::string command = std::string("/usr/bin/python3 '") + CORVELL_SOURCE_DIR + "/scripts/gen-site.py' '" +
                                    site().string() + "' --pages 60 --seed 7 --link-forms > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        project = std::make_unique<CProject>(context);
        ASSERT_TRUE(project->createFromFile((site() / "index.html").string()));
    }

    fs::path site() const { return dir.path() / "site"; }

    // The page's text with its first occurrence of from replaced by to.
    void edit(const std::string& rel, const std::string& from, const std::string& to, bool everywhere = false) {
        std::string text = test::readFile(site() / rel);
        auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << rel << ": " << from;
        do {
            text.replace(at, from.size(), to);
            at = text.find(from, at + to.size());
        } while (everywhere && at != std::string::npos);
        dir.write("site/" + rel, text);
    }

    // What a fresh map of the same files gives.
    std::string freshSignature() {
        test::TempDir elsewhere;
        CProject fresh(context);
        EXPECT_TRUE(fresh.createFromFile((site() / "index.html").string()));
        return signature(fresh, site());
    }

    test::TempDir dir;
    test::RecordingPrompt prompt;
    ProjectContext context;
    std::unique_ptr<CProject> project;
};

TEST_F(IncrementalRemapTest, EachKindOfEditGivesTheMapOfAFreshScan) {
    struct Case {
        const char* what;
        const char* page;
        const char* from;
        const char* to;
        bool everywhere = false;  // every occurrence, not only the first
    };
    // Each edit stays in the page; the files on disk are not added or removed.
    const Case cases[] = {
        {"a link to a page nobody linked", "index.html", "<a href=\"linked/\">Linked</a>",
         "<a href=\"linked/\">Linked</a><a href=\"old/\">Old</a>"},
        {"a link to a missing page", "page1.html", "</body>", "<a href=\"nowhere.html\">gone</a></body>"},
        {"an outside address", "page2.html", "</body>", "<a href=\"https://example.org/x?y=1#z\">out</a></body>"},
        {"a folder link taken away", "index.html", "<a href=\"forms/\">Forms</a>", ""},
        {"every link of a page taken away", "page3.html", "href=", "data-x=", true},
        {"the links given back", "page3.html", "data-x=", "href=", true},
        {"the home page's links taken away", "index.html", "href=", "data-x=", true},
        {"the home page's links given back", "index.html", "data-x=", "href=", true},
        {"the folder link given back", "index.html", "<div class=\"hero\"",
         "<a href=\"forms/\">Forms</a><div class=\"hero\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edit(c.page, c.from, c.to, c.everywhere);
        const std::string changed = (site() / c.page).string();
        ASSERT_TRUE(project->editorSaved(changed));
        project->remap();
        EXPECT_FALSE(project->hasChangedFiles());
        EXPECT_EQ(signature(*project, site()), freshSignature());
    }
    EXPECT_TRUE(prompt.messages.empty());
}

// A stop asked for while the changed pages are read again does not leave
// them half read: the incremental remap always reads them to the end.
TEST_F(IncrementalRemapTest, AStopDoesNotCutTheChangedPagesShort) {
    NullProgress stopping;
    stopping.requestStop();
    project->setProgress(&stopping);
    edit("page1.html", "</body>", "<a href=\"nowhere.html\">gone</a></body>");
    edit("index.html", "<a href=\"forms/\">Forms</a>", "");
    for (const char* page : {"page1.html", "index.html"}) ASSERT_TRUE(project->editorSaved((site() / page).string()));
    project->remap();
    EXPECT_FALSE(project->hasChangedFiles());
    EXPECT_EQ(signature(*project, site()), freshSignature());
}

// The first line where two link maps part, with the line before it, or
// nothing when they are the same bytes.
std::string firstDifference(const std::string& got, const std::string& want) {
    if (got == want) return {};
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    const std::size_t lineStart = got.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = lineStart == std::string::npos ? 0 : got.rfind('\n', lineStart == 0 ? 0 : lineStart - 1);
    const auto lineAt = [&](const std::string& text) {
        const std::size_t begin = from == std::string::npos ? 0 : from;
        const std::size_t end = text.find('\n', at);
        return text.substr(begin, (end == std::string::npos ? text.size() : end) - begin);
    };
    return "the incremental map (" + std::to_string(got.size()) + " bytes):\n" + lineAt(got) + "\nthe fresh map (" +
           std::to_string(want.size()) + " bytes):\n" + lineAt(want);
}

std::string withoutTitle(std::string text) {
    const std::size_t from = text.find("<title>");
    const std::size_t to = text.find("</title>");
    if (from != std::string::npos && to != std::string::npos) text.erase(from, to + 8 - from);
    return text;
}

// Save after save of pages with META elements and titles, links added and
// taken away: the link map written after each incremental remap is, byte
// for byte, the one a fresh map of the same files writes (the same META
// pairs once each, titles, depths, and incoming links in the same order).
TEST_F(IncrementalRemapTest, TheSavedMapAfterEachSaveIsTheBytesOfAFreshMap) {
    struct Save {
        const char* what;
        const char* page;
        const char* from;  // null: the page's title taken away
        const char* to;
    };
    const Save saves[] = {
        {"the home page saved with a line more", "index.html", "</body>", "<p>edited</p></body>"},
        {"the home page saved again with a META element more", "index.html", "</head>",
         "<meta name=\"keywords\" content=\"kite, reel\"></head>"},
        {"the home page saved unchanged", "index.html", "</html>", "</html>"},
        {"a page's title changed", "page1.html", "<title>", "<title>Renamed "},
        {"a page's title taken away", "page2.html", nullptr, nullptr},
        {"a link added to a deep page", "page3.html", "</body>", "<a href=\"s0/page40.html\">deep</a></body>"},
        {"a link to a new page", "page1.html", "</body>", "<a href=\"old/orphan-1.html\">once</a></body>"},
        {"a link taken away from the home page", "index.html", "<li><a href=\"page1.html\">Launch spar</a></li>", ""},
        {"a META element taken away", "index.html", "<meta name=\"keywords\" content=\"kite, reel\">", ""},
        {"a link taken away that reached a page", "page1.html", "<a href=\"old/orphan-1.html\">once</a>", ""},
    };
    const fs::path linkMap = site() / "index.wsm";
    for (const Save& save : saves) {
        SCOPED_TRACE(save.what);
        if (save.from) {
            edit(save.page, save.from, save.to);
        } else {
            dir.write(std::string("site/") + save.page, withoutTitle(test::readFile(site() / save.page)));
        }
        ASSERT_TRUE(project->editorSaved((site() / save.page).string()));
        project->remap();
        ASSERT_TRUE(project->save());
        const std::string incremental = test::readFile(linkMap);
        CProject fresh(context);
        ASSERT_TRUE(fresh.createFromFile((site() / "index.html").string()));
        const std::string mapped = test::readFile(linkMap);
        ASSERT_EQ(firstDifference(incremental, mapped), "");
    }
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(IncrementalRemapTest, FilesOutsideTheMapChangeNothingAndTheSavedMapReadsBack) {
    const std::string before = signature(*project, site());
    // An orphan page's own links do not belong to the map.
    dir.write("site/old/extra.html", test::page({"../index.html"}));
    project->addChangedFile((site() / "old/extra.html").string());
    project->addChangedFile((site() / "img/pic0.png").string());
    project->remap();
    // The new file made a record, marked as the orphan it is.
    ASSERT_NE(project->recordForKey((site() / "old/extra.html").string()), nullptr);
    EXPECT_TRUE(project->recordForKey((site() / "old/extra.html").string())->isOrphan());
    fs::remove(site() / "old/extra.html");

    edit("page1.html", "</body>", "<a href=\"old/\">Old</a></body>");
    ASSERT_TRUE(project->editorSaved((site() / "page1.html").string()));
    project->remap();
    ASSERT_TRUE(project->save());
    CProject reopened(context);
    ASSERT_TRUE(reopened.open((site() / "index.wsp").string()));
    EXPECT_EQ(signature(reopened, site()), signature(*project, site()));
    EXPECT_NE(signature(reopened, site()), before);
}

}  // namespace
}  // namespace corvell

namespace corvell {
namespace {

// The same edits on documentation trees nobody here wrote.
void editRealTree(const fs::path& source, const std::string& pageName) {
    if (!fs::exists(source / "index.html")) GTEST_SKIP() << source << " is not installed";
    test::TempDir dir;
    const fs::path root = dir.path() / "html";
    fs::copy(source, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    ProjectContext context;
    CProject project(context);
    ASSERT_TRUE(project.createFromFile((root / "index.html").string()));
    const fs::path page = root / pageName;
    const std::string original = test::readFile(page);
    const auto fresh = [&] {
        CProject other(context);
        EXPECT_TRUE(other.createFromFile((root / "index.html").string()));
        return signature(other, root);
    };
    struct Step {
        const char* what;
        std::string bytes;
    };
    std::string noLinks = original;
    for (std::size_t at = 0; (at = noLinks.find("href=", at)) != std::string::npos; at += 7)
        noLinks.replace(at, 5, "data-x=");
    const Step steps[] = {
        {"the text changed", original + "<p>edited</p>\n"},
        {"every link taken away", noLinks},
        {"the links given back", original},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        dir.write(fs::relative(page, dir.path()).string(), step.bytes);
        ASSERT_TRUE(project.editorSaved(page.string()));
        project.remap();
        EXPECT_EQ(signature(project, root), fresh());
    }
}

TEST(IncrementalRemapOnRealTrees, PythonDocumentation) {
    editRealTree("/usr/share/doc/python3.11/html", "library/index.html");
}

TEST(IncrementalRemapOnRealTrees, NodeDocumentation) { editRealTree("/usr/share/doc/nodejs/api", "fs.html"); }

}  // namespace
}  // namespace corvell
