#include "support/AtomicFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "common/TempDir.h"

using namespace corvell;
using corvell::test::readFile;
using corvell::test::TempDir;

TEST(AtomicFile, ReplacesTheFileAndKeepsItsPermissions) {
    TempDir dir;
    auto page = dir.write("page.html", "old");
    std::filesystem::permissions(page, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    ASSERT_TRUE(writeFileAtomically(page, "new bytes"));
    EXPECT_EQ(readFile(page), "new bytes");
    EXPECT_EQ(std::filesystem::status(page).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFile, AFailingWriteLeavesTheOriginalWhole) {
    TempDir dir;
    const std::string original = "<html><body><a href=\"a.html\">a</a></body></html>\n";
    auto page = dir.write("page.html", original);
    // A disk that fills up mid-write: the file size limit makes write() fail.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool ok = writeFileAtomically(page, std::string(1 << 20, 'x'), &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readFile(page), original);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file is left";
}

TEST(AtomicFile, ReadWholeFileRefusesFolders) {
    TempDir dir;
    std::string out;
    EXPECT_FALSE(readWholeFile(dir.path(), out));
    EXPECT_FALSE(readWholeFile(dir.path() / "missing", out));
    auto f = dir.write("f", std::string("a\0b", 3));
    ASSERT_TRUE(readWholeFile(f, out));
    EXPECT_EQ(out, std::string("a\0b", 3));
}
