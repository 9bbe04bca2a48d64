// Office documents as pages of a site: their links mapped, retargeted when
// a file they link to moves, re-based when they move themselves, and every
// write checked so that a document whose links would not read back as meant
// is left as it was.
#include "office/OfficeLinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "office/LibreOfficeBackend.h"
#include "office/OfficeDocuments.h"
#include "office/PackageBackend.h"
#include "project/CProject.h"
#include "project/FileOperations.h"
#include "project/LinkCreation.h"
#include "project/ScriptedPrompt.h"
#include "weblib/LinkText.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

const char* const kFormats[] = {"docx", "odt", "pptx", "odp", "xlsx", "ods"};

class OfficeLinksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_made = new test::TempDir;
        s_ready = test::makeOfficePackages(s_made->path());
        const std::string make = "/usr/bin/python3 '" CORVELL_SOURCE_DIR "/tests/office/make_office_documents.py' '" +
                                 s_made->str() + "' > /dev/null 2>&1";
        s_binary = s_ready && LibreOfficeBackend().available() && std::system(make.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete s_made;
        s_made = nullptr;
    }
    void SetUp() override {
        if (!s_ready) GTEST_SKIP() << "LibreOffice is not here to make the documents";
    }
    std::string site(const std::string& rel) const { return (dir.path() / "site" / rel).string(); }
    // links.EXT as site/REL with the given addresses (one per link it has).
    std::string document(const std::string& ext, const std::string& rel,
                         const std::vector<std::optional<std::string>>& addresses) {
        const std::string to = site(rel);
        fs::create_directories(fs::path(to).parent_path());
        fs::copy_file(s_made->path() / ("links." + ext), to, fs::copy_options::overwrite_existing);
        std::string error;
        if (PackageBackend().handles(to)) {
            EXPECT_TRUE(PackageBackend().writeAddresses(to, addresses, &error)) << error;
        } else {
            std::vector<OfficeHyperlink> links;
            LibreOfficeBackend lo;
            EXPECT_TRUE(lo.readLinks(to, links, &error)) << error;
            std::vector<std::optional<std::string>> all(links.size());
            std::copy(addresses.begin(), addresses.begin() + std::min(addresses.size(), all.size()), all.begin());
            EXPECT_TRUE(lo.writeAddresses(to, all, &error)) << error;
        }
        return to;
    }
    std::vector<std::string> addresses(const std::string& path) {
        std::vector<OfficeHyperlink> links;
        std::string error;
        EXPECT_TRUE(withLibreOffice().readLinks(path, links, &error)) << error;
        std::vector<std::string> out;
        for (const OfficeHyperlink& l : links) out.push_back(l.address);
        return out;
    }
    // The office with LibreOffice for the old formats too.
    OfficeLinks& withLibreOffice() {
        if (!m_withLibreOffice) {
            m_withLibreOffice = std::make_unique<OfficeLinks>();
            m_withLibreOffice->addBackend(std::make_unique<LibreOfficeBackend>());
        }
        return *m_withLibreOffice;
    }
    test::TempDir dir;
    OfficeLinks office;
    std::unique_ptr<OfficeLinks> m_withLibreOffice;
    static inline test::TempDir* s_made = nullptr;
    static inline bool s_ready = false;
    static inline bool s_binary = false;  // .doc .ppt .xls could be made
};

