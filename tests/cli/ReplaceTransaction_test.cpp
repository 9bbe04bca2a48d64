// corvell-cli replace as one transaction on the project's journal, run as
// the real binary: killed with SIGKILL at many points of a replace over a
// generated site (CORVELL_STOP_AFTER_STEP), the next command on the project
// leaves every page as before or every page as after and no file of ours;
// refused by the system (a full disk, a refused folder or page, an immutable
// link map), the exit status says whether nothing (2) or part (1) was done
// and every failure is named with the system's reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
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

// Every file below folder by its path there, but the program's own log
// folder, the files the runner captures output in, and (when given) the
// project's own files, which the link-map checks look at instead.
std::map<std::string, std::string> snapshot(const fs::path& folder, bool withProjectFiles) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), folder).string();
        if (rel == ".home/data/corvell/kestrel") {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || rel == ".cli-out" || rel == ".cli-err") continue;
        const std::string ext = it->path().extension().string();
        if (!withProjectFiles && (ext == ".wsp" || ext == ".wsm")) continue;
        files[rel] = readFile(it->path());
    }
    return files;
}

// Files of ours that must not outlive an operation: temporary files and
// journals, anywhere below folder.
std::vector<std::string> strays(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (contains(name, ".corvell-") || name.ends_with(".journal")) found.push_back(entry.path().string());
    }
    return found;
}

// Broken targets with their referrers, below root, from check --json.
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

std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// Every page's style sheet link is retargeted, so the link map after the
// replace differs from the one before: a wrong map shows as well as a
// wrong page.
TEST(ReplaceTransaction, AReplaceKilledAtAnyStepIsFinishedOrUndoneAtTheNextOpen) {
    TempDir dir;
    fs::create_directories(dir.path() / ".home");
    const fs::path site = dir.path() / "site";
    const std::string command = std::string("/usr/bin/python3 '") + CORVELL_SOURCE_DIR + "/scripts/gen-site.py' '" +
                                site.string() + "' --pages 1500 --seed 7 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string root = site.string() + "/";
    const std::string wsp = root + "index.wsp";
    ASSERT_EQ(cli(dir, {"map", root + "index.html"}).status, 0);
    const fs::path pristine = dir.path() / "pristine";
    copyTree(site, pristine);
    const std::map<std::string, std::string> before = snapshot(dir.path(), false);
    const std::set<std::string> brokenBefore = broken(cli(dir, {"check", "--json", wsp}), root);

    const std::vector<std::string> replace = {"replace", "--tag",        "link",     "--attr",       "href",
                                              "--value", "site.css",     "--with",   "link",         "--with-attr",
                                              "href",    "--with-value", "main.css", "--match-case", wsp};
    const CliResult clean = cli(dir, replace);
    ASSERT_EQ(clean.status, 0) << clean.err;
    const int pages = static_cast<int>(lines(clean.out));
    ASSERT_GE(pages, 1500);
    const std::map<std::string, std::string> after = snapshot(dir.path(), false);
    const std::set<std::string> brokenAfter = broken(cli(dir, {"check", "--json", wsp}), root);
    ASSERT_NE(after, before);
    ASSERT_NE(brokenAfter, brokenBefore);
    EXPECT_EQ(broken(cli(dir, {"check", "--json", root + "index.html"}), root), brokenAfter);
    EXPECT_EQ(strays(dir.path()), std::vector<std::string>{});

    // The steps of the replace: every page staged, the commit, every page
    // put in place, the link map saved.
    const int commit = pages + 1;
    const int last = commit + pages + 1;
    const std::vector<int> stops = {
        1, 2, pages / 2, pages - 1, pages, commit, commit + 1, commit + pages / 2, last - 2, last - 1, last};
    for (const int stop : stops) {
        SCOPED_TRACE("killed after step " + std::to_string(stop));
        copyTree(pristine, site);
        const CliResult killed = cli(dir, replace, 0, {{"CORVELL_STOP_AFTER_STEP", std::to_string(stop)}});
        ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
        const bool finished = stop >= commit;

        const CliResult check = cli(dir, {"check", "--json", wsp});
        EXPECT_TRUE(contains(check.err, "The last replace on this project was interrupted")) << check.err;
        EXPECT_TRUE(contains(check.err, finished ? "It has been finished" : "It has been undone")) << check.err;
        EXPECT_TRUE(snapshot(dir.path(), false) == (finished ? after : before))
            << "every page as before or every page as after, nothing outside the site changed";
        EXPECT_EQ(strays(dir.path()), std::vector<std::string>{});
        EXPECT_EQ(broken(check, root), finished ? brokenAfter : brokenBefore);
        // Recovered once: the next open finds nothing to do.
        const CliResult again = cli(dir, {"check", "--json", wsp});
        EXPECT_FALSE(contains(again.err, "interrupted")) << again.err;
        EXPECT_EQ(broken(again, root), finished ? brokenAfter : brokenBefore);
    }
}

