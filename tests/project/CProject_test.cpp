/*
 * Runs CProject through its life on small sites written into a temporary folder: creating a
 * project from a home page, opening its project files in several layouts, marking site files and
 * orphans, keeping pockets, and remapping. A typical test writes pages, builds a project with the
 * shared context, then looks records up by absolute path and checks them against the files on
 * disk. The context points at a recording prompt and a recording progress, so a test can also
 * check which messages appeared, or that none did. Several tests close one project and open its
 * saved files in a second one, which shows what really survives on disk.
 */
#include "project/CProject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/TempDir.h"
#include "doctor/SiteChecks.h"
#include "project/ProjectPaths.h"
#include "project/ProjectTestUtil.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using test::page;

// The expected message is these two halves with the link map's path between them. An empty
// link-map line therefore gives a message that starts with: The file "" and then the line break.
const std::string kLinkMapMissingStart = "The file \"";
const std::string kLinkMapMissingEnd =
    "\"\ncould not be found or is invalid.  This file\ncontains all the link information for your project.\n";

// GoogleTest builds a new fixture for each test, so the folder, the recorded messages and the
// context start fresh each time. Projects made in a test body are destroyed before the fixture's
// members, so the pointers in the context stay valid as long as those projects live.
class ProjectTest : public ::testing::Test {
protected:
    // Both pointers have to be set before a test constructs a CProject from the context.
    ProjectTest() {
        context.prompt = &prompt;
        context.progress = &progress;
    }

    // index.html -> a.html, pic.gif, missing.html; a.html -> index.html, sub/b.htm;
    // lonely.html links nowhere and nothing links to it.
    void writeSite() {
        dir.write("index.html", page({"a.html", "pic.gif", "missing.html"}));
        dir.write("a.html", page({"index.html", "sub/b.htm"}));
        dir.write("sub/b.htm", page({}));
        dir.write("pic.gif", "GIF89a");
        // The one link leads out of lonely.html, to a.html. No page links back, so it has to come
        // out as an orphan even though it points into the site.
        dir.write("lonely.html", page({"a.html"}));
    }
    // Gives the absolute path that serves as a record's key. The name must be relative to the test
    // folder and have no leading slash, because one is added here.
    std::string path(const std::string& rel) const { return dir.str() + "/" + rel; }

    std::unique_ptr<CProject> created() {
        writeSite();
        auto project = std::make_unique<CProject>(context);
        // EXPECT rather than ASSERT: ASSERT's bare return does not compile in a function that
        // returns a value. A failed creation is reported and the project is still handed back.
        EXPECT_TRUE(project->createFromFile(path("index.html")));
        return project;
    }

    // Replaces the first occurrence of a text in a file under the test folder. If the text is
    // absent, ASSERT ends this helper and marks the test failed, but the calling test runs on.
    void rewriteFile(const std::string& file, const std::string& from, const std::string& to) {
        std::string text = test::readFile(file);
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        // TempDir::write takes names relative to its folder, so the absolute path is made relative
        // again.
        dir.write(fs::relative(file, dir.path()).string(), text);
    }

    test::TempDir dir;
    test::RecordingPrompt prompt;
    test::RecordingProgress progress;
    ProjectContext context;
};

TEST_F(ProjectTest, CreateFromFileWritesProjectAndLinkMapBesideTheHomePage) {
    auto project = created();
    EXPECT_EQ(project->projectFilePath(), path("index.wsp"));
    EXPECT_EQ(project->linkMapPath(), path("index.wsm"));
    EXPECT_EQ(test::readFile(path("index.wsp")), "Corvell Version 2.03\n[ Home Page ]\nfile://" + path("index.html") +
                                                     "\n[ Link Map ]\n" + path("index.wsm") + "\n");
    // rfind with position 0 can match only at the very start, so this is a prefix test. The rest
    // of the link map is left open.
    EXPECT_EQ(test::readFile(path("index.wsm")).rfind("NVPStream 1 ", 0), 0u);
    EXPECT_TRUE(prompt.messages.empty());

    // missing.html is in the list although no such file exists: being the target of a link is
    // enough to get a record. lonely.html is there for the opposite reason, as a file on disk that
    // no link reaches.
    for (const char* rel : {"index.html", "a.html", "sub/b.htm", "pic.gif", "missing.html", "lonely.html"})
        EXPECT_NE(project->recordForKey(path(rel)), nullptr) << rel;
    EXPECT_TRUE(project->recordForKey(path("missing.html"))->isBroken());
    EXPECT_FALSE(project->recordForKey(path("a.html"))->isBroken());
    EXPECT_FALSE(project->recordForKey(path("sub/b.htm"))->isOrphan());
    EXPECT_TRUE(project->recordForKey(path("lonely.html"))->isOrphan());
    // Looking up by URL and looking up by path must end at the same record object, not at two
    // equal ones.
    EXPECT_EQ(project->recordForURL(URL(project->homePage())), project->recordForKey(path("index.html")));

    bool sawMapping = false;
    for (const std::string& s : progress.statuses) sawMapping |= s == "Mapping File: " + path("a.html");
    EXPECT_TRUE(sawMapping);
}