TEST_F(OfficeLinksTest, DocumentsAreMappedAndFollowTheFilesTheyLinkToAndTheirOwnMoves) {
    std::string index = "<html><body>";
    for (const char* ext : kFormats) {
        document(ext, std::string("docs/r.") + ext, {"../a.html?x=1", "../sub/b%20c.html", std::nullopt});
        index += std::string("<a href=\"docs/r.") + ext + "\">" + ext + "</a>";
    }
    // Two more for dropping files on.
    for (const char* ext : {"odt", "pptx"}) {
        document(ext, std::string("docs/drop.") + ext, {"http://example.com/1", "http://example.com/2", std::nullopt});
        index += std::string("<a href=\"docs/drop.") + ext + "\">drop</a>";
    }
    dir.write("site/index.html", index + "</body></html>");
    dir.write("site/a.html", "<p>a</p>");
    dir.write("site/sub/b c.html", "<p>b</p>");
    fs::create_directories(site("moved"));
    ProjectContext context;
    test::ScriptedPrompt prompt;
    context.prompt = &prompt;
    context.mapOfficeDocuments = true;
    context.registerOfficeReaders = [this](WebScanner& scanner) { office.registerReaders(scanner); };
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(site("index.html")));
    // The pages only the documents link to are site files, reached from each.
    for (const char* page : {"a.html", "sub/b c.html"}) {
        SCOPED_TRACE(page);
        const SiteFile* record = project.recordForKey(site(page));
        ASSERT_TRUE(record);
        EXPECT_FALSE(record->isOrphan());
        ASSERT_TRUE(record->document());
        EXPECT_EQ(record->document()->getIncomingLinks().size(), std::size(kFormats));
    }

    // Files dropped on a Word document and a presentation become its links,
    // first in the document, in the order they were dropped; a workbook
    // takes none.
    const OfficeLinkAdder adder = [this](const std::string& doc, const std::string& text, const std::string& address,
                                         std::string& why) {
        if (office.addLink(doc, text, address, {}) == 1) return true;
        why = office.lastError();
        return false;
    };
    for (const char* ext : {"odt", "pptx"}) {
        SCOPED_TRACE(ext);
        const std::string doc = site(std::string("docs/drop.") + ext);
        const SiteFile* record = project.recordForKey(doc);
        ASSERT_TRUE(record);
        ASSERT_TRUE(takesDroppedLinks(*record, project));
        prompt.push(Answer::Yes);
        ASSERT_EQ(createLinks(project, {site("sub/b c.html"), site("index.html")}, *record, prompt, adder),
                  LinkCreationOutcome::Added);
        const std::vector<std::string> now = addresses(doc);
        ASSERT_EQ(now.size(), 5u);
        const bool text = std::string(ext) == "odt";
        // Texts: first in the document; the slide: after its own links.
        const std::vector<std::string> added(now.begin() + (text ? 0 : 2), now.begin() + (text ? 2 : 4));
        EXPECT_EQ(added, (std::vector<std::string>{"../sub/b%20c.html", "../index.html"}));
        EXPECT_TRUE(prompt.messages.empty());
    }
    ASSERT_FALSE(takesDroppedLinks(*project.recordForKey(site("docs/r.xlsx")), project));

    // a.html moves: every document's link follows, its query kept.
    FileOperations operations(project, prompt, &office);
    prompt.push(Answer::Yes);  // repair the links
    ASSERT_TRUE(operations.move({site("a.html")}, site("moved")));
    for (const char* ext : kFormats) {
        SCOPED_TRACE(ext);
        EXPECT_EQ(addresses(site(std::string("docs/r.") + ext)),
                  (std::vector<std::string>{"../moved/a.html?x=1", "../sub/b%20c.html", "http://example.com/"}));
    }
    // A document moves: its relative links are re-based.
    prompt.push(Answer::Yes);
    ASSERT_TRUE(operations.move({site("docs/r.docx"), site("docs/r.ods")}, site("")));
    for (const char* moved : {"r.docx", "r.ods"})
        EXPECT_EQ(addresses(site(moved)),
                  (std::vector<std::string>{"moved/a.html?x=1", "sub/b%20c.html", "http://example.com/"}));
    EXPECT_EQ(addresses(site("docs/r.pptx"))[0], "../moved/a.html?x=1");
    EXPECT_TRUE(operations.lastReport().failures.empty());
}

