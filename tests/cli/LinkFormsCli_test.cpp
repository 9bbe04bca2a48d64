// The real corvell-cli on small sites that write their links in the forms
// real pages use beyond a plain href: a tag of megabytes (an inline data:
// picture), SVG and form-button links, file://localhost links and links
// written with backslashes. Each is mapped (a broken one is reported by
// check) and a move rewrites it, changing the page only inside that value.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "common/TempDir.h"

using corvell::test::cli;
using corvell::test::CliResult;
using corvell::test::readFile;
using corvell::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

struct Check {
    int status = -1;
    nlohmann::json report;
};

Check check(const TempDir& dir, const std::string& input) {
    const CliResult r = cli(dir, {"check", "--json", input});
    return {r.status, nlohmann::json::parse(r.out, nullptr, false)};
}

std::vector<std::string> brokenTargets(const nlohmann::json& report) {
    std::vector<std::string> out;
    for (const auto& b : report["broken"]) out.push_back(b["target"]);
    return out;
}

}  // namespace

// A page whose inline picture is a 10 MB data: URI still has the links after
// it mapped: the broken one is reported and the page linked only after it is
// no orphan. The data: URI itself is no document of the map.
TEST(LinkFormsCli, LinksAfterATagOfMegabytesAreMapped) {
    TempDir dir;
    const std::string site = dir.str() + "/site";
    dir.write("site/index.html", "<a href=\"page.html\">page</a>\n");
    dir.write("site/page.html",
              "<p>A picture</p><img src=\"data:image/png;base64," + std::string(10 << 20, 'Q') +
                  "\" alt=\"big\">\n<a href=\"missing.html\">gone</a> <a href=\"later.html\">later</a>\n");
    dir.write("site/later.html", "<p>later</p>\n");
    const Check c = check(dir, site + "/index.html");
    EXPECT_EQ(c.status, 1);
    ASSERT_EQ(c.report["broken"].size(), 1u);
    EXPECT_EQ(c.report["broken"][0]["target"], site + "/missing.html");
    EXPECT_EQ(c.report["broken"][0]["referrers"], nlohmann::json::array({site + "/page.html"}));
    EXPECT_EQ(c.report["orphans"], nlohmann::json::array());
    EXPECT_EQ(c.report["documents"], 4);  // index, page, missing, later
}

