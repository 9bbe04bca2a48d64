// corvell-cli find and replace, run as the real binary on sites in
// temporary folders.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/CliRunner.h"
#include "common/TempDir.h"

namespace corvell {
namespace {

using test::cli;
using test::readFile;
using test::TempDir;

struct Site {
    TempDir dir;
    std::string home;
    Site() {
        // "Kites" stands in the title and in the text, and once more in the keywords content,
        // which a text search must not count.
        home = dir.write("site/index.html",
                         "<html><head><meta name=\"keywords\" content=\"kites\"><title>Kites</title></head>\n"
                         "<body><p>Kites &amp; reels.</p>\n<a href=\"a.html\">a</a> <a href=\"sub/\">sub</a>\n"
                         "</body></html>\n")
                   .string();
        // The lines end in CRLF so that the diff and the replace can be seen to keep them.
        dir.write("site/a.html", "<p>Reels:\r\nred kite, blue kite</p>\r\n<a href=\"index.html\">home</a>\r\n");
        dir.write("site/sub/index.html", "<p>A kite in a folder.</p>");
        dir.write("site/orphan.html", "<p>kite</p>");
    }
};

TEST(FindCli, FindListsPagesWithCountsAsTextAndJson) {
    Site s;
    // With no --match-case, "kite" also matches inside "Kites": index.html gives 2, title and
    // paragraph; a third would mean the meta content was searched. The scope follows links, so
    // orphan.html is absent although it holds the word.
    const auto text = cli(s.dir, {"find", "--text", "kite", "--scope", "site", s.home});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "a.html\t2\nindex.html\t2\nsub/index.html\t1\n");

    const auto json = cli(s.dir, {"find", "--json", "--text", "kite", "--whole-words", s.home});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto list = nlohmann::json::parse(json.out);
    ASSERT_EQ(list.size(), 3U);  // "Kites" is not the word; the orphan is in the project
    EXPECT_EQ(list[0]["path"], "a.html");
    EXPECT_EQ(list[0]["count"], 2);
    EXPECT_EQ(list[1]["path"], "orphan.html");

    // The tag is given in upper case and the value is only part of the href: "html" matches a.html
    // and index.html but not "sub/", hence one for each page.
    const auto tag = cli(s.dir, {"find", "--tag", "A", "--attr", "href", "--value", "html", s.home});
    EXPECT_EQ(tag.out, "a.html\t1\nindex.html\t1\n");
    const auto meta = cli(s.dir, {"find", "--meta", "--name", "keywords", s.home});
    EXPECT_EQ(meta.out, "index.html\t1\n");
    // No match is status 1, apart from the 2 that bad usage gives, and the message repeats the
    // query.
    const auto none = cli(s.dir, {"find", "--text", "glider", s.home});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("Could not find any files for search :\nTEXT=glider"), std::string::npos);
}

// Counted repeats and whole words as egrep has them, on one page whose
// markup holds none of the matches.
TEST(FindCli, RegexIntervalsAndWholeWordsCountAsEgrepDoes) {
    TempDir dir;
    const std::string home =
        dir.write("site/index.html",
                  "<p>In 1999 and 2024, id 12345; book too; eerie; abab.</p>\n<p>os os_helper os.path _os os2</p>\n")
            .string();
    // Matches are taken left to right without overlap. "[0-9]{4}" finds 1999, 2024 and the 1234 of
    // 12345, whose remaining 5 is too short. "e{1,}" finds "ee" and "e" in eerie and two single
    // letters in os_helper, so 4.
    const struct {
        std::vector<std::string> options;
        const char* query;
        const char* out;  // what grep -Eo (-w) | wc -l counts on the text
    } cases[] = {
        {{"--regex"}, "[0-9]{4}", "index.html\t3\n"},
        {{"--regex"}, "9{3}", "index.html\t1\n"},
        {{"--regex"}, "o{2}", "index.html\t2\n"},
        {{"--regex"}, "e{1,}", "index.html\t4\n"},
        {{"--regex"}, "(ab){2}", "index.html\t1\n"},
        {{"--whole-words"}, "os", "index.html\t2\n"},
        {{"--regex", "--whole-words"}, "[a-z]{2}", "index.html\t3\n"},
    };
    // Whole words treat the underscore and digits as part of a word: "os" counts alone and before
    // ".path", but not in os_helper, _os or os2. The last case finds id and those same two;
    // --match-case keeps "In" out, which would make it 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::string> args = {"find", "--match-case"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--text", c.query, home});
        const auto run = cli(dir, args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
    // A range whose minimum exceeds its maximum is an error in the query, so the status is 2 and
    // not the 1 of a search without matches.
    const auto bad = cli(dir, {"find", "--regex", "--text", "a{2,1}", home});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("invalid {} range"), std::string::npos) << bad.err;
}

