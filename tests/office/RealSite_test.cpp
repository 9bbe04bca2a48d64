// Office documents in a site nobody here wrote: Debian's Python
// documentation, with a page of its tutorial turned into a Word document and
// an OpenDocument text by LibreOffice. The documents' links are mapped; a
// page they link to moves and only their links to it change; the documents
// move and every link still reaches what it reached.
#include <gtest/gtest.h>

#include <filesystem>

#include "office/OfficeDocuments.h"
#include "office/OfficeLinks.h"
#include "project/CProject.h"
#include "project/FileOperations.h"
#include "project/ScriptedPrompt.h"
#include "weblib/LinkText.h"
#include "weblib/ParsedLink.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> addressesOf(OfficeLinks& office, const fs::path& doc) {
    std::vector<OfficeHyperlink> links;
    std::string error;
    EXPECT_TRUE(office.readLinks(doc.string(), links, &error)) << error;
    std::vector<std::string> out;
    for (const OfficeHyperlink& l : links) out.push_back(l.address);
    return out;
}

// What a link of the document at doc reaches, in normal form.
std::string reached(const fs::path& doc, const std::string& address) {
    if (address.empty()) return {};
    if (ParsedLink(address).kind() != kLinkRelative) return normaliseLink(address, false).value_or(address);
    const std::optional<std::string> r = resolveLink(pathToLinkURL(doc.string()), address);
    return r ? normaliseLink(*r, false).value_or(*r) : address;
}

TEST(OfficeRealSite, PythonDocumentationWithItsTutorialAsDocuments) {
    const fs::path source = "/usr/share/doc/python3.11/html";
    if (!fs::exists(source / "tutorial/index.html")) GTEST_SKIP() << "python3.11-doc is not installed";
    if (test::sofficePath().empty()) GTEST_SKIP() << "LibreOffice is not installed";
    test::TempDir dir;
    const fs::path root = dir.path() / "html";
    fs::copy(source, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path tutorial = root / "tutorial";
    fs::remove(tutorial / "guide.html");
    fs::copy_file(tutorial / "index.html", tutorial / "guide.html");
    ASSERT_TRUE(test::convertWithLibreOffice(tutorial, {"guide.html"}, "docx", "MS Word 2007 XML"));
    ASSERT_TRUE(test::convertWithLibreOffice(tutorial, {"guide.html"}, "odt"));
    fs::remove(tutorial / "guide.html");
    std::string home = test::readFile(root / "index.html");
    home.replace(home.find("<body>"), 6,
                 "<body><a href=\"tutorial/guide.docx\">a</a><a href=\"tutorial/guide.odt\">b</a>");
    test::writeBytes(root / "index.html", home);

    OfficeLinks office;
    test::ScriptedPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    context.mapOfficeDocuments = true;
    context.registerOfficeReaders = [&](WebScanner& scanner) { office.registerReaders(scanner); };
    CProject project(context);
    ASSERT_TRUE(project.createFromFile((root / "index.html").string()));

    const fs::path appetite = tutorial / "appetite.html";
    std::map<std::string, std::vector<std::string>> before;
    for (const char* name : {"guide.docx", "guide.odt"}) {
        SCOPED_TRACE(name);
        before[name] = addressesOf(office, tutorial / name);
        ASSERT_GT(before[name].size(), 40u);
        // The document's links are the map's.
        const SiteFile* record = project.recordForKey((tutorial / name).string());
        ASSERT_TRUE(record && record->document());
        EXPECT_FALSE(record->document()->getOutgoingLinks().empty());
        const SiteFile* target = project.recordForKey(appetite.string());
        ASSERT_TRUE(target && target->document());
        bool referred = false;
        for (const WebLinkPtr& link : target->document()->getIncomingLinks())
            referred = referred || link->getURL().toString().ends_with(name);
        EXPECT_TRUE(referred);
    }

    // The page moves: only the links to it change.
    FileOperations operations(project, prompt, &office);
    fs::create_directories(tutorial / "moved");
    prompt.push(Answer::Yes);
    ASSERT_TRUE(operations.move({appetite.string()}, (tutorial / "moved").string()));
    for (const char* name : {"guide.docx", "guide.odt"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> now = addressesOf(office, tutorial / name);
        ASSERT_EQ(now.size(), before[name].size());
        int changed = 0;
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i] == before[name][i]) continue;
            ++changed;
            EXPECT_EQ(reached(tutorial / name, now[i]), reached(tutorial / "moved/x", "appetite.html")) << now[i];
        }
        EXPECT_GT(changed, 0);
        before[name] = now;
    }

    // The documents move up: every link reaches what it reached.
    prompt.push(Answer::Yes);
    ASSERT_TRUE(
        operations.move({(tutorial / "guide.docx").string(), (tutorial / "guide.odt").string()}, root.string()));
    for (const char* name : {"guide.docx", "guide.odt"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> now = addressesOf(office, root / name);
        ASSERT_EQ(now.size(), before[name].size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            std::string was = reached(tutorial / name, before[name][i]);
            std::string is = reached(root / name, now[i]);
            // A folder link may lose its last slash on the way.
            if (!was.empty() && was.back() == '/') was.pop_back();
            if (!is.empty() && is.back() == '/') is.pop_back();
            EXPECT_EQ(is, was) << before[name][i] << " became " << now[i];
        }
    }
    EXPECT_TRUE(operations.lastReport().failures.empty());
    EXPECT_FALSE(prompt.unexpected);
}

}  // namespace
}  // namespace corvell
