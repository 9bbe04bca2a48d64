// Searches and Replace All over real projects in temporary folders.
#include "find/SiteFind.h"

#include <gtest/gtest.h>

#include <map>

#include "common/TempDir.h"
#include "common/WriteRefusal.h"
#include "find/PageFind.h"
#include "project/CProject.h"
#include "project/ProjectTestUtil.h"
#include "project/SiteFile.h"
#include "project/SiteTestUtil.h"

namespace corvell {
namespace {

using test::TempDir;

// replaceMode follows from the replacement: textRequest("old", "new") is a replace,
// textRequest("needle") a plain search. A replacement by nothing cannot be asked for this way.
FindRequest textRequest(std::string find, std::string with = {}) {
    FindRequest r;
    r.kind = FindKind::Text;
    r.find.text = std::move(find);
    r.replace.text = std::move(with);
    r.replaceMode = !r.replace.text.empty();
    return r;
}

// Keeps the order of the candidates, so comparing the result checks their order as well as their
// names.
std::vector<std::string> namesOf(const std::vector<FindCandidate>& pages, const std::filesystem::path& root) {
    std::vector<std::string> out;
    for (const FindCandidate& c : pages) out.push_back(std::filesystem::relative(c.path, root).string());
    return out;
}

// The map is sorted by full path, so two snapshots of one folder compare with == and show an
// added, lost or altered file.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& p : test::filesBelow(folder)) out[p.string()] = test::readFile(p);
    return out;
}

// Resumes after the inserted text, so a replacement that contains the query is not matched again.
// The query must not be empty, or the loop would not end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

TEST(SiteFind, CandidatesFollowTheScopeAndThePageNameRule) {
    TempDir dir;
    const std::string body = "<p>needle</p>";
    // Each link stands for one case of the page rule: gone.html is linked but never written, c.HTM
    // has a capital extension, d.html.bak has a further one. orphan.html is written below but
    // linked from nowhere.
    dir.write("index.html",
              "<a href=\"a.html\">a</a><a href=\"c.HTM\">c</a><a href=\"d.html.bak\">d</a><a href=\"gone.html\">g</a>"
              "<a href=\"e.shtml\">e</a><a href=\"pic.png\">p</a>" +
                  body);
    for (const char* name : {"a.html", "c.HTM", "d.html.bak", "e.shtml", "orphan.html", "pic.png"})
        dir.write(name, body);
    CProject project;
    ASSERT_TRUE(project.createFromFile((dir.path() / "index.html").string()));

    // c.HTM is linked and on disk and still left out, while d.html.bak and e.shtml are in. The
    // orphan counts here because this scope does not ask for a link.
    EXPECT_EQ(namesOf(findCandidates(project, FindScope::Project), dir.path()),
              (std::vector<std::string>{"a.html", "d.html.bak", "e.shtml", "index.html", "orphan.html"}));
    EXPECT_EQ(namesOf(findCandidates(project, FindScope::Site), dir.path()),
              (std::vector<std::string>{"a.html", "d.html.bak", "e.shtml", "index.html"}));
    // With nothing selected the scope is empty; it does not fall back to the whole project.
    EXPECT_TRUE(findCandidates(project, FindScope::Selected).empty());
    // Records are picked by file name, so the test does not depend on how the map's keys are
    // formed. Two are selected and one comes back: the page name rule holds for a selection too.
    for (const auto& [key, record] : project.records()) {
        const std::string name = std::filesystem::path(record->fullPath()).filename().string();
        if (name == "a.html" || name == "c.HTM") project.select(record.get());
    }
    EXPECT_EQ(namesOf(findCandidates(project, FindScope::Selected), dir.path()), (std::vector<std::string>{"a.html"}));

    // The orphan holds the text but a site search does not read it.
    const FindResult site = searchPages(PageFind(textRequest("needle")), findCandidates(project, FindScope::Site));
    // hits has one entry for each page and occurrences() adds up their counts; four pages with one
    // needle each give 4 for both.
    EXPECT_EQ(site.hits.size(), 4U);
    EXPECT_EQ(site.occurrences(), 4);
}

TEST(SiteFind, ReplaceAllOnAGeneratedSiteChangesOnlyTheMatchesAndUndoRestoresThem) {
    TempDir dir;
    const auto site = dir.path() / "site";
    ASSERT_TRUE(test::generateSite(site, 60, 3));
    CProject project;
    ASSERT_TRUE(project.createFromFile((site / "index.html").string()));
    // Taken once the project is open, so that a later difference can only come from the replace or
    // its undo.
    const auto before = snapshot(site);

    FindRequest request = textRequest("harbour", "HARBOUR-Q");
    // Matching case is what makes the checks below work. Without it "Harbour" would be replaced
    // too and could not be put back as it was, and the closing search would find HARBOUR-Q itself.
    request.options.matchCase = true;
    const PageFind find(request);
    const FindResult found = searchPages(find, findCandidates(project, FindScope::Project), nullptr, 2);
    // Without a hit every later comparison would pass with nothing replaced.
    ASSERT_FALSE(found.hits.empty());
    EXPECT_TRUE(found.unreadable.empty());
    // Two threads give the same result, in the same order, as one.
    const FindResult single = searchPages(find, findCandidates(project, FindScope::Project), nullptr, 1);
    // Stops the test on a difference, because the loop indexes both lists by the same number.
    ASSERT_EQ(single.hits.size(), found.hits.size());
    for (std::size_t i = 0; i < single.hits.size(); ++i) {
        EXPECT_EQ(single.hits[i].path, found.hits[i].path);
        EXPECT_EQ(single.hits[i].count, found.hits[i].count);
    }

    // The undo data lies beside the site folder, not in it, so the snapshots do not pick it up.
    ReplaceUndo undo(dir.path() / "app" / "replace-undo" / "1");
    undo.begin(request.labelledFindDisplay());
    test::RecordingProgress progress;
    const ReplaceResult replaced = replaceInPages(find, found.hits, &progress, &undo);
    EXPECT_EQ(replaced.changed.size(), found.hits.size());
    EXPECT_EQ(replaced.occurrences(), found.occurrences());
    ASSERT_FALSE(progress.statuses.empty());
    EXPECT_EQ(progress.statuses.front().rfind("Replacing: ", 0), 0U);

    const auto after = snapshot(site);
    // Equal sizes, together with before.at() throwing on an unknown path, prove that the replace
    // left no extra file and lost none.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [path, bytes] : after) {
        // Putting the query back where the replacement stands gives the
        // page as it was: nothing else moved.
        EXPECT_EQ(replaceAll(bytes, "HARBOUR-Q", "harbour"), before.at(path)) << path;
    }
    EXPECT_EQ(searchPages(find, findCandidates(project, FindScope::Project)).hits.size(), 0U);

