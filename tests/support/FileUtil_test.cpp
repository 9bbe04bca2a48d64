/*
 * Opens, writes and closes files through the FU_ routines and checks both the file content and the
 * error text they leave behind. That text is shared state which a later call clears or replaces,
 * so each check of LastErrorStr directly follows the call it belongs to. The expected messages
 * contain the system's own error texts and numbers, such as 2 for a missing file.
 */
#include "support/FileUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/TempDir.h"

using namespace corvell;
using corvell::test::readFile;
using corvell::test::TempDir;

TEST(FileUtil, OpenModes) {
    TempDir dir;
    struct Case {
        const char* name;
        int mode;
        std::string write;  // text written after opening, when it can be
        std::string want;   // file content afterwards, from "old"
    };
    // Combining read with write keeps the old text and starts at its beginning, so "N" over "old"
    // gives "Nld"; write alone empties the file first.
    const Case cases[] = {
        {"write truncates", FU_WRITE, "new", "new"},
        {"append appends", FU_APPEND, "+", "old+"},
        {"read and write keep content", FU_READ | FU_WRITE, "N", "Nld"},
        {"read and append", FU_READ | FU_APPEND | FU_BINARY, "+", "old+"},
        {"read alone", FU_READ, "", "old"},
        {"binary write", FU_WRITE | FU_BINARY, "b", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir.write("f.txt", "old");
        FuFile f = FU_open(path.string(), c.mode);
        ASSERT_TRUE(f);
        EXPECT_EQ(LastErrorStr(), "");
        if (!c.write.empty()) {
            EXPECT_TRUE(FU_printf(f.get(), "%s", c.write.c_str()));
        }
        EXPECT_TRUE(FU_close(f));
        // FU_close also empties the caller's handle, so it cannot be used again by mistake.
        EXPECT_FALSE(f);
        EXPECT_EQ(readFile(path), c.want);
    }
}

TEST(FileUtil, OpenFailures) {
    TempDir dir;
    const std::string path = dir.str() + "/x";
    struct Case {
        int mode;
        std::string want;
    };
    // FU_BINARY only modifies another mode, so alone it counts as no mode at all.
    const Case cases[] = {
        {FU_WRITE | FU_APPEND, "(FU_open) illegal write+append mode"},
        {FU_READ | FU_WRITE | FU_APPEND, "(FU_open) illegal write+append mode"},
        {0, "(FU_open) mode is not defined"},
        {FU_BINARY, "(FU_open) mode is not defined"},
        {FU_READ, "(FU_open) failed to open " + path + " 'No such file or directory' (2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_FALSE(FU_open(path, c.mode));
        EXPECT_EQ(LastErrorStr(), c.want);
    }
    // A C open call would stop at the NUL and create "x"; the next check proves that no such file
    // appeared.
    EXPECT_FALSE(FU_open(path + std::string("\0z", 2), FU_WRITE));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(LastErrorStr().rfind("(FU_open) failed to open ", 0), 0u);
    EXPECT_FALSE(FU_open(path, FU_READ));
    EXPECT_EQ(FU_error(), 2);
    EXPECT_EQ(FU_errorstr(), "No such file or directory");
    // Every routine starts by clearing the last error text.
    EXPECT_FALSE(FU_exist(path));
    EXPECT_EQ(LastErrorStr(), "");
}

TEST(FileUtil, PrintfAndErrorTexts) {
    TempDir dir;
    auto path = dir.write("p.txt", "");
    FuFile f = FU_open(path.string(), FU_WRITE);
    ASSERT_TRUE(f);
    EXPECT_TRUE(FU_printf(f.get(), "%d-%s|%s", 42, "x", std::string(5000, 'y').c_str()));
    EXPECT_FALSE(FU_printf(f.get(), nullptr));
    EXPECT_EQ(LastErrorStr(), "(FU_printf) no format supplied");
    // Closing flushes the buffered text, so it must come before the file is read back.
    FU_close(f);
    EXPECT_EQ(readFile(path), "42-x|" + std::string(5000, 'y'));

    FuFile readOnly = FU_open(path.string(), FU_READ);
    ASSERT_TRUE(readOnly);
    EXPECT_FALSE(FU_printf(readOnly.get(), "text"));
    EXPECT_EQ(LastErrorStr(), "(FU_printf) fputs failed 'Bad file descriptor' (9)");

    EXPECT_TRUE(FU_exist(path.string()));
    EXPECT_TRUE(FU_exist(dir.str()));
    EXPECT_FALSE(FU_exist(path.string() + std::string("\0", 1)));

    SetErrorStr("explicit");
    EXPECT_EQ(LastErrorStr(), "explicit");
    // errno is set right before the call, since library calls in between could change it.
    errno = 13;
    SetErrorStr();
    EXPECT_EQ(LastErrorStr(), "'Permission denied' (13)");
    ClearErrorStr();
    EXPECT_EQ(LastErrorStr(), "");
    EXPECT_EQ(GetErrorStr(2), "'No such file or directory' (2)");
}
