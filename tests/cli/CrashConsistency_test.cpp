// A move killed with SIGKILL at many points of its transaction: corvell-cli
// stops itself after step N (CORVELL_STOP_AFTER_STEP), and the next command
// on the project finishes or undoes the move. Afterwards every file of the
// site holds exactly the bytes of before the move or of a clean move, no
// temporary file of ours is left, and the saved link map reports exactly
// the broken links of that state.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "common/TempDir.h"

using corvell::test::cli;
using corvell::test::CliResult;
using corvell::test::readFile;
using corvell::test::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr int kPages = 1500;
constexpr int kMoved = 10;  // pages in the folder that moves

// index.html links to every page, to the pages of sub/ and to one missing
// page; each page links back, to a page of sub/ and to the style sheet;
// each page of sub/ links to a page, to the home page and to a missing page.
void writeSite(const TempDir& dir) {
    std::string index = "<html><body>\n<a href=\"missing.htm\">missing</a>\n";
    for (int k = 0; k < kMoved; ++k) index += "<a href=\"sub/s" + std::to_string(k) + ".htm\">s</a>\n";
    for (int n = 0; n < kPages; ++n) index += "<a href=\"pages/p" + std::to_string(n) + ".htm\">p</a>\n";
    dir.write("site/index.html", index + "</body></html>\n");
    dir.write("site/style.css", "body { background: url(\"sub/bg.png\") }\n");
    for (int n = 0; n < kPages; ++n) {
        dir.write("site/pages/p" + std::to_string(n) + ".htm",
                  "<html><head><link rel=\"stylesheet\" href=\"../style.css\"></head><body>\n"
                  "<a href=\"../index.html\">home</a> <a href=\"../sub/s" +
                      std::to_string(n % kMoved) + ".htm#top\">s</a>\n</body></html>\n");
    }
    for (int k = 0; k < kMoved; ++k) {
        dir.write("site/sub/s" + std::to_string(k) + ".htm", "<a href=\"../pages/p" + std::to_string(k) +
                                                                 ".htm\">p</a> <a href=\"../index.html\">home</a>"
                                                                 " <a href=\"../nowhere.htm\">gone</a>\n");
    }
    dir.write("site/sub/bg.png", "png");
    fs::create_directories(dir.path() / "site/dest");
}

// Every file of the site but the project's own, by path below the site.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext == ".wsp" || ext == ".wsm") continue;
        files[fs::relative(entry.path(), root).string()] = readFile(entry.path());
    }
    return files;
}

std::vector<std::string> strays(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".corvell-") != std::string::npos || name.ends_with(".journal"))
            found.push_back(entry.path().string());
    }
    return found;
}

// Broken targets with their referrers, below the site, from check --json.
std::set<std::string> broken(const CliResult& r, const std::string& root) {
    std::set<std::string> out;
    const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    if (j.is_discarded()) return {"(no JSON: " + r.err + ")"};
    const auto rel = [&](std::string p) { return p.starts_with(root) ? p.substr(root.size()) : p; };
    for (const auto& b : j["broken"])
        for (const auto& referrer : b["referrers"])
            out.insert(rel(b["target"].get<std::string>()) + " <- " + rel(referrer.get<std::string>()));
    return out;
}

void copyTree(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

}  // namespace

TEST(CrashConsistency, AMoveKilledAtAnyStepIsFinishedOrUndoneAtTheNextOpen) {
    TempDir dir;
    writeSite(dir);
    fs::create_directories(dir.path() / ".home");
    const fs::path site = dir.path() / "site";
    const std::string root = site.string() + "/";
    const std::string wsp = site.string() + "/index.wsp";
    ASSERT_EQ(cli(dir, {"map", site.string() + "/index.html"}).status, 0);
    const fs::path pristine = dir.path() / "pristine";
    copyTree(site, pristine);
    const std::map<std::string, std::string> before = snapshot(site);
    const std::set<std::string> brokenBefore = broken(cli(dir, {"check", "--json", wsp}), root);
    ASSERT_EQ(brokenBefore.size(), 1u + kMoved);

    const std::vector<std::string> move = {"move", site.string() + "/sub", site.string() + "/dest"};
    const CliResult clean = cli(dir, move);
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::map<std::string, std::string> after = snapshot(site);
    const std::set<std::string> brokenAfter = broken(cli(dir, {"check", "--json", wsp}), root);
    ASSERT_NE(after, before);
    ASSERT_EQ(brokenAfter.size(), 1u + kMoved);
    ASSERT_NE(brokenAfter, brokenBefore);
    EXPECT_EQ(broken(cli(dir, {"check", "--json", site.string() + "/index.html"}), root), brokenAfter);

    // The steps of this move: the folder made, the files moved, the folder
    // removed; every page staged (the home page, the pages, the moved pages,
    // the style sheet); the commit; every page put in place; the save.
    const int planned = 1 + kMoved + 1 + 1;
    const int staged = 1 + kPages + kMoved + 1;
    const int commit = planned + staged + 1;
    const int last = commit + staged + 1;
    const std::vector<int> stops = {1,          2,      planned - 1, planned,      planned + 1, planned + 700,
                                    commit - 1, commit, commit + 1,  commit + 900, last - 1,    last};
    for (const int stop : stops) {
        SCOPED_TRACE("killed after step " + std::to_string(stop));
        copyTree(pristine, site);
        const CliResult killed = cli(dir, move, 0, {{"CORVELL_STOP_AFTER_STEP", std::to_string(stop)}});
        ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
        const bool finished = stop >= commit;

        const CliResult check = cli(dir, {"check", "--json", wsp});
        EXPECT_NE(check.err.find(finished ? "It has been finished" : "It has been undone"), std::string::npos)
            << check.err;
        EXPECT_TRUE(snapshot(site) == (finished ? after : before)) << "the site is as before or as after";
        EXPECT_EQ(strays(site), std::vector<std::string>{});
        EXPECT_EQ(broken(check, root), finished ? brokenAfter : brokenBefore);
        // Recovered once: the next open finds nothing to do.
        const CliResult again = cli(dir, {"check", "--json", wsp});
        EXPECT_EQ(again.err.find("interrupted"), std::string::npos) << again.err;
        EXPECT_EQ(broken(again, root), finished ? brokenAfter : brokenBefore);
    }
    // A fresh map of the last site agrees with what the saved map said.
    EXPECT_EQ(broken(cli(dir, {"check", "--json", site.string() + "/index.html"}), root), brokenAfter);
}

