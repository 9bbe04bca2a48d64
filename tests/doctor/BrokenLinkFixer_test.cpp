// Repairing the links to a broken target on real sites in temporary folders.
#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>

#include "common/TempDir.h"
#include "common/TestServer.h"
#include "common/WriteRefusal.h"
#include "doctor/BrokenLinkFixer.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/ProjectTestUtil.h"
#include "project/ScriptedPrompt.h"
#include "project/SiteTestUtil.h"

namespace corvell {
namespace {

// TestServer hands these words to execvp, so python3 is looked up on the PATH. CORVELL_SOURCE_DIR
// has to be a string literal, because it is joined to the script's path at compile time.
const std::vector<std::string> kServer = {"python3", CORVELL_SOURCE_DIR "/tests/weblib/http_test_server.py"};

// Maps the full path of each file to its bytes, so comparing two snapshots shows changed, added
// and removed files at once. Files ending in .wsp or .wsm are left out and may change without a
// test noticing. The keys are spelled as filesBelow gives them, and tests look them up with paths
// they build from the temporary folder. The two spellings must agree, or at() throws.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& f : test::filesBelow(folder))
        if (f.extension() != ".wsp" && f.extension() != ".wsm") out[f.string()] = test::readFile(f);
    return out;
}

// Runs the whole repair against a site whose broken links are known beforehand from the
// generator's manifest. The fixer's list is checked against that manifest, then each file is
// compared byte for byte with its state before the fix.
TEST(BrokenLinkFixer, RepairsOnlyTheLinkBytesInEveryReferrerOfAGeneratedSite) {
    test::TempDir dir;
    const std::string site = dir.str() + "/site";
    // Several pages link to the same missing file.
    const std::string command = std::string("/usr/bin/python3 '") + CORVELL_SOURCE_DIR + "/scripts/gen-site.py' '" +
                                site + "' --pages 40 --seed 3 --broken 12 > /dev/null";
    // The shell splits this command, hence the single quotes around both paths. A failed generator
    // must end the test here, since the manifest read next would be absent or incomplete.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The manifest lies beside the site folder, not in it, so the snapshots of the site do not
    // contain it.
    const nlohmann::json manifest = nlohmann::json::parse(test::readFile(site + ".manifest.json"));
    std::string target;
    std::vector<std::string> referrers;
    // Keeps the target with the most referrers. The comma joins both assignments under the one if,
    // so target and referrers change together. The comparison is strict, so of targets with 2, 5
    // and 5 referrers the second is kept.
    for (const auto& [t, refs] : manifest["broken"].items())
        if (referrers.size() < refs.size()) target = t, referrers = refs.get<std::vector<std::string>>();
    // Stays empty when no target in the manifest has a referrer. The use of referrers[0] further
    // down relies on this check.
    ASSERT_FALSE(target.empty());

    // The context holds only the prompt's address, so the prompt is declared before the project
    // and outlives it.
    test::ScriptedPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(manifest["home"].get<std::string>()));
    // Counted before the fix, because repairing one target must lower the number by exactly one.
    const std::size_t brokenBefore = findBrokenTargets(project).size();
    SiteFile* broken = project.recordForKey(target);
    ASSERT_NE(broken, nullptr);
    // The pocket gets the broken record and one ordinary page, so that the end of the test can see
    // whether the broken one was taken out.
    project.createPocket(kBrokenLinksPocket, std::vector<SiteFile*>{broken, project.recordForKey(referrers[0])});
    // Made current on purpose: the check for a null current record after the fix would otherwise
    // prove nothing.
    project.setCurrentRecord(broken);
    const auto before = snapshot(site);

    // The last argument asks for a remap after the fix. The checks on the link map at the end of
    // this test depend on it.
    BrokenLinkFixer fixer(project, prompt, broken, true);
    EXPECT_EQ(fixer.brokenPath(), target);
    std::vector<std::string> listed;
    for (const auto& r : fixer.referrers()) {
        EXPECT_TRUE(r.selected);
        listed.push_back(r.path);
    }
    // The manifest names each page once, so the fixer's paths are sorted and stripped of repeats
    // before the comparison. This also needs the manifest's own list to be in sorted order.
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    EXPECT_EQ(listed, referrers);
    const std::string name = std::filesystem::path(target).filename().string();
    EXPECT_EQ(fixer.referencedByText(), "The Broken Link \"" + name + "\" is referenced by the following files:");

