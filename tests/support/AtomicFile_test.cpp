#include "support/AtomicFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/TempDir.h"

using namespace corvell;
using corvell::test::readFile;
using corvell::test::TempDir;

TEST(AtomicFile, ReplacesTheFileAndKeepsItsPermissions) {
    TempDir dir;
    auto page = dir.write("page.html", "old");
    // Mode 0640 differs from both 0600 and 0644, so a replacement that merely kept a usual
    // creation mode would fail the check below.
    std::filesystem::permissions(page, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    ASSERT_TRUE(writeFileAtomically(page, "new bytes"));
    EXPECT_EQ(readFile(page), "new bytes");
    EXPECT_EQ(
        std::filesystem::status(page).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFile, AFailingWriteLeavesTheOriginalWhole) {
    TempDir dir;
    const std::string original = "<html><body><a href=\"a.html\">a</a></body></html>\n";
    auto page = dir.write("page.html", original);
    // A disk that fills up mid-write: the file size limit makes write() fail.
    struct sigaction ignore {
    }, old{};
    // The default action of SIGXFSZ ends the process; once it is ignored, write() returns an error
    // that the code under test can report.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit drops, because an unprivileged process may raise that one again. At 4096
    // bytes the 1 MiB text cannot fit.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool ok = writeFileAtomically(page, std::string(1 << 20, 'x'), &error);
    // The limit goes back before the signal action; in the other order, an oversized write in
    // between could kill the test run.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readFile(page), original);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file is left";
}

// The rename into place is refused (a folder holds the name): the write
// says so, the folder is left as it was and no temporary file stays.
TEST(AtomicFile, ARefusedRenameIsAFailure) {
    TempDir dir;
    const auto target = dir.path() / "page.html";
    std::filesystem::create_directories(target);
    dir.write("page.html/inside.txt", "inside");
    std::string error;
    EXPECT_FALSE(writeFileAtomically(target, "new bytes", &error));
    EXPECT_NE(error.find("rename"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(readFile(target / "inside.txt"), "inside");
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

TEST(AtomicFile, TemporaryNamesAreRecognised) {
    struct Case {
        const char* name;
        bool temporary;
    };
    const Case cases[] = {
        {".index.html.corvell-a1B2c3", true},
        {".x.corvell-000000", true},
        {"index.html.corvell-a1B2c3", false},  // no leading dot
        {".index.html.corvell-a1B2c", false},  // five random characters
        {".index.html.corvell-a1B2c$", false},
        {".corvell-a1B2c3", false},  // no name of its own
        {"index.html", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isAtomicFileTemporary(c.name), c.temporary);
    }
    // And what a real write leaves while it runs is such a name.
    TempDir dir;
    const auto target = dir.write("page.html", "old");
    // This object is still in scope while the folder is listed, so its temporary file is expected
    // next to page.html. If none is found, seen stays false and the test fails.
    AtomicFile out(target);
    ASSERT_TRUE(out.write("new"));
    bool seen = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename() != "page.html") seen = isAtomicFileTemporary(entry.path().filename().string());
    EXPECT_TRUE(seen);
}

// A rewrite run as root must not hand the user's pages to root; the special
// mode bits survive the change of owner too.
TEST(AtomicFile, KeepsOwnerGroupAndModeOfTheOriginal) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    struct Case {
        uid_t uid;
        gid_t gid;
        mode_t mode;
    };
    const Case cases[] = {
        {4321, 4322, 0640},
        {4321, 0, 0604},
        {0, 4322, 02664},  // set-group-ID is cleared by a chown unless set again
        {65534, 65534, 0444},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.uid) + ":" + std::to_string(c.gid));
        TempDir dir;
        const auto page = dir.write("page.html", "old");
        ASSERT_EQ(::chown(page.c_str(), c.uid, c.gid), 0);
        // The mode is set after the owner because chown may clear the set-ID bits.
        ASSERT_EQ(::chmod(page.c_str(), c.mode), 0);
        ASSERT_TRUE(writeFileAtomically(page, "new"));
        struct stat st {};
        ASSERT_EQ(::stat(page.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, c.gid);
        // The mask 07777 drops the file type but keeps the special bits, so 02664 is compared
        // whole.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(readFile(page), "new");
    }
}
