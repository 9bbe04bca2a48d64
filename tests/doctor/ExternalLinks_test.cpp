// The external-link report of a check: a site in a temporary folder whose
// pages link to addresses of a server on 127.0.0.1, some of which answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestServer.h"
#include "doctor/ExternalLinks.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/ProjectTestUtil.h"
#include "project/SiteFile.h"

namespace corvell {
namespace {

// These tests pin how scan phases become link states and words, and how a whole check turns into a
// report. The first three need no network: they pass phases and hand-filled results straight to
// the state, status and reason functions. The fixture then serves one folder from a local server
// and builds a project over a second folder whose pages link to that server. One test runs the
// checker end to end over that project, and the other passes a short list of results to the report
// builder.
TEST(ExternalLinkState, EachPhaseBringsTheStateOfItsNumber) {
    struct Case {
        ScanPhase phase;
        ExternalLinkState state;
        const char* statusText;
    };
    const Case cases[] = {
        {ScanPhase::AboutToConnect, ExternalLinkState::Starting, "Starting"},
        {ScanPhase::Redirected, ExternalLinkState::Redirected, "Redirected"},
        {ScanPhase::Connected, ExternalLinkState::Ok, "Ok"},
        {ScanPhase::AboutToParse, ExternalLinkState::Ok, "Ok"},
        {ScanPhase::FailedForGood, ExternalLinkState::Broken, "Broken"},
        {ScanPhase::FailedWillRetry, ExternalLinkState::Retry, "Re-try"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statusText);
        EXPECT_EQ(externalLinkState(c.phase), c.state);
        EXPECT_EQ(externalStatusText(c.state), c.statusText);
        // The states that come from one phase only keep its number.
        if (c.phase != ScanPhase::AboutToParse) {
            // Both enums have to keep their numbers in step, so reordering or inserting a value in
            // just one of them fails here. AboutToParse is left out because it shares Ok with
            // Connected and cannot match its number as well.
            EXPECT_EQ(static_cast<int>(c.state), static_cast<int>(c.phase));
        }
    }
    // No phase leads to Unchecked, so it stands outside the table. Its status text is "Unknown",
    // while externalStateName calls the same state "unchecked".
    EXPECT_EQ(externalStatusText(ExternalLinkState::Unchecked), "Unknown");
}

TEST(ExternalLinkState, TheReasonReadsAsAPersonSaysIt) {
    struct Case {
        const char* name;
        ScanPhase phase;
        int status;
        bool redirected;
        const char* error;
        const char* finalURL;
        const char* want;
    };
    // The reason is built from the error text, not from the status: the row with status 404 and
    // "No status line found" keeps its text. A leading "404: " loses its colon, and a trailing
    // 111, the Linux errno for a refused connection, is put into words. The plain connect error
    // drops its prefix, while the gateway one keeps it because it names the gateway.
    const Case cases[] = {
        {"not found", ScanPhase::FailedForGood, 404, false, "404: Not Found", "", "404 Not Found"},
        {"server error", ScanPhase::FailedForGood, 500, false, "500: Internal Server Error", "",
         "500 Internal Server Error"},
        {"refused", ScanPhase::FailedForGood, 0, false, "Could not connect: 111", "", "Connection refused"},
        {"gateway refused", ScanPhase::FailedForGood, 0, false, "Could not connect to gateway 127.0.0.1:8080: 111", "",
         "Could not connect to gateway 127.0.0.1:8080: Connection refused"},
        {"timed out", ScanPhase::FailedForGood, 0, false, "Timed out", "", "Timed out"},
        {"no host", ScanPhase::FailedForGood, 0, false, "Could not find HTTP host nowhere.invalid", "",
         "Could not find HTTP host nowhere.invalid"},
        {"status line without its number", ScanPhase::FailedForGood, 404, false, "No status line found", "",
         "No status line found"},
        {"ok", ScanPhase::Connected, 200, false, "", "http://a.example/x", ""},
        {"ok after a redirect", ScanPhase::Connected, 200, true, "", "http://a.example/new",
         "Moved to http://a.example/new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExternalCheckResult r;
        r.finished = true;
        r.phase = c.phase;
        r.status = c.status;
        // The flag decides whether a move is told, not the final address: the "ok" row has a
        // finalURL too, yet its reason is empty.
        r.redirected = c.redirected;
        r.error = c.error;
        r.finalURL = c.finalURL;
        EXPECT_EQ(externalResultReason(r), c.want);
    }
    EXPECT_EQ(externalResultReason(ExternalCheckResult{}), "") << "no answer yet";
}

TEST(ExternalLinkState, OnlyAFinalAnswerIsOkOrBroken) {
    struct Case {
        bool finished;
        ScanPhase phase;
        ExternalLinkState state;
        const char* name;
    };
    // An unfinished result is Unchecked whatever its phase. FailedWillRetry alone maps to Retry in
    // the overload that takes a phase, but to Unchecked in the one that takes a result.
    const Case cases[] = {
        {true, ScanPhase::Connected, ExternalLinkState::Ok, "ok"},
        {true, ScanPhase::FailedForGood, ExternalLinkState::Broken, "broken"},
        {false, ScanPhase::FailedWillRetry, ExternalLinkState::Unchecked, "unchecked"},
        {false, ScanPhase::AboutToConnect, ExternalLinkState::Unchecked, "unchecked"},
    };
    for (const Case& c : cases) {
        // Two rows share the name "unchecked", so the phase number is added to tell them apart in
        // a failure.
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.phase)));
        ExternalCheckResult result;
        result.finished = c.finished;
        result.phase = c.phase;
        EXPECT_EQ(externalLinkState(result), c.state);
        EXPECT_EQ(externalStateName(externalLinkState(result)), c.name);
    }
    // The states a run passes through before its answer are not answers.
    for (ExternalLinkState s : {ExternalLinkState::Starting, ExternalLinkState::Redirected, ExternalLinkState::Retry})
        EXPECT_EQ(externalStateName(s), "unchecked");
}

