// Runs the real corvell-cli binary on generated sites in temporary folders.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/TempDir.h"

using corvell::test::readFile;
using corvell::test::TempDir;

namespace {

// Runs the command-line program through a shell on sites in temporary folders and checks exit
// status, output and the files left on disk. Sites are either a few hand-written pages or come
// from the generator script, whose manifest lists the broken links and orphans that check must
// find. run() carries out one command and returns its result in a CliRun, whose status stays -1 if
// the command could not be started. Tests that open a saved project call map first, since that
// writes the index.wsp and index.wsm which later commands read.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;  // only when asked for
};

// The arguments go into the shell command as they are, so the shell splits them at spaces and
// paths in them must hold no spaces or special characters. run("map --yes x") becomes the
// program's path followed by map --yes x 2>'/dev/null'.
CliRun run(const std::string& args, const std::string& errFile = "/dev/null") {
    CliRun r;
    const std::string command = std::string(CORVELL_CLI) + " " + args + " 2>'" + errFile + "'";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // pclose waits for the command and returns a wait status, not an exit code, so it has to be
    // unpacked. Output is read to its end first, otherwise a command with much to say could block
    // on a full pipe.
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // Read only after pclose, when the command has ended and the file is complete.
    if (errFile != "/dev/null") r.err = readFile(errFile);
    return r;
}

