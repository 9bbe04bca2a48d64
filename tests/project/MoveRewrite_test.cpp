/*
 * Feeds pages and a style sheet held in memory to the link rewriter, together with a plan that
 * holds a single move, and compares the returned bytes with the wanted ones. The fixture sets up
 * the plan, and each test runs its table of pages through the same helper. The first test covers
 * the spellings of a link that must follow the moved file and values that only look like one. The
 * second covers malformed or empty values, which must come back byte for byte.
 */
#include "project/MoveRewrite.h"

#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "project/MovePlan.h"

namespace corvell {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// site/a.htm has moved to site/b/a.htm; the page site/p.html stays.
struct Moved {
    // Members are initialised in this order, and root reads dir.path(), so dir has to stay first.
    TempDir dir;
    fs::path root = dir.path() / "site";
    MovePlan plan;
    // Only the new file is written, so the disk looks as it does after the move.
    Moved() {
        dir.write("site/b/a.htm", "a");
        plan.addFile((root / "a.htm").string(), (root / "b/a.htm").string());
    }
    // The page gets the same path as its old and its new place, so it counts as not moved and only
    // links to a.htm can change.
    std::string rewrite(const std::string& page, bool styleSheet = false) {
        const std::string at = (root / (styleSheet ? "s.css" : "p.html")).string();
        const MoveRewriteResult r = rewriteLinksForMove(page, styleSheet, at, at, plan);
        return r.changed ? r.bytes : page;
    }
};

TEST(MoveRewrite, LinkFormsToAMovedFile) {
    Moved site;
    struct Case {
        const char* page;
        const char* want;
    };
    // "&#97;.htm" and "%61.htm" both spell a.htm; the result gains "b/" but keeps the spelling,
    // query and fragment.
    const Case cases[] = {
        {"<a href=\"a.htm\">", "<a href=\"b/a.htm\">"},
        {"<a href='a.htm#x'>", "<a href='b/a.htm#x'>"},
        // The element tree quotes an unquoted value holding "=" when it writes it.
        {"<a href=a.htm?q=1>", "<a href=\"b/a.htm?q=1\">"},
        {"<a href=a.htm#q>", "<a href=b/a.htm#q>"},
        {"<a href=\"./a.htm?a=1&amp;b=2#c:d\">", "<a href=\"b/a.htm?a=1&amp;b=2#c:d\">"},
        {"<a href=\"&#97;.htm\">", "<a href=\"b/&#97;.htm\">"},
        {"<a href=\"%61.htm\">", "<a href=\"b/%61.htm\">"},
        {"<a href=\"\ta.htm \">", "<a href=\"\tb/a.htm \">"},
        {"<a href=\"file:a.htm\">", "<a href=\"file:a.htm\">"},
        {"<img srcset=\"a.htm 1x,a.htm 2x\" data-src=\"a.htm\">",
         "<img srcset=\"b/a.htm 1x,b/a.htm 2x\" data-src=\"a.htm\">"},
        {"<p style=\"x:url(&quot;a.htm&quot;)\">", "<p style=\"x:url(&quot;b/a.htm&quot;)\">"},
        {"<style>x{y:url('a.htm')}</style><p>url(a.htm)</p>", "<style>x{y:url('b/a.htm')}</style><p>url(a.htm)</p>"},
        {"<meta http-equiv=refresh content=\"0;URL='a.htm'\">",
         "<meta http-equiv=refresh content=\"0;URL='b/a.htm'\">"},
        {"<meta name=refresh content=\"0;url=a.htm\">", "<meta name=refresh content=\"0;url=a.htm\">"},
        // Not the moved file.
        {"<a href=\"A.htm\"><a href=\"a.htm/\"><a href=\"a.html\"><a href=\"#a.htm\"><a href=\"?a.htm\">",
         "<a href=\"A.htm\"><a href=\"a.htm/\"><a href=\"a.html\"><a href=\"#a.htm\"><a href=\"?a.htm\">"},
        {"<a href=\"http://h/a.htm\"><a href=\"//h/a.htm\"><a href=\"mailto:a.htm@h\">",
         "<a href=\"http://h/a.htm\"><a href=\"//h/a.htm\"><a href=\"mailto:a.htm@h\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(site.rewrite(c.page), c.want);
    }
    // In a style sheet a bare @import string is a link too.
    EXPECT_EQ(site.rewrite("p { background: url(a.htm) } @import 'a.htm';", true),
              "p { background: url(b/a.htm) } @import 'b/a.htm';");
}

TEST(MoveRewrite, BadValuesAreLeftAsTheyAre) {
    Moved site;
    const char* pages[] = {
        "<a href=\"%zz\"><a href=\"a.htm%\"><a href=\"file://\"><a href=\"file:\"><a href=\":\"><a href=\"&#\">",
        "<a href=\"&#x110000;.htm\"><a href=\"&#0;\"><a href><a href=\"\"><a href=\"   \"><a href=\"file://h/a.htm\">",
        "<img srcset=\",\"><img srcset=\" , ,1x\"><p style=\"background:url(\"><p style=\"url('\">",
        "<meta http-equiv=refresh content=\"\"><meta http-equiv=refresh content=\"0;url=\"><meta http-equiv=refresh>",
        "<base href><base href=\"\"><a href=\"../../../../../../../../../../x.htm\">",
        "<style>url(</style><style>/* url(a.htm)</style>",
        "\xff\xfe<a href=\"\xff.htm\"><a href=\"\x01\">",
    };
    // Several bad values share a page, so one that changes fails the whole string.
    for (const char* page : pages) {
        SCOPED_TRACE(page);
        EXPECT_EQ(site.rewrite(page), page);
    }
    EXPECT_EQ(site.rewrite("url( url(\"\" @import ; /* ", true), "url( url(\"\" @import ; /* ");
}

}  // namespace
}  // namespace corvell