// Each form points at a file of folder t/ and, a second time, at a file
// that does not exist. check reports the missing one; moving the file into
// moved/ rewrites the first and leaves every other byte of the page.
TEST(LinkFormsCli, SvgAndFormButtonLinksAreMappedAndMoved) {
    struct Case {
        const char* name;
        const char* markup;  // TARGET stands for the link's value
        const char* file;    // the target's name in t/
    };
    const Case cases[] = {
        {"svg use href", "<svg><use href=\"TARGET#icon\"/></svg>", "icons.svg"},
        {"svg use xlink:href", "<svg><use xlink:href='TARGET#icon'></use></svg>", "icons.svg"},
        {"svg image href", "<svg width=\"9\"><image href=\"TARGET\" width=\"9\"/></svg>", "pic.png"},
        {"svg image xlink:href", "<svg><image x=\"0\" XLINK:HREF=\"TARGET\"/></svg>", "pic.png"},
        {"a xlink:href in svg", "<svg><a xlink:href=\"TARGET\"><text>go</text></a></svg>", "next.html"},
        {"button formaction", "<form action=\"index.html\"><button formaction=\"TARGET\">Go</button></form>",
         "act.html"},
        {"input formaction", "<form><input type=\"submit\" formaction=TARGET value=\"Go\"></form>", "act.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string site = dir.str() + "/site";
        const std::string file = c.file;
        dir.write("site/index.html", "<a href=\"page.html\">page</a>\n");
        const std::string page = "<html><body>\n" + replaced(c.markup, "TARGET", "t/" + file) + "\n" +
                                 replaced(c.markup, "TARGET", "t/missing-" + file) + "\n</body></html>\n";
        dir.write("site/page.html", page);
        dir.write("site/t/" + file, file.ends_with(".html") ? "<p>x</p>\n" : "x");
        fs::create_directories(site + "/moved");

        const Check before = check(dir, site + "/index.html");
        EXPECT_EQ(before.status, 1);
        EXPECT_EQ(brokenTargets(before.report), std::vector<std::string>{site + "/t/missing-" + file});
        EXPECT_EQ(before.report["orphans"], nlohmann::json::array()) << "the target is mapped";

        ASSERT_EQ(cli(dir, {"map", site + "/index.html"}).status, 0);
        const CliResult moved = cli(dir, {"move", site + "/t/" + file, site + "/moved"});
        EXPECT_EQ(moved.status, 0) << moved.err;
        const std::string want = "<html><body>\n" + replaced(c.markup, "TARGET", "moved/" + file) + "\n" +
                                 replaced(c.markup, "TARGET", "t/missing-" + file) + "\n</body></html>\n";
        EXPECT_EQ(readFile(site + "/page.html"), want);
        const Check after = check(dir, site + "/index.wsp");
        EXPECT_EQ(brokenTargets(after.report), std::vector<std::string>{site + "/t/missing-" + file});
        EXPECT_EQ(after.report["orphans"], nlohmann::json::array());
    }
}

// file://localhost/PATH names the same file as file:///PATH: a link so
// written to a page of the site reaches that page, not a document of its own.
TEST(LinkFormsCli, FileLocalhostLinksReachTheSitesOwnPages) {
    TempDir dir;
    const std::string site = dir.str() + "/site";
    dir.write("site/index.html", "<a href=\"file://localhost" + site + "/a.html\">a</a> <a href=\"a.html\">a</a> " +
                                     "<a href=\"FILE://LOCALHOST" + site + "/b.html#top\">b</a>\n");
    dir.write("site/a.html", "<a href=\"file://localhost" + site + "/gone.html\">gone</a>\n");
    dir.write("site/b.html", "<p>b</p>\n");
    const Check c = check(dir, site + "/index.html");
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.report["documents"], 4);  // index, a, b, gone
    ASSERT_EQ(brokenTargets(c.report), std::vector<std::string>{site + "/gone.html"});
    EXPECT_EQ(c.report["broken"][0]["referrers"], nlohmann::json::array({site + "/a.html"}));
    EXPECT_EQ(c.report["orphans"], nlohmann::json::array());
}

// A link written with backslashes, which the map follows as slashes, still
// reaches its page after the page's folder moves; so do the moved page's own
// backslash links. Everything else in the pages keeps its bytes.
TEST(LinkFormsCli, BackslashLinksFollowAMovedFolder) {
    TempDir dir;
    const std::string site = dir.str() + "/site";
    dir.write("site/index.html",
              "<p>Home</p>\n<a href=\"Old Stuff\\p.html\">old</a> <A HREF=Old%20Stuff\\p.html#x>x</A>\n");
    dir.write("site/Old Stuff/p.html", "<h1 id=x>P</h1><a href='..\\index.html'>home</a>\n");
    fs::create_directories(site + "/archive");
    ASSERT_EQ(cli(dir, {"map", site + "/index.html"}).status, 0);
    const CliResult moved = cli(dir, {"move", site + "/Old Stuff", site + "/archive"});
    EXPECT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(
        readFile(site + "/index.html"),
        "<p>Home</p>\n<a href=\"archive/Old%20Stuff/p.html\">old</a> <A HREF=archive/Old%20Stuff/p.html#x>x</A>\n");
    EXPECT_EQ(readFile(site + "/archive/Old Stuff/p.html"), "<h1 id=x>P</h1><a href='../../index.html'>home</a>\n");
    const Check after = check(dir, site + "/index.wsp");
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.report["broken"], nlohmann::json::array());
    EXPECT_EQ(after.report["orphans"], nlohmann::json::array());
}