namespace {

// Every file with its bytes and every folder, by path below root; the
// project's own files and the operation journal left out.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            tree[rel + "/"] = "(folder)";
            continue;
        }
        const std::string ext = entry.path().extension().string();
        if (ext != ".wsp" && ext != ".wsm" && ext != ".journal") tree[rel] = readFile(entry.path());
    }
    return tree;
}

// s0/ holds a page and three folders, each with a page and a folder with a
// page again; the pages link to one another across the folders and to the
// home page, which links to every page of s0/. styles/ is where s0/ goes.
void writeFolderSite(const TempDir& dir) {
    std::string index = "<html><body>\n<a href=\"s0/a.htm\">a</a>\n";
    for (int k = 0; k < 3; ++k) {
        const std::string d = "s0/d" + std::to_string(k);
        index += "<a href=\"" + d + "/p.htm\">p</a> <a href=\"" + d + "/e/q.htm\">q</a>\n";
        dir.write("site/" + d + "/p.htm",
                  "<a href=\"../../index.html\">home</a> <a href=\"e/q.htm\">q</a> <a href=\"../a.htm\">a</a>\n");
        dir.write("site/" + d + "/e/q.htm",
                  "<a href=\"../../../index.html\">home</a> <a href=\"../p.htm\">p</a>"
                  " <link rel=\"stylesheet\" href=\"../../../styles/main.css\">\n");
    }
    dir.write("site/index.html", index + "</body></html>\n");
    dir.write("site/s0/a.htm", "<a href=\"d0/p.htm\">p</a> <a href=\"../index.html\">home</a>\n");
    dir.write("site/styles/main.css", "body { color: black }\n");
}

}  // namespace

// A folder moved into another folder, killed after each of its steps in
// turn until a run goes through: into a new folder, where the move makes
// the folder and every folder below it anew, and into a folder of that
// name already there, where it replaces files in the way. The next open
// undoes the move, leaving none of the folders it made and every file it
// was to replace, or finishes it; undone, the same move then goes through.
TEST(CrashConsistency, AFolderMoveKilledAtAnyStepLeavesNoFolderItMadeAndCanBeRunAgain) {
    struct Case {
        const char* name;
        bool replacing;  // styles/s0/ is there already, with files in the way
    };
    for (const Case& c : {Case{"into a new folder", false}, Case{"over files in the way", true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFolderSite(dir);
        if (c.replacing) {
            dir.write("site/styles/s0/a.htm", "in the way\n");
            dir.write("site/styles/s0/d1/p.htm", "in the way too\n");
        }
        fs::create_directories(dir.path() / ".home");
        const fs::path site = dir.path() / "site";
        const std::string wsp = site.string() + "/index.wsp";
        ASSERT_EQ(cli(dir, {"map", site.string() + "/index.html"}).status, 0);
        const fs::path pristine = dir.path() / "pristine";
        copyTree(site, pristine);
        const std::map<std::string, std::string> before = treeOf(site);

        const std::vector<std::string> move = {"move", "--yes-to-all", site.string() + "/s0",
                                               site.string() + "/styles"};
        const CliResult clean = cli(dir, move);
        ASSERT_EQ(clean.status, 0) << clean.err;
        const std::map<std::string, std::string> after = treeOf(site);
        ASSERT_TRUE(after.contains("styles/s0/d2/e/"));
        ASSERT_FALSE(after.contains("s0/"));

        int undone = 0, finished = 0;
        for (int stop = 1; stop < 500; ++stop) {
            SCOPED_TRACE("killed after step " + std::to_string(stop));
            copyTree(pristine, site);
            const CliResult killed = cli(dir, move, 0, {{"CORVELL_STOP_AFTER_STEP", std::to_string(stop)}});
            if (killed.signal == 0) {
                // Past the last step: the move ran to its end.
                EXPECT_EQ(killed.status, 0) << killed.err;
                EXPECT_TRUE(treeOf(site) == after);
                break;
            }
            ASSERT_EQ(killed.signal, SIGKILL) << killed.err;

            const CliResult check = cli(dir, {"check", "--json", wsp});
            const bool wasFinished = check.err.find("It has been finished") != std::string::npos;
            EXPECT_TRUE(wasFinished || check.err.find("It has been undone") != std::string::npos) << check.err;
            EXPECT_EQ(strays(site), std::vector<std::string>{});
            if (wasFinished) {
                ++finished;
                EXPECT_TRUE(treeOf(site) == after) << "finished: the site is as after the move";
                continue;
            }
            ++undone;
            if (!c.replacing) {
                EXPECT_FALSE(fs::exists(site / "styles/s0")) << "no folder the move made is left";
            }
            EXPECT_TRUE(treeOf(site) == before) << "undone: every file and folder is as before";
            const CliResult again = cli(dir, move);
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_TRUE(treeOf(site) == after) << "the same move goes through";
        }
        EXPECT_GT(undone, 0);
        EXPECT_GT(finished, 0);
    }
}
