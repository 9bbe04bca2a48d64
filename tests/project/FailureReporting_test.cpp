// What a move tells the user when the system refuses part of it, and what a
// rewrite does to a page's owner and other names: real files in temporary
// folders, failures provoked by a file-size limit and by folders the system
// will not let us write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "common/TempDir.h"
#include "common/WriteRefusal.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/FileOperations.h"
#include "project/ScriptedPrompt.h"

namespace corvell {
namespace {

using test::ScriptedPrompt;
using test::TempDir;
using test::WriteRefusal;
namespace fs = std::filesystem;

constexpr std::string_view kNotUpdated = "The links in the following files could not be updated:";
constexpr std::string_view kOtherNames = "The following files have other names (hard links).";

// Broken targets with their referrers, as "target <- page" lines.
std::set<std::string> brokenOf(CProject& project) {
    std::set<std::string> out;
    for (const BrokenTarget& b : findBrokenTargets(project))
        for (const std::string& r : b.referrerKeys()) out.insert(b.key + " <- " + r);
    return out;
}

std::set<std::string> brokenOfFreshMap(const fs::path& home) {
    ScriptedPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    CProject project(context);
    if (!project.createFromFile(home.string())) return {"(could not map)"};
    return brokenOf(project);
}

// The link map as saved: a project opened from its files.
std::set<std::string> brokenOfSavedProject(const fs::path& wsp) {
    ScriptedPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    CProject project(context);
    if (!project.open(wsp.string())) return {"(could not open)"};
    return brokenOf(project);
}

// index.html links to a.htm, sub/p.htm and big.htm; sub/p.htm and big.htm
// link to a.htm; big.htm is larger than the file-size limit of the tests;
// plain.htm links to nothing that moves. One link is broken from the start.
struct SmallSite {
    TempDir dir;
    fs::path root = dir.path() / "site";
    fs::path home = root / "index.html";
    ScriptedPrompt prompt;
    std::unique_ptr<CProject> project;

    SmallSite() {
        dir.write("site/index.html",
                  "<a href=\"a.htm\">a</a> <a href=\"sub/p.htm\">p</a> <a href=\"big.htm\">big</a> "
                  "<a href=\"plain.htm\">plain</a> <a href=\"gone.htm\">gone</a>\n");
        dir.write("site/a.htm", "<p>a</p>\n");
        dir.write("site/sub/p.htm", "<a href=\"../a.htm\">a</a>\n");
        dir.write("site/big.htm", "<a href=\"a.htm\">a</a>\n<!--" + std::string(16384, '.') + "-->\n");
        dir.write("site/plain.htm", "<p>no links</p>\n");
        fs::create_directories(root / "dest");
        ProjectContext context;
        context.prompt = &prompt;
        project = std::make_unique<CProject>(context);
        EXPECT_TRUE(project->createFromFile(home.string()));
    }
    std::string path(std::string_view relative) const { return (root / relative).string(); }