TEST(FindCli, UsageErrors) {
    Site s;
    // Among the rows are a find with no query, one with both text and tag, an attribute without
    // its value, an unclosed group, a missing start page, a replace with no replacement and a find
    // that is given one.
    const std::vector<std::vector<std::string>> bad = {
        {"find", s.home},
        {"find", "--text", "a", "--tag", "p", s.home},
        {"find", "--tag", "a", "--attr", "href", s.home},
        {"find", "--text", "(", "--regex", s.home},
        {"find", "--text", "a", "--scope", "selected", s.home},
        {"find", "--text", "a"},
        {"find", "--text", "a", s.dir.str() + "/site/missing.html"},
        {"replace", "--text", "a", s.home},
        {"replace", "--tag", "a", "--with-attr", "x", s.home},
        {"find", "--text", "a", "--with", "b", s.home},
    };
    for (const auto& args : bad) {
        const auto r = cli(s.dir, args);
        EXPECT_EQ(r.status, 2) << args[1] << " " << args[2] << ": " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(FindCli, DryRunPrintsADiffAndReplaceWritesOnlyTheMatches) {
    Site s;
    const std::string a = s.dir.str() + "/site/a.html";
    const std::string before = readFile(a);
    const auto dry = cli(s.dir, {"replace", "--text", "kite", "--with", "glider", "--match-case", "--dry-run", s.home});
    ASSERT_EQ(dry.status, 0) << dry.err;
    // The hunk spans all three lines of a.html. The carriage returns show up in context, removed
    // and added lines alike, so only the words differ.
    EXPECT_NE(dry.out.find("--- a/a.html\n+++ b/a.html\n@@ -1,3 +1,3 @@\n"
                           " <p>Reels:\r\n-red kite, blue kite</p>\r\n+red glider, blue glider</p>\r\n"),
              std::string::npos)
        << dry.out;
    EXPECT_EQ(readFile(a), before);

    // A project: replaced, then mapped again.
    ASSERT_EQ(cli(s.dir, {"map", s.home}).status, 0);
    // The map command leaves the project file beside the home page; the replace is given that file
    // instead of a page.
    const std::string project = s.dir.str() + "/site/index.wsp";
    // Only the link whose href holds "a.html" qualifies: "sub/" in the same page and "index.html"
    // in a.html do not, so one replacement in one page.
    const auto done = cli(s.dir, {"replace", "--tag", "a", "--attr", "href", "--value", "a.html", "--with", "a",
                                  "--with-attr", "href", "--with-value", "b.html", project});
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.out, "index.html\t1\n");
    // The whole page is compared, so a rewritten &amp; or a changed line break elsewhere would
    // fail too.
    EXPECT_EQ(readFile(s.home),
              "<html><head><meta name=\"keywords\" content=\"kites\"><title>Kites</title></head>\n"
              "<body><p>Kites &amp; reels.</p>\n<a href=\"b.html\">a</a> <a href=\"sub/\">sub</a>\n"
              "</body></html>\n");
    // The new map knows the link is broken now.
    const auto check = cli(s.dir, {"check", project});
    // No b.html exists, so check reports the new target and returns 1.
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("b.html"), std::string::npos);
}

// A Latin-1 page whose script would need a character Latin-1 has no byte
// for cannot take the text: nothing is replaced anywhere, the page is named
// with the reason, and the exit status says nothing was done.
TEST(FindCli, APageThatCannotTakeTheTextInItsEncodingStopsTheReplace) {
    TempDir dir;
    const std::string home =
        dir.write("site/index.html", "<meta charset=\"utf-8\"><p>kite</p><a href=\"latin.html\">l</a>\n").string();
    const std::string latin = dir.write("site/latin.html",
                                        "<meta charset=\"iso-8859-1\"><p>caf\xE9 kite</p>"
                                        "<script>var s = \"kite\";</script>\n")
                                  .string();
    // The UTF-8 home page could take the euro sign, so its bytes are kept as well, to show that
    // one refusing page holds back the others.
    const std::string homeBefore = readFile(home);
    const std::string latinBefore = readFile(latin);
    // The dry run must refuse just as the real run does. In the paragraph a character reference
    // could stand for the euro sign, but a script does not decode those, so the message names the
    // script.
    for (const bool dryRun : {true, false}) {
        std::vector<std::string> args = {"replace", "--text", "kite", "--with", "gl\xE2\x82\xAC", home};
        if (dryRun) args.insert(args.begin() + 1, "--dry-run");
        const auto refused = cli(dir, args);
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_NE(refused.err.find(latin), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("\"\xE2\x82\xAC\" cannot be written inside <script> in Latin-1"), std::string::npos)
            << refused.err;
        EXPECT_EQ(readFile(home), homeBefore);
        EXPECT_EQ(readFile(latin), latinBefore);
    }
    // What Latin-1 holds goes in as its own byte, in the script too.
    const auto done = cli(dir, {"replace", "--text", "kite", "--with", "gl\xC3\xBC", home});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(readFile(latin),
              "<meta charset=\"iso-8859-1\"><p>caf\xE9 gl\xFC</p><script>var s = \"gl\xFC\";</script>\n");
    EXPECT_EQ(readFile(home), "<meta charset=\"utf-8\"><p>gl\xC3\xBC</p><a href=\"latin.html\">l</a>\n");
}

}  // namespace
}  // namespace corvell