// The fixed seed makes the same site on every run. ASSERT_EQ needs a function returning void and
// leaves only this helper, not the test that called it.
void generate(const TempDir& dir, int pages, int broken, int orphans) {
    const std::string cmd = "/usr/bin/python3 " CORVELL_SOURCE_DIR "/scripts/gen-site.py " + dir.str() +
                            "/site --pages " + std::to_string(pages) + " --seed 7 --broken " + std::to_string(broken) +
                            " --orphans " + std::to_string(orphans);
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// 80 pages with every link form the generator knows, and a manifest beside
// the site folder.
void generateLinkForms(const std::string& site) {
    // The page count, the seed and the other options decide what map saves, so the golden files
    // compared in the last test depend on them.
    const std::string cmd = "/usr/bin/python3 " CORVELL_SOURCE_DIR "/scripts/gen-site.py " + site +
                            " --pages 80 --seed 5 --broken 4 --orphans 2 --link-forms >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace

TEST(CorvellCli, VersionHelpAndUsageErrors) {
    CliRun v = run("--version");
    EXPECT_EQ(v.status, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(v.out.rfind("corvell-cli ", 0), 0u);
    EXPECT_EQ(run("--help").status, 0);
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("frobnicate").status, 2);
    EXPECT_EQ(run("check").status, 2);
    // A start page that does not exist gives 2, like a usage error; 1 is for a check that ran and
    // found something broken.
    EXPECT_EQ(run("check /nonexistent/index.html").status, 2);
    EXPECT_EQ(run("map --bogus x.html").status, 2);
}

TEST(CorvellCli, CheckMatchesTheGeneratedSiteAndWritesNothing) {
    TempDir dir;
    generate(dir, 60, 4, 3);
    const nlohmann::json manifest = nlohmann::json::parse(readFile(dir.path() / "site.manifest.json"));
    CliRun r = run("check --json " + dir.str() + "/site/index.html");
    EXPECT_EQ(r.status, 1);
    const nlohmann::json got = nlohmann::json::parse(r.out);
    EXPECT_GT(got["documents"].get<int>(), 60);
    EXPECT_GT(got["links"].get<int>(), 60);
    // With equal sizes and no target listed twice, the loop over the reported targets is enough: a
    // target missing from the report would leave the counts unequal.
    ASSERT_EQ(got["broken"].size(), manifest["broken"].size());
    for (const auto& b : got["broken"]) {
        const std::string target = b["target"];
        SCOPED_TRACE(target);
        // Has to stop the test here, because operator[] on a const JSON object is undefined for a
        // key that is not there.
        ASSERT_TRUE(manifest["broken"].contains(target));
        EXPECT_EQ(b["referrers"], manifest["broken"][target]);
        EXPECT_EQ(b["error"], "File does not exist");
    }
    EXPECT_EQ(got["orphans"], manifest["orphans"]);
    // check only reports: neither a project file nor a link map may appear beside the home page.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "site" / "index.wsp"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "site" / "index.wsm"));
}

TEST(CorvellCli, MapWritesTheProjectAndKeepsAnExistingOneWithoutYes) {
    TempDir dir;
    generate(dir, 30, 2, 1);
    const std::string home = dir.str() + "/site/index.html";
    CliRun first = run("map " + home);
    // map succeeds although the site has two broken links; only check turns them into status 1.
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_NE(first.out.find("Orphans: 1\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("Broken links: 2\n"), std::string::npos) << first.out;
    const auto wsp = dir.path() / "site" / "index.wsp";
    ASSERT_TRUE(std::filesystem::exists(wsp));
    ASSERT_TRUE(std::filesystem::exists(dir.path() / "site" / "index.wsm"));
    const std::string project = readFile(wsp);
    EXPECT_EQ(project.rfind("Corvell Version 2.03\n[ Home Page ]\nfile://", 0), 0u) << project;

    // An existing project without --yes has a status of its own, 3, and the file must keep its
    // bytes.
    EXPECT_EQ(run("map " + home).status, 3);
    EXPECT_EQ(readFile(wsp), project);
    EXPECT_EQ(run("map --yes " + home).status, 0);

    // The saved project checks the same as the site itself, without rewriting it.
    const std::string map = readFile(dir.path() / "site" / "index.wsm");
    CliRun fromProject = run("check --json " + wsp.string());
    CliRun fromHome = run("check --json " + home);
    EXPECT_EQ(fromProject.status, 1);
    EXPECT_EQ(nlohmann::json::parse(fromProject.out), nlohmann::json::parse(fromHome.out));
    EXPECT_EQ(readFile(wsp), project);
    EXPECT_EQ(readFile(dir.path() / "site" / "index.wsm"), map);
}

TEST(CorvellCli, BadProjectFilesFailCleanly) {
    TempDir dir;
    dir.write("site/index.html", "<a href=a.html>a</a>");
    dir.write("site/a.html", "fine");
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after 36 bytes.
    auto bad = dir.write("site/bad.wsp", std::string("Corvell Version 2.03\n[ Link Map ]\n\n\xff\x00junk", 40));
    EXPECT_EQ(run("check " + bad.string()).status, 2);
    auto garbled = dir.write("site/garbled.wsm", "NVPStream 1 5 true {x");
    // This project file is well formed and names a home page, so the failure has to come from the
    // garbled link map it points to.
    auto wsp = dir.write("site/g.wsp", "Corvell Version 2.03\n[ Home Page ]\nfile://" + dir.str() +
                                           "/site/index.html\n[ Link Map ]\n" + garbled.string() + "\n");
    EXPECT_EQ(run("check " + wsp.string()).status, 2);
    // The pages themselves have no broken links, which ties the two failures above to the project
    // files.
    CliRun clean = run("check " + dir.str() + "/site/index.html");
    EXPECT_EQ(clean.status, 0);
    EXPECT_NE(clean.out.find("Broken link targets: 0"), std::string::npos);
}

TEST(CorvellCli, MoveAndRenameKeepLinksIntact) {
    TempDir dir;
    generate(dir, 40, 2, 1);
    const std::string site = dir.str() + "/site";
    ASSERT_EQ(run("map " + site + "/index.html").status, 0);
    const nlohmann::json before = nlohmann::json::parse(run("check --json " + site + "/index.wsp").out);

    // The new name is a bare file name; the page stays in its folder.
    EXPECT_EQ(run("rename " + site + "/page1.html first.html").status, 0);
    EXPECT_TRUE(std::filesystem::exists(site + "/first.html"));
    std::filesystem::create_directories(site + "/moved");
    // Takes a folder and a file in one command. The last argument is the destination, which the
    // test has to create beforehand.
    EXPECT_EQ(run("move " + site + "/s1 " + site + "/css/site.css " + site + "/moved").status, 0);
    EXPECT_TRUE(std::filesystem::exists(site + "/moved/s1"));

    // A fresh map of the changed site finds the same broken links as before.
    const nlohmann::json after = nlohmann::json::parse(run("check --json " + site + "/index.html").out);
    // Only the number of broken targets is compared, since their paths and referrers can change
    // with the move.
    EXPECT_EQ(after["broken"].size(), before["broken"].size()) << after.dump(1);
    EXPECT_EQ(after["documents"], before["documents"]);
    // The home page did not move, but its link to the style sheet must have been rewritten to the
    // new place.
    EXPECT_NE(readFile(site + "/index.html").find("moved/site.css"), std::string::npos);

    // A source that does not exist and a missing destination give 2, whereas a complete command
    // whose move is refused gives 1.
    EXPECT_EQ(run("rename " + site + "/nothing.html x.html").status, 2);
    EXPECT_EQ(run("move " + site + "/index.html").status, 2);
    EXPECT_EQ(run("move " + site + "/index.html " + site + "/moved").status, 1) << "the home page stays";

    // A move onto the file itself through a symlinked alias of its folder is
    // refused, and the file stays.
    std::filesystem::create_directory_symlink("moved", site + "/alias");
    const std::string css = readFile(site + "/moved/site.css");
    // The two paths differ as text but lead to the same file, so comparing names alone would not
    // notice it. The next command does the same with the folder itself.
    EXPECT_EQ(run("move " + site + "/alias/site.css " + site + "/moved").status, 1);
    EXPECT_EQ(run("move " + site + "/moved " + site + "/alias").status, 1);
    EXPECT_EQ(readFile(site + "/moved/site.css"), css);
}

// A file named .wsp that is not a project: every command that opens a
// project refuses it with the window's message and exit status 2, and the
// file is left as it was.
TEST(CorvellCli, FilesThatAreNotProjectsAreRefused) {
    TempDir dir;
    dir.write("site/index.html", "<a href=a.html>a</a>");
    dir.write("site/a.html", "fine");
    std::string random(100 * 1024, '\0');
    // A fixed starting value gives the same 100 KiB on every run, so a failure can be repeated.
    // The unsigned arithmetic wraps on overflow, which is well defined.
    unsigned state = 99;
    for (char& c : random) {
        state = state * 1103515245u + 12345u;
        // Takes higher bits of the state, because the lowest bits of such a generator repeat after
        // a few steps.
        c = static_cast<char>(state >> 16);
    }
    const std::pair<const char*, std::string> files[] = {
        {"site/x.wsp", random},
        {"site/notes.wsp", "Shopping list\nkite string, ripstop\n"},
    };
    // Kept in the temporary folder but outside the site, so the captured messages do not add a
    // file to it.
    const std::string err = dir.str() + "/stderr.txt";
    for (const auto& [name, bytes] : files) {
        const std::string wsp = dir.write(name, bytes).string();
        SCOPED_TRACE(wsp);
        // Compared in full below, so any further line on standard error fails the test as well.
        const std::string message =
            "corvell-cli: The selected project\n\"" + wsp +
            "\"\ncould not be opened.\nIt is not a Corvell project file: it names no home page.\n";
        // The move and the rename name a real page, so a command that went on past the bad project
        // would leave a trace: a.html gone or b.html there.
        const std::string commands[] = {
            "check " + wsp,
            "check --json " + wsp,
            "move --project " + wsp + " " + dir.str() + "/site/a.html " + dir.str() + "/site/..",
            "rename --project " + wsp + " " + dir.str() + "/site/a.html b.html",
        };
        for (const std::string& command : commands) {
            SCOPED_TRACE(command);
            const CliRun r = run(command, err);
            EXPECT_EQ(r.status, 2);
            // Holds for --json too: a refused project yields no JSON at all, not an empty report.
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, message);
        }
        // Given as a home page, a project file's name is refused before
        // anything is written.
        EXPECT_EQ(run("map --yes " + wsp).status, 2);
        // Checked after all the commands, so it covers each of them, including map --yes on the
        // same name.
        EXPECT_EQ(readFile(wsp), bytes);
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "site/a.html"));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "site/b.html"));
    }
}

