/*
 * Maps small generated sites and checks the summary table computed from the map: which documents
 * become rows, their sizes, link and image counts and download times, and then how rows are
 * formatted, sorted and written as CSV. The fixture's tests write pages to a temporary folder,
 * create a project from index.html and pass it to the summary, so the files have to be there
 * before the project is created. The formatting, sorting and CSV tests need no project and work on
 * plain numbers or hand-made rows.
 */
#include "project/ProjectSummary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "common/TempDir.h"
#include "project/CProject.h"
#include "project/ProjectTestUtil.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// A page of exactly size bytes, with the given markup in its body.
std::string pageOfSize(std::size_t size, const std::string& body = "") {
    const std::string head = "<html><head><title>sized</title></head><body>" + body;
    const std::string tail = "</body></html>\n";
    // The size must leave room for the markup: the number of padding spaces is unsigned and would
    // wrap around instead of going below zero.
    EXPECT_LE(head.size() + tail.size(), size);
    return head + std::string(size - head.size() - tail.size(), ' ') + tail;
}

class SummaryTest : public ::testing::Test {
protected:
    std::string path(const std::string& rel) const { return dir.str() + "/" + rel; }

    // Maps the site from index.html and computes its rows.
    SummaryResult summarize() {
        context.prompt = &prompt;
        project = std::make_unique<CProject>(context);
        EXPECT_TRUE(project->createFromFile(path("index.html")));
        return computeProjectSummary(*project);
    }

    // Returns null when the file has no row, which is how a test sees that it was left out. The
    // pointer leads into result.rows, so the result has to outlive it.
    const SummaryRow* rowFor(const SummaryResult& result, const std::string& rel) const {
        for (const SummaryRow& row : result.rows)
            if (row.path == path(rel)) return &row;
        return nullptr;
    }

    test::TempDir dir;
    test::RecordingPrompt prompt;
    ProjectContext context;
    // Declared last and so destroyed first, while the prompt that the context points to still
    // exists.
    std::unique_ptr<CProject> project;
};

TEST_F(SummaryTest, SizesAndDownloadTimes) {
    dir.write("index.html",
              test::page({"e0.txt", "e1.txt", "e1024.txt", "e1025.txt", "p3072.html", "p3073.html", "p6145.html"}));
    dir.write("e0.txt", "");
    dir.write("e1.txt", "x");
    dir.write("e1024.txt", std::string(1024, 'x'));
    dir.write("e1025.txt", std::string(1025, 'x'));
    dir.write("p3072.html", pageOfSize(3072));
    dir.write("p3073.html", pageOfSize(3073));
    dir.write("p6145.html", pageOfSize(6145));
    const SummaryResult result = summarize();
    EXPECT_FALSE(result.aborted);

    struct Case {
        const char* file;
        std::uint64_t size;
        const char* sizeText;
        const char* timeText;
    };
    // Both texts round up, sizes to 1024 bytes and times to 3072 bytes a second. 6145 bytes is one
    // more than 6 * 1024 and also one more than 2 * 3072, hence 7KB and 3s; only an empty file
    // shows 0.
    const Case cases[] = {
        {"e0.txt", 0, "0KB", "0s"},        {"e1.txt", 1, "1KB", "1s"},        {"e1024.txt", 1024, "1KB", "1s"},
        {"e1025.txt", 1025, "2KB", "1s"},  {"p3072.html", 3072, "3KB", "1s"}, {"p3073.html", 3073, "4KB", "2s"},
        {"p6145.html", 6145, "7KB", "3s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const SummaryRow* row = rowFor(result, c.file);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->size, c.size);
        EXPECT_EQ(summaryCellText(*row, SummaryColumn::Size), c.sizeText);
        EXPECT_EQ(summaryCellText(*row, SummaryColumn::DownloadTime), c.timeText);
        EXPECT_EQ(row->linksTo, 1u);
        // The path is absolute, so its own leading slash makes the third one after "file:".
        EXPECT_EQ(row->url, "file://" + path(c.file));
    }
    const SummaryRow* p = rowFor(result, "p3072.html");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->title, "sized");
    EXPECT_EQ(p->type, "text/html");
    EXPECT_EQ(rowFor(result, "e1.txt")->type, "text/plain");
}

