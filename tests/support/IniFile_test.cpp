/*
 * Reads and edits INI files on disk through IniFile. The tests fix the lookup rules, show that
 * writes leave unrelated lines in place, and feed in binary data.
 */
#include "support/IniFile.h"

#include <gtest/gtest.h>

#include "common/TempDir.h"

using corvell::IniFile;
using corvell::test::readFile;
using corvell::test::TempDir;

TEST(IniFile, ReadsWithDefaultsAndPrivateProfileRules) {
    TempDir dir;
    auto path = dir.write("a.ini",
                          "; comment\r\n[Options]\r\n  View Site Files = 0 \r\nname=\"quoted value\"\r\n"
                          "height=-11\r\nbad=abc\r\nlong=abcdef\r\n");
    // Section and key names match in either case, and outer spaces and quotes are dropped. The
    // default stands in for a missing key; a value that is no number, like "abc", gives 0.
    IniFile ini(path);
    EXPECT_EQ(ini.getInt("options", "view site files", 1), 0);
    EXPECT_EQ(ini.getInt("options", "missing", 7), 7);
    EXPECT_EQ(ini.getInt("options", "height", 0), -11);
    EXPECT_EQ(ini.getInt("options", "bad", 5), 0);
    EXPECT_EQ(ini.getString("options", "name", ""), "quoted value");
    EXPECT_EQ(ini.getString("options", "long", "", 3), "abc");
    EXPECT_EQ(ini.getString("nosection", "name", "dflt"), "dflt");
    EXPECT_EQ(IniFile(dir.path() / "absent.ini").getString("a", "b", "x"), "x");
}

TEST(IniFile, WritesKeepUnknownLinesAndOrder) {
    TempDir dir;
    auto path = dir.write("a.ini", "# top\n[one]\nx=1\n; note\n\n[two]\ny=2\n[three]\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.writeString("ONE", "x", "10"));
    ASSERT_TRUE(ini.writeString("one", "new key", "v"));
    ASSERT_TRUE(ini.writeInt("four", "z", -3));
    ASSERT_TRUE(ini.removeKey("two", "y"));
    // A new key follows the section's last key, ahead of the note, and a new section goes to the
    // end after a blank line.
    EXPECT_EQ(readFile(path), "# top\n[one]\nx=10\nnew key=v\n; note\n\n[two]\n[three]\n\n[four]\nz=-3\n");
    EXPECT_EQ(ini.getInt("four", "z", 0), -3);
}

TEST(IniFile, BinaryJunkReadsAsDefaults) {
    TempDir dir;
    std::string junk;
    // 7919 is odd, so the junk runs through all 256 byte values, line breaks included.
    for (int i = 0; i < 100000; ++i) junk.push_back(static_cast<char>((i * 7919) % 256));
    auto path = dir.write("junk.ini", junk);
    IniFile ini(path);
    EXPECT_EQ(ini.getString("application", "html_dde_name", "nvkor"), "nvkor");
    EXPECT_EQ(ini.getInt("options", "proxymode", 1), 1);
    EXPECT_TRUE(ini.writeString("application", "html_dde_name", "x\ny"));
    EXPECT_EQ(ini.getString("application", "html_dde_name", ""), "x y");
}