    // The home page exists; the new target is typed as a full path.
    const std::string home = manifest["home"].get<std::string>();
    // Read before the fix, since a complete fix empties the list.
    const int lines = static_cast<int>(fixer.referrers().size());
    const BrokenLinkFixer::Result result = fixer.fix(home);
    EXPECT_EQ(result.outcome, BrokenLinkFixer::Outcome::Complete);
    EXPECT_EQ(result.repaired, lines);
    EXPECT_TRUE(fixer.referrers().empty());
    // A target that is a file on disk is applied without a question; only web addresses lead to
    // the offer to validate.
    EXPECT_TRUE(prompt.questions.empty());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "All references to the broken link have been repaired.");
    EXPECT_EQ(prompt.messages[0].title, "Zevo Vezaru");
    EXPECT_EQ(project.currentRecord(), nullptr);
    EXPECT_EQ(project.lastFixTarget(), home);

    const auto after = snapshot(site);
    ASSERT_EQ(after.size(), before.size());
    // Equal sizes, together with at() finding each old path, mean that no file appeared or
    // vanished. Pages that are not referrers must be identical, while referrers must differ, but
    // only inside their link values.
    for (const auto& [path, bytes] : before) {
        SCOPED_TRACE(path);
        const bool referrer = std::find(referrers.begin(), referrers.end(), path) != referrers.end();
        if (!referrer) {
            EXPECT_EQ(after.at(path), bytes);
            continue;
        }
        EXPECT_NE(after.at(path), bytes);
        EXPECT_EQ(test::differenceOutsideLinkValues(bytes, after.at(path)), "");
        // Searches for the bare file name anywhere in the page, so a link left in another form,
        // such as a relative one, is caught too.
        EXPECT_EQ(after.at(path).find(name), std::string::npos);
    }

    // The remap after the fix has rebuilt the link map.
    EXPECT_EQ(findBrokenTargets(project).size(), brokenBefore - 1);
    EXPECT_EQ(project.recordForKey(target), nullptr);
    // The page's entry may stay in the pocket, but the one for the repaired target must be gone
    // along with its record.
    for (const auto& pocket : project.pockets()) {
        if (pocket->name() != kBrokenLinksPocket) continue;
        for (const PocketEntry& e : pocket->entries()) EXPECT_NE(e.file->key(), target);
    }
}

// index.html and a.html link to sub/missing.html; sub/there.html exists.
class SmallSite : public ::testing::Test {
protected:
    // Also called by hand in the address test to start each case afresh. A second call rewrites
    // the three pages, replaces the project, and renews both broken and before, which would
    // otherwise belong to the earlier project and site.
    void SetUp() override {
        dir.write("site/index.html", test::page({"sub/missing.html", "a.html"}));
        dir.write("site/a.html", test::page({"sub/missing.html", "sub/there.html"}));
        dir.write("site/sub/there.html", test::page({"../index.html"}));
        ProjectContext context;
        context.prompt = &prompt;
        // On a repeated call the new project is built first and the old one is destroyed by the
        // assignment. Pointers to records of the old project must not be used after that.
        project = std::make_unique<CProject>(context);
        ASSERT_TRUE(project->createFromFile(path("index.html")));
        broken = project->recordForKey(path("sub/missing.html"));
        ASSERT_NE(broken, nullptr);
        ASSERT_TRUE(broken->isBroken());
        before = snapshot(dir.path() / "site");
    }
    // Gives the full path, which is also the form of a record's key, so the result serves for
    // reading files, for recordForKey and for looking up before.
    std::string path(const std::string& relative) const { return dir.str() + "/site/" + relative; }
    // Compares whole maps, so a stray new file in the site counts as a change just as an altered
    // page does.
    bool unchanged() const { return snapshot(dir.path() / "site") == before; }

    // Members are destroyed in reverse order: the project goes first, then the prompt it points
    // to, and the folder with the site last.
    test::TempDir dir;
    test::ScriptedPrompt prompt;
    std::unique_ptr<CProject> project;
    // Owned by the project and not by the fixture.
    SiteFile* broken = nullptr;
    std::map<std::string, std::string> before;
};

