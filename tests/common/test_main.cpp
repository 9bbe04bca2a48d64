// Test entry point: every test program runs with its own settings, data and
// runtime folders, so no test ever reads or writes the real profile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/TempDir.h"

int main(int argc, char** argv) {
    corvell::test::TempDir home;
    for (const char* sub : {"config", "data", "runtime", "tmp"}) std::filesystem::create_directories(home.path() / sub);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home.path() / "runtime").c_str(), 1);
    setenv("HOME", home.path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