// A link whose letter case differs from the file: check names the file on
// disk, in the text and in JSON; other broken targets carry no such field.
TEST(CorvellCli, CheckNamesTheFileWhoseLetterCaseDiffers) {
    TempDir dir;
    // The second link has the right letter case and must not be reported, which leaves three
    // broken targets. guide/Missing.html lies in an existing folder but matches no file in any
    // letter case.
    dir.write("site/index.html",
              "<a href=\"Guide/Kites.HTML\">a</a> <a href=\"guide/kites.html\">b</a> <a href=\"gone.html\">c</a>"
              " <a href=\"guide/Missing.html\">d</a>");
    dir.write("site/guide/kites.html", "fine");
    const std::string site = dir.str() + "/site";
    struct Want {
        std::string target;
        std::string onDisk;
    };
    // An empty onDisk means that the report must not contain the field.
    const Want wants[] = {
        {site + "/Guide/Kites.HTML", site + "/guide/kites.html"},
        {site + "/gone.html", ""},
        {site + "/guide/Missing.html", ""},
    };

    const CliRun text = run("check " + site + "/index.html");
    EXPECT_EQ(text.status, 1);
    const std::string expected = "  " + wants[0].target + " (File does not exist)\n      letter case differs from " +
                                 wants[0].onDisk + "\n      linked from " + site + "/index.html\n";
    EXPECT_NE(text.out.find(expected), std::string::npos) << text.out;
    // Searches on from the end of the first match, so it finds the note only if a later target
    // carries one too.
    EXPECT_EQ(text.out.find("letter case differs from", text.out.find(expected) + expected.size()), std::string::npos)
        << text.out;

    const CliRun json = run("check --json " + site + "/index.html");
    EXPECT_EQ(json.status, 1);
    const nlohmann::json got = nlohmann::json::parse(json.out);
    ASSERT_EQ(got["broken"].size(), 3u) << json.out;
    for (const Want& w : wants) {
        SCOPED_TRACE(w.target);
        const auto it = std::find_if(got["broken"].begin(), got["broken"].end(),
                                     [&](const nlohmann::json& b) { return b["target"] == w.target; });
        // Stops the test before the iterator is used, since the end position must not be
        // dereferenced.
        ASSERT_NE(it, got["broken"].end());
        if (w.onDisk.empty()) EXPECT_FALSE(it->contains("case_differs_from"));
        else EXPECT_EQ((*it)["case_differs_from"], w.onDisk);
    }
}