// Settings changed while the project is open reach the scanner at once and
// the fresh scanner of every later remap.
TEST_F(ProjectTest, NetworkSettingsSurviveARemap) {
    auto project = created();
    project->setNetworkSettings("http://proxy.example:3128/", "*.example.org", true);
    EXPECT_EQ(project->scanner().getProxyURL(), "http://proxy.example:3128/");
    project->remap();
    EXPECT_EQ(project->scanner().getProxyURL(), "http://proxy.example:3128/");
    // The third argument, true, arrives as mapOfficeDocuments. It is checked after the remap, as
    // is the proxy exclusion pattern, so the context must have kept both.
    EXPECT_TRUE(project->context().mapOfficeDocuments);
    EXPECT_EQ(project->context().noProxyPattern, "*.example.org");
}

TEST_F(ProjectTest, StopFlagEndsTheMapping) {
    writeSite();
    // The flag is up before mapping begins, yet createFromFile still returns true: a stop cuts the
    // map short and does not count as a failure.
    progress.stop = true;
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(path("index.html")));
    // Nothing beyond the home page was read: the missing page was never
    // heard of, and the pages on disk are orphans.
    EXPECT_EQ(project.recordForKey(path("missing.html")), nullptr);
    ASSERT_NE(project.recordForKey(path("a.html")), nullptr);
    EXPECT_TRUE(project.recordForKey(path("a.html"))->isOrphan());
}

// For index.html the ending is replaced, giving index.wsp. With no ending to replace, home becomes
// home.wsp and home.wsm.
TEST_F(ProjectTest, HomePageWithoutExtensionGetsTheNamesAppended) {
    dir.write("home", page({}));
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(path("home")));
    EXPECT_TRUE(fs::exists(path("home.wsp")));
    EXPECT_TRUE(fs::exists(path("home.wsm")));
}

TEST_F(ProjectTest, HomePageWithSpecialCharactersMapsItsOwnFile) {
    dir.write("my site/50% off!.html", page({"next page.html"}));
    dir.write("my site/next page.html", page({}));
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(path("my site/50% off!.html")));
    // The home page is held as an escaped file URL, while record keys and the project file's name
    // use the plain path. If the two forms were mixed, the percent sign and the spaces in this
    // name would lead to another file or to none.
    EXPECT_EQ(project.homePage(), "file://" + escapePath(path("my site/50% off!.html")));
    SiteFile* home = project.recordForKey(path("my site/50% off!.html"));
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(home->isBroken());
    ASSERT_NE(project.recordForKey(path("my site/next page.html")), nullptr);
    EXPECT_FALSE(project.recordForKey(path("my site/next page.html"))->isOrphan());
    EXPECT_TRUE(fs::exists(path("my site/50% off!.wsp")));
}

