// The real corvell-cli binary when the system refuses part of its work: a
// child process with a small file-size limit (a nearly full disk) and files
// or folders the system will not let it write. Every failure is named on
// standard error with the system's reason, and the exit status says whether
// part (1) or nothing (2) was done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "common/TempDir.h"
#include "common/WriteRefusal.h"

using corvell::test::cli;
using corvell::test::CliResult;
using corvell::test::readFile;
using corvell::test::TempDir;
using corvell::test::WriteRefusal;
namespace fs = std::filesystem;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// index.html links to a.htm, sub/p.htm and big.htm; sub/p.htm and big.htm
// link to a.htm; big.htm is larger than the limit the tests set.
struct Site {
    TempDir dir;
    std::string root = dir.str() + "/site";
    std::string home = root + "/index.html";
    Site() {
        dir.write("site/index.html",
                  "<a href=\"a.htm\">a</a> <a href=\"sub/p.htm\">p</a> <a href=\"big.htm\">big</a> "
                  "<a href=\"gone.htm\">gone</a>\n");
        dir.write("site/a.htm", "<p>a</p>\n");
        dir.write("site/sub/p.htm", "<a href=\"../a.htm\">a</a>\n");
        dir.write("site/big.htm", "<a href=\"a.htm\">a</a>\n<!--" + std::string(16384, '.') + "-->\n");
        fs::create_directories(root + "/dest");
        fs::create_directories(dir.str() + "/.home");
        EXPECT_EQ(cli(dir, {"map", home}).status, 0);
    }
    nlohmann::json broken(const std::string& input) const {
        const CliResult r = cli(dir, {"check", "--json", input});
        return nlohmann::json::parse(r.out, nullptr, false)["broken"];
    }
};

}  // namespace

// The project file or the link map cannot be written: map --yes says which
// and fails.
TEST(CliFailures, MapFailsWhenTheProjectOrLinkMapCannotBeWritten) {
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"link map past the size limit", "Could not write out the link map file"},
        {"project folder refused", "Could not write out the project file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        // Links enough that the link map outgrows the limit the project file fits in.
        std::string index = readFile(site.home);
        for (int i = 0; i < 200; ++i) index += "<a href=\"missing" + std::to_string(i) + ".htm\">m</a>\n";
        site.dir.write("site/index.html", index);
        CliResult r;
        if (std::string_view(c.name).starts_with("link map")) {
            r = cli(site.dir, {"map", "--yes", site.home}, 4096);
            EXPECT_TRUE(contains(r.err, "File too large")) << r.err;
        } else {
            // The folder, not the file: renaming over a file needs only the folder.
            WriteRefusal refusal(site.root);
            if (!refusal.active()) {
                std::cerr << "skipping case '" << c.name << "': " << WriteRefusal::kSkipReason << "\n";
                continue;
            }
            r = cli(site.dir, {"map", "--yes", site.home});
        }
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_FALSE(contains(r.out, "Documents:")) << "nothing is reported as mapped";
    }
}

// A page that cannot be written: the move is undone (2), the page is named
// with the reason, and the saved project agrees with a fresh map.
TEST(CliFailures, MoveWithAPageThatCannotBeWrittenIsUndone) {
    Site site;
    const nlohmann::json before = site.broken(site.home);
    const std::string big = readFile(site.root + "/big.htm");
    const std::string p = readFile(site.root + "/sub/p.htm");
    const CliResult r = cli(site.dir, {"move", site.root + "/a.htm", site.root + "/dest"}, 4096);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(contains(r.err, "nothing was done")) << r.err;
    EXPECT_TRUE(contains(r.err, "the move has been undone")) << r.err;
    EXPECT_TRUE(contains(r.err, site.root + "/big.htm: write: File too large")) << r.err;
    EXPECT_EQ(readFile(site.root + "/big.htm"), big);
    EXPECT_EQ(readFile(site.root + "/sub/p.htm"), p);
    EXPECT_TRUE(fs::exists(site.root + "/a.htm"));
    EXPECT_FALSE(fs::exists(site.root + "/dest/a.htm"));

    const nlohmann::json saved = site.broken(site.root + "/index.wsp");
    EXPECT_EQ(saved, before);
    EXPECT_EQ(site.broken(site.home), before);
}

