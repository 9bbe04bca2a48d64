/*
 * Writes settings through the API, then compares both the values read back and the exact bytes on
 * disk, first in the ini file under the configured home and then in a separate file named by path.
 */
#include "support/KestrelSettings.h"

#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "support/KestrelPaths.h"

using namespace corvell;
using corvell::test::readFile;
using corvell::test::TempDir;

TEST(KestrelSettings, ReadAndWriteInConfigFolder) {
    TempDir dir;
    SupportStartOptions options;
    options.home = dir.str() + "/home";
    options.programName = "corvell";
    options.searchPathFile = false;
    supportStart(options);
    EXPECT_EQ(kestrelIniPath(), dir.str() + "/home/config/kestrel.ini");
    EXPECT_EQ(GetKestrelSetting("Web Scanner", "Proxy URL", "none"), "none");
    // The configuration folder does not exist yet; writing makes it.
    ASSERT_TRUE(WriteKestrelSetting("Web Scanner", "Proxy URL", "http://proxy:8080/"));
    ASSERT_TRUE(WriteKestrelSetting("Web Site", "DocumentRoot", "/srv/www"));
    // Section and key match without regard to case: the pair was stored as "Web Scanner" and
    // "Proxy URL".
    EXPECT_EQ(GetKestrelSetting("web scanner", "proxy url", ""), "http://proxy:8080/");
    EXPECT_EQ(readFile(kestrelIniPath()),
              "[Web Scanner]\nProxy URL=http://proxy:8080/\n\n[Web Site]\nDocumentRoot=/srv/www\n");

    const auto other = dir.path() / "other.ini";
    ASSERT_TRUE(WriteKestrelSettingTo(other, "S", "k", std::string(3000, 'v')));
    EXPECT_EQ(GetKestrelSettingFrom(other, "S", "k", ""), std::string(2047, 'v'));
    // The 2047-character limit on a read holds for the default too, not just for stored values.
    EXPECT_EQ(GetKestrelSettingFrom(other, "S", "missing", std::string(3000, 'd')), std::string(2047, 'd'));
    // Section S was written to other.ini alone, so the main file still answers with the default.
    EXPECT_EQ(GetKestrelSetting("S", "k", "dflt"), "dflt");
}