// Each refusal must leave the site, the list of referrers and the outcome as if nothing had been
// tried, whether it comes from a file that does not exist or from the user's answer.
TEST_F(SmallSite, TargetsThatAreRefusedChangeNothing) {
    test::TestServer server(kServer);
    ASSERT_GT(server.port(), 0);
    // Kept in a variable because the case below stores only a pointer to its characters, which
    // must stay valid through the loop.
    const std::string missing = server.base() + "/missing";
    // The answers are given in the order the questions come, and questions holds the exact texts
    // expected in that order. An empty message means that no message may be shown.
    struct Case {
        const char* target;
        std::vector<Answer> answers;
        std::vector<std::string> questions;
        std::string message;
    };
    // In the fourth case the first Yes agrees to the validation, the server reports the page
    // missing, and the No then declines to apply it anyway. That makes two questions and no
    // message.
    const Case cases[] = {
        {"nothere.html", {}, {}, "The file nothere.html does not exist\n"},
        {"/no/such/file.html", {}, {}, "The file /no/such/file.html does not exist\n"},
        // Only a prefix makes an address.
        {"see http://example.com/", {}, {}, "The file see http://example.com/ does not exist\n"},
        // Fetched for real: the server answers 404.
        {missing.c_str(),
         {Answer::Yes, Answer::No},
         {"Do you want to validate this link?\n\nValidating fetches " + missing +
              " to see that it answers, before the links to " + path("sub/missing.html") + " are changed to it.",
          "The URL " + missing + " could not found.\n\n Do you want to apply the fix anyway?"},
         ""},
    };
    // One project serves all the cases, which works only because a refused fix changes nothing.
    // The local prompt hides the fixture's, so each case counts its own questions and messages
    // from zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        test::ScriptedPrompt prompt;
        for (Answer a : c.answers) prompt.push(a);
        BrokenLinkFixer fixer(*project, prompt, broken, false);
        ASSERT_EQ(fixer.referrers().size(), 2u);
        const auto result = fixer.fix(c.target);
        EXPECT_EQ(result.outcome, BrokenLinkFixer::Outcome::NotApplied);
        // Both pages stay listed, so another target can be tried with the same fixer.
        EXPECT_EQ(fixer.referrers().size(), 2u);
        std::vector<std::string> asked;
        for (const auto& q : prompt.questions) asked.push_back(q.text);
        EXPECT_EQ(asked, c.questions);
        EXPECT_FALSE(prompt.unexpected);
        if (c.message.empty()) {
            EXPECT_TRUE(prompt.messages.empty());
        } else {
            ASSERT_EQ(prompt.messages.size(), 1u);
            EXPECT_EQ(prompt.messages[0].text, c.message);
        }
        EXPECT_TRUE(unchanged());
    }
}

