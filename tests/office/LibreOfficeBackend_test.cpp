// The LibreOffice backend against the real LibreOffice: .doc, .ppt and .xls
// documents made at test time by LibreOffice from flat OpenDocument sources
// (tests/office/make_office_documents.py), read and changed in temporary
// folders. One backend, and so one LibreOffice, serves the whole suite.
#include "office/LibreOfficeBackend.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "common/TempDir.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using Links = std::vector<OfficeHyperlink>;
using Addresses = std::vector<std::optional<std::string>>;

class LibreOfficeBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_backend = std::make_unique<LibreOfficeBackend>();
        if (!s_backend->available()) return;
        s_documents = std::make_unique<test::TempDir>();
        const std::string make = "/usr/bin/python3 " CORVELL_SOURCE_DIR "/tests/office/make_office_documents.py '" +
                                 s_documents->str() + "'";
        s_made = std::system(make.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        s_backend.reset();
        s_documents.reset();
    }
    void SetUp() override {
        if (!s_backend->available()) GTEST_SKIP() << "LibreOffice or python3-uno is not installed";
        ASSERT_TRUE(s_made) << "LibreOffice did not make the test documents";
    }

    // A copy of the test document links.<ext> at relative path name.
    fs::path copy(const std::string& ext, const std::string& name = "") const {
        const fs::path to = m_dir.path() / (name.empty() ? "links." + ext : name);
        fs::create_directories(to.parent_path());
        fs::copy_file(s_documents->path() / ("links." + ext), to);
        return to;
    }

    static Links read(const fs::path& path) {
        Links links;
        std::string error;
        EXPECT_TRUE(s_backend->readLinks(path.string(), links, &error)) << error;
        return links;
    }
    static void write(const fs::path& path, const Addresses& addresses) {
        std::string error;
        ASSERT_TRUE(s_backend->writeAddresses(path.string(), addresses, &error)) << error;
    }
    static Addresses all(const Links& links) {
        Addresses out;
        for (const auto& l : links) out.emplace_back(l.address);
        return out;
    }

    static inline std::unique_ptr<LibreOfficeBackend> s_backend;
    static inline std::unique_ptr<test::TempDir> s_documents;
    static inline bool s_made = false;
    test::TempDir m_dir;
};

TEST(LibreOfficeBackendNames, HandlesTheBinaryFormatsByLowerCaseEnding) {
    const LibreOfficeBackend backend;
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/s/a.doc", true},   {"/s/a.ppt", true},   {"/s/a.xls", true},   {"a b#%.doc", true},    {"/s/a.DOC", false},
        {"/s/a.docx", false}, {"/s/a.pptx", false}, {"/s/a.xlsx", false}, {"/s/a.odt", false},    {"/s/.doc", false},
        {"/s/doc", false},    {"/s/a.doc/", false}, {"/s/a.html", false}, {"/s/a.xls.bak", false}};
    for (const auto& [path, handled] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(backend.handles(path), handled);
    }
}

