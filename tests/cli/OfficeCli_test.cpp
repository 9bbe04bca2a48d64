// corvell-cli on a site with an Office document: its links are mapped when
// scan_office_97 is set (and only then), and a move rewrites them.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/CliRunner.h"
#include "office/OfficeDocuments.h"
#include "office/PackageBackend.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

TEST(OfficeCli, DocumentLinksAreMappedWhenTheSettingSaysSoAndFollowAMove) {
    test::TempDir made, dir;
    if (!test::makeOfficePackages(made.path())) GTEST_SKIP() << "LibreOffice is not here to make the documents";
    const fs::path site = dir.path() / "site";
    fs::create_directories(site / "docs");
    fs::copy_file(made.path() / "links.docx", site / "docs/r.docx");
    std::string error;
    ASSERT_TRUE(PackageBackend().writeAddresses((site / "docs/r.docx").string(),
                                                {"../gone.html", "../only.html", std::nullopt}, &error))
        << error;
    dir.write("site/index.html", "<a href=\"docs/r.docx\">report</a>");
    dir.write("site/only.html", "<p>only the report links here</p>");

    // Without the setting the document is a file like any other.
    test::CliResult r = test::cli(dir, {"check", (site / "index.html").string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find((site / "only.html").string()), std::string::npos);  // an orphan

    dir.write(".home/config/corvell/corvell.ini", "[options]\nscan_office_97=true\n");
    r = test::cli(dir, {"check", (site / "index.html").string()});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find((site / "gone.html").string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("linked from " + (site / "docs/r.docx").string()), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find((site / "only.html").string()), std::string::npos) << r.out;

    r = test::cli(dir, {"map", (site / "index.html").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    fs::create_directories(site / "moved");
    r = test::cli(dir, {"move", (site / "only.html").string(), (site / "moved").string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<OfficeHyperlink> links;
    ASSERT_TRUE(PackageBackend().readLinks((site / "docs/r.docx").string(), links, &error));
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].address, "../gone.html");
    EXPECT_EQ(links[1].address, "../moved/only.html");
}

}  // namespace
}  // namespace corvell