TEST_F(ProjectTest, Layout203LoadsTheLinkMapWithoutScanning) {
    created()->close();
    // A rescan would find a.html gone; the stored map still has it loaded.
    fs::remove(path("a.html"));
    // The second project is given nothing but the project file, so what it knows of a.html, which
    // is gone from disk, comes from the stored map.
    CProject project(context);
    ASSERT_TRUE(project.open(path("index.wsp")));
    ASSERT_NE(project.recordForKey(path("a.html")), nullptr);
    EXPECT_FALSE(project.recordForKey(path("a.html"))->isBroken());
    EXPECT_TRUE(project.recordForKey(path("missing.html"))->isBroken());
    EXPECT_FALSE(project.recordForKey(path("sub/b.htm"))->isOrphan());
    ASSERT_NE(project.folderTree(), nullptr);
    EXPECT_EQ(project.folderTree()->path(), dir.str());
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(ProjectTest, Layout20RegeneratesEvenWithAValidLinkMap) {
    created()->close();
    // Changing only the version line changes how the same file is opened. As 2.0 the site is
    // scanned again, so the removed a.html is now broken, where the 2.03 test above still finds it
    // whole.
    rewriteFile(path("index.wsp"), "Corvell Version 2.03", "Corvell Version 2.0");
    fs::remove(path("a.html"));
    CProject project(context);
    ASSERT_TRUE(project.open(path("index.wsp")));
    ASSERT_NE(project.recordForKey(path("a.html")), nullptr);
    EXPECT_TRUE(project.recordForKey(path("a.html"))->isBroken());
    // Only reachable through the removed page now.
    EXPECT_EQ(project.recordForKey(path("sub/b.htm"))->isOrphan(), true);
}

TEST_F(ProjectTest, Layout20WithAnUnusableHomePageFails) {
    // Layout 2.0 rebuilds the map from the home page, so a home page that is no URL leaves it
    // nothing to start from. The message names the link map, not the home page.
    dir.write("p.wsp", "Corvell Version 2.0\n[ Home Page ]\nnot a url\n[ Link Map ]\n" + path("p.wsm") + "\n");
    CProject project(context);
    EXPECT_FALSE(project.open(path("p.wsp")));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], "Unable to read or regenerate the file \"" + path("p.wsm") +
                                      "\"\n.  This file contains all the link information for your project.\n\n"
                                      "Please recreate the project from your root web page using the\n"
                                      "New Project -> From File... command under the File menu.\n");
    EXPECT_EQ(prompt.titles[0], "Corvell");
}

TEST_F(ProjectTest, Layout203LinkMapFailures) {
    // The last field is the path the message must name. The text for the map file is empty in the
    // cases that need no file written.
    struct Case {
        const char* name;
        std::string linkMapLine;
        std::string wsm;
        std::string named;
    };
    const Case cases[] = {
        {"empty link-map line", "", "", ""},
        {"missing file", path("gone.wsm"), "", path("gone.wsm")},
        {"not a link map", path("bad.wsm"), "<html>not a map</html>", path("bad.wsm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.wsm.empty()) dir.write("bad.wsm", c.wsm);
        // The pocket section after the link-map line matters for the empty case: the blank line
        // itself must be taken as the link map's name, without reading on to the pocket header.
        dir.write("p.wsp", "Corvell Version 2.03\n[ Home Page ]\nfile://" + path("index.html") + "\n[ Link Map ]\n" +
                               c.linkMapLine + "\n[ Bag ]\nP\n");
        // The prompt is shared by the whole test, so messages from the round before are cleared to
        // make the count of one hold.
        prompt.messages.clear();
        CProject project(context);
        EXPECT_FALSE(project.open(path("p.wsp")));
        ASSERT_EQ(prompt.messages.size(), 1u);
        EXPECT_EQ(prompt.messages[0], kLinkMapMissingStart + c.named + kLinkMapMissingEnd);
    }
}

TEST_F(ProjectTest, UnreadableOrEmptyProjectFiles) {
    CProject project(context);
    EXPECT_FALSE(project.open(path("nothing.wsp")));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0],
              "Could not open the project file for reading.\n"
              "This could be due to a deleted project file or project folder.");
    prompt.messages.clear();
    // A missing file is reported, but these three files exist and open returns false without a
    // message. The last two differ only in the line break after the version, so a version line cut
    // off at the end of the file is covered too.
    for (const char* text : {"", "Corvell Version 2.03\n", "Corvell Version 2.03"}) {
        SCOPED_TRACE(text);
        dir.write("p.wsp", text);
        EXPECT_FALSE(project.open(path("p.wsp")));
    }
    EXPECT_TRUE(prompt.messages.empty());
}

