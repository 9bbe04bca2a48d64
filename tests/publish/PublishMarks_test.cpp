// The publish marks over a real project's folder tree, the filters and the
// publish records, on files in a temporary folder.
#include "publish/PublishMarks.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "common/TempDir.h"
#include "project/CProject.h"
#include "publish/PublishRecords.h"
#include "support/IniFile.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// Gives each test its own small site on disk and a project made from its start page. Of the pages,
// index.html links to a.html and b.html, while lonely.html and c.bak have no link leading to them,
// which the filter test relies on.
class PublishMarksTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("site/index.html", "<a href=\"docs/a.html\">a</a><a href=\"docs/deep/b.html\">b</a>");
        dir.write("site/docs/a.html", "a");
        dir.write("site/docs/deep/b.html", "b");
        dir.write("site/docs/deep/c.bak", "c");
        dir.write("site/lonely.html", "nobody links here");
        // The pages are on disk before the project is created from them. A failed ASSERT in SetUp
        // makes GoogleTest skip the test body, so the tests can dereference folderTree() without
        // checking it again.
        ASSERT_TRUE(project.createFromFile(path("index.html")));
        ASSERT_NE(project.folderTree(), nullptr);
    }
    std::string path(const std::string& rel) const { return (dir.path() / "site" / rel).string(); }
    // Walks down from the root one path part at a time. For "docs/deep/b.html" the parts start at
    // 0, 5 and 10, and after the last one from equals the length, which ends the loop. An empty
    // path gives the root, and an unknown part gives nullptr. The tree keeps ownership of the
    // node.
    ProjectFolderNode* node(const std::string& rel) {
        ProjectFolderNode* at = project.folderTree();
        std::size_t from = 0;
        while (at && from < rel.size()) {
            const std::size_t slash = rel.find('/', from);
            const std::string part = rel.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            const auto it = at->children().find(part);
            at = it == at->children().end() ? nullptr : it->second.get();
            from = slash == std::string::npos ? rel.size() : slash + 1;
        }
        return at;
    }
    // Members are destroyed in reverse order, so project goes before the folder its files lie in.
    // Keep dir declared first.
    test::TempDir dir;
    CProject project{ProjectContext{}};
};

TEST_F(PublishMarksTest, FoldersFollowTheirFiles) {
    PublishMarks marks(*project.folderTree());
    // Nothing was toggled yet, so a new PublishMarks starts with its files marked.
    EXPECT_EQ(marks.state(node("docs")), MarkState::Marked);
    marks.toggle(node("docs/deep/b.html"));
    EXPECT_EQ(marks.state(node("docs/deep/b.html")), MarkState::Unmarked);
    // c.bak lies beside b.html and is still marked, so the folder is Partly and not Unmarked. The
    // same mix carries up through docs to the root.
    EXPECT_EQ(marks.state(node("docs/deep")), MarkState::Partly);
    EXPECT_EQ(marks.state(node("docs")), MarkState::Partly);
    EXPECT_EQ(marks.state(project.folderTree()), MarkState::Partly);
    // A partly marked folder marks all of itself.
    marks.toggle(node("docs"));
    EXPECT_EQ(marks.state(node("docs/deep/b.html")), MarkState::Marked);
    // b.html was the one file unmarked, so marking docs again makes the whole tree Marked.
    EXPECT_EQ(marks.state(project.folderTree()), MarkState::Marked);
    marks.none();
    EXPECT_TRUE(marks.markedFiles().empty());
    EXPECT_TRUE(marks.markedFolders().empty());
    marks.toggle(node("docs/a.html"));
    EXPECT_EQ(marks.markedFiles(), std::vector<ProjectFolderNode*>{node("docs/a.html")});
    // One marked file brings in the folders on its path, parent first. docs/deep is absent because
    // nothing in it is marked.
    EXPECT_EQ(marks.markedFolders(), (std::vector<ProjectFolderNode*>{project.folderTree(), node("docs")}));
}

