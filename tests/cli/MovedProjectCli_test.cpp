// corvell-cli on a copied site (cp -a site site2): every command works on
// the copy as it works on the original, and leaves the original as it was.
// Project files naming a home page that is no file of their folder are
// refused at once. A move that leaves read-only pages linking to the old
// place names them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "common/TempDir.h"
#include "publish/DestinationSite.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

const std::string kMovedNote = "corvell-cli: warning: This project was moved or copied from ";

// Every file and folder below root with its kind, permissions and bytes
// (a symbolic link with its target), by relative path; skip names paths
// (relative, and everything below them) left out.
std::map<std::string, std::string> snapshot(const fs::path& root, const std::vector<std::string>& skip = {}) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), root).string();
        bool skipped = false;
        for (const std::string& s : skip) skipped = skipped || rel == s || rel.starts_with(s + "/");
        if (skipped) {
            if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
            continue;
        }
        const std::string perms = std::to_string(static_cast<unsigned>(it->symlink_status().permissions()));
        if (it->is_symlink()) files[rel] = "link " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) files[rel] = "folder " + perms;
        else files[rel] = perms + " " + test::readFile(it->path());
    }
    return files;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string withoutMovedNote(const std::string& err) {
    std::string out;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(start, end - start);
        if (!line.starts_with(kMovedNote)) out += line;
        start = end;
    }
    return out;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A small site with a style sheet, a picture, a sub folder, a broken link,
// an orphan and a symbolic link, mapped.
void writeSite(const test::TempDir& dir) {
    dir.write("site/index.html",
              "<link rel=\"stylesheet\" href=\"css/site.css\"><a href=\"a.html\">a</a> <a href=\"sub/b.html#top\">b</a>"
              " <img src=\"img/logo.gif\"> <a href=\"missing.html\">gone</a>\n");
    dir.write("site/a.html", "<link rel=\"stylesheet\" href=\"css/site.css\"><a href=\"index.html\">home</a> hello\n");
    dir.write("site/sub/b.html", "<a name=\"top\"></a><a href=\"../a.html\">a</a> <a href=\"../index.html\">i</a>\n");
    dir.write("site/css/site.css", "body { background: url(../img/logo.gif) }\n");
    dir.write("site/img/logo.gif", "GIF89a");
    dir.write("site/lonely.html", "<p>hello, nobody links here</p>\n");
    fs::create_directories(dir.path() / "site/styles");
    fs::create_symlink("a.html", dir.path() / "site/alias.html");
}

struct Command {
    const char* name;
    std::vector<std::string> args;  // "@S" stands for the site's folder
    bool publishes;
};