// A saved project checks exactly as a fresh map of the same site, on a
// generated site with every link form (folder links, queries, references,
// style sheets, srcset, a symlinked folder, a letter-case mismatch); both
// agree with the generator's manifest.
TEST(CorvellCli, SavedProjectChecksAsAFreshMapWithEveryLinkForm) {
    TempDir dir;
    const std::string site = dir.str() + "/site";
    generateLinkForms(site);
    const nlohmann::json manifest = nlohmann::json::parse(readFile(dir.path() / "site.manifest.json"));

    ASSERT_EQ(run("map " + site + "/index.html").status, 0);
    const CliRun saved = run("check --json " + site + "/index.wsp");
    const CliRun fresh = run("check --json " + site + "/index.html");
    EXPECT_EQ(saved.status, 1);
    EXPECT_EQ(fresh.status, 1);
    const nlohmann::json a = nlohmann::json::parse(saved.out);
    const nlohmann::json b = nlohmann::json::parse(fresh.out);
    // The saved project and the fresh map are compared with each other first, so comparing only
    // the fresh one with the manifest below covers both.
    EXPECT_EQ(a["documents"], b["documents"]);
    EXPECT_EQ(a["links"], b["links"]);
    EXPECT_EQ(a["broken"], b["broken"]);
    EXPECT_EQ(a["orphans"], b["orphans"]);

    // check reports an array of objects and the manifest an object keyed by target. Both are
    // turned into the same kind of map; the order of targets then no longer matters, but the order
    // of referrers still does.
    std::map<std::string, std::vector<std::string>> broken;
    for (const auto& t : b["broken"]) broken[t["target"]] = t["referrers"].get<std::vector<std::string>>();
    std::map<std::string, std::vector<std::string>> want;
    for (const auto& [t, refs] : manifest["broken"].items()) want[t] = refs.get<std::vector<std::string>>();
    EXPECT_EQ(broken, want);
    EXPECT_EQ(b["orphans"], manifest["orphans"]);
    for (const auto& t : b["broken"]) {
        SCOPED_TRACE(t.dump());
        const std::string target = t["target"];
        // Tested in both directions: a listed target must name the file on disk, and one that is
        // not listed must not have the field.
        if (manifest["case_differs"].contains(target))
            EXPECT_EQ(t["case_differs_from"], manifest["case_differs"][target]);
        else EXPECT_FALSE(t.contains("case_differs_from"));
    }
}

// The project and link map written for a generated site with every link
// form are byte for byte what earlier versions wrote (golden files, with the
// site's folder written as @SITE@): the in-memory map may change its shape,
// never what it saves.
TEST(CorvellCli, SavedFilesMatchTheGoldenFilesByteForByte) {
    TempDir dir;
    const std::string site = dir.str() + "/site";
    generateLinkForms(site);
    ASSERT_EQ(run("map " + site + "/index.html").status, 0);
    // The temporary folder has a different path on each run, so it is replaced before comparing.
    // The search goes on from the place just replaced, and as the placeholder does not contain the
    // path, the loop ends.
    const auto withPlaceholder = [&](std::string text) {
        for (size_t at = text.find(site); at != std::string::npos; at = text.find(site, at))
            text.replace(at, site.size(), "@SITE@");
        return text;
    };
    const std::string golden = CORVELL_SOURCE_DIR "/tests/cli/golden/linkforms-80";
    // EXPECT_TRUE on the comparison, unlike EXPECT_EQ, does not print both files in full when they
    // differ.
    EXPECT_TRUE(withPlaceholder(readFile(site + "/index.wsp")) == readFile(golden + ".wsp"));
    EXPECT_TRUE(withPlaceholder(readFile(site + "/index.wsm")) == readFile(golden + ".wsm"));
}
