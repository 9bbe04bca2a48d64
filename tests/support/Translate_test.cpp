/*
 * Covers translation in two stages: a parser turns pairs of lines into a map, and translate looks
 * texts up in the map held since the last start. The order of writing the file, restarting and
 * looking up therefore decides which answer comes back.
 */
#include "support/Translate.h"

#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "support/KestrelPaths.h"

using namespace corvell;
using corvell::test::TempDir;

TEST(Translate, LinePairRules) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string text;
        std::map<std::string, std::string, std::less<>> want;
    };
    // One character more than a line may hold. Reading stops there for good, keeping the pairs
    // already complete, so b and B further down are lost.
    const std::string tooLong(2048, 'k');
    // A leading "-" acts by position. In "-note", "a", "A" it stands where a key is due and is
    // skipped alone; in "a", "-A" it stands for the translation and takes its key with it.
    const Case cases[] = {
        {"pairs", "a\nA\nb\nB\n", {{"a", "A"}, {"b", "B"}}},
        {"CRLF", "a\r\nA\r\n", {{"a", "A"}}},
        {"key line with - skipped alone", "-note\na\nA\n", {{"a", "A"}}},
        {"translation with - drops the pair", "a\n-A\nb\nB\n", {{"b", "B"}}},
        {"later pair replaces", "a\nfirst\na\nsecond\n", {{"a", "second"}}},
        {"key without translation", "a\nA\nlonely", {{"a", "A"}}},
        {"too long line ends reading", "a\nA\n" + tooLong + "\nx\nb\nB\n", {{"a", "A"}}},
        {"too long translation ends reading", "a\nA\nb\n" + tooLong + "\nc\nC\n", {{"a", "A"}}},
        {"2047 is fine", std::string(2047, 'k') + "\nK\n", {{std::string(2047, 'k'), "K"}}},
        {"empty lines are keys", "\nE\n", {{"", "E"}}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readTranslationFile(dir.write("kalang", c.text)), c.want);
    }
    EXPECT_TRUE(readTranslationFile(dir.path() / "absent").empty());
}

TEST(Translate, LoadedOnFirstUseFromConfigFolder) {
    TempDir dir;
    SupportStartOptions options;
    options.home = dir.str();
    options.programName = "corvell";
    options.searchPathFile = false;
    supportStart(options);
    // Written after start: the table is read by the first lookup.
    dir.write("config/kalang", "Exit ($s)\nSortie ($s)\nplain text\nnot used\nnone ($s)\n-dropped\n");
    EXPECT_EQ(translate("Exit ($s)"), "Sortie ($s)");
    // The file does hold a pair for this text, but without "($s)" it comes back unchanged.
    EXPECT_EQ(translate("plain text"), "plain text");
    EXPECT_EQ(translate("none ($s)"), "none ($s)");
    EXPECT_EQ(translate("other ($s)"), "other ($s)");
    EXPECT_EQ(translate(""), "");
    // Loaded once: a later change of the file is not seen until a new start.
    dir.write("config/kalang", "Exit ($s)\nChanged ($s)\n");
    EXPECT_EQ(translate("Exit ($s)"), "Sortie ($s)");
    supportStart(options);
    EXPECT_EQ(translate("Exit ($s)"), "Changed ($s)");
    std::filesystem::remove(dir.path() / "config" / "kalang");
    // Restarting discards the old table, and a missing file counts as an empty one, so the text
    // passes through untouched.
    supportStart(options);
    EXPECT_EQ(translate("Exit ($s)"), "Exit ($s)");
}
