/*
 * Runs file operations on real sites in temporary folders and checks three things: what the user
 * was asked or told, where the files ended up, and what their links now say. Two fixtures write a
 * site, open it as a project and share one scripted prompt between the project and the operations.
 * Answers have to be queued before an operation starts, in the order in which its questions will
 * come; questions and messages are then read back from the same prompt. On the generated site,
 * links are checked by comparing bytes with a stored copy and by mapping the site again in a fresh
 * project. On the small one, whole page texts are compared.
 */
#include "project/FileOperations.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>

#include "common/TempDir.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/ProjectPaths.h"
#include "project/ScriptedPrompt.h"
#include "project/SiteTestUtil.h"
#include "project/Trash.h"

namespace corvell {
namespace {

using test::ScriptedPrompt;
using test::TempDir;
namespace fs = std::filesystem;

// Opens the site in a project of its own, so the count reflects the files on disk and not what the
// project under test holds in memory. It counts references, not targets: one missing file with
// three referrers adds 3.
std::size_t brokenLinksAfterRemap(const fs::path& home) {
    ScriptedPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    CProject project(context);
    // The largest size_t marks a site that could not be opened, so that the failure is not taken
    // for a site with 0 broken links.
    if (!project.createFromFile(home.string())) return ~std::size_t{0};
    std::size_t links = 0;
    for (const BrokenTarget& b : findBrokenTargets(project)) {
        links += b.referrers.size();
        // Setting SHOW_BROKEN in the environment, even to an empty value, lists each broken target
        // with its referrers on stderr.
        if (std::getenv("SHOW_BROKEN"))
            for (const auto& r : b.referrerKeys()) std::cerr << b.key << " <- " << r << "\n";
    }
    return links;
}

// A generated site opened as a project, with every file's bytes kept.
struct SiteProject {
    // The member order matters. root is built from dir and home from root, and project is declared
    // after prompt and dir, so it is destroyed before the prompt it was given a pointer to and
    // before the folder it was opened from.
    TempDir dir;
    fs::path root = dir.path() / "site";
    fs::path home = root / "index.html";
    ScriptedPrompt prompt;
    std::unique_ptr<CProject> project;
    // Keyed by the path each file had before the operation. Files a test creates later are not in
    // it, so checkPages does not look at them.
    std::map<fs::path, std::string> before;
    // The tests compare with this count instead of 0, so an operation passes if it leaves as many
    // broken links as the generated site had at the start.
    std::size_t brokenBefore = 0;

