// corvell-cli on a site with an Office document: its links are mapped when
// scan_office_97 is set (and only then), and a move rewrites them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "cli/CliRunner.h"
#include "office/OfficeDocuments.h"
#include "office/PackageBackend.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// Word documents are made from a LibreOffice package, placed in a site and taken through check,
// map and move, then read back with PackageBackend to see what their links became. Both tests skip
// when the packages can't be made. The order matters: scan_office_97 has to be in the settings
// file before map runs, so that the map holds the documents' links when move looks for files to
// rewrite. Addresses are relative to the document's own folder, so the expected text depends on
// where both the document and its target lie.
TEST(OfficeCli, DocumentLinksAreMappedWhenTheSettingSaysSoAndFollowAMove) {
    test::TempDir made, dir;
    if (!test::makeOfficePackages(made.path())) GTEST_SKIP() << "LibreOffice is not here to make the documents";
    const fs::path site = dir.path() / "site";
    fs::create_directories(site / "docs");
    fs::copy_file(made.path() / "links.docx", site / "docs/r.docx");
    std::string error;
    // From docs/, "../gone.html" means site/gone.html, which is never created, and "../only.html"
    // means a page that no HTML page links to. The document has three links, and the third gets no
    // new address here.
    ASSERT_TRUE(PackageBackend().writeAddresses((site / "docs/r.docx").string(),
                                                {"../gone.html", "../only.html", std::nullopt}, &error))
        << error;
    dir.write("site/index.html", "<a href=\"docs/r.docx\">report</a>");
    dir.write("site/only.html", "<p>only the report links here</p>");

    // Without the setting the document is a file like any other.
    test::CliResult r = test::cli(dir, {"check", (site / "index.html").string()});
    // The missing gone.html goes unnoticed because the document isn't read, and an orphan alone
    // leaves the status at 0.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find((site / "only.html").string()), std::string::npos);  // an orphan

    dir.write(".home/config/corvell/corvell.ini", "[options]\nscan_office_97=true\n");
    r = test::cli(dir, {"check", (site / "index.html").string()});
    // The same site now gives status 1: gone.html counts as broken with the document as its
    // referrer, while only.html is reached and drops out of the output.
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
    // The link to the missing page keeps its address. The other gains the new folder: from docs/,
    // "../only.html" becomes "../moved/only.html".
    EXPECT_EQ(links[0].address, "../gone.html");
    EXPECT_EQ(links[1].address, "../moved/only.html");
}

