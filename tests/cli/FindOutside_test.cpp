// corvell-cli find and replace on a site whose links lead out of its folder:
// only the site's own text pages are searched and written, a gzip page is
// named as skipped, and links that cannot be read (root-relative, broken)
// are no input error.
#include <gtest/gtest.h>

#include "cli/CliRunner.h"
#include "common/OutsideSite.h"

namespace corvell {
namespace {

using test::cli;
using test::OutsideSite;
using test::readFile;

TEST(FindCliBoundary, FindAndReplaceStayInsideTheSite) {
    OutsideSite s;
    const auto outsideBefore = s.outsideFiles();
    const std::string home = s.home.string();
    const std::string skipped = "corvell-cli: skipped " + s.gzipPage.string() + ": not a text file\n";

    const auto found = cli(s.dir, {"find", "--text", "kite", home});
    EXPECT_EQ(found.status, 0) << found.err;
    // Map order; the page reached through the folder linked within the site
    // once, by its own name.
    EXPECT_EQ(found.out, "a.html\t1\nreal/r.html\t1\nindex.html\t2\n");
    EXPECT_NE(found.err.find(skipped), std::string::npos) << found.err;
    EXPECT_EQ(found.err.find("Could not"), std::string::npos) << found.err;
    const auto none = cli(s.dir, {"find", "--text", "glider", home});
    EXPECT_EQ(none.status, 1) << none.err;

    // The dry run names only what the real run writes.
    const auto dry = cli(s.dir, {"replace", "--text", "kite", "--with", "sail", "--dry-run", home});
    EXPECT_EQ(dry.status, 0) << dry.err;
    for (const char* page : {"index.html", "a.html", "real/r.html"})
        EXPECT_NE(dry.out.find(std::string("+++ b/") + page + "\n"), std::string::npos) << page;
    EXPECT_EQ(dry.out.find("+++ b//"), std::string::npos) << dry.out;
    EXPECT_EQ(dry.out.find("+++ b/changelog"), std::string::npos) << dry.out;
    EXPECT_NE(dry.err.find("4 occurrences in 3 pages would be replaced"), std::string::npos) << dry.err;
    EXPECT_EQ(s.outsideFiles(), outsideBefore);

    const auto replaced = cli(s.dir, {"replace", "--text", "kite", "--with", "sail", home});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(replaced.err.find("4 occurrences replaced in 3 pages"), std::string::npos) << replaced.err;
    EXPECT_EQ(readFile(s.home).find("kite"), std::string::npos);
    EXPECT_EQ(readFile(s.root / "real/r.html").find("kite"), std::string::npos);
    EXPECT_EQ(s.outsideFiles(), outsideBefore);
    EXPECT_EQ(readFile(s.gzipPage), OutsideSite::gzipBytes());
    const auto again = cli(s.dir, {"replace", "--text", "kite", "--with", "sail", home});
    EXPECT_EQ(again.status, 1) << again.err;
    EXPECT_EQ(s.outsideFiles(), outsideBefore);
}

}  // namespace
}  // namespace corvell
