// The file on disk that a link names in the wrong letter case.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/TempDir.h"
#include "doctor/SiteChecks.h"

namespace corvell {
namespace {

TEST(SiteChecks, FileDifferingInCase) {
    test::TempDir dir;
    dir.write("site/guide/kites.html", "k");
    dir.write("site/Both.html", "upper");
    dir.write("site/both.html", "lower");
    dir.write("site/img/Logo.PNG", "p");
    const std::string s = dir.str() + "/site";
    struct Case {
        std::string path;
        std::string want;
    };
    const Case cases[] = {
        {s + "/guide/kites.html", ""},                       // exists as written
        {s + "/guide/Kites.HTML", s + "/guide/kites.html"},  // the file's name
        {s + "/GUIDE/kites.html", s + "/guide/kites.html"},  // a folder's name
        {s + "/Guide/KITES.html", s + "/guide/kites.html"},  // both
        {s + "/img/logo.png", s + "/img/Logo.PNG"},
        {s + "/BOTH.html", s + "/Both.html"},  // several match: the first in byte order
        {s + "/guide/kite.html", ""},          // no such name in any case
        {s + "/nodir/kites.html", ""},
        {s + "/guide/kites.html/x", ""},  // below a file
        {"guide/Kites.HTML", ""},         // not absolute
        {"", ""},
        {s + "//guide//Kites.HTML", s + "/guide/kites.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileDifferingInCase(c.path), c.want);
    }
    // One finder asked everything, twice over: its listings answer as the
    // disk does.
    CaseDifferences shared;
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            EXPECT_EQ(shared.fileDifferingInCase(c.path), c.want);
        }
}

}  // namespace
}  // namespace corvell
