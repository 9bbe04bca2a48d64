// The hyperlinks of .docx .pptx .xlsx .odt .odp .ods documents that
// LibreOffice made, read and written in the packages themselves: exact
// addresses and sub-addresses, only the link parts changed, added links,
// and packages that are not what their names say.
#include "office/PackageBackend.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <map>

#include "office/OfficeDocuments.h"
#include "support/AtomicFile.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// Every part of a package, uncompressed, by name.
std::map<std::string, std::string> parts(const fs::path& file) {
    std::map<std::string, std::string> out;
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        std::string bytes(static_cast<std::size_t>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        if (f) {
            zip_fread(f, bytes.data(), bytes.size());
            zip_fclose(f);
        }
        out[st.name] = bytes;
    }
    zip_close(z);
    return out;
}

class PackageBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_made = new test::TempDir;
        s_ready = test::makeOfficePackages(s_made->path());
    }
    static void TearDownTestSuite() {
        delete s_made;
        s_made = nullptr;
    }
    void SetUp() override {
        if (!s_ready) GTEST_SKIP() << "LibreOffice is not here to make the documents";
    }
    // A fresh copy of links.EXT in the test's own folder.
    std::string copy(const std::string& ext, const std::string& name = "") {
        const fs::path to = dir.path() / "docs" / (name.empty() ? "links." + ext : name);
        fs::create_directories(to.parent_path());
        fs::copy_file(s_made->path() / ("links." + ext), to, fs::copy_options::overwrite_existing);
        return to.string();
    }
    test::TempDir dir;
    PackageBackend backend;
    static inline test::TempDir* s_made = nullptr;
    static inline bool s_ready = false;
};

const char* const kFormats[] = {"docx", "odt", "pptx", "odp", "xlsx", "ods"};

TEST_F(PackageBackendTest, EveryFormatKeepsExactAddressesAndChangesOnlyItsLinkParts) {
    for (const char* ext : kFormats) {
        SCOPED_TRACE(ext);
        const std::string doc = copy(ext);
        ASSERT_TRUE(backend.handles(doc));
        std::vector<OfficeHyperlink> links;
        std::string error;
        ASSERT_TRUE(backend.readLinks(doc, links, &error)) << error;
        ASSERT_EQ(links.size(), 3u);
        EXPECT_EQ(links[2].address, "http://example.com/");

        // The addresses as an author writes them, queries and escapes kept.
        const std::vector<std::optional<std::string>> exact = {"a.html", "sub/b%20c.html?x=1", std::nullopt};
        ASSERT_TRUE(backend.writeAddresses(doc, exact, &error)) << error;
        ASSERT_TRUE(backend.readLinks(doc, links, &error));
        EXPECT_EQ(links[0].address, "a.html");
        EXPECT_EQ(links[1].address, "sub/b%20c.html?x=1");
        EXPECT_EQ(links[2].address, "http://example.com/");

        // One link changes; the others, and every part but the link's own,
        // stay byte for byte.
        const auto before = parts(doc);
        ASSERT_TRUE(backend.writeAddresses(doc, {"../moved/a&b.html", std::nullopt, std::nullopt}, &error)) << error;
        std::vector<OfficeHyperlink> after;
        ASSERT_TRUE(backend.readLinks(doc, after, &error));
        ASSERT_EQ(after.size(), 3u);
        EXPECT_EQ(after[0].address, "../moved/a&b.html");
        EXPECT_EQ(after[1], links[1]);
        EXPECT_EQ(after[2], links[2]);
        const auto changed = parts(doc);
        ASSERT_EQ(changed.size(), before.size());
        int differing = 0;
        for (const auto& [name, bytes] : before) {
            ASSERT_TRUE(changed.count(name)) << name;
            if (changed.at(name) != bytes) ++differing;
        }
        EXPECT_EQ(differing, 1);  // the relationships or content.xml
    }
}