// Files that do not read as any layout are refused (an empty project would
// look like a clean site) and are left as they were.
TEST_F(ProjectTest, FilesThatAreNotProjectsAreRefused) {
    std::string random(100 * 1024, '\0');
    unsigned state = 12345;
    for (char& c : random) {
        // A fixed seed gives the same bytes on every run, so a failure can be repeated. Unsigned
        // arithmetic wraps by definition, and the shift takes higher bits because the lowest bits
        // of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    const std::string home = "file://" + path("index.html");
    const std::string map = path("index.wsm");
    // This leaves a good home page and a good link map on disk. The 2.03 and 2.0 cases below are
    // thus refused for the section they lack and not for a file that cannot be read.
    created()->close();
    struct Case {
        const char* name;
        std::string text;
    };
    // The string given an explicit length starts with a zero byte; without the length,
    // construction from the literal would stop there and give an empty string. The last case
    // differs from the empty link-map line tested above: here no line follows the header at all,
    // so the file is refused without a message.
    const Case cases[] = {
        {"100 KB of random bytes", random},
        {"a two-line text", "Shopping list\nkite string, ripstop\n"},
        {"pockets without a home page", std::string("\0\xff\xfe[Bag]\n\n\x01", 9) + std::string(100000, 'x')},
        {"layout 1 without a home page", "[Bag]\nMy pocket\na.html\n"},
        {"version line and stray text", "Corvell Version 2.03\nhello\n"},
        {"2.03 without a link map", "Corvell Version 2.03\n[ Home Page ]\n" + home + "\n"},
        {"2.03 without a home page", "Corvell Version 2.03\n[ Link Map ]\n" + map + "\n"},
        {"2.0 without a link map", "Corvell Version 2.0\n[ Home Page ]\n" + home + "\n[ Bag ]\nP\n"},
        {"link-map header on the last line", "Corvell Version 2.03\n[ Home Page ]\n" + home + "\n[ Link Map ]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("x.wsp", c.text);
        prompt.messages.clear();
        CProject project(context);
        EXPECT_FALSE(project.open(path("x.wsp")));
        EXPECT_TRUE(prompt.messages.empty());
        // A refused file must still hold the same bytes, so a failed open may not save anything
        // over it.
        EXPECT_EQ(test::readFile(path("x.wsp")), c.text);
    }
}

TEST_F(ProjectTest, AHomePageNamedLikeItsProjectFileIsNotWrittenOver) {
    for (const char* name : {"page.wsp", "page.wsm"}) {
        SCOPED_TRACE(name);
        const std::string bytes = "<html><body><a href=\"index.html\">x</a></body></html>\n";
        dir.write(name, bytes);
        CProject project(context);
        EXPECT_FALSE(project.createFromFile(path(name)));
        EXPECT_EQ(test::readFile(path(name)), bytes);
    }
}

TEST_F(ProjectTest, Layout1PathsAreRelativeToTheProjectFile) {
    writeSite();
    // Layout 1 has no version line, headers without inner spaces, and here CRLF line ends. The
    // first line after the pocket header is its name and the rest are files. Of the three files
    // listed, nothere.html does not exist and is dropped, which leaves the two checked below.
    dir.write("old.wsp", "[Home Page]\r\nindex.html\r\n[Bag]\r\nMy pocket\r\na.html\r\nnothere.html\r\nsub/b.htm\r\n");
    CProject project(context);
    ASSERT_TRUE(project.open(path("old.wsp")));
    // The opened project does not stay at old.wsp: it takes its name from the home page,
    // index.html, and so becomes index.wsp with index.wsm beside it.
    EXPECT_EQ(project.projectFilePath(), path("index.wsp"));
    EXPECT_EQ(project.homePage(), "file://" + path("index.html"));
    ASSERT_EQ(project.pockets().size(), 1u);
    const Pocket& pocket = *project.pockets()[0];
    EXPECT_EQ(pocket.name(), "My pocket");
    ASSERT_EQ(pocket.count(), 2u);
    EXPECT_EQ(pocket.entries()[0].file->key(), path("a.html"));
    EXPECT_EQ(pocket.entries()[1].file->key(), path("sub/b.htm"));
    EXPECT_TRUE(fs::exists(path("index.wsm")));
}

TEST_F(ProjectTest, PocketsRoundTripThroughTheProjectFile) {
    auto project = created();
    SiteFile* a = project->recordForKey(path("a.html"));
    SiteFile* b = project->recordForKey(path("sub/b.htm"));
    // The file a.html is put in twice on purpose: a pocket keeps duplicates and their order, so
    // the reopened pocket must count 3.
    project->createPocket("Plain", std::vector<SiteFile*>{a, b, a});
    project->createPocket("Find x Replace with y",
                          std::vector<CProject::RecordCommand>{{a, "FIND  x [odd] \\text {y}"}, {b, std::nullopt}});
    project->createPocket("Empty", std::vector<SiteFile*>{});
    ASSERT_TRUE(project->save());
    const std::string first = test::readFile(path("index.wsp"));
    // An entry with a command is written between two markers on one line, and an entry without one
    // is a bare path. The command's double space, brackets and backslash must come through
    // unchanged. The empty pocket is only its header and name.
    EXPECT_NE(first.find("[ Bag ]\nFind x Replace with y\n[nv_bag_filename]" + path("a.html") +
                         "[nv_bag_command]FIND  x [odd] \\text {y}\n" + path("sub/b.htm") + "\n[ Bag ]\nEmpty\n"),
              std::string::npos)
        << first;
    // Saving again without a change must give the same bytes, and so must closing, and saving from
    // the reopened project. Anything lost or reordered on the way through the file would show up
    // here.
    ASSERT_TRUE(project->save());
    EXPECT_EQ(test::readFile(path("index.wsp")), first);
    const std::string map = test::readFile(path("index.wsm"));
    ASSERT_TRUE(project->close());
    EXPECT_EQ(test::readFile(path("index.wsm")), map);

    CProject reopened(context);
    ASSERT_TRUE(reopened.open(path("index.wsp")));
    ASSERT_EQ(reopened.pockets().size(), 3u);
    const Pocket& found = *reopened.pockets()[1];
    ASSERT_EQ(found.count(), 2u);
    EXPECT_EQ(found.entries()[0].file->key(), path("a.html"));
    EXPECT_EQ(found.entries()[0].command, "FIND  x [odd] \\text {y}");
    EXPECT_FALSE(found.entries()[1].command.has_value());
    EXPECT_EQ(reopened.pockets()[0]->count(), 3u);
    ASSERT_TRUE(reopened.save());
    EXPECT_EQ(test::readFile(path("index.wsp")), first);
    EXPECT_EQ(test::readFile(path("index.wsm")), map);
}

TEST_F(ProjectTest, PocketLinesForUnknownFilesAreDroppedAndStrayLinesIgnored) {
    created()->close();
    const std::string header = "Corvell Version 2.03\n";
    std::string text = test::readFile(path("index.wsp"));
    // These lines go in right after the version line, before any section header. Even the path of
    // a known file means nothing there.
    text.insert(header.size(), "stray line\n" + path("a.html") + "\n");
    text += "[ Bag ]\nGone\n" + path("deleted.html") + "\n[nv_bag_filename]" + path("also-gone.html") +
            "[nv_bag_command]FIND x\n[ Bag ]\nMixed\n" + path("deleted.html") + "\n" + path("a.html") + "\r\n" +
            "[nv_bag_filename]" + path("a.html") + "\n";
    dir.write("index.wsp", text);

    CProject project(context);
    ASSERT_TRUE(project.open(path("index.wsp")));
    // Gone loses both of its lines but stays as an empty pocket. In Mixed, the a.html line that
    // ends in CRLF still matches, so the carriage return is not taken as part of the path.
    ASSERT_EQ(project.pockets().size(), 2u);
    EXPECT_EQ(project.pockets()[0]->name(), "Gone");
    EXPECT_EQ(project.pockets()[0]->count(), 0u);
    // Without the command marker the whole line is the key: unknown.
    ASSERT_EQ(project.pockets()[1]->count(), 1u);
    EXPECT_EQ(project.pockets()[1]->entries()[0].file->key(), path("a.html"));
    EXPECT_TRUE(prompt.messages.empty());

    ASSERT_TRUE(project.save());
    const std::string saved = test::readFile(path("index.wsp"));
    EXPECT_EQ(saved.find("stray line"), std::string::npos);
    EXPECT_EQ(saved.find("deleted.html"), std::string::npos);
    EXPECT_NE(saved.find("[ Bag ]\nGone\n[ Bag ]\nMixed\n" + path("a.html") + "\n"), std::string::npos);
}

TEST_F(ProjectTest, SaveFailureIsReported) {
    auto project = created();
    // Saving does not create missing folders. The temporary file is made in the target's own
    // folder, so the failure already comes at that step.
    EXPECT_FALSE(project->save(path("no/such/folder/x.wsp")));
    ASSERT_EQ(prompt.messages.size(), 1u);
    // The message ends with the file and the system's reason.
    EXPECT_EQ(prompt.messages[0],
              "Could not write out the project file.\n"
              "This could be due to a deleted project file or project folder.\n\n" +
                  path("no/such/folder/x.wsp") + ": create temporary file: No such file or directory");
}

TEST_F(ProjectTest, SiteMarking) {
    auto project = created();
    SiteFile* index = project->recordForKey(path("index.html"));
    SiteFile* a = project->recordForKey(path("a.html"));
    SiteFile* b = project->recordForKey(path("sub/b.htm"));
    SiteFile* lonely = project->recordForKey(path("lonely.html"));
    // Cycle index -> a -> index: every page once, all site files.
    EXPECT_FALSE(index->isOrphan());
    EXPECT_FALSE(a->isOrphan());
    EXPECT_TRUE(lonely->isOrphan());

    // Drop the link index -> a: a is reachable only from the orphan
    // lonely.html and stays an orphan, and so does b behind it.
    const URL aURL(fileURLForPath(path("a.html")));
    project->scanner().findDocument(URL(project->homePage()))->removeOutgoingLinks(aURL);
    // A scanned document for lonely.html is put in by hand, so that a.html has an incoming link
    // from a page outside the site. Marking must follow links from the home page and not merely
    // ask whether something links to a file.
    auto lonelyDoc = WebDocument::create(URL(fileURLForPath(path("lonely.html"))), 1);
    lonelyDoc->setState(WebDocument::State::Scanned);
    lonelyDoc->addOutgoingLink(aURL, 0);
    project->scanner().addDocument(lonelyDoc);
    project->markSiteFiles();
    EXPECT_FALSE(index->isOrphan());
    EXPECT_TRUE(a->isOrphan());
    EXPECT_TRUE(b->isOrphan());
    EXPECT_FALSE(project->recordForKey(path("pic.gif"))->isOrphan());

    project->setHomePage("not a url");
    project->markSiteFiles();
    // With a home page that is no URL there is nowhere to start, so even index.html, marked a
    // moment ago, becomes an orphan. Marking therefore has to clear old marks and not just add new
    // ones.
    for (const auto& [key, record] : project->records()) EXPECT_TRUE(record->isOrphan()) << key;
}

// Each of the 30000 pages links to the next one and back to the first. A walk that called itself
// once per page would go 30000 calls deep, and one that did not remember visited pages would never
// end.
TEST_F(ProjectTest, SiteMarkingFollowsVeryLongChains) {
    CProject project(context);
    const int n = 30000;
    std::vector<URL> urls;
    for (int i = 0; i < n; ++i) urls.emplace_back("file:///chain/p" + std::to_string(i) + ".html");
    for (int i = 0; i < n; ++i) {
        auto doc = WebDocument::create(urls[i], i);
        doc->setState(WebDocument::State::Scanned);
        if (i + 1 < n) doc->addOutgoingLink(urls[i + 1], 0);
        doc->addOutgoingLink(urls[0], 0);
        project.scanner().addDocument(doc);
    }
    // The documents went straight into the scanner and no such files exist, so the records have to
    // be made from them here before marking has anything to mark.
    project.indexCollection();
    project.setHomePage(urls[0].toString());
    project.markSiteFiles();
    EXPECT_EQ(project.records().size(), static_cast<size_t>(n));
    for (const auto& [key, record] : project.records()) ASSERT_FALSE(record->isOrphan()) << key;
}

// The endings .wsp and .wsm are matched with letter case. Lower-case ones are hidden even when
// they belong to another project, as sub/other.wsm shows, while OLD.WSP is an ordinary file and is
// listed as an orphan.
TEST_F(ProjectTest, ProjectFilesStayOutOfTheTreeButCapitalisedOnesShow) {
    writeSite();
    dir.write("OLD.WSP", "x");
    dir.write("sub/other.wsm", "x");
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(path("index.html")));
    ProjectFolderNode* tree = project.folderTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->findNode(path("index.wsp")), nullptr);
    EXPECT_EQ(tree->findNode(path("index.wsm")), nullptr);
    EXPECT_EQ(tree->findNode(path("sub/other.wsm")), nullptr);
    ASSERT_NE(tree->findNode(path("OLD.WSP")), nullptr);

    std::vector<std::string> orphans;
    for (SiteFile* r : findOrphanFiles(project)) orphans.push_back(r->key());
    // Byte order puts the capital O (0x4F) before the small l (0x6C), so OLD.WSP comes first.
    EXPECT_EQ(orphans, (std::vector<std::string>{path("OLD.WSP"), path("lonely.html")}));
}