// Word writes a link with a fragment, a tooltip or a frame as a HYPERLINK
// field; each form of its instruction is mapped, follows its target's move
// and is re-based when the document moves, with nothing of the document but
// the target's text changed.
TEST(OfficeCli, WordHyperlinkFieldsAreMappedRetargetedAndRebased) {
    test::TempDir made, dir;
    if (!test::makeOfficePackages(made.path())) GTEST_SKIP() << "LibreOffice is not here to make the documents";
    const std::string kStart = "../products/stunt.html";
    struct Case {
        const char* name;
        // The builder takes the target as a parameter so that the same function makes both the
        // paragraph put into the document and the one expected after a move.
        std::function<std::string(const std::string& target)> paragraph;
        const char* address;  // as read at the start
        const char* subAddress;
    };
    // The forms differ in quoting, in how the instruction is cut into runs and in where the
    // fragment stands. "hash-in-target" carries it inside the target, yet it is read back as
    // address and subAddress apart, while "in-document" ignores the target and has an empty
    // address.
    const Case cases[] = {
        {"plain", [](const std::string& t) { return test::fieldParagraph({" HYPERLINK \"" + t + "\" "}); },
         "../products/stunt.html", ""},
        {"fragment",
         [](const std::string& t) {
             return test::fieldParagraph({" HYPERLINK &quot;" + t + "&quot; \\l &quot;part&quot;"});
         },
         "../products/stunt.html", "part"},
        {"tooltip",
         [](const std::string& t) {
             return test::fieldParagraph({" HYPERLINK \"" + t + "\" \\o \"Stunts &amp; more\" \\t \"_blank\" \\h "});
         },
         "../products/stunt.html", ""},
        {"split",
         [&](const std::string& t) {
             // The target starts in one run and ends in the next; once
             // rewritten it stands whole in the first.
             if (t == kStart)
                 return test::fieldParagraph({" HYPER", "LINK \"../prod", "ucts/stunt.html\" \\l \"pa", "rt\" "});
             return test::fieldParagraph({" HYPER", "LINK \"" + t, "\" \\l \"pa", "rt\" "});
         },
         "../products/stunt.html", "part"},
        {"own-run",
         [](const std::string& t) {
             return test::fieldParagraph({" HYPERLINK \"", t, "\" \\l \"x\" "});
         },
         "../products/stunt.html", "x"},
        {"simple",
         [](const std::string& t) {
             return test::simpleFieldParagraph(" HYPERLINK &quot;" + t +
                                               "&quot; \\l &quot;frag&quot; \\o &quot;Tip&quot; ");
         },
         "../products/stunt.html", "frag"},
        {"bare", [](const std::string& t) { return test::fieldParagraph({" hyperlink " + t + " \\l top "}); },
         "../products/stunt.html", "top"},
        {"hash-in-target", [](const std::string& t) { return test::fieldParagraph({" HYPERLINK \"" + t + "#top\" "}); },
         "../products/stunt.html", "top"},
        {"in-document", [](const std::string&) { return test::fieldParagraph({" HYPERLINK \\l \"_Toc1\" "}); }, "",
         "_Toc1"},
    };
    const fs::path site = dir.path() / "site";
    std::string index;
    std::map<std::string, std::string> original;  // each document's document.xml
    for (const Case& c : cases) {
        const fs::path doc = site / "docs" / (std::string(c.name) + ".docx");
        ASSERT_TRUE(test::wordDocumentWithBody(made.path() / "links.docx", doc, c.paragraph(kStart))) << c.name;
        // The part is kept before any command runs, so that later comparisons go back to the
        // document as made and not to an earlier rewrite.
        original[c.name] = test::packagePart(doc, "word/document.xml");
        index += "<a href=\"docs/" + std::string(c.name) + ".docx\">" + c.name + "</a>";
    }
    dir.write("site/index.html", index);
    dir.write("site/products/stunt.html", "<h1 id=\"part\">Stunts</h1>");
    dir.write(".home/config/corvell/corvell.ini", "[options]\nscan_office_97=true\n");
    // What the document's part should hold with its link's target t.
    const auto expectedXml = [&](const Case& c, const std::string& t) {
        // The starting paragraph has to occur in the part exactly as built. If it did not, find
        // would give npos and replace would throw std::out_of_range.
        std::string xml = original[c.name];
        const std::string before = c.paragraph(kStart);
        xml.replace(xml.find(before), before.size(), c.paragraph(t));
        return xml;
    };
    // A failed ASSERT_TRUE in here leaves only this lambda: the remaining cases of that step are
    // not looked at, but the test goes on.
    const auto expectLinks = [&](const fs::path& folder, const std::string& target, const char* step) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + step);
            const fs::path doc = folder / (std::string(c.name) + ".docx");
            std::vector<OfficeHyperlink> links;
            std::string error;
            ASSERT_TRUE(PackageBackend().readLinks(doc.string(), links, &error)) << error;
            // A link within the document has no target file, so its address stays empty and its
            // XML stays as made after both moves.
            const bool inside = std::string(c.address).empty();
            // The outer parentheses keep the commas inside the braces from being taken as
            // separators of the macro's arguments.
            EXPECT_EQ(links, (std::vector<OfficeHyperlink>{{inside ? "" : target, c.subAddress}}));
            EXPECT_EQ(test::packagePart(doc, "word/document.xml"), expectedXml(c, inside ? kStart : target));
        }
    };
    expectLinks(site / "docs", kStart, "as made");

    // The page only the documents link to is mapped, not an orphan.
    test::CliResult r = test::cli(dir, {"check", (site / "index.html").string()});
    // Status 0 means that no target is broken. stunt.html has to be missing from the output
    // altogether, since it would be listed if it were an orphan.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("stunt.html"), std::string::npos) << r.out;
    r = test::cli(dir, {"map", (site / "index.html").string()});
    ASSERT_EQ(r.status, 0) << r.err;

    fs::create_directories(site / "moved");
    r = test::cli(dir, {"move", (site / "products/stunt.html").string(), (site / "moved").string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The documents stay in docs/ while the page goes from products/ to moved/, so only the folder
    // name in the target changes.
    expectLinks(site / "docs", "../moved/stunt.html", "after the page moved");

    // This folder lies two levels below the site, one more than docs/, so a target that did not
    // move still needs a new relative address.
    fs::create_directories(site / "deep/er");
    std::vector<std::string> move = {"move"};
    // All the documents go in one command, with the destination folder as its last argument.
    for (const Case& c : cases) move.push_back((site / "docs" / (std::string(c.name) + ".docx")).string());
    move.push_back((site / "deep/er").string());
    r = test::cli(dir, move);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // From deep/er, "../../moved/stunt.html" leads back to site/moved/stunt.html. The XML is again
    // compared with the original, so a stray change left by either of the two rewrites would show.
    expectLinks(site / "deep/er", "../../moved/stunt.html", "after the documents moved");
}

}  // namespace
}  // namespace corvell
