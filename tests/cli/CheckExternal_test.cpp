// "corvell-cli check --external" on a site whose pages link to a real
// server on 127.0.0.1 that the test starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/CliRunner.h"
#include "common/TempDir.h"
#include "common/TestServer.h"

namespace corvell::test {
namespace {

// Runs the checker against HTTP servers started on the local machine and compares its JSON and
// text reports with fixed answers. Each test writes a small site into a TempDir, runs cli() on it
// and reads the exit status and output. The first two link local pages to kServer addresses, so
// the server has to be up before the pages are written, because its port is part of each link. The
// last one serves the written site itself and gives its address to check in place of a file.
const std::vector<std::string> kServer = {"python3", CORVELL_SOURCE_DIR "/tests/weblib/http_test_server.py"};

TEST(CheckExternal, ListsEveryAddressWithItsStateAndReferrers) {
    TestServer server(kServer);
    ASSERT_GT(server.port(), 0);
    const std::string b = server.base();
    TempDir dir;
    // /missing is linked here and again from more.html, so it has to come out as one entry with
    // two referrers. The mailto link and the local link must stay out of the external list.
    dir.write("site/index.html", "<a href=\"" + b + "/ok\">ok</a> <a href=\"" + b + "/missing\">gone</a>" +
                                     " <a href=\"mailto:me@example.com\">mail</a> <a href=\"more.html\">more</a>");
    // The expected entry is /chain/2 without "#part": the fragment is dropped from the address
    // that is reported.
    dir.write("site/more.html", "<a href=\"" + b + "/chain/2#part\">moved</a> <a href=\"" + b + "/missing\">again</a>");
    const std::string site = dir.str() + "/site";

    // No local link is broken, so status 1 comes from the 404 on /missing alone.
    const CliResult json = cli(dir, {"check", "--json", "--external", site + "/index.html"});
    EXPECT_EQ(json.status, 1) << json.err;
    const nlohmann::json got = nlohmann::json::parse(json.out);
    EXPECT_TRUE(got["broken"].empty()) << "external addresses are not local broken links";
    // JSON arrays compare in order, so this also fixes the sorting: /chain/2, /missing, /ok, and
    // index.html before more.html among the referrers.
    const nlohmann::json want = nlohmann::json::parse(R"([
        {"url": ")" + b + R"(/chain/2", "state": "ok", "error": "", "referrers": [")" +
                                                      site + R"(/more.html"]},
        {"url": ")" + b + R"(/missing", "state": "broken", "error": "404: Not Found",
         "referrers": [")" + site + R"(/index.html", ")" +
                                                      site + R"(/more.html"]},
        {"url": ")" + b + R"(/ok", "state": "ok", "error": "", "referrers": [")" +
                                                      site + R"(/index.html"]}
    ])");
    EXPECT_EQ(got["external"], want) << json.out;

    const CliResult text = cli(dir, {"check", "--external", site + "/index.html"});
    EXPECT_EQ(text.status, 1);
    // The count is of addresses, not links: two pages link to /missing, yet it counts once.
    // Searching for one unbroken string also fixes the order and indentation of the lines.
    EXPECT_NE(text.out.find("Broken external links: 1\n  " + b + "/chain/2: ok\n  " + b +
                            "/missing: broken (404: Not Found)\n      linked from " + site + "/index.html\n"),
              std::string::npos)
        << text.out;