TEST(MovedProjectCli, EachCommandOnACopyGivesWhatItGivesOnTheOriginal) {
    const std::string project = "@S/index.wsp";
    const Command commands[] = {
        {"map", {"map", "--yes", "@S/index.html"}, false},
        {"check", {"check", project}, false},
        {"check json", {"check", "--json", project}, false},
        {"move", {"move", "@S/css/site.css", "@S/styles"}, false},
        {"move a folder", {"move", "@S/sub", "@S/styles"}, false},
        {"rename", {"rename", "@S/a.html", "first.html"}, false},
        {"replace", {"replace", "--text", "hello", "--with", "goodbye", project}, false},
        {"publish", {"publish", "--site", "Local", "--all", project}, true},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        writeSite(dir);
        const std::string site = dir.str() + "/site", copy = dir.str() + "/site2";
        const std::string dest = dir.str() + "/dest";
        const fs::path appDir = dir.path() / ".home/data/corvell";
        fs::create_directories(appDir);
        SiteList sites;
        sites.sites().push_back({"Local", "", "", "", dest, {}});
        ASSERT_TRUE(sites.save((appDir / "publish.wph").string(), kDefaultPasswordKey));
        test::CliResult r = test::cli(dir, {"map", site + "/index.html"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(std::system(("cp -a '" + site + "' '" + copy + "'").c_str()), 0);

        // The program's own settings and what it publishes may change;
        // nothing else outside the copy may.
        const std::vector<std::string> mayChange = {"site2", ".home", "dest", ".cli-out", ".cli-err"};
        const auto outside = snapshot(dir.path(), mayChange);
        const auto argsFor = [&](const std::string& folder) {
            std::vector<std::string> args;
            for (const std::string& a : c.args) args.push_back(replaceAll(a, "@S", folder));
            return args;
        };

        const test::CliResult onCopy = test::cli(dir, argsFor(copy));
        EXPECT_TRUE(snapshot(dir.path(), mayChange) == outside) << "the original or a file outside changed";
        const bool opens = c.args[0] != "map";
        EXPECT_EQ(count(onCopy.err, kMovedNote), opens ? 1u : 0u) << onCopy.err;
        if (opens) {
            EXPECT_NE(
                onCopy.err.find(kMovedNote + "\"" + site + "\". It now opens as the project of \"" + copy + "\"."),
                std::string::npos)
                << onCopy.err;
        }
        auto copyAfter = snapshot(copy);
        for (auto& [path, bytes] : copyAfter) bytes = replaceAll(bytes, copy, site);
        const auto published = snapshot(dest);
        fs::remove_all(dest);

        const test::CliResult onSite = test::cli(dir, argsFor(site));
        EXPECT_EQ(onCopy.status, onSite.status);
        EXPECT_EQ(replaceAll(onCopy.out, copy, site), onSite.out);
        EXPECT_EQ(replaceAll(withoutMovedNote(onCopy.err), copy, site), onSite.err);
        EXPECT_TRUE(copyAfter == snapshot(site)) << "the copy differs from the original after the same command";
        if (c.publishes) {
            EXPECT_FALSE(published.empty());
            EXPECT_TRUE(published == snapshot(dest));
        }
    }
}

// A project file whose home page is no file of the project's folder: every
// command that opens it refuses it with a message naming the home page and
// exit status 2, at once and writing nothing.
TEST(MovedProjectCli, DamagedHomePageLinesAreRefused) {
    test::TempDir dir;
    writeSite(dir);
    const std::string site = dir.str() + "/site";
    dir.write("elsewhere/other.html", "<p>elsewhere</p>\n");
    ASSERT_EQ(test::cli(dir, {"map", site + "/index.html"}).status, 0);
    const std::string map = site + "/index.wsm";
    const std::string homePages[] = {
        "file:///x]",
        "file:///",
        "file://" + site + "/",
        "file://" + site + "/sub",
        "file://" + dir.str() + "/elsewhere/other.html",
        "http://example.com/index.html",
        "",
    };
    for (const std::string& home : homePages) {
        SCOPED_TRACE(home);
        const std::string text = "Corvell Version 2.03\n[ Home Page ]\n" + home + "\n[ Link Map ]\n" + map + "\n";
        dir.write("site/damaged.wsp", text);
        const auto before = snapshot(dir.path(), {".home", ".cli-out", ".cli-err"});
        const std::vector<std::vector<std::string>> commands = {
            {"check", site + "/damaged.wsp"},
            {"move", "--project", site + "/damaged.wsp", site + "/css/site.css", site + "/styles"},
            {"publish", "--dry-run", "--all", site + "/damaged.wsp"},
        };
        for (const std::vector<std::string>& args : commands) {
            SCOPED_TRACE(args[0]);
            const test::CliResult r = test::cli(dir, args);
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find("The home page \"" + home +
                                 "\" named in the project file is not a file in the "
                                 "project's folder \"" +
                                 site + "\"."),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(snapshot(dir.path(), {".home", ".cli-out", ".cli-err"}) == before);
        }
    }
}

// --skip-read-only leaves a read-only page as it was; the move names it,
// since its link now points at a place that is gone, and says so in its
// exit status.
TEST(MovedProjectCli, PagesLeftLinkingToTheOldPlaceAreNamed) {
    test::TempDir dir;
    writeSite(dir);
    const std::string site = dir.str() + "/site";
    ASSERT_EQ(test::cli(dir, {"map", site + "/index.html"}).status, 0);
    const fs::path readOnly = dir.path() / "site/a.html";
    const std::string before = test::readFile(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const test::CliResult r = test::cli(dir, {"move", "--skip-read-only", site + "/css/site.css", site + "/styles"});
    fs::permissions(readOnly, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("still link to the old place of a moved file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string("\n").append(readOnly.string()).append("\n")), std::string::npos) << r.err;
    // Only the page left is named; the rewritten one is not.
    EXPECT_EQ(r.err.find(site + "/index.html"), std::string::npos) << r.err;
    EXPECT_EQ(test::readFile(readOnly), before);
    EXPECT_TRUE(fs::exists(dir.path() / "site/styles/site.css"));
    EXPECT_NE(test::readFile(dir.path() / "site/index.html").find("href=\"styles/site.css\""), std::string::npos);

    // The next check shows the link left behind as broken.
    const test::CliResult check = test::cli(dir, {"check", site + "/index.html"});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find(site + "/css/site.css (File does not exist)\n      linked from " + readOnly.string()),
              std::string::npos)
        << check.out;

    // Every page writable: nothing is left, nothing is named.
    const test::CliResult back = test::cli(dir, {"move", "--skip-read-only", site + "/styles/site.css", site + "/css"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.err.find("still link to the old place"), std::string::npos) << back.err;
}

}  // namespace
}  // namespace corvell
