#pragma once
// A small site whose links lead out of its folder the ways real sites do,
// for the tests that every write stays inside the site folder:
//
//   DIR/site/index.html      the home page: "kite" in its text; links to
//                            a.html, a root-relative /bugs.html, a missing
//                            page, ../sibling/p.html, a file: URL into
//                            DIR/elsewhere, the gzip file changelog.html.gz,
//                            alias/r.html (alias is a symbolic link to the
//                            site's own folder real/), linked/l.html (linked
//                            is a symbolic link to DIR/linked-real) and
//                            shortcut.html (a symbolic link to a page in
//                            DIR/elsewhere); rel=canonical names the other
//                            copy of the site, DIR/copy/index.html
//   DIR/site/a.html          a page every other page links to
//   DIR/site/changelog.html.gz  real gzip bytes (of a page holding "kite")
//   DIR/sibling, DIR/elsewhere, DIR/linked-real, DIR/copy
//                            pages outside, each holding "kite", linking to
//                            the site's a.html and to its missing page
//
// outsideFiles() keeps the bytes (and link targets) of every file of DIR
// outside DIR/site, to show that nothing there changed; the test harness's
// own files at the top of DIR (".cli-out", ".home", named with a dot) are
// left out.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/TempDir.h"

namespace corvell::test {

struct OutsideSite {
    TempDir dir;
    std::filesystem::path root = dir.path() / "site";
    std::filesystem::path home = root / "index.html";
    std::filesystem::path gzipPage = root / "changelog.html.gz";

    // The gzip bytes of "<html><body>kite</body></html>\n".
    static std::string gzipBytes() {
        static const unsigned char bytes[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xb3,
                                              0xc9, 0x28, 0xc9, 0xcd, 0xb1, 0xb3, 0x49, 0xca, 0x4f, 0xa9, 0xb4,
                                              0xcb, 0xce, 0x2c, 0x49, 0xb5, 0xd1, 0x07, 0x33, 0x6d, 0xf4, 0xc1,
                                              0xe2, 0x5c, 0x00, 0x7b, 0x44, 0x7c, 0x75, 0x1f, 0x00, 0x00, 0x00};
        return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }

    OutsideSite() {
        const std::string d = dir.str();
        dir.write("site/index.html",
                  "<html><head><title>Kites</title><link rel=\"canonical\" href=\"file://" + d +
                      "/copy/index.html\"></head>\n<body><p>A kite.</p>\n"
                      "<a href=\"a.html\">a</a> <a href=\"/bugs.html\">bugs</a> <a href=\"missing.html\">gone</a>\n"
                      "<a href=\"../sibling/p.html\">sibling</a> <a href=\"file://" +
                      d +
                      "/elsewhere/q.html\">elsewhere</a>\n<a href=\"changelog.html.gz\">changes</a>\n"
                      "<a href=\"alias/r.html\">alias</a> <a href=\"linked/l.html\">linked</a> "
                      "<a href=\"shortcut.html\">shortcut</a>\n</body></html>\n");
        dir.write("site/a.html", "<html><body><p>kite a</p><a href=\"index.html\">home</a></body></html>\n");
        dir.write("site/real/r.html", "<html><body><p>kite r</p><a href=\"../a.html\">a</a></body></html>\n");
        dir.write("site/changelog.html.gz", gzipBytes());
        const std::string outsidePage =
            "<html><body><p>kite outside</p><a href=\"../site/a.html\">a</a> <a href=\"../site/missing.html\">gone</a> "
            "<a href=\"file://" +
            d + "/site/a.html\">a again</a></body></html>\n";
        dir.write("sibling/p.html", outsidePage);
        dir.write("elsewhere/q.html", outsidePage);
        dir.write("elsewhere/s.html", outsidePage);
        dir.write("linked-real/l.html", outsidePage);
        dir.write(
            "copy/index.html",
            "<html><body><p>A kite.</p><a href=\"a.html\">a</a> <a href=\"../site/a.html\">a</a></body></html>\n");
        dir.write("copy/a.html", "<html><body><p>kite a</p><a href=\"index.html\">home</a></body></html>\n");
        std::filesystem::create_directory_symlink("real", root / "alias");
        std::filesystem::create_directory_symlink("../linked-real", root / "linked");
        std::filesystem::create_symlink("../elsewhere/s.html", root / "shortcut.html");
    }

    std::string path(const char* relative) const { return (dir.path() / relative).string(); }

    // Every file of DIR outside the site folder: its bytes, or for a
    // symbolic link "-> " and its target.
    std::map<std::string, std::string> outsideFiles() const {
        namespace fs = std::filesystem;
        std::map<std::string, std::string> files;
        for (fs::recursive_directory_iterator it(dir.path()), end; it != end; ++it) {
            const fs::path p = it->path();
            if (p == root || (it.depth() == 0 && p.filename().string().starts_with('.'))) {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_symlink()) files[p.string()] = "-> " + fs::read_symlink(p).string();
            else if (it->is_regular_file()) files[p.string()] = readFile(p);
        }
        return files;
    }
};

}  // namespace corvell::test
