// Find and Replace All on documentation trees nobody here wrote: every
// page differs from its old bytes only where the query stood, and the undo
// gives every byte back.
#include <gtest/gtest.h>

#include <map>

#include "common/TempDir.h"
#include "find/PageFind.h"
#include "find/SiteFind.h"
#include "project/CProject.h"
#include "project/SiteTestUtil.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

std::string putBack(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

void replaceAndUndo(const fs::path& source, const std::string& word, std::size_t minimumPages) {
    test::TempDir dir;
    const fs::path root = dir.path() / "html";
    fs::copy(source, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::map<fs::path, std::string> before;
    for (const fs::path& f : test::filesBelow(root)) {
        if (!fs::is_symlink(f)) before[f] = test::readFile(f);
    }
    CProject project;
    ASSERT_TRUE(project.createFromFile((root / "index.html").string()));

    FindRequest request;
    request.kind = FindKind::Text;
    request.options.matchCase = true;
    request.find.text = word;
    const std::string with = "Q\xC3\xA9Q";  // a character beyond ASCII
    request.replace.text = with;
    const PageFind find(request);
    // Pages outside the copy (the trees link their installed originals by
    // absolute file links) are left alone.
    std::vector<FindCandidate> pages = findCandidates(project, FindScope::Project);
    std::erase_if(pages, [&](const FindCandidate& c) { return !c.path.starts_with(root.string() + "/"); });
    const FindResult found = searchPages(find, pages);
    EXPECT_TRUE(found.unreadable.empty()) << found.unreadable.front();
    ASSERT_GE(found.hits.size(), minimumPages);

    ReplaceUndo undo(dir.path() / "undo");
    undo.begin(request.labelledFindDisplay());
    const ReplaceResult done = replaceInPages(find, found.hits, nullptr, &undo);
    EXPECT_EQ(done.changed.size(), found.hits.size());
    EXPECT_TRUE(done.unwritable.empty());

    std::size_t changed = 0;
    for (const auto& [file, bytes] : before) {
        const std::string after = test::readFile(file);
        if (after == bytes) continue;
        ++changed;
        // The pages declare UTF-8, so the new character is written as it is.
        EXPECT_EQ(putBack(after, with, word), bytes) << file;
    }
    EXPECT_EQ(changed, done.changed.size());
    EXPECT_TRUE(searchPages(find, pages).hits.empty());

    const ReplaceUndo::Outcome outcome = undo.undo();
    EXPECT_EQ(outcome.restored.size(), done.changed.size());
    for (const auto& [file, bytes] : before) EXPECT_EQ(test::readFile(file), bytes) << file;
}

TEST(FindRealTrees, PythonDocumentation) {
    const fs::path source = "/usr/share/doc/python3.11/html";
    if (!fs::exists(source / "index.html")) GTEST_SKIP() << "python3.11-doc is not installed";
    replaceAndUndo(source, "interpreter", 100);
}

TEST(FindRealTrees, NodeDocumentation) {
    const fs::path source = "/usr/share/doc/nodejs/api";
    if (!fs::exists(source / "index.html")) GTEST_SKIP() << "nodejs-doc is not installed";
    replaceAndUndo(source, "callback", 30);
}

}  // namespace
}  // namespace corvell