TEST_F(PackageBackendTest, SubAddressesAndLinksInsideTheDocument) {
    // A Word document's anchor, and OpenDocument's "#": the part after it is
    // the sub-address, kept when the address changes.
    for (const char* ext : {"docx", "odt"}) {
        SCOPED_TRACE(ext);
        const std::string doc = copy(ext);
        std::string error;
        ASSERT_TRUE(backend.writeAddresses(doc, {"a.html", std::nullopt, std::nullopt}, &error)) << error;
        std::vector<OfficeHyperlink> links;
        ASSERT_TRUE(backend.addLink(doc, "Top", {"", "top"}, &error)) << error;
        ASSERT_TRUE(backend.addLink(doc, "Chapter", {"b.html", "ch2"}, &error)) << error;
        ASSERT_TRUE(backend.readLinks(doc, links, &error));
        ASSERT_EQ(links.size(), 5u);
        EXPECT_EQ(links[0], (OfficeHyperlink{"b.html", "ch2"}));  // added last, so first in the text
        EXPECT_EQ(links[1], (OfficeHyperlink{"", "top"}));
        ASSERT_TRUE(
            backend.writeAddresses(doc, {"c.html", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, &error));
        ASSERT_TRUE(backend.readLinks(doc, links, &error));
        EXPECT_EQ(links[0], (OfficeHyperlink{"c.html", "ch2"}));
        EXPECT_EQ(links[1], (OfficeHyperlink{"", "top"}));
    }
}

TEST_F(PackageBackendTest, AddedLinksComeFirstInTextsAndOnTheFirstSlide) {
    for (const char* ext : {"docx", "odt", "pptx", "odp"}) {
        SCOPED_TRACE(ext);
        const std::string doc = copy(ext);
        std::vector<OfficeHyperlink> before, after;
        std::string error;
        ASSERT_TRUE(backend.readLinks(doc, before, &error));
        ASSERT_TRUE(backend.addLink(doc, "Dropped <page> & more", {"../img/pic one.png", ""}, &error)) << error;
        ASSERT_TRUE(backend.readLinks(doc, after, &error)) << error;
        ASSERT_EQ(after.size(), before.size() + 1);
        const bool text = std::string(ext) == "docx" || std::string(ext) == "odt";
        // Texts: the new first paragraph. Presentations: the first slide's
        // new text box, after that slide's links.
        const std::size_t at = text ? 0 : 2;
        EXPECT_EQ(after[at].address, "../img/pic one.png");
        after.erase(after.begin() + static_cast<std::ptrdiff_t>(at));
        EXPECT_EQ(after, before);
        const auto p = parts(doc);
        const std::string& xml = p.at(std::string(ext) == "docx"   ? "word/document.xml"
                                      : std::string(ext) == "pptx" ? "ppt/slides/slide1.xml"
                                                                   : "content.xml");
        EXPECT_NE(xml.find("Dropped &lt;page&gt; &amp; more"), std::string::npos);
        if (text) {
            // The former first paragraph is now the second.
            EXPECT_LT(xml.find("Dropped"), xml.find("First paragraph"));
        }
    }
    std::string error;
    const std::string sheet = copy("xlsx");
    const std::string bytes = test::readFile(sheet);
    EXPECT_FALSE(backend.addLink(sheet, "x", {"a.html", ""}, &error));
    EXPECT_EQ(test::readFile(sheet), bytes);
}

// Fields nest: a table of contents holds a field per entry, and a field's
// instruction may itself hold a field. Each HYPERLINK field is read in text
// order among the document's hyperlinks, and a write touches only its own.
TEST_F(PackageBackendTest, WordFieldsInsideFieldsAndAmongHyperlinks) {
    const auto field = [](const std::string& instruction, const std::string& result) {
        return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>" + instruction +
               "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + result +
               "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    };
    const auto instr = [](const std::string& text) {
        return "<w:r><w:instrText xml:space=\"preserve\">" + text + "</w:instrText></w:r>";
    };
    const auto text = [](const std::string& t) { return "<w:r><w:t>" + t + "</w:t></w:r>"; };
    const auto body = [&](const std::string& chapter, const std::string& last) {
        return "<w:p><w:hyperlink w:anchor=\"top\">" + text("Top") + "</w:hyperlink></w:p><w:p>" +
               field(instr(" TOC \\o \"1-3\" \\h "),
                     field(instr(" HYPERLINK \\l \"_Toc1\" "), text("One")) +
                         field(instr(" HYPERLINK \"" + chapter + "\" \\l \"c2\" "), text("Two"))) +
               "</w:p><w:p>" +
               // Its target comes from a document property: known only to Word.
               field(instr(" HYPERLINK \"") + field(instr(" DOCPROPERTY Site "), text("x.html")) + instr("\" "),
                     text("Site")) +
               "</w:p><w:p>" + field(instr(" HYPERLINK " + last + " "), text("Last")) +
               "</w:p><w:p><w:hyperlink w:anchor=\"end\">" + text("End") + "</w:hyperlink></w:p>";
    };
    const std::string doc = (dir.path() / "docs/nested.docx").string();
    ASSERT_TRUE(test::wordDocumentWithBody(s_made->path() / "links.docx", doc, body("chapter.html", "last.html")));
    const std::string original = test::packagePart(doc, "word/document.xml");
    std::vector<OfficeHyperlink> links;
    std::string error;
    ASSERT_TRUE(backend.readLinks(doc, links, &error)) << error;
    EXPECT_EQ(links, (std::vector<OfficeHyperlink>{
                         {"", "top"}, {"", "_Toc1"}, {"chapter.html", "c2"}, {"last.html", ""}, {"", "end"}}));

    ASSERT_TRUE(backend.writeAddresses(
        doc, {std::nullopt, std::nullopt, "../c.html", "new/last one.html", std::nullopt}, &error))
        << error;
    ASSERT_TRUE(backend.readLinks(doc, links, &error)) << error;
    EXPECT_EQ(links, (std::vector<OfficeHyperlink>{
                         {"", "top"}, {"", "_Toc1"}, {"../c.html", "c2"}, {"new/last one.html", ""}, {"", "end"}}));
    // A bare target that now holds a space is quoted (the quotes written as
    // references, as in any edited text); nothing else changed.
    std::string expected = original;
    const std::string before = body("chapter.html", "last.html");
    expected.replace(expected.find(before), before.size(), body("../c.html", "&quot;new/last one.html&quot;"));
    EXPECT_EQ(test::packagePart(doc, "word/document.xml"), expected);

    // LibreOffice reads the rewritten fields as the links meant (and writes
    // the space its own way).
    ASSERT_TRUE(test::convertWithLibreOffice(dir.path() / "docs", {"nested.docx"}, "odt"));
    ASSERT_TRUE(backend.readLinks((dir.path() / "docs/nested.odt").string(), links, &error)) << error;
    EXPECT_EQ(links, (std::vector<OfficeHyperlink>{
                         {"", "top"}, {"", "_Toc1"}, {"../c.html", "c2"}, {"new/last%20one.html", ""}, {"", "end"}}));
}

// A reference that names no character (a surrogate, a number past
// 0x10FFFF, one too wide for 32 bits) reads as U+FFFD, never as bytes that
// are not UTF-8 and never as the character its low bits would name.
TEST_F(PackageBackendTest, ReferencesToNoCharacterReadAsReplacementCharacters) {
    const std::string doc = (dir.path() / "docs/references.docx").string();
    ASSERT_TRUE(
        test::wordDocumentWithBody(s_made->path() / "links.docx", doc,
                                   "<w:p><w:hyperlink w:anchor=\"a&#xD800;b&#x110000;c&#x100000041;d&#65;&#xE9;&amp;\">"
                                   "<w:r><w:t>Odd</w:t></w:r></w:hyperlink></w:p>"));
    std::vector<OfficeHyperlink> links;
    std::string error;
    ASSERT_TRUE(backend.readLinks(doc, links, &error)) << error;
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(links, (std::vector<OfficeHyperlink>{
                         {"", "a" + replacement + "b" + replacement + "c" + replacement + "dA\xC3\xA9&"}}));
}

TEST_F(PackageBackendTest, PackagesThatAreNotWhatTheirNamesSay) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string real = test::readFile(s_made->path() / "links.docx");
    const Case cases[] = {
        {"text.docx", "just some text, not a zip"},
        {"empty.odt", ""},
        {"cut.docx", real.substr(0, real.size() / 2)},
        {"odt-named.pptx", test::readFile(s_made->path() / "links.odt")},  // a package without a presentation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write(std::string("bad/") + c.name, c.bytes);
        std::vector<OfficeHyperlink> links{{"x", ""}};
        std::string error;
        EXPECT_FALSE(backend.readLinks(file.string(), links, &error));
        EXPECT_TRUE(links.empty());
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(backend.writeAddresses(file.string(), {"a.html"}, &error));
        EXPECT_FALSE(backend.addLink(file.string(), "x", {"a.html", ""}, &error));
        EXPECT_EQ(test::readFile(file), c.bytes);
    }
    // Endings are exact, and the count of addresses must match the document.
    EXPECT_FALSE(backend.handles("/site/LINKS.DOCX"));
    EXPECT_FALSE(backend.handles("/site/links.doc"));
    const std::string doc = copy("docx");
    std::string error;
    EXPECT_FALSE(backend.writeAddresses(doc, {"a.html"}, &error));
    EXPECT_EQ(test::readFile(doc), test::readFile(s_made->path() / "links.docx"));
}

TEST_F(PackageBackendTest, WrittenDocumentsStillOpenInLibreOffice) {
    std::vector<std::string> names;
    for (const char* ext : kFormats) {
        const std::string doc = copy(ext);
        std::string error;
        ASSERT_TRUE(backend.writeAddresses(doc, {"new/a.html", "b.html?q=1&r=2", std::nullopt}, &error)) << error;
        if (std::string(ext) != "xlsx" && std::string(ext) != "ods") {
            ASSERT_TRUE(backend.addLink(doc, "Added", {"added.html", ""}, &error)) << error;
        }
        names.push_back(fs::path(doc).filename().string());
    }
    // LibreOffice reads each one again (into PDF).
    ASSERT_TRUE(test::convertWithLibreOffice(dir.path() / "docs", names, "pdf"));
}

}  // namespace
}  // namespace corvell