TEST_F(SummaryTest, LinkCountsAndRowsLeftOut) {
    // index links to a.html three times (once with a ref), to a missing
    // page, to a web address and to a folder without an index page.
    // The root-relative link names a file outside the site that the scan
    // never tries, and that is not there either.
    dir.write("index.html",
              test::page({"a.html", "a.html#part", "./a.html", "missing.html", "http://example.com/x.html",
                          "https://example.com/y.html", "folder/", "/corvell-nowhere/bugs.html"}));
    dir.write("a.html", test::page({"b.html"}));
    dir.write("b.html", test::page({"a.html", "index.html"}));
    dir.write("folder/readme.txt", "r");
    dir.write("lonely.html", test::page({"a.html"}));  // not in the map
    const SummaryResult result = summarize();

    struct Case {
        const char* file;
        std::uint64_t linksFrom;
        std::uint64_t linksTo;
    };
    // index.html has eight links: three to a.html and five to other targets, counted whether or
    // not the target gets a row. a.html is linked to four times, three from index.html and one
    // from b.html; the link from lonely.html does not count because that page is not in the map.
    const Case cases[] = {{"index.html", 8, 1}, {"a.html", 1, 4}, {"b.html", 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const SummaryRow* row = rowFor(result, c.file);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->linksFrom, c.linksFrom);
        EXPECT_EQ(row->linksTo, c.linksTo);
        EXPECT_EQ(summaryCellText(*row, SummaryColumn::LinksTo), std::to_string(c.linksTo));
    }
    // Only the three pages: no broken target, web address, folder, file
    // outside the map or missing file outside the site.
    ASSERT_EQ(result.rows.size(), 3u);
    for (const SummaryRow& row : result.rows) {
        SCOPED_TRACE(row.path);
        EXPECT_TRUE(row.url.starts_with("file://"));
        EXPECT_FALSE(row.path.ends_with("missing.html"));
        EXPECT_FALSE(row.path.ends_with("folder"));
    }
}

TEST_F(SummaryTest, ImagesAndBackgroundAddTheirSizes) {
    const std::string body =
        "<img src=\"pic.gif\"><img src=\"pic.gif\"><img src=\"none.gif\">"
        "<img src=\"http://example.com/remote.gif\"><a href=\"big.gif\">not loaded</a>";
    const std::string index =
        "<html><head><title>home</title></head><body background=\"bg.gif\">" + body + "</body></html>\n";
    dir.write("index.html", index);
    dir.write("pic.gif", std::string(5000, 'p'));
    dir.write("bg.gif", std::string(4000, 'b'));
    dir.write("big.gif", std::string(100000, 'g'));
    const SummaryResult result = summarize();

    const SummaryRow* row = rowFor(result, "index.html");
    ASSERT_NE(row, nullptr);
    // Both pic.gif links and the missing local image count; the web image does not.
    EXPECT_EQ(row->images, 3u);
    // The background, the four img tags and the plain link to big.gif all count as links.
    EXPECT_EQ(row->linksFrom, 6u);
    EXPECT_EQ(row->size, index.size());
    // An image used twice is added twice. The sum is about 14,200 bytes, which rounds up to 5
    // seconds; big.gif is only linked to, and the missing and remote images add nothing.
    EXPECT_EQ(row->downloadTime, downloadSeconds(index.size() + 2 * 5000 + 4000));
    const SummaryRow* pic = rowFor(result, "pic.gif");
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->linksTo, 2u);
    EXPECT_EQ(pic->images, 0u);
    EXPECT_EQ(pic->type, "image/gif");
    // A missing image counts in its page's Images column but gets no row of its own.
    EXPECT_EQ(rowFor(result, "none.gif"), nullptr);
}

TEST_F(SummaryTest, ReadsTheLinkMapWithoutChangingIt) {
    dir.write("index.html", test::page({"a.html", "pic.gif", "missing.html"}));
    dir.write("a.html", test::page({"index.html"}));
    dir.write("pic.gif", "GIF89a");
    context.prompt = &prompt;
    project = std::make_unique<CProject>(context);
    ASSERT_TRUE(project->createFromFile(path("index.html")));
    // The saved text of the link map stands for its whole state, so it is taken on both sides of
    // the computation. That is why this test creates the project itself instead of calling
    // summarize().
    std::ostringstream before, after;
    ASSERT_TRUE(project->scanner().saveDocuments(before));
    const std::size_t records = project->records().size();
    const SummaryResult result = computeProjectSummary(*project);
    EXPECT_EQ(result.rows.size(), 3u);
    ASSERT_TRUE(project->scanner().saveDocuments(after));
    EXPECT_EQ(before.str(), after.str());
    // Looking up a path during the summary must not leave a new record behind.
    EXPECT_EQ(project->records().size(), records);
}

