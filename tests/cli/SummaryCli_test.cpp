// corvell-cli summary, run as the real binary on a small site in a
// temporary folder: the table, the JSON and the CSV forms and the usage errors.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/CliRunner.h"
#include "common/TempDir.h"

namespace corvell {
namespace {

using test::cli;
using test::TempDir;

struct Site {
    TempDir dir;
    std::string home;
    std::string folder;
    Site() {
        // index: 2 links to a.html, an image, a broken link, a web address.
        home = dir.write("site/index.html",
                         "<html><head><title>Kites, \"stunt\" and more</title></head><body>"
                         "<a href=\"a.html\">a</a><a href=\"a.html#top\">a</a><img src=\"pic.gif\">"
                         "<a href=\"gone.html\">x</a><a href=\"http://example.com/\">w</a></body></html>\n")
                   .string();
        dir.write("site/a.html", "<title>A</title><a href=\"index.html\">home</a>" + std::string(3000, ' '));
        dir.write("site/pic.gif", std::string(2000, 'p'));
        folder = dir.str() + "/site/";
    }
    std::size_t homeSize() const { return test::readFile(home).size(); }
};

TEST(SummaryCli, JsonHasTheRawNumbers) {
    Site s;
    const auto r = cli(s.dir, {"summary", "--json", s.home});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto list = nlohmann::json::parse(r.out);
    ASSERT_EQ(list.size(), 3U);  // no row for gone.html or the web address
    std::map<std::string, nlohmann::json> byPath;
    for (const auto& item : list) byPath[item["path"].get<std::string>()] = item;
    const auto& index = byPath[s.home];
    EXPECT_EQ(index["title"], "Kites, \"stunt\" and more");
    EXPECT_EQ(index["type"], "text/html");
    EXPECT_EQ(index["size"], s.homeSize());
    EXPECT_EQ(index["links_from"], 5);
    EXPECT_EQ(index["links_to"], 1);
    EXPECT_EQ(index["images"], 1);
    EXPECT_EQ(index["download_time"], (s.homeSize() + 2000 + 3071) / 3072);
    EXPECT_EQ(index["url"], "file://" + s.home);
    const auto& a = byPath[s.folder + "a.html"];
    EXPECT_EQ(a["links_to"], 2);
    EXPECT_EQ(a["links_from"], 1);
    EXPECT_EQ(a["images"], 0);
    EXPECT_EQ(byPath[s.folder + "pic.gif"]["size"], 2000);
    EXPECT_EQ(byPath[s.folder + "pic.gif"]["type"], "image/gif");
}

TEST(SummaryCli, CsvAndTableForms) {
    Site s;
    // The same from the project file as from the home page.
    ASSERT_EQ(cli(s.dir, {"map", s.home}).status, 0);
    const auto csv = cli(s.dir, {"summary", "--csv", s.folder + "index.wsp"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::istringstream lines(csv.out);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    ASSERT_EQ(all.size(), 4U);
    EXPECT_EQ(all[0], "Path,Title,Type,Size,Links From,Links To,Images,Download time,URL");
    const std::string size = std::to_string(s.homeSize());
    const std::string time = std::to_string((s.homeSize() + 2000 + 3071) / 3072);
    EXPECT_EQ(all[2],
              s.home + ",\"Kites, \"\"stunt\"\" and more\",text/html," + size + ",5,1,1," + time + ",file://" + s.home);

    const auto table = cli(s.dir, {"summary", s.home});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out.find("Path"), 0U);
    EXPECT_NE(table.out.find("Download time\n"), std::string::npos);
    // pic.gif: 2000 bytes is 2KB and 1 second; a.html is linked twice.
    EXPECT_NE(table.out.find("image/gif   2KB"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find(" 1s\n"), std::string::npos);
    std::istringstream rows(table.out);
    std::vector<std::string> tableLines;
    while (std::getline(rows, line)) tableLines.push_back(line);
    ASSERT_EQ(tableLines.size(), 4U);
    // Right-aligned numbers: every line is as long as the header.
    for (const std::string& l : tableLines) EXPECT_EQ(l.size(), tableLines[0].size()) << l;
}

TEST(SummaryCli, UsageErrors) {
    Site s;
    const std::vector<std::vector<std::string>> bad = {
        {"summary"},
        {"summary", "--json", "--csv", s.home},
        {"summary", "--xml", s.home},
        {"summary", s.home, s.home},
        {"summary", s.folder + "nothing.html"},
        {"summary", s.folder + "pic.gif"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.back());
        const auto r = cli(s.dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("corvell-cli: summary"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace corvell