// The same through LibreOffice, for .doc, .ppt and .xls.
TEST_F(OfficeLinksTest, TheOldFormatsThroughLibreOffice) {
    if (!s_binary) GTEST_SKIP() << "LibreOffice or python3-uno is not here";
    const char* const old[] = {"doc", "ppt", "xls"};
    std::string index = "<html><body>";
    for (const char* ext : old) {
        document(ext, std::string("docs/r.") + ext, {"../a.html?x=1", "../sub/b%20c.html"});
        index += std::string("<a href=\"docs/r.") + ext + "\">" + ext + "</a>";
    }
    dir.write("site/index.html", index + "</body></html>");
    dir.write("site/a.html", "<p>a</p>");
    dir.write("site/sub/b c.html", "<p>b</p>");
    fs::create_directories(site("moved"));
    OfficeLinks& lo = withLibreOffice();
    ProjectContext context;
    test::ScriptedPrompt prompt;
    context.prompt = &prompt;
    context.mapOfficeDocuments = true;
    context.registerOfficeReaders = [&lo](WebScanner& scanner) { lo.registerReaders(scanner); };
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(site("index.html")));
    for (const char* page : {"a.html", "sub/b c.html"}) {
        SCOPED_TRACE(page);
        const SiteFile* record = project.recordForKey(site(page));
        ASSERT_TRUE(record && record->document());
        EXPECT_FALSE(record->isOrphan());
        EXPECT_EQ(record->document()->getIncomingLinks().size(), std::size(old));
    }

    // A file dropped on the Word document becomes its first link.
    const OfficeLinkAdder adder = [&lo](const std::string& doc, const std::string& text, const std::string& address,
                                        std::string& why) {
        if (lo.addLink(doc, text, address, {}) == 1) return true;
        why = lo.lastError();
        return false;
    };
    const std::vector<std::string> beforeDrop = addresses(site("docs/r.doc"));
    prompt.push(Answer::Yes);
    ASSERT_EQ(createLinks(project, {site("index.html")}, *project.recordForKey(site("docs/r.doc")), prompt, adder),
              LinkCreationOutcome::Added);
    std::vector<std::string> expected = beforeDrop;
    expected.insert(expected.begin(), "../index.html");
    EXPECT_EQ(addresses(site("docs/r.doc")), expected);
    EXPECT_TRUE(prompt.messages.empty());

    // a.html moves: the documents' links to it follow, every other stays.
    std::map<std::string, std::vector<std::string>> before;
    for (const char* ext : old) before[ext] = addresses(site(std::string("docs/r.") + ext));
    FileOperations operations(project, prompt, &lo);
    prompt.push(Answer::Yes);
    ASSERT_TRUE(operations.move({site("a.html")}, site("moved")));
    for (const char* ext : old) {
        SCOPED_TRACE(ext);
        std::vector<std::string> want = before[ext];
        for (std::string& a : want)
            if (a == "../a.html?x=1") a = "../moved/a.html?x=1";
        EXPECT_EQ(addresses(site(std::string("docs/r.") + ext)), want);
    }
    // The documents move up: their relative links are re-based.
    prompt.push(Answer::Yes);
    ASSERT_TRUE(operations.move({site("docs/r.doc"), site("docs/r.ppt"), site("docs/r.xls")}, site("")));
    for (const char* ext : old) {
        SCOPED_TRACE(ext);
        const std::vector<std::string> now = addresses(site(std::string("r.") + ext));
        EXPECT_NE(std::find(now.begin(), now.end(), "moved/a.html?x=1"), now.end());
        EXPECT_NE(std::find(now.begin(), now.end(), "sub/b%20c.html"), now.end());
        EXPECT_EQ(now.size(), before[ext].size());
    }
    EXPECT_TRUE(operations.lastReport().failures.empty());
}