    const ScriptedPrompt::Asked* messageStartingWith(std::string_view start) const {
        for (const auto& m : prompt.messages)
            if (std::string_view(m.text).starts_with(start)) return &m;
        return nullptr;
    }
};

// Runs f with writes limited to limit bytes per file, as on a disk that is
// nearly full: a write past the limit fails with EFBIG instead of a signal.
void withFileSizeLimit(rlim_t limit, const std::function<void()>& f) {
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    f();
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
}

// A page that the rewrite cannot write is named with the system's reason,
// and the whole move is undone: the file is back, no page changed, nothing
// of ours is left in the site, and the saved link map agrees with a fresh
// map of the site as it was.
TEST(FailureReporting, APageThatCannotBeWrittenUndoesTheMove) {
    struct Case {
        const char* name;
        const char* page;  // the page that cannot be written
        bool fullDisk;     // else its folder refuses new files
    };
    const Case cases[] = {
        {"full disk", "big.htm", true},
        {"unwritable folder", "sub/p.htm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallSite site;
        const std::set<std::string> before = brokenOfFreshMap(site.home);
        const auto siteFiles = [&] {
            std::map<fs::path, std::string> files;
            for (const auto& entry : fs::recursive_directory_iterator(site.dir.path())) {
                if (!entry.is_regular_file()) continue;
                EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path() << " is left over";
                const std::string ext = entry.path().extension().string();
                if (ext != ".wsp" && ext != ".wsm") files[entry.path()] = test::readFile(entry.path());
            }
            return files;
        };
        const std::map<fs::path, std::string> bytes = siteFiles();
        const std::string page = site.path(c.page);
        std::unique_ptr<WriteRefusal> refusal;
        if (!c.fullDisk) {
            refusal = std::make_unique<WriteRefusal>(site.root / "sub");
            if (!refusal->active()) {
                std::cerr << "skipping case '" << c.name << "': " << WriteRefusal::kSkipReason << "\n";
                continue;
            }
        }
        site.prompt.push(Answer::Yes);
        FileOperations ops(*site.project, site.prompt);
        bool moved = true;
        withFileSizeLimit(c.fullDisk ? 4096 : RLIM_INFINITY,
                          [&] { moved = ops.move({site.path("a.htm")}, site.path("dest")); });
        if (refusal) refusal->lift();
        EXPECT_FALSE(moved);
        EXPECT_FALSE(site.prompt.unexpected);

        const OperationReport& report = ops.lastReport();
        EXPECT_EQ(report.filesDone, 0u);
        EXPECT_TRUE(report.undone);
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(report.failures[0].path, page);
        if (c.fullDisk) {
            EXPECT_NE(report.failures[0].reason.find("File too large"), std::string::npos) << report.failures[0].reason;
        }
        const auto* message = site.messageStartingWith(kNotUpdated);
        ASSERT_NE(message, nullptr);
        EXPECT_NE(message->text.find(page + ": " + report.failures[0].reason), std::string::npos) << message->text;
        EXPECT_NE(message->text.find("Nothing was changed: the move has been undone."), std::string::npos)
            << message->text;

        EXPECT_TRUE(siteFiles() == bytes) << "every file back, every page unchanged";
        EXPECT_FALSE(fs::exists(site.root / "index.wsp.journal"));
        EXPECT_EQ(brokenOf(*site.project), before) << "the map in memory is as it was";
        EXPECT_EQ(brokenOfSavedProject(site.root / "index.wsp"), before);
    }
}

// A file whose folder will not let it go is named with the system's reason,
// and nothing else changes.
TEST(FailureReporting, AFileThatCannotBeMovedIsNamedAndNothingChanges) {
    SmallSite site;
    const std::set<std::string> before = brokenOfFreshMap(site.home);
    std::map<fs::path, std::string> bytes;
    for (const auto& entry : fs::recursive_directory_iterator(site.root))
        if (entry.is_regular_file()) bytes[entry.path()] = test::readFile(entry.path());
    WriteRefusal refusal(site.root / "sub");
    if (!refusal.active()) GTEST_SKIP() << WriteRefusal::kSkipReason;
    site.prompt.push(Answer::Yes);
    FileOperations ops(*site.project, site.prompt);
    ops.move({site.path("sub/p.htm")}, site.path("dest"));
    refusal.lift();

    const OperationReport& report = ops.lastReport();
    EXPECT_EQ(report.filesDone, 0u);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_FALSE(report.failures[0].reason.empty());
    ASSERT_EQ(site.prompt.messages.size(), 1u);
    EXPECT_EQ(site.prompt.messages[0].text, "Cannot move " + site.path("sub/p.htm") + ": " + report.failures[0].reason);
    EXPECT_EQ(site.prompt.messages[0].title, "Error Moving File");
    for (const auto& [file, content] : bytes) EXPECT_EQ(test::readFile(file), content) << file;
    EXPECT_FALSE(fs::exists(site.root / "dest/p.htm"));
    EXPECT_EQ(brokenOfFreshMap(site.home), before);
}

// A file whose folder will not let it go to the trash is named with the
// reason and stays.
TEST(FailureReporting, AFileThatCannotBeDeletedIsNamed) {
    SmallSite site;
    ::setenv("XDG_DATA_HOME", (site.dir.path() / "data").c_str(), 1);
    {
        WriteRefusal refusal(site.root / "sub");
        if (!refusal.active()) {
            ::unsetenv("XDG_DATA_HOME");
            GTEST_SKIP() << WriteRefusal::kSkipReason;
        }
        FileOperations ops(*site.project, site.prompt);
        EXPECT_FALSE(ops.remove({site.path("sub/p.htm"), site.path("plain.htm")}));
        const OperationReport& report = ops.lastReport();
        EXPECT_EQ(report.filesDone, 1u);
        ASSERT_EQ(report.failures.size(), 1u);
        ASSERT_EQ(site.prompt.messages.size(), 1u);
        EXPECT_EQ(site.prompt.messages[0].text,
                  "Cannot delete " + site.path("sub/p.htm") + ": " + report.failures[0].reason);
        EXPECT_FALSE(report.failures[0].reason.empty());
    }
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(fs::exists(site.path("sub/p.htm")));
    EXPECT_FALSE(fs::exists(site.path("plain.htm")));
}

// Records what the page held when the warning came, to show that the
// warning comes before any page is written.
class WarningPrompt : public ScriptedPrompt {
public:
    std::function<void()> onWarning;
    void warning(std::string_view text, std::string_view title) override {
        warnings.push_back(std::string(text));
        if (onWarning) onWarning();
        ScriptedPrompt::message(text, title);
    }
    std::vector<std::string> warnings;
};

// A page with other names that the move rewrites is named before anything
// is written; the rewrite gives it a file of its own, and a name outside the
// site keeps the old links. A page with other names that needs no change is
// not named and keeps its names.
TEST(FailureReporting, PagesWithOtherNamesAreNamedBeforeTheirLinksChange) {
    struct Case {
        const char* name;
        const char* twin;  // the other name of sub/p.htm, relative to the temporary folder
        bool twinInSite;
    };
    const Case cases[] = {
        {"other name in the site", "site/sub/twin.htm", true},
        {"other name outside the site", "elsewhere/p.htm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallSite site;
        WarningPrompt prompt;
        const std::string page = site.path("sub/p.htm");
        const fs::path twin = site.dir.path() / c.twin;
        fs::create_directories(twin.parent_path());
        fs::create_hard_link(page, twin);
        fs::create_hard_link(site.path("plain.htm"), site.path("plain-too.htm"));
        const std::string before = test::readFile(page);
        std::string atWarning;
        prompt.onWarning = [&] { atWarning = test::readFile(page); };
        prompt.push(Answer::Yes);
        FileOperations ops(*site.project, prompt);
        ASSERT_TRUE(ops.move({site.path("a.htm")}, site.path("dest")));

        ASSERT_EQ(prompt.warnings.size(), 1u);
        const std::string& warning = prompt.warnings[0];
        EXPECT_TRUE(warning.starts_with(kOtherNames)) << warning;
        EXPECT_NE(warning.find(std::string("\n").append(page)), std::string::npos) << warning;
        EXPECT_EQ(warning.find(std::string("\n").append(twin.string())) != std::string::npos, c.twinInSite) << warning;
        EXPECT_EQ(warning.find("plain"), std::string::npos) << warning;
        EXPECT_EQ(atWarning, before);

        EXPECT_NE(test::readFile(page).find("../dest/a.htm"), std::string::npos);
        EXPECT_EQ(fs::hard_link_count(page), 1u);
        if (c.twinInSite) {
            EXPECT_NE(test::readFile(twin).find("../dest/a.htm"), std::string::npos);
        } else {
            EXPECT_EQ(test::readFile(twin), before);
        }
        EXPECT_EQ(fs::hard_link_count(site.path("plain.htm")), 2u);
        EXPECT_TRUE(ops.lastReport().failures.empty());
    }
}

// A run as root rewrites the user's pages without making them root's.
TEST(FailureReporting, RewrittenPagesKeepOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a page to another user needs root";
    SmallSite site;
    const std::string page = site.path("sub/p.htm");
    ASSERT_EQ(::chown(page.c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
    site.prompt.push(Answer::Yes);
    FileOperations ops(*site.project, site.prompt);
    ASSERT_TRUE(ops.move({site.path("a.htm")}, site.path("dest")));
    ASSERT_NE(test::readFile(page).find("../dest/a.htm"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(page.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace corvell