// An address can be applied with or without validation, and the project records which it was. Only
// an address that was fetched and found counts as validated; applying one anyway after a failed
// fetch does not.
TEST_F(SmallSite, AddressesAreAppliedAndRecordedWithTheirValidation) {
    test::TestServer server(kServer);
    ASSERT_GT(server.port(), 0);
    // The target is a std::string here, since the addresses are put together inside the table and
    // each case must own its text.
    struct Case {
        const char* name;
        std::string target;
        std::vector<Answer> answers;
        std::size_t questions;
        bool validated;
    };
    // A single No declines the fetch but still applies the address, so one question is asked and
    // validated is false. Yes, Yes means fetch, fail and apply anyway: two questions, and
    // validated is again false. A fetch that succeeds, directly or through redirects, needs only
    // the first Yes.
    const Case cases[] = {
        {"not validated", server.base() + "/missing", {Answer::No}, 1, false},
        {"not found, applied anyway", server.base() + "/missing", {Answer::Yes, Answer::Yes}, 2, false},
        {"found", server.base() + "/ok", {Answer::Yes}, 1, true},
        {"found after redirects", server.base() + "/chain/2", {Answer::Yes}, 1, true},
        {"https, nothing listening", "https://127.0.0.1:1/x", {Answer::Yes, Answer::Yes}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case has already replaced the links in the pages, so the site, the project
        // and the broken record are made anew before the fixer is built from them.
        SetUp();
        test::ScriptedPrompt prompt;
        for (Answer a : c.answers) prompt.push(a);
        BrokenLinkFixer fixer(*project, prompt, broken, false);
        const auto result = fixer.fix(c.target);
        EXPECT_EQ(result.outcome, BrokenLinkFixer::Outcome::Complete);
        EXPECT_EQ(result.repaired, 2);
        EXPECT_EQ(prompt.questions.size(), c.questions);
        EXPECT_FALSE(prompt.unexpected);
        // The recorded target is the address as typed. For /chain/2 that is the start of the
        // redirects, not the page they end at.
        EXPECT_EQ(project->lastFixTarget(), c.target);
        EXPECT_EQ(project->lastFixValidated(), c.validated);
        EXPECT_NE(test::readFile(path("a.html")).find(c.target), std::string::npos);
    }
}

// Uses one fixer for two fixes in a row. The first repairs one page of two; the second meets a
// read-only page and repairs none, so both kinds of partial result show on the same list.
TEST_F(SmallSite, NameNextToTheBrokenFileWinsAndPartialFixesAreCounted) {
    // Only a.html is chosen: one of two referrers is repaired.
    BrokenLinkFixer fixer(*project, prompt, broken, false);
    // Changes the fixer's own entries through the reference. Without this both pages would be
    // repaired and the outcome would be Complete.
    for (auto& r : fixer.referrers()) r.selected = r.path == path("a.html");
    EXPECT_TRUE(fixer.anySelected());
    // The name is looked up beside the broken file, in sub/, and not beside the pages that link to
    // it. The site has no there.html at its top, so any other reading would fail.
    auto result = fixer.fix("there.html");
    EXPECT_EQ(result.outcome, BrokenLinkFixer::Outcome::Partial);
    EXPECT_EQ(result.repaired, 1);
    // A repaired page leaves the list and one that was not chosen remains, which is why the
    // outcome is Partial.
    ASSERT_EQ(fixer.referrers().size(), 1u);
    EXPECT_EQ(fixer.referrers()[0].path, path("index.html"));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "The selected referencing file has been repaired.");
    EXPECT_EQ(project->lastFixTarget(), path("sub/there.html"));
    EXPECT_EQ(test::readFile(path("index.html")), before.at(path("index.html")));
    const std::string a = test::readFile(path("a.html"));
    EXPECT_EQ(a.find("missing.html"), std::string::npos);
    EXPECT_EQ(test::differenceOutsideLinkValues(before.at(path("a.html")), a), "");

    // A referrer that is read-only and not to be touched stays, deselected.
    std::filesystem::permissions(path("index.html"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    fixer.referrers()[0].selected = true;
    // Answers the question about the read-only page. The refusal skips that page only and is no
    // error, so the fix still ends with a message.
    prompt.push(Answer::No);
    result = fixer.fix("there.html");
    EXPECT_EQ(result.outcome, BrokenLinkFixer::Outcome::Partial);
    EXPECT_EQ(result.repaired, 0);
    ASSERT_EQ(fixer.referrers().size(), 1u);
    EXPECT_FALSE(fixer.referrers()[0].selected);
    EXPECT_FALSE(fixer.anySelected());
    // The prompt still holds the message of the first fix, so the last one is the one to look at.
    EXPECT_EQ(prompt.messages.back().text, "No files were repaired.");
    EXPECT_EQ(test::readFile(path("index.html")), before.at(path("index.html")));
    EXPECT_FALSE(prompt.unexpected);
}

TEST_F(SmallSite, TwoRepairedFilesAreReported) {
    // A third page outside the chosen ones keeps the dialog open.
    BrokenLinkFixer fixer(*project, prompt, broken, false);
    // This page does not link to the missing file and is added unselected by hand. With it in the
    // list, repairing both real referrers leaves one entry over. The outcome is then Partial with
    // the plural message, where two out of two would be Complete.
    fixer.referrers().push_back({path("sub/there.html"), false});
    const auto result = fixer.fix("there.html");
    EXPECT_EQ(result.outcome, BrokenLinkFixer::Outcome::Partial);
    EXPECT_EQ(result.repaired, 2);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "The selected referencing files have been repaired.");
    // After a partial fix the broken record is still the current one, whereas the complete fix of
    // the generated site leaves none.
    EXPECT_EQ(project->currentRecord(), broken);
}

// A chosen page with another name is named before the repair; the repair
// gives it a file of its own and the other name keeps the old link.
TEST_F(SmallSite, APageWithAnotherNameIsNamedBeforeTheRepair) {
    // The second name lies outside site/, so it is not among the site's files. Both names share
    // one file until the repair, and writing into that file in place would change the page under
    // both.
    std::filesystem::create_hard_link(path("a.html"), dir.path() / "a-too.html");
    BrokenLinkFixer fixer(*project, prompt, broken, false);
    const auto result = fixer.fix("there.html");
    EXPECT_EQ(result.outcome, BrokenLinkFixer::Outcome::Complete);
    // The notice about other names comes first and the message on the result second.
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[0].text,
              "The following files have other names (hard links). Their links will be rewritten in a file of their "
              "own; the other names keep the old links:\n" +
                  path("a.html"));
    EXPECT_EQ(test::readFile(dir.path() / "a-too.html"), before.at(path("a.html")));
    // A count of one shows that the repaired page no longer shares its file with the other name.
    EXPECT_EQ(std::filesystem::hard_link_count(path("a.html")), 1u);
    EXPECT_EQ(test::readFile(path("a.html")).find("missing.html"), std::string::npos);
}