TEST_F(PublishMarksTest, FiltersLeaveOutOrphansPatternsAndUnchangedFiles) {
    IniFile profile(dir.path() / "corvell.ini");
    ASSERT_TRUE(profile.writeString("publisher", "exclude_orphans", "true"));
    ASSERT_TRUE(profile.writeString("publisher", "use_exclusion_list", "True"));  // only "true" switches on
    ASSERT_TRUE(profile.writeString("publisher", "exclusion1", "*.html"));        // ignored: exclusion0 is empty
    PublishFilters filters = readPublishFilters(profile);
    EXPECT_TRUE(filters.excludeOrphans);
    EXPECT_FALSE(filters.useExclusionList);
    // The profile has no key for this one, so true is the default.
    EXPECT_TRUE(filters.checkLastPublishDate);
    EXPECT_TRUE(filters.exclusions.empty());

    // a.html gets a record dated an hour ahead. SetUp wrote the file moments ago, so its last
    // write is older than the record and it counts as unchanged, whereas the other files have no
    // record.
    DestinationSite site{"Server", "h", "u", "", "", {}};
    // The profile left the exclusion list off and empty, so both are set by hand to bring the
    // third filter into play.
    filters.useExclusionList = true;
    filters.exclusions = {"*.bak"};
    // Nothing published yet: every file counts as changed.
    notePublished(site, path("docs/a.html"), std::time(nullptr) + 3600);
    PublishMarks marks(*project.folderTree());
    marks.useFilters(filters, &site);
    std::vector<std::string> names;
    for (ProjectFolderNode* f : marks.markedFiles()) names.push_back(f->name());
    // a.html was published after its last change, lonely.html (like the
    // project's own index.wsp and index.wsm) is an orphan, c.bak is excluded.
    EXPECT_EQ(names, (std::vector<std::string>{"b.html", "index.html"}));
    // Under docs only b.html keeps its mark, while a.html and c.bak have lost theirs.
    EXPECT_EQ(marks.state(node("docs")), MarkState::Partly);
}

TEST(PublishExclusions, PatternsMatchAnywhereWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    // A pattern may match just part of a name: "page?" finds "pages" in pages.htm and ignores the
    // rest, but fails on "page", where no character is left for the question mark. The dot stands
    // for itself, so "*.bak" does not match xbak.
    const Case cases[] = {
        {"x.bak", "*.bak", true},
        {"X.BAK", "*.bak", true},
        {"x.bak.html", "*.bak", true},
        {"xbak", "*.bak", false},
        {"pages.htm", "page?", true},
        {"page", "page?", false},
        {"anything", "*", true},
        {"a.txt", "[", false},
        {"draft-1.html", "draft", true},
        // A brace in a name is the character itself, never a counted repeat.
        {"v{2}.html", "v{2}", true},
        {"vv.html", "v{2}", false},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message. EXPECT then lets the remaining rows run.
        SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
        EXPECT_EQ(matchesExclusionList(c.name, {c.pattern}), c.match);
    }
    // A pattern that does not compile does not stop the next one.
    EXPECT_TRUE(matchesExclusionList("x.bak", {"[", "*.bak"}));
}

TEST(PublishRecords, TheRecordFileReadsBack) {
    test::TempDir dir;
    const std::string file = (dir.path() / "publish.wpf").string();
    SiteList sites;
    sites.sites().push_back({"Server", "h", "u", "", "", {}});
    const std::int64_t when = parseRecordTime("03/01/2027", "10:20:30");
    ASSERT_GT(when, 0);
    notePublished(sites.sites()[0], "/site/a.html", when);
    notePublished(sites.sites()[0], "/site/with, comma.html", when);
    notePublished(sites.sites()[0], "/site/quote\".html", when);
    ASSERT_TRUE(savePublishRecords(sites, file));
    // Lines follow the order of the notes. A comma is harmless inside the quoted field, but the
    // path holding a quote would break the field, so its record is left out of the file.
    EXPECT_EQ(test::readFile(file),
              "\"Server\",\"/site/a.html\",\"03/01/2027\",\"10:20:30\"\n"
              "\"Server\",\"/site/with, comma.html\",\"03/01/2027\",\"10:20:30\"\n");
    // A record of a site the list lacks adds the site.
    dir.write("publish.wpf", test::readFile(file) + "\"Other\",\"/x.html\",\"01/02/2026\",\"00:00:01\"\n");
    // Server is already listed, so its lines join that entry, and Other is appended behind it as
    // the second site.
    SiteList again;
    again.sites().push_back({"Server", "h", "u", "", "", {}});
    loadPublishRecords(again, file);
    ASSERT_EQ(again.sites().size(), 2u);
    ASSERT_EQ(again.sites()[0].records.size(), 2u);
    EXPECT_EQ(again.sites()[0].records[1].path, "/site/with, comma.html");
    // The record file holds whole seconds, so the time comes back exactly.
    EXPECT_EQ(again.sites()[0].records[1].published, when);
    EXPECT_EQ(again.sites()[1].name, "Other");

    // Changed since: the file's last write against the record.
    const auto page = dir.write("a.html", "a");
    // This reference points into the site vector, so add no sites to the list while it is in use.
    DestinationSite& site = again.sites()[0];
    EXPECT_TRUE(changedSinceLastPublish(site, page.string()));  // no record: 1970
    // No content is passed here, so the times decide: a record 60 seconds ahead is later than the
    // page just written.
    notePublished(site, page.string(), std::time(nullptr) + 60);
    EXPECT_FALSE(changedSinceLastPublish(site, page.string()));
    // Moves the page's last write to 120 seconds ahead, past the record's 60, without touching its
    // bytes.
    utimbuf later{std::time(nullptr) + 120, std::time(nullptr) + 120};
    ASSERT_EQ(::utime(page.c_str(), &later), 0);
    EXPECT_TRUE(changedSinceLastPublish(site, page.string()));
    // A file that does not exist counts as unchanged even though it has no record either.
    EXPECT_FALSE(changedSinceLastPublish(site, (dir.path() / "missing.html").string()));
}

}  // namespace
}  // namespace corvell