// The system refuses part of the work: nothing is done (2), the reason is
// given, never "answered Cancel", also with --yes-to-all.
TEST(CliFailures, RefusalsAreNamedNeverAnsweredCancel) {
    struct Case {
        const char* name;
        const char* refused;  // below the site
        const char* source;
        const char* failed;   // the file named
        bool rootOnly;        // an immutable page; as an ordinary user it is merely read-only
        bool rename = false;  // renamed to q.htm instead of moved into dest
    };
    const Case cases[] = {
        {"destination folder refused", "dest", "a.htm", "a.htm", false},
        {"source folder refused", "sub", "sub/p.htm", "sub/p.htm", false},
        {"referring page's folder refused", "sub", "a.htm", "sub/p.htm", false},
        {"immutable referring page", "sub/p.htm", "a.htm", "sub/p.htm", true},
        {"rename in a refused folder", "sub", "sub/p.htm", "sub/p.htm", false, true},
        {"rename with a referring page's folder refused", "sub", "a.htm", "sub/p.htm", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && ::geteuid() != 0) continue;
        Site site;
        const nlohmann::json before = site.broken(site.home);
        CliResult r;
        {
            WriteRefusal refusal(site.root + "/" + c.refused);
            if (!refusal.active()) {
                std::cerr << "skipping case '" << c.name << "': " << WriteRefusal::kSkipReason << "\n";
                continue;
            }
            r = c.rename ? cli(site.dir, {"rename", "--yes-to-all", site.root + "/" + c.source, "q.htm"})
                         : cli(site.dir, {"move", "--yes-to-all", site.root + "/" + c.source, site.root + "/dest"});
        }
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_FALSE(contains(r.err, "answered Cancel")) << r.err;
        EXPECT_TRUE(contains(r.err, "nothing was done")) << r.err;
        EXPECT_TRUE(contains(r.err, "  " + site.root + "/" + c.failed + ": ")) << r.err;
        EXPECT_EQ(site.broken(site.root + "/index.wsp"), before);
        EXPECT_EQ(site.broken(site.home), before) << "nothing moved";
    }
}

// The pages are rewritten but the link map does not fit: the move says so
// and counts as partly done, never as done.
TEST(CliFailures, MoveWhoseLinkMapCannotBeSavedIsPartlyDone) {
    Site site;
    std::string many = "<p>many</p>\n";
    for (int i = 0; i < 150; ++i) many += "<a href=\"m" + std::to_string(i) + ".htm\">m</a>\n";
    ASSERT_LT(many.size(), 4096u);
    site.dir.write("site/many.htm", many);
    site.dir.write("site/index.html", readFile(site.home) + "<a href=\"many.htm\">many</a>\n");
    fs::remove(site.root + "/big.htm");
    ASSERT_EQ(cli(site.dir, {"map", "--yes", site.home}).status, 0);
    ASSERT_GT(fs::file_size(site.root + "/index.wsm"), 4096u);

    const CliResult r = cli(site.dir, {"move", site.root + "/a.htm", site.root + "/dest"}, 4096);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "Could not write out the link map file \"" + site.root + "/index.wsm\"")) << r.err;
    EXPECT_TRUE(contains(r.err, "File too large")) << r.err;
    EXPECT_TRUE(contains(r.err, "could not save the project")) << r.err;
    EXPECT_TRUE(contains(readFile(site.root + "/sub/p.htm"), "../dest/a.htm"));
    EXPECT_TRUE(contains(readFile(site.home), "dest/a.htm"));

    // The stale link map is never trusted: the next open finishes the move
    // by mapping the site afresh, and saves that map.
    const CliResult next = cli(site.dir, {"check", "--json", site.root + "/index.wsp"});
    EXPECT_TRUE(contains(next.err, "It has been finished, and the link map is made afresh.")) << next.err;
    EXPECT_EQ(nlohmann::json::parse(next.out, nullptr, false)["broken"], site.broken(site.home));
    EXPECT_FALSE(fs::exists(site.root + "/index.wsp.journal"));
    EXPECT_EQ(site.broken(site.root + "/index.wsp"), site.broken(site.home));
}