    // Without --external nothing is fetched and the site is clean.
    const CliResult local = cli(dir, {"check", "--json", site + "/index.html"});
    EXPECT_EQ(local.status, 0) << local.out;
    // The key is absent altogether, not an empty array, so a reader can tell "not checked" from
    // "no external links".
    EXPECT_FALSE(nlohmann::json::parse(local.out).contains("external"));
}

// Slow, silent and looping servers, IPv6 addresses and addresses that do
// not parse: every link is listed with its answer, and the whole check
// ends within the time limit the settings file gives (two seconds here).
TEST(CheckExternal, EveryLinkIsListedAndSlowServersEndWithinTheTimeLimit) {
    TestServer server(kServer);
    // The dripping and silent addresses get a server of their own, apart from the one whose quick
    // links must still be answered.
    TestServer slow(kServer);
    ASSERT_GT(server.port(), 0);
    ASSERT_GT(slow.port(), 0);
    // Stays null without an IPv6 loopback, which is tested again below. It is declared at test
    // level so that the server outlives the check.
    std::unique_ptr<TestServer> server6;
    if (hasIpv6Loopback()) {
        server6 = std::make_unique<TestServer>(
            std::vector<std::string>{"python3", CORVELL_SOURCE_DIR "/tests/weblib/http_test_server.py", "--ipv6"});
        ASSERT_GT(server6->port(), 0) << "the test server did not start on ::1";
    } else {
        std::printf("[ skipped ] no IPv6 loopback (::1): the IPv6 addresses are left out\n");
    }
    const std::string b = server.base();
    const std::string s = slow.base();
    // Address and answer: state and error.
    std::map<std::string, std::pair<std::string, std::string>> want = {
        {b + "/ok", {"ok", ""}},
        {b + "/missing", {"broken", "404: Not Found"}},
        {b + "/loop/a", {"broken", "Too many redirects"}},
        {b + "/chain/12", {"broken", "Too many redirects"}},
        {s + "/drip", {"broken", "Timed out"}},
        {s + "/silent", {"broken", "Timed out"}},
        {"http://[::1/", {"broken", "Invalid URL: URL has an invalid IPv6 address"}},
        {"https://[::g]/", {"broken", "Invalid URL: URL has an invalid IPv6 address"}},
    };
    // Must come before the page is built, because the page takes its links from this map.
    if (server6) {
        want[server6->base6() + "/ok"] = {"ok", ""};
        want[server6->base6() + "/relative"] = {"ok", ""};
        want[server6->base6() + "/missing"] = {"broken", "404: Not Found"};
    }
    TempDir dir;
    // cli() points XDG_CONFIG_HOME at .home/config in the test's folder, so this is the settings
    // file the child process reads.
    dir.write(".home/config/corvell/corvell.ini", "[options]\nexternal_timeout=2\n");
    std::string page;
    // The links come from the keys of the expected answers, so page and expectation cannot drift
    // apart.
    for (const auto& [url, answer] : want) page += "<a href=\"" + url + "\">x</a>\n";
    dir.write("site/index.html", page);
    const std::string index = dir.str() + "/site/index.html";

    // The measured time covers the whole child process, including its start and the mapping of the
    // local page.
    const auto start = std::chrono::steady_clock::now();
    const CliResult json = cli(dir, {"check", "--json", "--external", index});
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ timing ] check --external of %zu links: %.2f s (time limit 2 s)\n", want.size(), took);
    EXPECT_EQ(json.status, 1) << json.err;
    const nlohmann::json got = nlohmann::json::parse(json.out);
    std::map<std::string, std::pair<std::string, std::string>> answers;
    // Keyed by address, so the order of the report does not matter here. Comparing the whole maps
    // afterwards shows missing and additional addresses alike.
    for (const nlohmann::json& item : got["external"]) {
        answers[item["url"]] = {item["state"], item["error"]};
        EXPECT_EQ(item["referrers"], nlohmann::json::array({index})) << item["url"];
    }
    EXPECT_EQ(answers, want) << json.out;
    // Two seconds for each server, with room for a loaded machine: far
    // below the minutes an unbounded wait would take.
    EXPECT_LT(took, 20.0);
}

// check URL: a site on a server, mapped below its start address.
TEST(CheckRemote, MapsTheSiteBelowTheAddress) {
    TempDir dir;
    // a.html is linked both plainly and with a query, but only the plain address is expected among
    // the pages.
    dir.write("www/docs/index.html",
              "<a href=\"a.html\">a</a> <a href=\"gone.html\">gone</a>"
              " <a href=\"../outside.html\">out</a> <a href=\"a.html?x=1\">query</a>");
    dir.write("www/docs/a.html", "<a href=\"index.html\">home</a>");
    // The file exists and the server can deliver it, so its absence from the result comes from
    // lying above /docs/, not from a failed request.
    dir.write("www/outside.html", "not mapped");
    TestServer server({"python3", CORVELL_SOURCE_DIR "/tests/common/site_server.py", dir.str() + "/www"});
    ASSERT_GT(server.port(), 0);
    const std::string docs = server.base() + "/docs/";

    const CliResult json = cli(dir, {"check", "--json", docs});
    EXPECT_EQ(json.status, 1) << json.err;
    const nlohmann::json got = nlohmann::json::parse(json.out);
    std::map<std::string, std::string> states;
    for (const nlohmann::json& page : got["pages"]) states[page["url"]] = page["state"];
    // The start address and docs/index.html are the same file but count as two pages, which with
    // a.html and gone.html makes the four in the text report.
    const std::map<std::string, std::string> want = {
        {docs, "ok"}, {docs + "a.html", "ok"}, {docs + "gone.html", "broken"}, {docs + "index.html", "ok"}};
    EXPECT_EQ(states, want) << json.out;

    const CliResult text = cli(dir, {"check", docs});
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("Pages mapped: 4\nBroken pages: 1\n"), std::string::npos) << text.out;
    // The first referrer is the start address as it was given, although the same page is also
    // mapped as index.html.
    EXPECT_NE(text.out.find("  " + docs + "gone.html: broken (404: File not found)\n      linked from " + docs + "\n"),
              std::string::npos)
        << text.out;

    // An address that does not parse is a usage error; so is --external.
    EXPECT_EQ(cli(dir, {"check", "http://"}).status, 2);
    EXPECT_EQ(cli(dir, {"check", "--external", docs}).status, 2);
}

}  // namespace
}  // namespace corvell::test