// Each format's links are given known addresses (every form a site holds:
// relative with a query, absolute file, web, relative upward, a sub-address
// alone), then one is changed and the document is written once more with no
// change: every other link keeps its address and sub-address throughout.
TEST_F(LibreOfficeBackendTest, ChangingOneLinkKeepsEveryOtherAsItWas) {
    struct Case {
        std::string ext;
        Links expected;  // after the first write
        std::size_t change;
        std::string changed;
    };
    const std::vector<Case> cases = {
        // Text order, the table cell's link in its place; the query and the
        // absolute file link as written.
        {"doc",
         {{"sub/page.html?x=1", ""},
          {"file:///srv/site/abs.html", ""},
          {"http://example.com/a.html", "top"},
          {"../up/other.doc", "bm"},
          {"tables/cell.html", ""},
          {"", "inside"}},
         3,
         "../moved/other.doc"},
        // Slide by slide; relative links read as relative.
        {"ppt", {{"sub/p.html?x=1", ""}, {"file:///srv/site/abs.html", "part"}}, 0, "../new/page%20one.html"},
        // Sheet by sheet; relative addresses kept (LibreOffice reads "../"
        // back as absolute), the other workbook's sub-address not growing.
        {"xls",
         {{"sub/page.html?x=1", ""},
          {"http://example.com/x.html", "frag"},
          {"another.xls", "Sheet1.A1"},
          {"file:///srv/site/abs.xls", ""}},
         2,
         "../books/other.xls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        const fs::path doc = copy(c.ext);
        write(doc, all(c.expected));
        EXPECT_EQ(read(doc), c.expected);

        Addresses one(c.expected.size());
        one[c.change] = c.changed;
        write(doc, one);
        write(doc, Addresses(c.expected.size()));
        Links want = c.expected;
        want[c.change].address = c.changed;
        EXPECT_EQ(read(doc), want);
    }
    // No lock file or temporary copy is left beside the documents.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"links.doc", "links.ppt", "links.xls"}));
}

// A click link (which LibreOffice reads as "run program" and would drop on
// save) and a relative target (which it reads as file:///rel) survive a
// write of another link of the presentation.
TEST_F(LibreOfficeBackendTest, PresentationClickLinkKeptOverAWrite) {
    const fs::path doc = copy("ppt");
    std::string error;
    ASSERT_TRUE(s_backend->addLink(doc.string(), "Go there", {"click/rel.html", "3"}, &error)) << error;
    const Links before = read(doc);
    ASSERT_EQ(before.size(), 3U);
    EXPECT_EQ(before[1], (OfficeHyperlink{"click/rel.html", "3"}));

    write(doc, {"http://example.com/first.html", std::nullopt, std::nullopt});
    const Links after = read(doc);
    ASSERT_EQ(after.size(), 3U);
    EXPECT_EQ(after[0].address, "http://example.com/first.html");
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
}

// The added link comes first in the visiting order and the others follow
// unchanged; a workbook's second added link goes below the first.
TEST_F(LibreOfficeBackendTest, AddedLinkComesFirst) {
    for (const std::string ext : {"doc", "xls"}) {
        SCOPED_TRACE(ext);
        const fs::path doc = copy(ext);
        const Links before = read(doc);
        std::string error;
        ASSERT_TRUE(s_backend->addLink(doc.string(), "Home", {"index.html", "top"}, &error)) << error;
        Links want = before;
        want.insert(want.begin(), {"index.html", "top"});
        if (ext == "xls") {
            ASSERT_TRUE(s_backend->addLink(doc.string(), "Second", {"second.html", ""}, &error)) << error;
            want.insert(want.begin() + 1, {"second.html", ""});
        }
        EXPECT_EQ(read(doc), want);
    }
}

TEST_F(LibreOfficeBackendTest, PathsWithAnyCharactersWork) {
    for (const std::string ext : {"doc", "ppt", "xls"}) {
        SCOPED_TRACE(ext);
        const fs::path doc = copy(ext, "a folder #1 %20/ünï cødé #2 %41." + ext);
        Links links = read(doc);
        ASSERT_FALSE(links.empty());
        Addresses change(links.size());
        change[0] = "changed.html";
        write(doc, change);
        links[0].address = "changed.html";
        EXPECT_EQ(read(doc), links);
    }
}

// Requests that cannot be done answer false with a reason and leave the file
// byte for byte as it was.
TEST_F(LibreOfficeBackendTest, BadInputAnswersFalseAndChangesNothing) {
    const fs::path doc = copy("doc");
    const fs::path junk = m_dir.write("junk.xls", "this is not a workbook\n");
    const std::string bytes = test::readFile(doc);
    const std::string junkBytes = test::readFile(junk);
    struct Case {
        std::string name;
        std::function<bool(std::string*)> run;
    };
    const std::vector<Case> cases = {
        {"missing file",
         [&](std::string* e) {
             Links l;
             return s_backend->readLinks((m_dir.path() / "none.doc").string(), l, e);
         }},
        {"not a workbook",
         [&](std::string* e) { return s_backend->writeAddresses(junk.string(), {std::string("x.html")}, e); }},
        {"too few addresses", [&](std::string* e) { return s_backend->writeAddresses(doc.string(), {"x.html"}, e); }},
        {"path not UTF-8",
         [&](std::string* e) {
             Links l;
             return s_backend->readLinks(m_dir.str() + "/\xff\xfe.doc", l, e);
         }},
        {"empty link text",
         [&](std::string* e) {
             return s_backend->addLink(doc.string(), "", {"x.html", ""}, e);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(c.run(&error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(test::readFile(doc), bytes);
    EXPECT_EQ(test::readFile(junk), junkBytes);
    // The helper is still serving.
    EXPECT_FALSE(read(doc).empty());
}

// The process ids of this process's children whose command line holds part.
std::vector<pid_t> childrenOf(pid_t parent, const std::string& part) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = test::readFile(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent && test::readFile(entry.path() / "cmdline").find(part) != std::string::npos)
            found.push_back(std::stoi(name));
    }
    return found;
}

// When LibreOffice dies between calls, the next call starts it afresh.
TEST_F(LibreOfficeBackendTest, LibreOfficeThatDiedIsStartedAfresh) {
    const fs::path doc = copy("doc");
    const Links links = read(doc);
    int killed = 0;
    for (const pid_t helper : childrenOf(::getpid(), "office_helper.py"))
        for (const pid_t office : childrenOf(helper, "-env:UserInstallation="))
            killed += ::kill(-office, SIGKILL) == 0 ? 1 : 0;
    ASSERT_GT(killed, 0);
    // The helper notices on its next request at the latest.
    Links again;
    std::string error;
    for (int attempt = 0; attempt < 2 && again.empty(); ++attempt) s_backend->readLinks(doc.string(), again, &error);
    EXPECT_EQ(again, links) << error;
}

// A call over its time-out answers false and ends the helper; the next call
// starts a fresh one.
TEST_F(LibreOfficeBackendTest, CallOverItsTimeOutAnswersFalseAndTheNextStartsAfresh) {
    const fs::path doc = copy("xls");
    const std::string bytes = test::readFile(doc);
    LibreOfficeBackend hasty(defaultOfficeHelperPath(), std::chrono::milliseconds(1));
    for (int attempt = 0; attempt < 2; ++attempt) {
        Links links;
        std::string error;
        EXPECT_FALSE(hasty.writeAddresses(doc.string(), Addresses(4, std::string("x.html")), &error));
        EXPECT_EQ(error, "LibreOffice did not answer in time");
        EXPECT_GT(hasty.lastStartSeconds(), 0.0);
    }
    EXPECT_EQ(test::readFile(doc), bytes);
}

}  // namespace
}  // namespace corvell