TEST_F(ProjectTest, BrokenTargetsNameTheirReferrers) {
    dir.write("index.html", page({"a.html", "gone.html", "img/nope.gif"}));
    dir.write("a.html", page({"gone.html", "index.html"}));
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(path("index.html")));
    const std::vector<BrokenTarget> broken = findBrokenTargets(project);
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_EQ(broken[0].key, path("gone.html"));
    // A target linked from two pages is listed once, with both referrers. index.html stands before
    // a.html, so the referrers are not sorted by name.
    EXPECT_EQ(broken[0].referrerKeys(), (std::vector<std::string>{path("index.html"), path("a.html")}));
    EXPECT_EQ(broken[1].key, path("img/nope.gif"));
    EXPECT_EQ(broken[1].referrerKeys(), (std::vector<std::string>{path("index.html")}));
}

TEST_F(ProjectTest, PocketOperationsNotifyViews) {
    auto project = created();
    test::RecordingViews views;
    project->setDocument(&views);
    SiteFile* a = project->recordForKey(path("a.html"));
    SiteFile* missing = project->recordForKey(path("missing.html"));

    Pocket* first = project->createPocket("Broken links", std::vector<SiteFile*>{missing, a, missing});
    project->createPocket("Broken links", std::vector<SiteFile*>{missing});
    project->createPocket("broken links", std::vector<SiteFile*>{missing});
    ASSERT_EQ(views.hints.size(), 3u);
    EXPECT_EQ(views.hints[0].first, ViewHint::PocketAdded);
    EXPECT_EQ(std::get<Pocket*>(views.hints[0].second), first);

    // The first pocket holds missing, a, missing. Both copies go and one entry is left, so removal
    // does not stop at the first match.
    project->removeFromBrokenLinks(missing);
    EXPECT_EQ(first->count(), 1u);
    EXPECT_EQ(project->pockets()[2]->count(), 1u);  // another name, letter case counts

    // A pocket also has a record of its own, found by a key that begins with the pocket's name and
    // leading back to the pocket.
    SiteFile* node = project->pocketNodeRecord(first);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->pocket(), first);
    EXPECT_EQ(node->key().rfind("Broken links", 0), 0u);

    views.hints.clear();
    // The key is copied because the record goes away with its pocket, and asking it for its key
    // after the deletion would read a destroyed object.
    const std::string nodeKey = node->key();
    EXPECT_TRUE(project->deletePocketsNamed("Broken links"));
    ASSERT_EQ(project->pockets().size(), 1u);
    EXPECT_EQ(project->recordForKey(nodeKey), nullptr);
    EXPECT_FALSE(project->deletePocketsNamed("Nothing"));
    // Two pockets were deleted by one call and views heard of it once. The call that matched no
    // name sent nothing.
    ASSERT_EQ(views.hints.size(), 1u);
    EXPECT_EQ(views.hints[0].first, ViewHint::PocketsChanged);
    project->deletePockets({project->pockets()[0].get()});
    EXPECT_TRUE(project->pockets().empty());
}