// LibreOffice writes a page's link with a fragment into a Word document as a
// HYPERLINK field (its \l switch holding the fragment) and into an
// OpenDocument text as a plain link: both are mapped, follow the page when
// it moves and are re-based when they move themselves.
TEST_F(OfficeLinksTest, LinksWithAFragmentInDocumentsLibreOfficeMadeFromAPage) {
    const fs::path docs = dir.path() / "site/docs";
    test::writeBytes(
        docs / "from-page.html",
        "<html><body><p>See the <a href=\"../products/stunt.html#part\">stunt</a> page.</p></body></html>\n");
    ASSERT_TRUE(test::convertWithLibreOffice(docs, {"from-page.html"}, "docx", "MS Word 2007 XML"));
    ASSERT_TRUE(test::convertWithLibreOffice(docs, {"from-page.html"}, "odt", "writer8"));
    fs::remove(docs / "from-page.html");
    const std::string xml = test::packagePart(docs / "from-page.docx", "word/document.xml");
    ASSERT_NE(xml.find("HYPERLINK &quot;../products/stunt.html&quot; \\l &quot;part&quot;"), std::string::npos) << xml;
    ASSERT_EQ(xml.find("<w:hyperlink"), std::string::npos) << xml;
    dir.write("site/index.html", "<a href=\"docs/from-page.docx\">w</a> <a href=\"docs/from-page.odt\">o</a>");
    dir.write("site/products/stunt.html", "<h1 id=\"part\">Stunts</h1>");
    fs::create_directories(site("moved"));
    const auto linksOf = [this](const std::string& path) {
        std::vector<OfficeHyperlink> links;
        std::string error;
        EXPECT_TRUE(office.readLinks(path, links, &error)) << error;
        return links;
    };
    for (const char* doc : {"docs/from-page.docx", "docs/from-page.odt"})
        EXPECT_EQ(linksOf(site(doc)), (std::vector<OfficeHyperlink>{{"../products/stunt.html", "part"}})) << doc;

    ProjectContext context;
    test::ScriptedPrompt prompt;
    context.prompt = &prompt;
    context.mapOfficeDocuments = true;
    context.registerOfficeReaders = [this](WebScanner& scanner) { office.registerReaders(scanner); };
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(site("index.html")));
    const SiteFile* page = project.recordForKey(site("products/stunt.html"));
    ASSERT_TRUE(page && page->document());
    EXPECT_FALSE(page->isOrphan());
    EXPECT_EQ(page->document()->getIncomingLinks().size(), 2u);

    FileOperations operations(project, prompt, &office);
    prompt.push(Answer::Yes);
    ASSERT_TRUE(operations.move({site("products/stunt.html")}, site("moved")));
    for (const char* doc : {"docs/from-page.docx", "docs/from-page.odt"})
        EXPECT_EQ(linksOf(site(doc)), (std::vector<OfficeHyperlink>{{"../moved/stunt.html", "part"}})) << doc;
    // Only the target's text changed in the Word document's part.
    std::string moved = xml;
    moved.replace(moved.find("../products/stunt.html"), 22, "../moved/stunt.html");
    EXPECT_EQ(test::packagePart(docs / "from-page.docx", "word/document.xml"), moved);

    prompt.push(Answer::Yes);
    ASSERT_TRUE(operations.move({site("docs/from-page.docx"), site("docs/from-page.odt")}, site("")));
    for (const char* doc : {"from-page.docx", "from-page.odt"})
        EXPECT_EQ(linksOf(site(doc)), (std::vector<OfficeHyperlink>{{"moved/stunt.html", "part"}})) << doc;
    EXPECT_TRUE(operations.lastReport().failures.empty());
}

TEST_F(OfficeLinksTest, RetargetMatchesBothFormsAndKeepsEachQuery) {
    const std::string absolute = pathToLinkURL(site("a.html"));
    for (const char* ext : {"docx", "odt"}) {
        SCOPED_TRACE(ext);
        const std::string doc =
            document(ext, std::string("docs/t.") + ext, {"../a.html?x=1", absolute + "?y=2", std::nullopt});
        // Three more: the page as a plain path with a query, a link whose
        // name differs in letter case (another file here), and a page
        // elsewhere.
        ASSERT_EQ(office.addLink(doc, "path", site("a.html") + "?z=3", ""), 1) << office.lastError();
        ASSERT_EQ(office.addLink(doc, "case", "../A.html", ""), 1) << office.lastError();
        ASSERT_EQ(office.addLink(doc, "other", "../other.html", ""), 1) << office.lastError();
        ASSERT_EQ(office.retargetLinks(doc, site("a.html"), site("new/b.html")), 1) << office.lastError();
        EXPECT_EQ(addresses(doc),
                  (std::vector<std::string>{"../other.html", "../A.html", "../new/b.html?z=3", "../new/b.html?x=1",
                                            "../new/b.html?y=2", "http://example.com/"}));
    }
}