TEST_F(SummaryTest, ProgressAndAbort) {
    dir.write("index.html", test::page({"a.html", "b.html", "c.html", "d.html"}));
    for (const char* name : {"a.html", "b.html", "c.html", "d.html"}) dir.write(name, test::page({}));
    context.prompt = &prompt;
    project = std::make_unique<CProject>(context);
    ASSERT_TRUE(project->createFromFile(path("index.html")));
    const std::size_t total = project->scanner().getDocumentCount();
    ASSERT_EQ(total, 5u);

    // Run to the end: every document is reported, in order, with its path.
    std::vector<std::size_t> visits;
    std::vector<std::string> paths;
    // A null abort flag means the walk cannot be stopped. The callback gets the document's number
    // counted from 1, the total and the path.
    SummaryResult whole = computeProjectSummary(*project, nullptr, [&](std::size_t n, std::size_t all, auto p) {
        EXPECT_EQ(all, total);
        visits.push_back(n);
        paths.emplace_back(p);
    });
    EXPECT_FALSE(whole.aborted);
    EXPECT_EQ(visits, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
    ASSERT_EQ(whole.rows.size(), 5u);
    // Reported paths and rows can be compared one to one because every document of this site gets
    // a row.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(paths[i], whole.rows[i].path);

    // The flag raised while the second document is reported: the walk stops
    // before the third, with the two rows done so far.
    std::atomic<bool> abort{false};
    visits.clear();
    const SummaryResult part = computeProjectSummary(*project, &abort, [&](std::size_t n, std::size_t, auto) {
        visits.push_back(n);
        // The flag is raised from inside the report of document 2, whose row is still finished; it
        // takes effect before document 3 is reported.
        if (n == 2) abort.store(true);
    });
    EXPECT_TRUE(part.aborted);
    EXPECT_EQ(visits, (std::vector<std::size_t>{1, 2}));
    ASSERT_EQ(part.rows.size(), 2u);
    EXPECT_EQ(part.rows[0].path, whole.rows[0].path);
    EXPECT_EQ(part.rows[1].path, whole.rows[1].path);

    // Raised before the start: nothing is visited.
    visits.clear();
    // The flag is still set from the walk before, as nothing clears it in between.
    const SummaryResult none =
        computeProjectSummary(*project, &abort, [&](std::size_t n, auto, auto) { visits.push_back(n); });
    EXPECT_TRUE(none.aborted);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_TRUE(visits.empty());
}

TEST(SummaryFormat, NumbersAndSizes) {
    struct Case {
        std::uint64_t value;
        const char* count;
        const char* size;
        const char* time;
    };
    // Each value goes through all three formatters separately: the size is given in bytes, the
    // time already in seconds. 1234567890 / 1024 is about 1205632.7 and rounds up to 1,205,633KB.
    // For the largest value, adding 1023 before dividing would overflow, so the expected 2^54 KB
    // also guards the way of rounding.
    const Case cases[] = {
        {0, "0", "0KB", "0s"},
        {1, "1", "1KB", "1s"},
        {999, "999", "1KB", "999s"},
        {1000, "1,000", "1KB", "1,000s"},
        {1023, "1,023", "1KB", "1,023s"},
        {1024, "1,024", "1KB", "1,024s"},
        {1025, "1,025", "2KB", "1,025s"},
        {1024000, "1,024,000", "1,000KB", "1,024,000s"},
        {1234567890, "1,234,567,890", "1,205,633KB", "1,234,567,890s"},
        {UINT64_MAX, "18,446,744,073,709,551,615", "18,014,398,509,481,984KB", "18,446,744,073,709,551,615s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatSummaryCount(c.value), c.count);
        EXPECT_EQ(formatSummarySize(c.value), c.size);
        EXPECT_EQ(formatSummaryTime(c.value), c.time);
    }
    EXPECT_EQ(downloadSeconds(0), 0u);
    EXPECT_EQ(downloadSeconds(3072), 1u);
    EXPECT_EQ(downloadSeconds(3073), 2u);
}

TEST(SummaryFormat, ColumnHeaders) {
    const char* const want[] = {"Path", "Title", "Type", "Size", "Links From", "Links To", "Images", "Download time"};
    // The enum values are used as indexes from 0 in display order, so a new column needs its
    // header added to the list at the same place.
    for (int c = 0; c < kSummaryColumnCount; ++c) {
        const auto column = static_cast<SummaryColumn>(c);
        EXPECT_EQ(summaryColumnHeader(column), want[c]);
        // The first three columns hold text, and the rest from Size on hold numbers.
        EXPECT_EQ(isNumericSummaryColumn(column), c >= 3);
    }
}

// The values are chosen to tell right orders from wrong ones: 9 and 10 links, or 2 and 10 images,
// would swap places if compared as text, and titles and types that differ only in case must tie.
std::vector<SummaryRow> sortRows() {
    auto row = [](const char* path, const char* title, const char* type, std::uint64_t size, std::uint64_t from,
                  std::uint64_t to, std::uint64_t images, std::uint64_t time) {
        // Fields are filled by position, so this list has to follow the order of the members in
        // SummaryRow.
        return SummaryRow{path, title, type, size, from, to, images, time, std::string("file://") + path};
    };
    return {
        row("/s/b.html", "beta", "text/html", 1500, 9, 0, 2, 1),
        row("/s/A.html", "Alpha", "image/gif", 2000, 10, 3, 0, 2),
        row("/s/c.html", "alpha", "text/HTML", 100, 2, 1, 10, 1),
        row("/s/_x.html", "Zed", "text/css", 0, 0, 2, 1, 0),
    };
}

std::string order(const std::vector<SummaryRow>& rows) {
    std::string out;
    // Position 3 is the first character after "/s/".
    for (const SummaryRow& r : rows) out += r.path.substr(3, 1);
    return out;
}

TEST(SummarySort, ClicksOnHeaders) {
    // Each case: the columns clicked in turn and the order of the rows after
    // the last click (by the first letter of each file name).
    using C = SummaryColumn;
    struct Case {
        std::vector<C> clicks;
        const char* want;
        bool ascending;
    };
    // Ties show that a descending sort is not a plain reversal. For two clicks on the download
    // time, the first gives "_bcA", with b and c tied at 1 second; the second gives "Abc_", where
    // reversing the rows would give "Acb_".
    const Case cases[] = {
        {{}, "bAc_", true},                   // collection order until a click
        {{C::Path}, "_Abc", true},            // "_" sorts before letters folded to lower case
        {{C::Path, C::Path}, "cbA_", false},  // the same header again reverses
        {{C::Path, C::Path, C::Path}, "_Abc", true},
        {{C::Path, C::Title}, "Acb_", true},  // another header: ascending; "Alpha" and "alpha" tie, stable
        {{C::Type}, "A_bc", true},            // "text/HTML" equals "text/html" folded: a tie
        {{C::Size}, "_cbA", true},            // bytes, not the shown kilobytes
        {{C::LinksFrom}, "_cbA", true},       // 9 before 10: numbers, not texts
        {{C::LinksFrom, C::LinksFrom}, "Abc_", false},
        {{C::LinksTo}, "bc_A", true},
        {{C::Images}, "A_bc", true},
        {{C::DownloadTime, C::DownloadTime}, "Abc_", false},  // ties keep the order they had
    };
    for (const Case& c : cases) {
        std::string trace;
        for (C col : c.clicks) trace += std::string(summaryColumnHeader(col)) + " ";
        SCOPED_TRACE(trace);
        SummarySortOrder sort;
        std::vector<SummaryRow> rows = sortRows();
        for (C col : c.clicks) {
            sort.click(col);
            // Applied after every click, not just the last, because ties keep the order left by
            // the sort before.
            sort.apply(rows);
        }
        EXPECT_EQ(order(rows), c.want);
        EXPECT_EQ(sort.ascending(), c.ascending);
        EXPECT_EQ(sort.sorted(), !c.clicks.empty());
    }
}

TEST(SummaryCsv, HeaderQuotingAndRawNumbers) {
    std::vector<SummaryRow> rows = sortRows();
    rows.resize(2);
    // A comma, quotes and a line break each call for quoting: the field is wrapped in quotes,
    // inner quotes are doubled and the line break stays as it is.
    rows[0].title = "Kites, \"stunt\" and\nboxes";
    // Only the path changes, so the expected URL still ends in A.html: the two columns come from
    // separate fields.
    rows[1].path = "/s/plain.html";
    // Written as plain digits, without the thousands separators or the KB of the shown table.
    rows[1].size = 1234567;
    const std::string want =
        "Path,Title,Type,Size,Links From,Links To,Images,Download time,URL\n"
        "/s/b.html,\"Kites, \"\"stunt\"\" and\nboxes\",text/html,1500,9,0,2,1,file:///s/b.html\n"
        "/s/plain.html,Alpha,image/gif,1234567,10,3,0,2,file:///s/A.html\n";
    EXPECT_EQ(summaryCsv(rows), want);
    // Without rows the header line is still written.
    EXPECT_EQ(summaryCsv({}), "Path,Title,Type,Size,Links From,Links To,Images,Download time,URL\n");
}

}  // namespace
}  // namespace corvell