TEST_F(ProjectTest, RemapRebuildsTheMapOrHandsChangesOn) {
    auto project = created();
    test::RecordingViews views;
    project->setDocument(&views);
    project->select(project->recordForKey(path("a.html")));
    dir.write("index.html", page({"a.html", "pic.gif", "missing.html", "new.html"}));
    dir.write("new.html", page({}));

    project->remap();
    ASSERT_EQ(views.hints.size(), 2u);
    EXPECT_EQ(views.hints[0].first, ViewHint::RemapAboutToStart);
    EXPECT_EQ(views.hints[1].first, ViewHint::LinkMapRebuilt);
    // The selection does not outlive a remap. For the same reason the checks after each remap look
    // records up by key again and hold on to no earlier pointer.
    EXPECT_FALSE(project->hasSelection());
    EXPECT_EQ(project->projectFilePath(), path("index.wsp"));
    ASSERT_NE(project->recordForKey(path("new.html")), nullptr);
    EXPECT_FALSE(project->recordForKey(path("new.html"))->isOrphan());
    EXPECT_FALSE(project->editorSaveFlag());

    // Only a page changed: it is read again without a full re-read.
    dir.write("a.html", page({"index.html", "lonely.html"}));
    EXPECT_TRUE(project->editorSaved(path("a.html")));
    // A second save of the same file is accepted too, but the list of changed files still names it
    // once.
    EXPECT_TRUE(project->editorSaved(path("a.html")));
    EXPECT_TRUE(project->editorSaveFlag());
    EXPECT_EQ(project->takeChangedFiles(), (std::vector<std::string>{path("a.html")}));
    // The file is listed again after takeChangedFiles, so that the remap below has a changed page
    // to work from.
    project->addChangedFile(path("a.html"));
    views.hints.clear();
    project->remap();
    ASSERT_EQ(views.hints.size(), 2u);
    EXPECT_EQ(views.hints[0].first, ViewHint::RemapAboutToStart);
    EXPECT_EQ(views.hints[1].first, ViewHint::LinkMapRebuilt);
    EXPECT_FALSE(project->recordForKey(path("lonely.html"))->isOrphan());
    // The new a.html links to lonely.html and no longer to sub/b.htm, so the two trade places:
    // marks are worked out afresh even when one page is all that was read.
    EXPECT_TRUE(project->recordForKey(path("sub/b.htm"))->isOrphan());
    EXPECT_FALSE(project->hasChangedFiles());
    EXPECT_FALSE(project->editorSaveFlag());

    // A full remap is due: the change list goes with it.
    project->addChangedFile(path("a.html"));
    project->setFullRemapFlag();
    views.hints.clear();
    project->remap();
    EXPECT_FALSE(project->hasChangedFiles());
    EXPECT_FALSE(project->fullRemapFlag());
    ASSERT_EQ(views.hints.size(), 2u);
}