    ASSERT_TRUE(undo.available());
    const ReplaceUndo::Outcome outcome = undo.undo();
    EXPECT_EQ(outcome.restored.size(), replaced.changed.size());
    EXPECT_TRUE(ReplaceUndo::outcomeText(outcome).empty());
    // Compares the whole folder byte for byte, including the pages the replace never touched.
    EXPECT_EQ(snapshot(site), before);
    EXPECT_FALSE(undo.available());
    // A complete undo uses itself up: it is no longer offered and its folder is gone.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "app" / "replace-undo" / "1"));
}

TEST(SiteFind, UndoLeavesPagesChangedSinceAndAPageItCannotWriteLeavesEveryPageAsItWas) {
    TempDir dir;
    const auto a = dir.write("site/a.html", "<p>old one</p>");
    const auto b = dir.write("site/b.html", "<p>old two</p>");
    const auto c = dir.write("site/c.html", "<p>old three</p>");
    const PageFind find(textRequest("old", "new"));
    // The hits are made by hand from paths alone, with no project record. The page that will
    // refuse comes last, so the two before it show whether anything was written too early.
    const std::vector<FindHit> pages = {{nullptr, a.string(), 1}, {nullptr, b.string(), 1}, {nullptr, c.string(), 1}};
    const ReplaceJournal journal{(dir.path() / "site.wsp.journal").string(), (dir.path() / "site").string()};

    ReplaceUndo undo(dir.path() / "undo");
    {
        // Lives only to the end of this block, so the same replace can succeed on the same pages
        // further down.
        test::WriteRefusal refusal(c);
        if (refusal.active()) {
            undo.begin("TEXT=old");
            const ReplaceResult refused = replaceInPages(find, pages, nullptr, &undo, journal);
            EXPECT_TRUE(refused.changed.empty());
            EXPECT_FALSE(refused.committed);
            ASSERT_EQ(refused.unwritable.size(), 1U);
            EXPECT_EQ(refused.unwritable[0].path, c.string());
            EXPECT_FALSE(refused.unwritable[0].reason.empty());
            const std::string text = replaceFailureText(refused);
            EXPECT_EQ(text.rfind("Could not write file.\n" + c.string() + ": ", 0), 0U) << text;
            EXPECT_NE(text.find("Nothing was changed"), std::string::npos) << text;
            EXPECT_EQ(test::readFile(a), "<p>old one</p>");
            EXPECT_EQ(test::readFile(b), "<p>old two</p>");
            EXPECT_EQ(test::readFile(c), "<p>old three</p>");
            // begin() alone offers no undo; a refused replace leaves nothing to take back.
            EXPECT_FALSE(undo.available());
            EXPECT_FALSE(std::filesystem::exists(journal.path));
            // Collects the names of leftover working files instead of counting them, so a failure
            // prints which ones stayed.
            std::vector<std::string> left;
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path() / "site"))
                if (e.path().filename().string().find(".corvell-") != std::string::npos) left.push_back(e.path());
            EXPECT_EQ(left, std::vector<std::string>{});
        } else {
            GTEST_LOG_(INFO) << "write refusal not tested: " << test::WriteRefusal::kSkipReason;
        }
    }

    undo.begin("TEXT=old");
    const ReplaceResult replaced = replaceInPages(find, pages, nullptr, &undo, journal);
    EXPECT_EQ(replaced.changed.size(), 3U);
    EXPECT_TRUE(replaced.committed);
    // After the commit the journal is still on disk. It goes only when the caller runs
    // finishReplace, which must therefore follow each committed replace that was given a journal.
    EXPECT_TRUE(replaced.journalPending);
    EXPECT_TRUE(std::filesystem::exists(journal.path));
    finishReplace(journal);
    EXPECT_FALSE(std::filesystem::exists(journal.path));
    EXPECT_EQ(test::readFile(c), "<p>new three</p>");

    // The page no longer holds what the replace wrote, so undo must keep this edit, restore the
    // others and name only this page.
    dir.write("site/b.html", "<p>new two, edited</p>");
    const ReplaceUndo::Outcome outcome = undo.undo();
    EXPECT_EQ(test::readFile(a), "<p>old one</p>");
    EXPECT_EQ(test::readFile(b), "<p>new two, edited</p>");
    EXPECT_EQ(outcome.changedSince, std::vector<std::string>{b.string()});
    EXPECT_EQ(ReplaceUndo::outcomeText(outcome),
              "These pages changed after the replace and were not restored:\n" + b.string());

    // A page that vanished is reported, not read.
    std::filesystem::remove(a);
    const ReplaceResult gone = replaceInPages(find, {{nullptr, a.string(), 1}});
    ASSERT_EQ(gone.unreadable.size(), 1U);
    EXPECT_EQ(gone.unreadable[0].path, a.string());
    EXPECT_NE(gone.unreadable[0].reason.find("No such file"), std::string::npos) << gone.unreadable[0].reason;
}

TEST(SiteFind, StopEndsTheSearchBetweenPages) {
    TempDir dir;
    std::vector<FindCandidate> pages;
    for (int i = 0; i < 20; ++i)
        pages.push_back({nullptr, dir.write(std::string("p").append(std::to_string(i)).append(".html"), "x").string()});
    // Listed last and never written, so only a search that runs to the end gets to it.
    pages.push_back({nullptr, (dir.path() / "missing.html").string()});
    test::RecordingProgress progress;
    // Set before the search starts, so with one thread not even the first page gives a hit.
    progress.stop = true;
    const FindResult stopped = searchPages(PageFind(textRequest("x")), pages, &progress, 1);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.hits.empty());
    const FindResult all = searchPages(PageFind(textRequest("x")), pages);
    EXPECT_EQ(all.hits.size(), 20U);
    EXPECT_EQ(all.unreadable, std::vector<std::string>{(dir.path() / "missing.html").string()});
    // The unreadable page counts as searched: 20 hits and 1 missing page make 21.
    EXPECT_EQ(all.pagesSearched, 21U);
}

}  // namespace
}  // namespace corvell