// A chosen page the system will not let us write is named with the reason,
// stays listed and is not counted as repaired.
TEST_F(SmallSite, APageThatCannotBeWrittenIsNamedWithTheReason) {
    // Root passes over permission bits, so only the immutable flag can make the write itself fail.
    // For an ordinary user a page without write permission leads to the read-only question
    // instead.
    if (::geteuid() != 0) GTEST_SKIP() << "an ordinary user's read-only page is asked about, not refused";
    test::WriteRefusal refusal(path("a.html"));
    if (!refusal.active()) GTEST_SKIP() << test::WriteRefusal::kSkipReason;
    BrokenLinkFixer fixer(*project, prompt, broken, false);
    const auto result = fixer.fix("there.html");
    // Lifted before the checks, because an immutable file cannot be deleted with the temporary
    // folder. Should the test end early, the destructor does the same, and a second lift does
    // nothing.
    refusal.lift();
    EXPECT_EQ(result.outcome, BrokenLinkFixer::Outcome::Partial);
    // One unwritable page does not stop the others: index.html is repaired and counted.
    EXPECT_EQ(result.repaired, 1);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].path, path("a.html"));
    // An immutable file fails with EPERM, which gives this text; a refusal by permission bits
    // would read "Permission denied".
    EXPECT_EQ(result.failures[0].reason, "open: Operation not permitted");
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[0].text, "The links in the following files could not be updated:\n" + path("a.html") +
                                           ": open: Operation not permitted");
    EXPECT_EQ(prompt.messages[1].text, "The selected referencing file has been repaired.");
    ASSERT_EQ(fixer.referrers().size(), 1u);
    EXPECT_EQ(fixer.referrers()[0].path, path("a.html"));
    EXPECT_EQ(test::readFile(path("a.html")), before.at(path("a.html")));
    EXPECT_TRUE(prompt.questions.empty()) << "a refusal is not a question";
}

// The records of the pages that link to target in a fresh map of the site.
std::set<std::string> freshReferrers(const std::string& home, const std::string& target) {
    // Has a prompt of its own, so mapping the site again adds nothing to the messages and
    // questions the calling test checks.
    test::RecordingPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    CProject fresh(context);
    std::set<std::string> out;
    // A failed mapping answers a text that is no path. An empty set would look like a site without
    // links to the target, and callers that expect none would pass wrongly.
    if (!fresh.createFromFile(home)) return {"(could not map)"};
    for (const BrokenTarget& b : findBrokenTargets(fresh)) {
        const std::vector<std::string> keys = b.referrerKeys();
        if (b.key == target) out.insert(keys.begin(), keys.end());
    }
    return out;
}

// The set drops repeats, so a test that cares about a page listed twice must also check the size
// of the list.
std::set<std::string> listedPaths(const BrokenLinkFixer& fixer) {
    std::set<std::string> out;
    for (const auto& r : fixer.referrers()) out.insert(r.path);
    return out;
}

// Pages that link to the missing file with a query, a fragment or both, and
// one that links to it twice: every one is a referrer, listed once, and one
// fix repairs them all.
class QueryFormsSite : public ::testing::Test {
protected:
    // The index links to each of the other four pages, so a mapping that starts there reaches
    // them. There are six links to missing.html in five pages, as c.html has two, and there.html
    // has none.
    void SetUp() override {
        dir.write("site/index.html", test::page({"missing.html", "a.html", "b.html", "c.html", "d.html"}));
        dir.write("site/a.html", test::page({"missing.html?x=1#f"}));
        dir.write("site/b.html", test::page({"missing.html#top"}));
        dir.write("site/c.html", test::page({"missing.html?a=1&amp;b=2", "missing.html"}));
        dir.write("site/d.html", test::page({"./missing.html?q"}));
        dir.write("site/there.html", test::page({}));
        ProjectContext context;
        context.prompt = &prompt;
        project = std::make_unique<CProject>(context);
        ASSERT_TRUE(project->createFromFile(path("index.html")));
    }
    std::string path(const std::string& relative) const { return dir.str() + "/site/" + relative; }

    test::TempDir dir;
    test::ScriptedPrompt prompt;
    std::unique_ptr<CProject> project;
};