TEST_F(ProjectTest, EditorSavesCountOnlyFilesInsideTheProjectFolder) {
    auto project = created();
    // The folder's name as the start of a sibling's name is not inside it.
    EXPECT_FALSE(project->editorSaved(dir.str() + "-old/index.html"));
    // Here the project folder's path appears in the middle of the name, so a search for it
    // anywhere in the string would wrongly match. The folder itself does not count as a file
    // inside it either.
    EXPECT_FALSE(project->editorSaved("/elsewhere" + dir.str() + "/index.html"));
    EXPECT_FALSE(project->editorSaved(dir.str()));
    EXPECT_FALSE(project->editorSaveFlag());
    EXPECT_TRUE(project->editorSaved(path("sub/b.htm")));
    EXPECT_TRUE(project->editorSaveFlag());
    // A project that was never opened has no folder, so no save can belong to it.
    CProject closed(context);
    EXPECT_FALSE(closed.editorSaved(path("sub/b.htm")));
}

TEST_F(ProjectTest, PagesReachedThroughFolderLinksAreSiteFiles) {
    // Each link form must end at a file: a folder with or without its slash at its index page,
    // p.html?x=1#f at p.html, and the entity in R&amp;D.html at R&D.html. Since "install" is a
    // folder, step.html in its index means install/step.html; resolved as if install were a page,
    // it would point into the root and be broken.
    dir.write("index.html", page({"guide/", "install", "p.html?x=1#f", "R&amp;D.html"}));
    dir.write("guide/index.html", page({"../install/", "../", ".", "deep/"}));
    dir.write("guide/deep/index.htm", page({"../../index.html"}));
    dir.write("install/index.html", page({"step.html"}));
    dir.write("install/step.html", page({"../guide/#top"}));
    dir.write("p.html", page({}));
    dir.write("R&D.html", page({}));
    dir.write("empty/note.html", page({}));  // a folder nobody links, no index
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(path("index.html")));
    std::vector<std::string> orphans;
    for (SiteFile* r : findOrphanFiles(project)) orphans.push_back(r->key());
    EXPECT_EQ(orphans, (std::vector<std::string>{path("empty/note.html")}));
    EXPECT_TRUE(findBrokenTargets(project).empty());
    for (const char* page : {"guide/index.html", "guide/deep/index.htm", "install/index.html", "install/step.html"}) {
        SCOPED_TRACE(page);
        SiteFile* record = project.recordForKey(path(page));
        ASSERT_NE(record, nullptr);
        EXPECT_FALSE(record->isOrphan());
        ASSERT_TRUE(record->document());
        EXPECT_EQ(record->document()->getState(), WebDocument::State::Scanned);
    }
    // The saved project reads back with the same documents as the fresh map.
    const size_t mapped = project.scanner().getDocumentCount();
    ASSERT_TRUE(project.save());
    CProject reopened(context);
    ASSERT_TRUE(reopened.open(path("index.wsp")));
    EXPECT_EQ(reopened.scanner().getDocumentCount(), mapped);
}

// On Linux a backslash is an ordinary character in a file name. If it were turned into a slash on
// the way to a URL and back, both pages would be looked for in a folder that does not exist.
TEST_F(ProjectTest, ASiteInAFolderWithABackslashMaps) {
    dir.write("my\\site/index.html", page({"a.html"}));
    dir.write("my\\site/a.html", page({"index.html"}));
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(path("my\\site/index.html")));
    SiteFile* a = project.recordForKey(path("my\\site/a.html"));
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->isOrphan());
    EXPECT_FALSE(a->isBroken());
    EXPECT_TRUE(findBrokenTargets(project).empty());
}

}  // namespace
}  // namespace corvell