    explicit SiteProject(int pages = 100) {
        EXPECT_TRUE(test::generateSite(root, pages, 5));
        // The baseline is counted by a separate project that is gone again before the one under
        // test is opened.
        brokenBefore = brokenLinksAfterRemap(home);
        ProjectContext context;
        context.prompt = &prompt;
        project = std::make_unique<CProject>(context);
        EXPECT_TRUE(project->createFromFile(home.string()));
        // The bytes are read after the project has been opened, so later differences come from the
        // operation alone. Files ending in .wsp or .wsm are left out and are neither looked for
        // nor compared.
        for (const fs::path& f : test::filesBelow(root))
            if (f.extension() != ".wsp" && f.extension() != ".wsm") before[f] = test::readFile(f);
    }
    // Every file is where newPlace says, and differs at most in link values.
    int checkPages(const std::function<fs::path(const fs::path&)>& newPlace, bool expectSame = false) {
        // Counts the files whose bytes differ, which lets a caller require that a repair really
        // wrote something. A missing file is reported as a failure and does not count as changed.
        int changed = 0;
        for (const auto& [file, bytes] : before) {
            const fs::path now = newPlace(file);
            SCOPED_TRACE(now.string());
            if (!fs::exists(now)) {
                ADD_FAILURE() << "missing";
                continue;
            }
            const std::string after = test::readFile(now);
            if (after != bytes) ++changed;
            // Used where no repair may have happened: even a changed link value is then a failure.
            if (expectSame) {
                EXPECT_EQ(after, bytes);
            }
            EXPECT_EQ(test::differenceOutsideLinkValues(bytes, after), "");
        }
        return changed;
    }
    // The links to a file, or to the files of a folder, from the pages of
    // the map outside it, each occurrence counted, and those pages.
    std::pair<int, int> linksFromOutside(const fs::path& item) {
        // Call this before the operation: the URL comes from the item's present path, and the
        // counts come from the project's map as it stands.
        const std::string url = fileURLForPath(item.string());
        // The slash in the prefix keeps siblings apart: for a folder s1, s1/x.html is inside but
        // s10/x.html is not. The plain comparison covers an item that is a single file.
        const auto inside = [&](const std::string& u) { return u == url || u.starts_with(url + "/"); };
        int links = 0, pages = 0;
        for (const auto& [text, doc] : project->scanner().documents()) {
            // Pages that belong to the item itself are skipped as sources, because the repair
            // question counts only links from outside it.
            if (!doc || !doc->isPresent() || inside(doc->getURL().toStringNoRef())) continue;
            // A page with three links into the item adds 3 to links but 1 to pages, the two
            // numbers the question text shows.
            int here = 0;
            for (const auto& link : doc->getOutgoingLinks()) here += inside(link->getURL().toStringNoRef());
            links += here;
            pages += here > 0;
        }
        return {links, pages};
    }
    // The file must have a document in the project's map, since the result of the lookup is used
    // directly.
    int incomingLinks(const fs::path& file) {
        return static_cast<int>(
            project->scanner().findDocument(URL(fileURLForPath(file.string())))->getIncomingLinks().size());
    }
};

// Gives the place a path has after the folder from has become to. With from /site/s1 and to
// /site/archive/s1, /site/s1/p.html becomes /site/archive/s1/p.html, while /site/s10/p.html comes
// back unchanged, because the match needs a slash after the folder name.
fs::path under(const fs::path& p, const fs::path& from, const fs::path& to) {
    const std::string s = p.string(), f = from.string();
    if (s == f || s.starts_with(f + "/")) return fs::path(to.string() + s.substr(f.size()));
    return p;
}

// The folder goes one level deeper, so links have to change on both sides: pages outside need the
// new path to s1, and a relative link out of s1 such as ../x.html has to become ../../x.html.
TEST(FileOperations, MovingAFolderOfLinkedPages) {
    SiteProject site;
    const fs::path folder = site.root / "s1";
    ASSERT_TRUE(fs::is_directory(folder));
    fs::create_directories(site.root / "archive");
    // Taken before the move, while the map still has the pages under their old URLs; the expected
    // question is built from these two numbers.
    const auto [links, pages] = site.linksFromOutside(folder);
    site.prompt.push(Answer::Yes);
    FileOperations ops(*site.project, site.prompt);
    ASSERT_TRUE(ops.move({folder.string()}, (site.root / "archive").string()));
    ASSERT_EQ(site.prompt.questions.size(), 1u);
    EXPECT_EQ(site.prompt.questions[0].text,
              "Do you want the Zevo Vezaru to repair all links?\nThe links which refer to the moved files will be "
              "updated.\n\nRepair the " +
                  std::to_string(links) + " links to the files in the folder s1 in " + std::to_string(pages) +
                  " pages?\nMoving the folder s1 into the folder archive.");
    EXPECT_EQ(site.prompt.questions[0].title, "Zevo Vezaru");
    EXPECT_FALSE(fs::exists(folder));
    const int changed = site.checkPages([&](const fs::path& p) { return under(p, folder, site.root / "archive/s1"); });
    EXPECT_GT(changed, 5);
    // An equal count in a fresh map shows that the rewritten links reach existing files, which
    // comparing the text outside the links cannot show.
    EXPECT_EQ(brokenLinksAfterRemap(site.home), site.brokenBefore);
}

TEST(FileOperations, RenamingAPage) {
    SiteProject site;
    fs::path page;
    int most = 0;
    // Picks the page with the most incoming links, so the repair has several links to work on. The
    // home page is passed over because renaming it is refused. On a tie the first path in map
    // order stays, as n must be greater than most.
    for (const auto& [file, bytes] : site.before) {
        if (file.extension() != ".html" || file == site.home) continue;
        if (const int n = site.incomingLinks(file); n > most) most = n, page = file;
    }
    ASSERT_GE(most, 3);
    const auto [links, pages] = site.linksFromOutside(page);
    site.prompt.push(Answer::Yes);
    FileOperations ops(*site.project, site.prompt);
    // The new name holds a space and a #. In a link the # must be percent-encoded, or it would
    // start a fragment and the link would point to a file called "renamed ".
    ASSERT_TRUE(ops.rename(page.string(), "renamed #1.html"));
    ASSERT_EQ(site.prompt.questions.size(), 1u);
    // The question names the page by its path relative to the site root, not by its full path.
    const std::string name = page.lexically_relative(site.root).string();
    EXPECT_EQ(site.prompt.questions[0].text,
              "Do you want the Zevo Vezaru to repair all links?\nThis will update links to point to the new file "
              "name.\n\nRepair the " +
                  std::to_string(links) + " links to " + name + " in " + std::to_string(pages) + " pages?\nRenaming " +
                  name + " to renamed #1.html.");
    const fs::path renamed = page.parent_path() / "renamed #1.html";
    EXPECT_GE(site.checkPages([&](const fs::path& p) { return p == page ? renamed : p; }), 3);
    EXPECT_EQ(brokenLinksAfterRemap(site.home), site.brokenBefore);
}

// An image has no links of its own to adjust, so the changes counted here are in the pages that
// refer to it.
TEST(FileOperations, MovingAnImageUsedByManyPages) {
    SiteProject site;
    const fs::path image = site.root / "img/pic0.png";
    ASSERT_GE(site.incomingLinks(image), 3);
    const auto [links, pages] = site.linksFromOutside(image);
    fs::create_directories(site.root / "media/large");
    site.prompt.push(Answer::Yes);
    FileOperations ops(*site.project, site.prompt);
    ASSERT_TRUE(ops.move({image.string()}, (site.root / "media/large").string()));
    // at() throws if no question was asked, so the test fails here instead of reading an element
    // that does not exist.
    EXPECT_EQ(site.prompt.questions.at(0).text,
              "Do you want the Zevo Vezaru to repair all links?\nThe links which refer to the moved file will be "
              "updated.\n\nRepair the " +
                  std::to_string(links) + " links to img/pic0.png in " + std::to_string(pages) +
                  " pages?\nMoving img/pic0.png into the folder media/large.");
    const fs::path moved = site.root / "media/large/pic0.png";
    EXPECT_GE(site.checkPages([&](const fs::path& p) { return p == image ? moved : p; }), 3);
    EXPECT_EQ(brokenLinksAfterRemap(site.home), site.brokenBefore);
}

TEST(FileOperations, MovingTheHomePageIsRefused) {
    SiteProject site(30);
    FileOperations ops(*site.project, site.prompt);
    fs::create_directories(site.root / "elsewhere");
    // The home page is given alone, as the second item after an ordinary page, and through the
    // root folder that contains it. The second batch shows that one refused item stops the whole
    // batch: page1.html must stay where it is too.
    const std::vector<std::vector<std::string>> batches = {
        {site.home.string()},
        {(site.root / "page1.html").string(), site.home.string()},
        {site.root.string()},
    };
    for (const auto& items : batches) {
        SCOPED_TRACE(items.back());
        // Cleared for each batch so that the check for exactly one message applies to this batch
        // alone.
        site.prompt.messages.clear();
        EXPECT_FALSE(ops.move(items, (site.root / "elsewhere").string()));
        ASSERT_EQ(site.prompt.messages.size(), 1u);
        EXPECT_EQ(site.prompt.messages[0].text, "The project home page cannot be moved.");
        EXPECT_EQ(site.prompt.messages[0].title, "Move Failed");
    }
    // The refusal comes before the repair question, so no answer had to be queued.
    EXPECT_TRUE(site.prompt.questions.empty());
    // The identity mapping with expectSame requires each stored file to be in its old place, byte
    // for byte.
    site.checkPages([](const fs::path& p) { return p; }, true);
}

TEST(FileOperations, MoveAnsweredNoLeavesTheLinks) {
    SiteProject site;
    const fs::path page = site.root / "page2.html";
    const int referrers = site.incomingLinks(page);
    // Without at least one referrer the move could not break a link, and the later check for more
    // broken links would mean nothing.
    ASSERT_GE(referrers, 1);
    fs::create_directories(site.root / "other");
    site.prompt.push(Answer::No);
    FileOperations ops(*site.project, site.prompt);
    // No declines only the repair: the file is still moved and move returns true.
    ASSERT_TRUE(ops.move({page.string()}, (site.root / "other").string()));
    const fs::path moved = site.root / "other/page2.html";
    EXPECT_TRUE(fs::exists(moved));
    // This includes the moved page itself, whose own relative links also stay as they were
    // written.
    site.checkPages([&](const fs::path& p) { return p == page ? moved : p; }, true);
    EXPECT_GT(brokenLinksAfterRemap(site.home), site.brokenBefore);

    // Cancel at the question moves nothing.
    site.prompt.push(Answer::Cancel);
    // Cancel, unlike No, makes move return false.
    EXPECT_FALSE(ops.move({(site.root / "page3.html").string()}, (site.root / "other").string()));
    EXPECT_TRUE(fs::exists(site.root / "page3.html"));
}

// A small site: index.html links to a.htm and b.htm in the root.
struct SmallSite {
    TempDir dir;
    fs::path root = dir.path() / "site";
    ScriptedPrompt prompt;
    std::unique_ptr<CProject> project;
    // The pages link to each other by relative paths over two folder levels. Moving a.htm with
    // repair therefore affects index.html, b.htm, d/c.htm and the links within a.htm itself. The
    // texts are short enough for tests to compare whole files.
    SmallSite() {
        dir.write("site/index.html", "<a href=\"a.htm\">a</a><a href=\"b.htm\">b</a><a href=\"d/c.htm\">c</a>");
        dir.write("site/a.htm", "<a href=\"b.htm\">b</a>");
        dir.write("site/b.htm", "<a href=\"a.htm\">a</a>");
        dir.write("site/d/c.htm", "<a href=\"../a.htm\">a</a>");
        ProjectContext context;
        context.prompt = &prompt;
        project = std::make_unique<CProject>(context);
        EXPECT_TRUE(project->createFromFile((root / "index.html").string()));
    }
    // Gives the full path as a string, the form the operations take and return. The path need not
    // exist, so it also serves for expected results.
    std::string p(const char* rel) const { return (root / rel).string(); }
};

TEST(FileOperations, NewFolderAndCopyNames) {
    SmallSite site;
    FileOperations ops(*site.project, site.prompt);
    EXPECT_EQ(ops.newFolder(site.root.string()), site.p("New Folder"));
    // Given a file, newFolder creates the folder beside it. The first name has no number, so the
    // second folder starts at (2).
    EXPECT_EQ(ops.newFolder(site.p("a.htm")), site.p("New Folder (2)"));
    EXPECT_EQ(ops.newFolder(site.root.string()), site.p("New Folder (3)"));

    // Copying into the folder the file is already in makes a new name, and the number goes inside
    // the prefix: "Copy of a.htm", then "Copy (2) of a.htm". In another folder where the name is
    // free, as in d below, the name is kept.
    EXPECT_EQ(ops.copy({site.p("a.htm")}, site.root.string()), std::vector<std::string>{site.p("Copy of a.htm")});
    EXPECT_EQ(ops.copy({site.p("a.htm")}, site.root.string()), std::vector<std::string>{site.p("Copy (2) of a.htm")});
    EXPECT_EQ(ops.copy({site.p("a.htm")}, site.p("d")), std::vector<std::string>{site.p("d/a.htm")});
    EXPECT_EQ(test::readFile(site.p("d/a.htm")), "<a href=\"b.htm\">b</a>");  // links are not rewritten
    // The copy is known to the project as soon as copy returns, without mapping the site again. It
    // is an orphan because no page links to it.
    ASSERT_NE(site.project->recordForKey(site.p("d/a.htm")), nullptr);
    EXPECT_TRUE(site.project->recordForKey(site.p("d/a.htm"))->isOrphan());
    EXPECT_EQ(ops.copy({site.p("d")}, site.p("New Folder")), std::vector<std::string>{site.p("New Folder/d")});
    // The same holds for a folder: ../a.htm keeps its text although from the new place it means
    // New Folder/a.htm.
    EXPECT_EQ(test::readFile(site.p("New Folder/d/c.htm")), "<a href=\"../a.htm\">a</a>");
    EXPECT_TRUE(site.prompt.messages.empty());

    struct Case {
        std::string item, target, text, title;
    };
    // A refused copy returns an empty list and shows one message. d is below the root, so the
    // first case would also fit the subfolder rule; the root's own message is the one expected.
    // The second case shows that a folder counts as a subfolder of itself.
    const Case refused[] = {
        {site.root.string(), site.p("d"), "Cannot copy the project root folder onto itself. Copy failed.\n",
         "Copy failed"},
        {site.p("d"), site.p("d"), "Cannot copy: The destination folder is a subfolder of the source.",
         "Error Copying File"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        site.prompt.messages.clear();
        EXPECT_TRUE(ops.copy({c.item}, c.target).empty());
        ASSERT_EQ(site.prompt.messages.size(), 1u);
        EXPECT_EQ(site.prompt.messages[0].text, c.text);
        EXPECT_EQ(site.prompt.messages[0].title, c.title);
    }
}

TEST(FileOperations, RenameIsRefused) {
    SmallSite site;
    FileOperations ops(*site.project, site.prompt);
    struct Case {
        std::string item, name, text, title;
    };
    // An empty name and a name with a slash get the same message, so rename cannot be used to move
    // a file into another folder. The last case shows that a name already taken is refused
    // outright, with no offer to replace the file.
    const Case cases[] = {
        {site.p("a.htm"), "", "You must type a filename", "Rename Error"},
        {site.p("a.htm"), "x/y.htm", "You must type a filename", "Rename Error"},
        {site.p("index.html"), "home.html", "The project home page cannot be renamed.", "Rename Error"},
        {site.root.string(), "other", "The root directory of the project cannot be renamed.", "Rename Error"},
        {site.p("a.htm"), "b.htm",
         "Cannot rename. A file with the name you specified already exists.\n Specify a different filename.",
         "Cannot Rename"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        site.prompt.messages.clear();
        EXPECT_FALSE(ops.rename(c.item, c.name));
        ASSERT_EQ(site.prompt.messages.size(), 1u);
        EXPECT_EQ(site.prompt.messages[0].text, c.text);
        EXPECT_EQ(site.prompt.messages[0].title, c.title);
    }
    EXPECT_TRUE(site.prompt.questions.empty());

    // A folder renamed with repair: the links into it follow.
    site.prompt.push(Answer::Yes);
    EXPECT_TRUE(ops.rename(site.p("d"), "e f"));
    EXPECT_EQ(test::readFile(site.p("index.html")),
              "<a href=\"a.htm\">a</a><a href=\"b.htm\">b</a><a href=\"e%20f/c.htm\">c</a>");
    // The link in index.html now has the space as %20, while ../a.htm in the folder stays the
    // same, because a rename keeps the folder at the same depth.
    EXPECT_EQ(test::readFile(site.p("e f/c.htm")), "<a href=\"../a.htm\">a</a>");
    EXPECT_FALSE(fs::exists(site.p("d")));
}

TEST(FileOperations, FileMoveQuestions) {
    SmallSite site;
    FileOperations ops(*site.project, site.prompt);
    fs::create_directories(site.p("t"));
    // The first clash: a file of the same name, made read-only so that the replace question uses
    // its read-only wording.
    site.dir.write("site/t/a.htm", "old a");
    ::chmod(site.p("t/a.htm").c_str(), 0444);
    // The second clash: writing keep makes t/b.htm a folder, which a file cannot replace.
    site.dir.write("site/t/b.htm/keep", "a folder named like the file");

    // Repair: Yes; replace the read-only a.htm: No; b.htm meets a folder.
    site.prompt.push(Answer::Yes);
    site.prompt.push(Answer::No);
    // Both files are skipped, yet move returns true: answering No to a replacement or meeting a
    // folder does not count as cancelling.
    EXPECT_TRUE(ops.move({site.p("a.htm"), site.p("b.htm")}, site.p("t")));
    // One question for the repair and one for a.htm. The clash of b.htm leaves nothing to choose,
    // so it appears as a message.
    ASSERT_EQ(site.prompt.questions.size(), 2u);
    EXPECT_EQ(site.prompt.questions[1].text,
              "This folder already contains a read-only file called 'a.htm'.\n\nWould you like to replace the "
              "existing file ?\n\na.htm would take the place of t/a.htm.");
    EXPECT_EQ(site.prompt.questions[1].title, "Confirm File move");
    ASSERT_EQ(site.prompt.messages.size(), 1u);
    EXPECT_EQ(site.prompt.messages[0].text,
              "Cannot move 'b.htm'\nThere is already a folder with the same name as the file you are trying to move.");
    EXPECT_TRUE(fs::exists(site.p("a.htm")));
    EXPECT_TRUE(fs::exists(site.p("b.htm")));
    EXPECT_EQ(test::readFile(site.p("t/a.htm")), "old a");

    // Replacing it: Yes.
    site.prompt.questions.clear();
    // The first Yes is for the repair, the second for the replacement.
    site.prompt.push(Answer::Yes);
    site.prompt.push(Answer::Yes);
    EXPECT_TRUE(ops.move({site.p("a.htm")}, site.p("t")));
    EXPECT_EQ(site.prompt.questions.size(), 2u);
    EXPECT_FALSE(fs::exists(site.p("a.htm")));
    // The page now lies one level deeper, so its own link b.htm has become ../b.htm. The checks
    // below follow the links to it from the root and from d, where ../a.htm becomes ../t/a.htm.
    EXPECT_EQ(test::readFile(site.p("t/a.htm")), "<a href=\"../b.htm\">b</a>");
    EXPECT_EQ(test::readFile(site.p("index.html")),
              "<a href=\"t/a.htm\">a</a><a href=\"b.htm\">b</a><a href=\"d/c.htm\">c</a>");
    EXPECT_EQ(test::readFile(site.p("b.htm")), "<a href=\"t/a.htm\">a</a>");
    EXPECT_EQ(test::readFile(site.p("d/c.htm")), "<a href=\"../t/a.htm\">a</a>");

    // Into the folder it is already in.
    site.prompt.messages.clear();
    site.prompt.push(Answer::No);
    // Here too the file is passed over with a message and move still returns true.
    EXPECT_TRUE(ops.move({site.p("b.htm")}, site.root.string()));
    ASSERT_EQ(site.prompt.messages.size(), 1u);
    EXPECT_EQ(site.prompt.messages[0].text,
              "Cannot move " + site.p("b.htm") + ". The source and destination filenames are the same.");
    EXPECT_EQ(site.prompt.messages[0].title, "Error Moving File");
}

TEST(FileOperations, ReadOnlyFilesWithYesToAll) {
    SmallSite site;
    // These files are written after the project was opened and no page links to them, so the map
    // does not know them.
    for (const char* name : {"r1.htm", "r2.htm", "r3.htm"}) {
        site.dir.write(std::string("site/") + name, "<p>r</p>");
        ::chmod(site.p(name).c_str(), 0444);
    }
    fs::create_directories(site.p("t"));
    FileOperations ops(*site.project, site.prompt);
    site.prompt.push(Answer::YesToAll);  // no record: no repair question
    EXPECT_TRUE(ops.move({site.p("r1.htm"), site.p("r2.htm"), site.p("r3.htm")}, site.p("t")));
    // The answer given for r1.htm also covers r2.htm and r3.htm.
    ASSERT_EQ(site.prompt.questions.size(), 1u);
    EXPECT_EQ(site.prompt.questions[0].text,
              "Are you sure you want to move the read-only file\n'" + site.p("r1.htm") + "'?");
    EXPECT_EQ(site.prompt.questions[0].title, "Confirm File Move");
    for (const char* name : {"r1.htm", "r2.htm", "r3.htm"}) EXPECT_TRUE(fs::exists(site.p("t") + "/" + name));

    // No skips a file; Cancel ends the batch before anything has moved.
    for (const char* name : {"r4.htm", "r5.htm", "r6.htm"}) {
        site.dir.write(std::string("site/") + name, "<p>r</p>");
        ::chmod(site.p(name).c_str(), 0444);
    }
    site.prompt.questions.clear();
    // No is for r4.htm and Cancel for r5.htm, so r6.htm is not asked about and two questions are
    // recorded. All three files stay, and move returns false because of the Cancel.
    site.prompt.push(Answer::No);
    site.prompt.push(Answer::Cancel);
    EXPECT_FALSE(ops.move({site.p("r4.htm"), site.p("r5.htm"), site.p("r6.htm")}, site.p("t")));
    EXPECT_EQ(site.prompt.questions.size(), 2u);
    for (const char* name : {"r4.htm", "r5.htm", "r6.htm"}) EXPECT_TRUE(fs::exists(site.p(name)));
}

TEST(FileOperations, FileHeldByAnEditorIsNotMoved) {
    SmallSite site;
    // Written after the project was opened, so the project has no record of it. The question then
    // speaks of "another editor", while for a.htm, which is in the map, it names the program's own
    // editor.
    const std::string css = site.dir.write("site/style.css", "p {}").string();
    fs::create_directories(site.p("t"));
    FileOperations ops(*site.project, site.prompt);
    for (const std::string& file : {site.p("a.htm"), css}) {
        SCOPED_TRACE(file);
        // An flock lock belongs to the open file description, so a second open of the same file
        // meets the lock even within one process. That lets the test play the part of the editor.
        // The lock lasts until fd is closed, after the move has returned.
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        site.prompt.questions.clear();
        if (file != css) site.prompt.push(Answer::Yes);  // repair the links (the map knows no style.css)
        // Retry tries again while the lock is still held, so the question comes back, and Cancel
        // then gives up on the file.
        site.prompt.push(Answer::Retry);
        site.prompt.push(Answer::Cancel);
        // Cancel at this question gives up the one file and move still returns true, unlike Cancel
        // at the repair or read-only question.
        EXPECT_TRUE(ops.move({file}, site.p("t")));
        ::close(fd);
        ASSERT_FALSE(site.prompt.questions.empty());
        const auto& asked = site.prompt.questions.back();
        EXPECT_EQ(asked.text, "Cannot move file " + file + ". \n\nThis document is probably open in " +
                                  (file == css ? "another editor" : "the Tessaline editor.") +
                                  " To move the file,\n first close it in the editor and press Retry. To cancel "
                                  "without moving the file, press Cancel.\n");
        EXPECT_EQ(asked.title, "File Access Problem");
        EXPECT_FALSE(site.prompt.unexpected);
        EXPECT_TRUE(fs::exists(file));
    }
}

TEST(FileOperations, FolderMoveRefusals) {
    SmallSite site;
    site.dir.write("site/d/sub/x.txt", "x");
    site.dir.write("site/t/d", "a file named like the folder");
    FileOperations ops(*site.project, site.prompt);
    struct Case {
        std::string target, text;
    };
    // The folder itself and the folder it already lies in give the same message, since neither
    // would change its place. d/sub would put the folder inside itself, and in t the name d is
    // taken by a file.
    const Case cases[] = {
        {site.p("d"), "Cannot move " + site.p("d") + ": The destination folder is the same as the source folder."},
        {site.root.string(),
         "Cannot move " + site.p("d") + ": The destination folder is the same as the source folder."},
        {site.p("d/sub"),
         "Cannot move " + site.p("d") + ": The destination folder is a sub folder of the source folder."},
        {site.p("t"),
         "Cannot create or replace d: There is already a file with the same name as the folder name "
         "you specified. Specify a different name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        site.prompt.messages.clear();
        // Meant for the repair question, as index.html links to d/c.htm. The refusal itself is a
        // message and needs no answer.
        site.prompt.push(Answer::Yes);
        ops.move({site.p("d")}, c.target);
        ASSERT_EQ(site.prompt.messages.size(), 1u);
        EXPECT_EQ(site.prompt.messages[0].text, c.text);
        EXPECT_TRUE(fs::exists(site.p("d/c.htm")));
    }

    // A folder of the same name: asked, No skips it.
    site.dir.write("site/u/d/keep.txt", "k");
    site.prompt.questions.clear();
    site.prompt.push(Answer::Yes);
    site.prompt.push(Answer::No);
    ops.move({site.p("d")}, site.p("u"));
    ASSERT_EQ(site.prompt.questions.size(), 2u);
    EXPECT_EQ(site.prompt.questions[1].text,
              "This folder already contains a folder called d\n\nIf the files in the existing folder have the same "
              "name as files in the folder you are moving, do you want to replace the existing files?\n\nMoving "
              "the folder d into the folder u, which already holds the folder u/d.");
    EXPECT_EQ(site.prompt.questions[1].title, "Confirm Folder Replace");
    EXPECT_TRUE(fs::exists(site.p("d/c.htm")));
}

TEST(FileOperations, DeleteGoesToTheTrash) {
    SmallSite site;
    // The trash is looked up under XDG_DATA_HOME, so pointing it into the temporary folder keeps
    // the test out of the user's real trash.
    const fs::path data = site.dir.path() / "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    FileOperations ops(*site.project, site.prompt);
    site.dir.write("site/old file.htm", "one");
    EXPECT_TRUE(ops.remove({site.p("old file.htm"), site.p("d")}));
    EXPECT_FALSE(fs::exists(site.p("old file.htm")));
    EXPECT_FALSE(fs::exists(site.p("d")));
    // The trash keeps the item itself under files and a .trashinfo record of the same name under
    // info. A folder goes in whole, with its contents.
    EXPECT_EQ(test::readFile(data / "Trash/files/old file.htm"), "one");
    EXPECT_TRUE(fs::exists(data / "Trash/files/d/c.htm"));
    const std::string info = test::readFile(data / "Trash/info/old file.htm.trashinfo");
    // The original path is percent-encoded in the record, so the space becomes %20. Only the start
    // is compared, because the deletion date differs with each run.
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + site.dir.str() + "/site/old%20file.htm\nDeletionDate="))
        << info;

    // A second file of the same name gets a name of its own in the trash.
    site.dir.write("site/old file.htm", "two");
    EXPECT_TRUE(ops.remove({site.p("old file.htm")}));
    // The number goes after the extension, and the record takes the same name, so the file and its
    // .trashinfo still match and the first deleted file is kept.
    EXPECT_EQ(test::readFile(data / "Trash/files/old file.htm.2"), "two");
    EXPECT_TRUE(fs::exists(data / "Trash/info/old file.htm.2.trashinfo"));

    EXPECT_FALSE(ops.remove({site.root.string()}));
    // This is the first message of the whole test, so the two deletions before it showed none.
    ASSERT_EQ(site.prompt.messages.size(), 1u);
    EXPECT_EQ(site.prompt.messages[0].text,
              "The project root folder: \"" + site.root.string() + "\" cannot be deleted by the Corvell.\n");
    EXPECT_TRUE(fs::exists(site.p("index.html")));
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace corvell