class ExternalReportSite : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("www/ok.html", "<html>ok</html>");
        // The server has to run before the pages are written, because their links contain its base
        // address. It serves www only, so the site folder beside it is read from disk and not over
        // HTTP.
        server = std::make_unique<test::TestServer>(
            std::vector<std::string>{"python3", CORVELL_SOURCE_DIR "/tests/common/site_server.py", dir.str() + "/www"});
        ASSERT_GT(server->port(), 0);
        const std::string ok = server->base() + "/ok.html";
        // No file of this name is written to www, which makes the server answer that it is
        // missing.
        const std::string gone = server->base() + "/gone.html";
        // Both pages link to the missing address, the home page twice; the
        // address with a blank does not parse.
        home =
            dir.write("site/index.html",
                      test::page({ok.c_str(), gone.c_str(), gone.c_str(), "http://exa mple.com/", "b.html", "a.html"}))
                .string();
        dir.write("site/a.html", test::page({gone.c_str(), "index.html"}));
        dir.write("site/b.html", test::page({"index.html"}));
        context.prompt = &prompt;
        project = std::make_unique<CProject>(context);
        ASSERT_TRUE(project->createFromFile(home));
    }

    ExternalCheckSettings settings() const {
        ExternalCheckSettings s;
        s.deadlineSeconds = 20;
        return s;
    }

    // Members are destroyed in reverse order: the project goes before the prompt it was given, and
    // the server stops before its folder is removed.
    test::TempDir dir;
    std::unique_ptr<test::TestServer> server;
    test::RecordingPrompt prompt;
    ProjectContext context;
    std::unique_ptr<CProject> project;
    std::string home;
};

TEST_F(ExternalReportSite, ListsEachAddressOnceWithItsStateAndReferrers) {
    ExternalLinkChecker checker(settings());
    std::size_t lastAnswered = 0, lastTotal = 0;
    const ExternalReport report =
        checkExternalLinks(*project, checker, [&](std::size_t answered, std::size_t total, const std::string&) {
            // Progress may repeat a count but must not fall back.
            EXPECT_GE(answered, lastAnswered);
            lastAnswered = answered;
            lastTotal = total;
        });
    // The three are ok.html, gone.html and the address that does not parse, which counts as
    // answered though it cannot be fetched. Links between the site's own pages are not part of the
    // total.
    EXPECT_EQ(lastTotal, 3u);
    EXPECT_EQ(lastAnswered, 3u);

    const std::string indexPage = dir.str() + "/site/index.html";
    const std::string aPage = dir.str() + "/site/a.html";
    struct Want {
        std::string url;
        ExternalLinkState state;
        std::vector<std::string> referrers;
    };
    const std::vector<Want> want = {
        {server->base() + "/gone.html", ExternalLinkState::Broken, {aPage, indexPage}},
        {server->base() + "/ok.html", ExternalLinkState::Ok, {indexPage}},
        {"http://exa mple.com/", ExternalLinkState::Broken, {indexPage}},
    };
    ASSERT_EQ(report.items.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].url);
        EXPECT_EQ(report.items[i].url, want[i].url);
        EXPECT_EQ(report.items[i].state, want[i].state);
        EXPECT_EQ(report.items[i].referrers, want[i].referrers);
        // An error text is there exactly when the address is not Ok, including the one that does
        // not parse.
        EXPECT_EQ(report.items[i].error.empty(), want[i].state == ExternalLinkState::Ok);
    }
    EXPECT_EQ(report.broken, 2u);
    // The answers are written into the records as well.
    const SiteFile* gone = project->recordForURL(URL(server->base() + "/gone.html"));
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->isBroken());
}

TEST_F(ExternalReportSite, ARunStoppedBeforeItsAnswersReportsThemUnchecked) {
    const std::vector<ExternalLink> links = collectExternalLinks(*project);
    ASSERT_EQ(links.size(), 3u);
    // One answer came before the run stopped; the others have none.
    std::vector<ExternalCheckResult> results(1);
    results[0].finished = true;
    results[0].phase = ScanPhase::FailedForGood;
    results[0].error = "404: File not found";
    // The result carries no address, so its position ties it to the first link. The list may be
    // shorter than the links: those past its end become Unchecked, here 3 - 1 = 2.
    const ExternalReport report = makeExternalReport(*project, links, results);
    ASSERT_EQ(report.items.size(), 3u);
    std::size_t unchecked = 0;
    for (const ExternalReport::Item& item : report.items)
        if (item.state == ExternalLinkState::Unchecked) ++unchecked;
    EXPECT_EQ(unchecked, 2u);
    // Unchecked items stay out of the broken count.
    EXPECT_EQ(report.broken, 1u);
}

}  // namespace
}  // namespace corvell
