// corvell-cli on the edges of a site: a web root named with --root (kept
// for the project by map), and links to #fragments that their pages do not
// hold, listed apart from broken targets and counted in the exit status.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cli/CliRunner.h"
#include "common/TempDir.h"

namespace corvell {
namespace {

using test::cli;
using test::TempDir;

void writeServedSite(const TempDir& dir) {
    dir.write(
        "www/docs/index.html",
        "<a href=\"/docs/guide.html#setup\">g</a><img src=\"/shared/logo.png\"><a href=\"/docs/gone.html\">x</a>");
    dir.write("www/docs/guide.html", "<h2 id=\"setup\">Setup</h2><a href=\"#tuning\">t</a>");
    dir.write("www/shared/logo.png", "png");
}

std::vector<std::string> brokenTargets(const std::string& json) {
    std::vector<std::string> out;
    const nlohmann::json report = nlohmann::json::parse(json);
    for (const auto& b : report["broken"]) out.push_back(b["target"]);
    return out;
}

TEST(SiteBoundaryCli, RootOptionNamesTheFolderTheSiteIsServedFrom) {
    TempDir dir;
    writeServedSite(dir);
    const std::string home = dir.str() + "/www/docs/index.html";
    // By default the home page's folder is the root: /docs/... is below it.
    test::CliResult plain = cli(dir, {"check", "--json", "--no-fragments", home});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(brokenTargets(plain.out).size(), 3u) << plain.out;

    test::CliResult rooted = cli(dir, {"--root", dir.str() + "/www", "check", "--json", "--no-fragments", home});
    EXPECT_EQ(rooted.status, 1) << rooted.err;
    EXPECT_EQ(brokenTargets(rooted.out), std::vector<std::string>{dir.str() + "/www/docs/gone.html"});

    // map keeps the root for the project: later commands need no option.
    test::CliResult mapped = cli(dir, {"map", "--yes", "--root=" + dir.str() + "/www", home});
    ASSERT_EQ(mapped.status, 0) << mapped.err;
    test::CliResult again = cli(dir, {"check", "--json", "--no-fragments", dir.str() + "/www/docs/index.wsp"});
    EXPECT_EQ(brokenTargets(again.out), std::vector<std::string>{dir.str() + "/www/docs/gone.html"});

    struct Bad {
        std::vector<std::string> args;
        const char* says;
    };
    const Bad bad[] = {
        {{"--root", dir.str() + "/nowhere", "check", home}, "no such folder"},
        {{"check", home, "--root"}, "--root needs a folder"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.says);
        test::CliResult r = cli(dir, b.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
    }
    // A root that does not hold the home page is named and not taken.
    dir.write("elsewhere/x.html", "x");
    test::CliResult elsewhere = cli(dir, {"--root", dir.str() + "/elsewhere", "check", "--no-fragments", home});
    EXPECT_EQ(elsewhere.status, 1);
    EXPECT_NE(elsewhere.err.find("does not hold the home page"), std::string::npos) << elsewhere.err;
}

TEST(SiteBoundaryCli, BrokenFragmentsAreListedAndCounted) {
    TempDir dir;
    dir.write("site/index.html",
              "<h1 id=\"top-of-page\">T</h1><a href=\"guide.html#setup\">1</a>"
              "<a href=\"guide.html#nowhere\">2</a><a href=\"#top-of-page\">3</a><a href=\"#\">4</a>");
    dir.write("site/guide.html", "<h2 id=\"setup\">Setup</h2><a href=\"index.html#gone\">back</a>");
    const std::string home = dir.str() + "/site/index.html";

    test::CliResult text = cli(dir, {"check", home});
    EXPECT_EQ(text.status, 1) << "a broken fragment is a broken link";
    EXPECT_NE(text.out.find("Broken link targets: 0\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Broken fragments: 2\n  " + dir.str() + "/site/guide.html#nowhere"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("      linked from " + home), std::string::npos) << text.out;

    test::CliResult json = cli(dir, {"check", "--json", home});
    const nlohmann::json got = nlohmann::json::parse(json.out);
    ASSERT_EQ(got["fragments"].size(), 2u);
    EXPECT_EQ(got["fragments"][0]["page"], dir.str() + "/site/guide.html");
    EXPECT_EQ(got["fragments"][0]["fragment"], "nowhere");
    EXPECT_EQ(got["fragments"][0]["referrers"], nlohmann::json::array({home}));
    EXPECT_EQ(got["fragments"][1]["page"], home);
    EXPECT_EQ(got["fragments"][1]["fragment"], "gone");

    test::CliResult off = cli(dir, {"check", "--no-fragments", "--json", home});
    EXPECT_EQ(off.status, 0);
    EXPECT_FALSE(nlohmann::json::parse(off.out).contains("fragments"));
}

}  // namespace
}  // namespace corvell