// A replace on a bare home page (no project) keeps its journal in the home
// page's folder; the next command given that home page recovers it.
TEST(ReplaceTransaction, AReplaceOnAHomePageKilledBeforeItsCommitIsUndone) {
    TempDir dir;
    fs::create_directories(dir.path() / ".home");
    const std::string home = dir.write("site/index.html", "<p>kite</p><a href=\"a.htm\">a</a>\n").string();
    dir.write("site/a.htm", "<p>kite and kite</p>\n");
    const std::map<std::string, std::string> before = snapshot(dir.path(), true);
    const CliResult killed =
        cli(dir, {"replace", "--text", "kite", "--with", "glider", home}, 0, {{"CORVELL_STOP_AFTER_STEP", "2"}});
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    const CliResult found = cli(dir, {"find", "--text", "kite", home});
    EXPECT_TRUE(contains(found.err, "It has been undone")) << found.err;
    EXPECT_EQ(found.out, "a.htm\t2\nindex.html\t1\n");
    EXPECT_TRUE(snapshot(dir.path(), true) == before);
    EXPECT_EQ(strays(dir.path()), std::vector<std::string>{});
}

// What the system refuses decides the exit status: a page that cannot be
// written leaves every page as it was (2), a link map that cannot be saved
// after every page was replaced is partly done (1) and made afresh at the
// next open. Each failure is named with the system's reason.
TEST(ReplaceTransaction, RefusalsGiveTheExitStatusOfWhatWasDoneWithTheReason) {
    struct Case {
        const char* name;
        const char* refused;  // below the site, refused by WriteRefusal; empty: none
        rlim_t sizeLimit;     // 0: none
        bool bigPage;         // a page holding the query is larger than the limit
        int status;
        const char* failed;              // the file named with its reason
        const char* reason;              // part of the reason; empty: any
        bool renameRefusedOnly = false;  // only an immutable file refuses being renamed over (root)
    };
    const Case cases[] = {
        {"a page past the size limit", "", 4096, true, 2, "big.htm", "write: File too large"},
        {"a refused page", "sub/p.htm", 0, false, 2, "sub/p.htm", "open: "},
        {"a refused folder", "sub", 0, false, 2, "sub/p.htm", "create temporary file: "},
        {"the link map past the size limit", "", 4096, false, 1, "index.wsm", "File too large"},
        {"an immutable link map", "index.wsm", 0, false, 1, "index.wsm", "rename: ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.renameRefusedOnly && ::geteuid() != 0) {
            std::cerr << "skipping case '" << c.name << "': a read-only file is still renamed over\n";
            continue;
        }
        TempDir dir;
        fs::create_directories(dir.path() / ".home");
        const std::string site = dir.str() + "/site";
        const std::string home = site + "/index.html";
        std::string index =
            "<p>kite</p>\n<a href=\"a.htm\">a</a> <a href=\"sub/p.htm\">p</a> <a href=\"big.htm\">b</a>\n";
        // Links enough that the link map outgrows the limit every page fits in.
        for (int i = 0; i < 150; ++i) index += "<a href=\"m" + std::to_string(i) + ".htm\">m</a>\n";
        dir.write("site/index.html", index);
        dir.write("site/a.htm", "<p>a kite</p>\n");
        dir.write("site/sub/p.htm", "<p>kite</p><a href=\"../a.htm\">a</a>\n");
        dir.write("site/big.htm", std::string("<p>") + (c.bigPage ? "kite" : "k") + "</p>\n<!--" +
                                      std::string(c.bigPage ? 16384 : 10, '.') + "-->\n");
        ASSERT_EQ(cli(dir, {"map", home}).status, 0);
        ASSERT_GT(fs::file_size(site + "/index.wsm"), 4096u);
        const std::string wsp = site + "/index.wsp";
        const std::map<std::string, std::string> before = snapshot(dir.path(), false);

        CliResult r;
        {
            std::unique_ptr<WriteRefusal> refusal;
            if (*c.refused) {
                refusal = std::make_unique<WriteRefusal>(site + "/" + c.refused);
                if (!refusal->active()) {
                    std::cerr << "skipping case '" << c.name << "': " << WriteRefusal::kSkipReason << "\n";
                    continue;
                }
            }
            r = cli(dir, {"replace", "--text", "kite", "--with", "glider", wsp}, c.sizeLimit);
        }
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string failed = site + "/" + c.failed;
        if (c.status == 2) {
            EXPECT_TRUE(contains(r.err, "Could not write file.\n" + failed + ": " + c.reason)) << r.err;
            EXPECT_TRUE(contains(r.err, "Nothing was changed: no page was replaced.")) << r.err;
            EXPECT_TRUE(contains(r.err, "replace: nothing was done")) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(snapshot(dir.path(), false) == before) << "every page as it was";
            EXPECT_EQ(strays(dir.path()), std::vector<std::string>{});
            continue;
        }
        EXPECT_TRUE(contains(r.err, "Could not write out the link map file \"" + failed + "\"")) << r.err;
        EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
        EXPECT_TRUE(contains(r.err, "replace: partly done")) << r.err;
        EXPECT_EQ(r.out, "a.htm\t1\nindex.html\t1\nsub/p.htm\t1\n") << "the pages replaced are listed";
        EXPECT_EQ(readFile(site + "/sub/p.htm"), "<p>glider</p><a href=\"../a.htm\">a</a>\n");
        // The map on disk is the one from before: the next open maps afresh.
        const CliResult next = cli(dir, {"find", "--text", "glider", wsp});
        EXPECT_TRUE(contains(next.err, "It has been finished, and the link map is made afresh.")) << next.err;
        EXPECT_EQ(next.out, "a.htm\t1\nindex.html\t1\nsub/p.htm\t1\n");
        EXPECT_EQ(strays(dir.path()), std::vector<std::string>{});
    }
}

// A page the site reaches through a symbolic link (inside the site) is
// replaced where the link points: the link stays a link.
TEST(ReplaceTransaction, APageBehindASymbolicLinkKeepsItsLink) {
    TempDir dir;
    const std::string site = dir.str() + "/site";
    dir.write("site/index.html", "<p>old home</p><a href=\"alias.html\">a</a>");
    dir.write("site/pages/real.html", "<p>old page</p>");
    fs::create_symlink("pages/real.html", site + "/alias.html");
    const CliResult r = cli(dir, {"replace", "--text", "old", "--with", "new", site + "/index.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(site + "/alias.html"));
    EXPECT_EQ(readFile(site + "/pages/real.html"), "<p>new page</p>");
    EXPECT_EQ(readFile(site + "/index.html"), "<p>new home</p><a href=\"alias.html\">a</a>");
}
