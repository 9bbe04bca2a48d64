/*
 * Compares complete unifiedDiff outputs with literal text for equal inputs, two separate hunks, a
 * CRLF file without a final newline, an insertion into empty text and a deletion.
 */
#include "find/UnifiedDiff.h"

#include <gtest/gtest.h>

namespace corvell {
namespace {

TEST(UnifiedDiff, HunksWithContextAsPatchReadsThem) {
    EXPECT_EQ(unifiedDiff("a\nb\n", "a\nb\n", "x", "y"), "");
    EXPECT_EQ(unifiedDiff("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n", "1\n2\nthree\n4\n5\n6\n7\n8\n9\n10\n11\nTWELVE\n",
                          "a/p.html", "b/p.html"),
              "--- a/p.html\n+++ b/p.html\n"
              "@@ -1,6 +1,6 @@\n 1\n 2\n-3\n+three\n 4\n 5\n 6\n"
              "@@ -9,4 +9,4 @@\n 9\n 10\n 11\n-12\n+TWELVE\n");
    EXPECT_EQ(
        unifiedDiff("a\r\nb", "a\r\nc", "x", "y"),
        "--- x\n+++ y\n@@ -1,2 +1,2 @@\n a\r\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n");
    EXPECT_EQ(unifiedDiff("", "new\n", "x", "y"), "--- x\n+++ y\n@@ -0,0 +1 @@\n+new\n");
    EXPECT_EQ(unifiedDiff("a\nb\nc\n", "a\nc\n", "x", "y"), "--- x\n+++ y\n@@ -1,3 +1,2 @@\n a\n-b\n c\n");
}

}  // namespace
}  // namespace corvell