namespace corvell {
namespace {

TEST(PublishRecords, LinesAddedDuringARunOverrideTheOlderOnes) {
    test::TempDir dir;
    const std::string file = (dir.path() / "publish.wpf").string();
    SiteList sites;
    sites.sites().push_back({"Server", "h", "u", "", "", {}});
    const std::int64_t before = parseRecordTime("01/01/2026", "08:00:00");
    const std::int64_t after = parseRecordTime("02/01/2026", "09:30:00");
    notePublished(sites.sites()[0], "/site/a.html", before);
    ASSERT_TRUE(savePublishRecords(sites, file));
    // Appending works on the file alone and leaves the sites list as it was. The file now has two
    // lines for a.html, the older one first.
    ASSERT_TRUE(appendPublishRecord(file, "Server", {"/site/a.html", after}));
    ASSERT_TRUE(appendPublishRecord(file, "Server", {"/site/b.html", after}));
    SiteList again;
    loadPublishRecords(again, file);
    ASSERT_EQ(again.sites().size(), 1u);
    // Three lines give two records, since the later line for a.html replaces the earlier one
    // instead of adding a duplicate.
    ASSERT_EQ(again.sites()[0].records.size(), 2u);
    EXPECT_EQ(again.sites()[0].records[0].published, after);
}

// What a file held when it was sent decides, whatever its time, but only
// while the side file's line belongs to the record: an old record file on
// its own, or one an older program rewrote, leaves the time to decide.
TEST(PublishRecords, ContentDecidesWhileItsLineBelongsToTheRecord) {
    // Each edit sets content and time against each other: OlderTimeEdit changes the bytes but
    // dates the page an hour before the record, and Touch keeps the bytes but dates it an hour
    // after. The result therefore shows which of the two decided.
    enum class Edit { OlderTimeEdit, Touch };
    // RecordFileAlone deletes the side file. RewrittenByAnOlderProgram leaves it in place but
    // moves the record's time by 30 seconds, so the side file's line no longer belongs to the
    // record.
    enum class Files { Both, RecordFileAlone, RewrittenByAnOlderProgram };
    struct Case {
        const char* name;
        Files files;
        Edit edit;
        bool changed;
    };
    const Case cases[] = {
        {"edited, dated back, content known", Files::Both, Edit::OlderTimeEdit, true},
        {"touched, content known", Files::Both, Edit::Touch, false},
        {"edited, dated back, no side file", Files::RecordFileAlone, Edit::OlderTimeEdit, false},
        {"touched, no side file", Files::RecordFileAlone, Edit::Touch, true},
        {"edited, dated back, record rewritten", Files::RewrittenByAnOlderProgram, Edit::OlderTimeEdit, false},
        {"touched, record rewritten", Files::RewrittenByAnOlderProgram, Edit::Touch, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop, so no row sees the files of the row before.
        test::TempDir dir;
        const std::string file = (dir.path() / "publish.wpf").string();
        const auto page = dir.write("site/a.html", "<p>as sent</p>");
        std::string bytes;
        const std::optional<PublishedContent> sent = readForPublish(page.string(), bytes);
        ASSERT_TRUE(sent);
        // "<p>as sent</p>" is 3 + 7 + 4 = 14 bytes.
        EXPECT_EQ(sent->size, 14);
        EXPECT_EQ(bytes, "<p>as sent</p>");
        SiteList sites;
        sites.sites().push_back({"Server", "h", "u", "", "", {}});
        const std::int64_t when = std::time(nullptr);
        notePublished(sites.sites()[0], page.string(), when, *sent);
        ASSERT_TRUE(savePublishRecords(sites, file));
        // The record file keeps the layout every version reads.
        EXPECT_EQ(test::readFile(file), "\"Server\",\"" + page.string() + "\",\"" + formatRecordTime(when) + "\"\n");
        // Without this check the rows that expect unknown content could pass merely because no
        // side file was ever written.
        ASSERT_TRUE(fs::exists(contentFileOf(file)));
        if (c.files == Files::RecordFileAlone) fs::remove(contentFileOf(file));
        if (c.files == Files::RewrittenByAnOlderProgram)
            dir.write("publish.wpf", "\"Server\",\"" + page.string() + "\",\"" + formatRecordTime(when + 30) + "\"\n");

        // The time the record file holds now. Both edits are dated from it, so they fall clearly
        // on either side of the record in the rewritten case too.
        const std::time_t recordTime = c.files == Files::RewrittenByAnOlderProgram ? when + 30 : when;
        if (c.edit == Edit::OlderTimeEdit) {
            dir.write("site/a.html", "<p>edited afterwards</p>");
            // The date is set after the write, because writing stamps the page with the current
            // time.
            utimbuf earlier{recordTime - 3600, recordTime - 3600};
            ASSERT_EQ(::utime(page.c_str(), &earlier), 0);
        } else {
            utimbuf later{recordTime + 3600, recordTime + 3600};
            ASSERT_EQ(::utime(page.c_str(), &later), 0);
        }
        SiteList again;
        again.sites().push_back({"Server", "h", "u", "", "", {}});
        loadPublishRecords(again, file);
        ASSERT_EQ(again.sites()[0].records.size(), 1u);
        EXPECT_EQ(again.sites()[0].records[0].content.known(), c.files == Files::Both);
        EXPECT_EQ(changedSinceLastPublish(again.sites()[0], page.string()), c.changed);
    }
}

// A line added as a file arrives carries its content too, and a later line
// of the same file wins in both files.
TEST(PublishRecords, ContentLinesAddedDuringARunReadBack) {
    test::TempDir dir;
    const std::string file = (dir.path() / "publish.wpf").string();
    const auto page = dir.write("site/a, b.html", "first");
    std::string bytes;
    const std::optional<PublishedContent> one = readForPublish(page.string(), bytes);
    ASSERT_TRUE(one);
    // The times 1000 and 2000 lie in 1970, long before the page's last write. By time alone the
    // page would count as changed, so the last check can pass only through the content.
    ASSERT_TRUE(appendPublishRecord(file, "Server", {page.string(), 1000, *one}));
    dir.write("site/a, b.html", "second, longer");
    const std::optional<PublishedContent> two = readForPublish(page.string(), bytes);
    ASSERT_TRUE(two);
    ASSERT_TRUE(appendPublishRecord(file, "Server", {page.string(), 2000, *two}));
    SiteList sites;
    loadPublishRecords(sites, file);
    ASSERT_EQ(sites.sites().size(), 1u);
    // Both lines name the same path, comma included, and merge into one record.
    ASSERT_EQ(sites.sites()[0].records.size(), 1u);
    const PublishRecord& r = sites.sites()[0].records[0];
    EXPECT_EQ(r.published, 2000);
    EXPECT_EQ(r.content.size, two->size);
    EXPECT_EQ(r.content.sha256, two->sha256);
    // The two digests must differ, or the comparison above could not tell which line won.
    EXPECT_NE(one->sha256, two->sha256);
    EXPECT_FALSE(changedSinceLastPublish(sites.sites()[0], page.string()));
}

}  // namespace
}  // namespace corvell