// A map whose link map does not fit on the disk: the first map of a site
// leaves no project file or link map at all (an empty one would stop every
// later command), and a map that was to replace a project leaves the old
// pair as it was, so that the project still opens.
TEST(CliFailures, AMapThatCannotWriteItsFilesLeavesNoneOrTheOldPair) {
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first map of the site" : "map replacing a project");
        TempDir dir;
        const std::string root = dir.str() + "/site";
        const std::string home = root + "/index.html";
        fs::create_directories(dir.str() + "/.home");
        std::string index = "<a href=\"a.htm\">a</a>\n";
        dir.write("site/a.htm", "<p>a</p>\n");
        if (!first) {
            dir.write("site/index.html", index);
            ASSERT_EQ(cli(dir, {"map", home}).status, 0);
            // A pocket that a fresh map would not write: the old project file is told from a new one.
            dir.write("site/index.wsp", readFile(root + "/index.wsp") + "[ Bag ]\nfavourites\n" + root + "/a.htm\n");
        }
        const std::string oldProject = first ? "" : readFile(root + "/index.wsp");
        const std::string oldMap = first ? "" : readFile(root + "/index.wsm");
        // Links enough that the link map outgrows the limit the project file fits in.
        for (int i = 0; i < 200; ++i) index += "<a href=\"missing" + std::to_string(i) + ".htm\">m</a>\n";
        dir.write("site/index.html", index);

        const CliResult r = cli(dir, {"map", "--yes", home}, 4096);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(contains(r.err, "File too large")) << r.err;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(root)) left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        const std::vector<std::string> want =
            first ? std::vector<std::string>{"a.htm", "index.html"}
                  : std::vector<std::string>{"a.htm", "index.html", "index.wsm", "index.wsp"};
        EXPECT_EQ(left, want) << "no empty, partial or temporary project file or link map";
        if (!first) {
            EXPECT_EQ(readFile(root + "/index.wsp"), oldProject);
            EXPECT_EQ(readFile(root + "/index.wsm"), oldMap);
            EXPECT_EQ(cli(dir, {"check", root + "/index.wsp"}).status, 0) << "the old project still opens";
        }

        // With room on the disk, the same map goes through.
        const CliResult again = cli(dir, {"map", "--yes", home});
        EXPECT_EQ(again.status, 0) << again.err;
        const CliResult check = cli(dir, {"check", "--json", root + "/index.wsp"});
        EXPECT_EQ(nlohmann::json::parse(check.out, nullptr, false)["broken"].size(), 200u) << check.err;
    }
}

// An interrupted move whose undo cannot put a file back (the folder it came
// from is gone): check says that the move could not be undone, and only
// that, keeps the journal for the next open, and every operation waits.
TEST(CliFailures, ARecoveryThatCannotFinishSaysSoAndKeepsItsJournal) {
    Site site;
    const std::string journal = site.root + "/index.wsp.journal";
    site.dir.write("site/index.wsp.journal", "corvell-journal 1\noperation\tmove\nroot\t" + site.root +
                                                 "\nstep\tmove\t" + site.root + "/gone/x.htm\t" + site.root +
                                                 "/a.htm\t0\nplanned\n");
    const CliResult check = cli(site.dir, {"check", site.root + "/index.wsp"});
    EXPECT_TRUE(contains(check.err,
                         "The last move on this project was interrupted before it was complete. It could "
                         "not be undone completely."))
        << check.err;
    EXPECT_TRUE(contains(check.err, site.root + "/a.htm: ")) << check.err;
    EXPECT_FALSE(contains(check.err, "It has been undone")) << check.err;
    EXPECT_FALSE(contains(check.err, "every file is where it was before")) << check.err;
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_EQ(readFile(site.root + "/a.htm"), "<p>a</p>\n");

    const CliResult move = cli(site.dir, {"move", site.root + "/a.htm", site.root + "/dest"});
    EXPECT_EQ(move.status, 2) << move.err;
    EXPECT_TRUE(contains(move.err, "an earlier operation's journal is still there")) << move.err;
    EXPECT_TRUE(fs::exists(site.root + "/a.htm"));
    EXPECT_TRUE(fs::exists(journal));
}