TEST_F(QueryFormsSite, TheSearchListsTheTargetOnceWithEveryReferrer) {
    const std::vector<BrokenTarget> broken = findBrokenTargets(*project);
    // The query or fragment is no part of the target's identity: six links written in different
    // ways give one broken target, whose key is the plain path.
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].key, path("missing.html"));
    const std::set<std::string> want = {path("index.html"), path("a.html"), path("b.html"), path("c.html"),
                                        path("d.html")};
    const std::vector<std::string> keys = broken[0].referrerKeys();
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), want);
    EXPECT_EQ(keys.size(), want.size()) << "a referrer listed twice";

    BrokenLinkFixer fixer(*project, prompt, broken[0].record, false);
    EXPECT_EQ(listedPaths(fixer), want);
    EXPECT_EQ(fixer.referrers().size(), want.size());
}

TEST_F(QueryFormsSite, OneFixRepairsEveryFormAndKeepsQueriesAndFragments) {
    SiteFile* broken = project->recordForKey(path("missing.html"));
    ASSERT_NE(broken, nullptr);
    project->setCurrentRecord(broken);
    BrokenLinkFixer fixer(*project, prompt, broken, true);
    const BrokenLinkFixer::Result result = fixer.fix("there.html");
    EXPECT_EQ(result.outcome, BrokenLinkFixer::Outcome::Complete);
    // Counts files and not links, so c.html with its two links adds one.
    EXPECT_EQ(result.repaired, 5);
    EXPECT_TRUE(fixer.referrers().empty());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "All references to the broken link have been repaired.");
    // Checked twice: first in this project, whose map was rebuilt by the remap, then in a new
    // project that knows only what is on disk.
    EXPECT_TRUE(findBrokenTargets(*project).empty());
    EXPECT_EQ(freshReferrers(path("index.html"), path("missing.html")), std::set<std::string>{});

    struct Case {
        const char* page;
        const char* want;
    };
    // Only the file name may be replaced; what follows it stays as written. The "./" in d.html
    // goes away with the old name. The pages index.html and c.html are not read here, but the
    // fresh map above covers them.
    const Case cases[] = {
        {"a.html", "href=\"there.html?x=1#f\""},
        {"b.html", "href=\"there.html#top\""},
        {"d.html", "href=\"there.html?q\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_NE(test::readFile(path(c.page)).find(c.want), std::string::npos) << test::readFile(path(c.page));
    }
}