TEST_F(OfficeLinksTest, RebaseLeavesWebAndInDocumentLinksAndMakesFileLinksRelative) {
    const std::string doc =
        document("docx", "deep/er/m.docx", {pathToLinkURL(site("a.html")), "page.html?q=1", std::nullopt});
    ASSERT_EQ(office.addLink(doc, "inner", "", "top"), 1) << office.lastError();
    ASSERT_EQ(office.addLink(doc, "mail", "mailto:ann@example.com", ""), 1) << office.lastError();
    // The document was at site/old/m.docx; it is now at site/deep/er/m.docx.
    ASSERT_EQ(office.rebaseLinks(doc, site("old/m.docx")), 1) << office.lastError();
    EXPECT_EQ(addresses(doc), (std::vector<std::string>{"mailto:ann@example.com", "", "../../a.html",
                                                        "../../old/page.html?q=1", "http://example.com/"}));
}

// A backend that spoils queries as the office suite's own save was seen to
// ("?x=1" written as "%3Fx=1").
class SpoilingBackend : public PackageBackend {
public:
    bool writeAddresses(const std::string& path, const std::vector<std::optional<std::string>>& addresses,
                        std::string* error) override {
        std::vector<std::optional<std::string>> spoiled = addresses;
        for (auto& a : spoiled)
            if (a && a->find('?') != std::string::npos) a->replace(a->find('?'), 1, "%3F");
        return PackageBackend::writeAddresses(path, spoiled, error);
    }
    bool handles(const std::string& path) const override { return path.ends_with(".docx"); }
};

TEST_F(OfficeLinksTest, AWriteThatDoesNotReadBackLeavesTheDocumentAsItWas) {
    OfficeLinks spoiling(false);
    spoiling.addBackend(std::make_unique<SpoilingBackend>());
    const std::string doc = document("docx", "docs/s.docx", {"../a.html?x=1", "../b.html", std::nullopt});
    const std::string before = test::readFile(doc);
    EXPECT_EQ(spoiling.retargetLinks(doc, site("a.html"), site("c.html")), 2);
    EXPECT_EQ(spoiling.lastError(), office_text::notWrittenText(doc, "its links did not read back as written"));
    EXPECT_EQ(test::readFile(doc), before);
    // A write without a query in it is sound, and goes through.
    EXPECT_EQ(spoiling.retargetLinks(doc, site("b.html"), site("c.html")), 1) << spoiling.lastError();
    EXPECT_EQ(addresses(doc), (std::vector<std::string>{"../a.html?x=1", "../c.html", "http://example.com/"}));
}

TEST_F(OfficeLinksTest, DocumentsNoBackendTakesAndFilesThatCannotBeWritten) {
    // No LibreOffice backend here: the old formats have no links, and
    // writing them fails without a change.
    const std::string doc = dir.write("site/old.doc", "not really a Word document").string();
    std::vector<OfficeHyperlink> links;
    std::string error;
    EXPECT_FALSE(office.readLinks(doc, links, &error));
    EXPECT_EQ(error, office_text::kNotAvailable);
    EXPECT_EQ(office.retargetLinks(doc, site("a.html"), site("b.html")), 2);
    EXPECT_EQ(office.lastError(), office_text::kNotAvailable);
    EXPECT_EQ(office.addLink(doc, "x", "a.html", ""), 2);
    EXPECT_EQ(test::readFile(doc), "not really a Word document");
    EXPECT_FALSE(office.handles(site("LINKS.DOCX")));
    EXPECT_EQ(officeKindOf("a.DOC"), OfficeKind::None);
    EXPECT_EQ(officeKindOf("a.pptx"), OfficeKind::PowerPoint);
    // A document that is not there.
    EXPECT_EQ(office.retargetLinks(site("missing.docx"), site("a.html"), site("b.html")), 2);
    EXPECT_FALSE(fs::exists(site("missing.docx")));
}

}  // namespace
}  // namespace corvell