// The messages count the files that really changed: a page the map still
// lists but that no longer links to the target (edited since the mapping)
// is not counted, and a read-only page the user leaves alone stays listed.
TEST_F(QueryFormsSite, MessagesCountOnlyFilesThatChanged) {
    SiteFile* broken = project->recordForKey(path("missing.html"));
    ASSERT_NE(broken, nullptr);
    BrokenLinkFixer fixer(*project, prompt, broken, false);
    // Edited after the mapping: b.html links elsewhere now.
    const std::string edited = test::page({"there.html"});
    // The fixer took its list from the map before this write, so it still names b.html as a
    // referrer.
    dir.write("site/b.html", edited);
    std::filesystem::permissions(path("c.html"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    const std::string readOnly = test::readFile(path("c.html"));
    // Chooses three pages with three different fates: a.html is repaired, b.html has no link left
    // to repair, and c.html is refused at the question. The other two are not chosen.
    for (auto& r : fixer.referrers())
        r.selected = r.path == path("a.html") || r.path == path("b.html") || r.path == path("c.html");
    prompt.push(Answer::No);  // "The file .../c.html is read-only. Repair broken link anyway?"

    const BrokenLinkFixer::Result result = fixer.fix("there.html");
    EXPECT_EQ(result.outcome, BrokenLinkFixer::Outcome::Partial);
    // Only a.html changed. The page b.html also leaves the list, as it no longer links to the
    // target, but it does not count as repaired.
    EXPECT_EQ(result.repaired, 1);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "The selected referencing file has been repaired.");
    EXPECT_EQ(listedPaths(fixer), (std::set<std::string>{path("index.html"), path("c.html"), path("d.html")}));
    // The page the user left alone was selected before the fix and must come back deselected.
    for (const auto& r : fixer.referrers()) EXPECT_FALSE(r.selected) << r.path;
    EXPECT_EQ(test::readFile(path("b.html")), edited);
    EXPECT_EQ(test::readFile(path("c.html")), readOnly);
    EXPECT_FALSE(prompt.unexpected);
    std::filesystem::permissions(path("c.html"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

// Whatever forms a page links with, the fix tells the truth: "All
// references ... repaired" only when a fresh map finds no page linking to
// the target, and otherwise the list holds exactly the pages that still do.
TEST(BrokenLinkFixerForms, TheOutcomeAgreesWithAFreshMap) {
    // The outcome must be true with and without a remap, since without one the fixer cannot lean
    // on a rebuilt map.
    for (bool remap : {false, true}) {
        SCOPED_TRACE(remap ? "remap after the fix" : "no remap");
        test::TempDir dir;
        const std::string site = dir.str() + "/site";
        // One page refers to the picture in four ways: a style block, a link, a style attribute
        // and a srcset candidate. A fix that handled only some of them would leave the page a
        // referrer although its bytes had changed.
        dir.write("site/index.html",
                  "<html><head><style>.x { background: url(img/missing.png) }</style></head><body>\n"
                  "<a href=\"img/missing.png\">a</a>\n"
                  "<div style=\"background-image: url('img/missing.png')\">b</div>\n"
                  "<img src=\"img/there.png\" srcset=\"img/missing.png 2x\" alt=\"\">\n"
                  "<a href=\"a.html\">a</a></body></html>\n");
        dir.write("site/a.html", "<html><body><img src=\"img/missing.png?v=2\" alt=\"\"></body></html>\n");
        dir.write("site/img/there.png", "png");
        test::ScriptedPrompt prompt;
        ProjectContext context;
        context.prompt = &prompt;
        CProject project(context);
        ASSERT_TRUE(project.createFromFile(site + "/index.html"));
        SiteFile* broken = project.recordForKey(site + "/img/missing.png");
        ASSERT_NE(broken, nullptr);
        const std::map<std::string, std::string> before = snapshot(site);

        BrokenLinkFixer fixer(project, prompt, broken, remap);
        const BrokenLinkFixer::Result result = fixer.fix("there.png");
        // The measure for all checks below: it is read from disk by a new project and owes nothing
        // to the fixer's own list.
        const std::set<std::string> still = freshReferrers(site + "/index.html", site + "/img/missing.png");
        const std::map<std::string, std::string> after = snapshot(site);
        int changed = 0;
        for (const auto& [file, bytes] : before) {
            if (after.at(file) == bytes) continue;
            EXPECT_EQ(test::differenceOutsideLinkValues(bytes, after.at(file)), "") << file;
            // A page that changed but still links to the target is only half repaired and must not
            // be counted.
            if (!still.count(file)) ++changed;
        }
        EXPECT_EQ(result.repaired, changed);
        ASSERT_FALSE(prompt.messages.empty());
        // The test does not demand a complete repair. It demands that outcome, message and list
        // match what the fresh map found, whichever way the fix went.
        if (still.empty()) {
            EXPECT_EQ(result.outcome, BrokenLinkFixer::Outcome::Complete);
            EXPECT_EQ(prompt.messages.back().text, "All references to the broken link have been repaired.");
        } else {
            EXPECT_EQ(result.outcome, BrokenLinkFixer::Outcome::Partial);
            EXPECT_NE(prompt.messages.back().text, "All references to the broken link have been repaired.");
            EXPECT_EQ(listedPaths(fixer), still);
        }
    }
}

// Each link form a page writes is repaired by the fix: character
// references, a query written with a reference, srcset candidates, a style
// attribute, a <style> block, a style sheet and a meta refresh. Afterwards a
// fresh map finds no page linking to the old target, and "All references
// ... repaired" says so.
TEST(BrokenLinkFixerForms, EveryLinkFormIsRepaired) {
    struct Case {
        const char* name;
        const char* page;       // site/index.html, which also links to a.html
        const char* sheet;      // site/a.css, linked from a.html; empty for none
        const char* target;     // the broken file, below site/
        const char* newTarget;  // typed in the fix dialog, next to the broken file
    };
    // The first case has "&amp;" in the page but a plain "&" in the target, because a record's key
    // is the decoded file name. In the style sheet case the page part is empty, so the link stands
    // in a.css alone.
    const Case cases[] = {
        {"character reference", "<a href=\"R&amp;D-old.html\">x</a>", "", "R&D-old.html", "there.html"},
        {"reference in the query", "<a href=\"old.html?a=1&amp;b=2#f\">x</a>", "", "old.html", "there.html"},
        {"srcset", "<img src=\"there.png\" srcset=\"old.png 2x, there.png 3x\" alt=\"\">", "", "old.png", "there.png"},
        {"style attribute", "<div style=\"background: url('old.png')\">x</div>", "", "old.png", "there.png"},
        {"style block", "<style>body { background: url(old.png) }</style>", "", "old.png", "there.png"},
        {"style sheet", "", "h1 { background: url(\"old.png\") }\n", "old.png", "there.png"},
        {"meta refresh", "<meta http-equiv=\"refresh\" content=\"5; url=old.html\">", "", "old.html", "there.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string site = dir.str() + "/site";
        dir.write("site/index.html",
                  std::string("<html><head></head><body>\n") + c.page + "\n<a href=\"a.html\">a</a></body></html>\n");
        // With a sheet, a.html exists to lead the mapping from the index to a.css; without one it
        // is a plain page that has no part in the repair.
        dir.write("site/a.html", *c.sheet ? "<html><head><link rel=\"stylesheet\" href=\"a.css\"></head></html>\n"
                                          : "<html><body>a</body></html>\n");
        if (*c.sheet) dir.write("site/a.css", c.sheet);
        // Both possible new targets are written for each case, so the typed name exists whether
        // the case deals with a page or a picture.
        dir.write("site/there.html", "t");
        dir.write("site/there.png", "p");
        test::ScriptedPrompt prompt;
        ProjectContext context;
        context.prompt = &prompt;
        CProject project(context);
        ASSERT_TRUE(project.createFromFile(site + "/index.html"));
        SiteFile* broken = project.recordForKey(site + "/" + c.target);
        ASSERT_NE(broken, nullptr);
        ASSERT_TRUE(broken->isBroken());

        BrokenLinkFixer fixer(project, prompt, broken, true);
        // The one referrer is index.html, or a.css in the style sheet case, where a.html links
        // only to the sheet and not to the broken file.
        ASSERT_EQ(fixer.referrers().size(), 1u);
        const BrokenLinkFixer::Result result = fixer.fix(c.newTarget);
        EXPECT_EQ(result.outcome, BrokenLinkFixer::Outcome::Complete);
        EXPECT_EQ(result.repaired, 1);
        ASSERT_FALSE(prompt.messages.empty());
        EXPECT_EQ(prompt.messages.back().text, "All references to the broken link have been repaired.");
        EXPECT_EQ(freshReferrers(site + "/index.html", site + "/" + c.target), std::set<std::string>{});
        EXPECT_FALSE(prompt.unexpected);
    }
}

// A broken root-relative link ("/missing.html", as generators write them) is
// found at the web root and repaired in its own form: it stays
// root-relative, and pages elsewhere in the site get the same text.
TEST(BrokenLinkFixer, ARootRelativeLinkIsRepairedRootRelative) {
    test::TempDir dir;
    // Written out in full instead of with test::page, so that the repaired files can be compared
    // as whole texts at the end.
    dir.write("site/index.html", "<a href=\"/missing.html#part\">m</a> <a href=\"posts/x.html\">x</a>");
    dir.write("site/posts/x.html", "<p>x</p><a href=\"/missing.html\">m</a>");
    dir.write("site/docs/there.html", "<p id=part>t</p>");
    test::ScriptedPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(dir.str() + "/site/index.html"));
    // The leading slash stands for the site folder, so "/missing.html" leads to the same record
    // from index.html and from posts/x.html.
    SiteFile* broken = project.recordForKey(dir.str() + "/site/missing.html");
    ASSERT_NE(broken, nullptr);
    ASSERT_TRUE(broken->isBroken());
    project.setCurrentRecord(broken);
    BrokenLinkFixer fixer(project, prompt, broken, true);
    EXPECT_EQ(fixer.referrers().size(), 2u);
    // Typed as a full path, because the new target lies in docs/ and not beside the broken file.
    const BrokenLinkFixer::Result result = fixer.fix(dir.str() + "/site/docs/there.html");
    EXPECT_EQ(result.outcome, BrokenLinkFixer::Outcome::Complete);
    // The link keeps its leading slash and its fragment, and the ordinary relative link on the
    // same line is left as it was.
    EXPECT_EQ(test::readFile(dir.path() / "site/index.html"),
              "<a href=\"/docs/there.html#part\">m</a> <a href=\"posts/x.html\">x</a>");
    // From posts/ a relative link would need "../docs/there.html"; the root-relative text is the
    // same in both folders.
    EXPECT_EQ(test::readFile(dir.path() / "site/posts/x.html"), "<p>x</p><a href=\"/docs/there.html\">m</a>");
    EXPECT_TRUE(findBrokenTargets(project).empty());
}

}  // namespace
}  // namespace corvell
