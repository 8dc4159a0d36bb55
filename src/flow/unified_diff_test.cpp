#include "flow/unified_diff.h"

#include <gtest/gtest.h>

namespace {

// Each expected text is what GNU diff -u prints for the same two files.
TEST(UnifiedDiff, PrintsWhatDiffUPrints) {
  static const struct {
    std::string old_text;
    std::string new_text;
    std::string diff;
  } kRows[] = {
      {"a\r\nb\r\nc\r\n", "a\r\nb\r\nc\r\n", ""},
      // Shown without the CR of CR LF.
      {"a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n", "--- f\n+++ f\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
      // Created, and removed: an empty range starts at the line before it.
      {"", "1\n2\n", "--- f\n+++ f\n@@ -0,0 +1,2 @@\n+1\n+2\n"},
      {"1\n", "", "--- f\n+++ f\n@@ -1 +0,0 @@\n-1\n"},
      // A last line without its line feed is another line.
      {"1\n2", "1\n2\n",
       "--- f\n+++ f\n@@ -1,2 +1,2 @@\n 1\n-2\n\\ No newline at end of file\n+2\n"},
      // Changes six lines apart share a hunk; seven apart, they do not.
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n", "1\ntwo\n3\n4\n5\n6\n7\n8\nnine\n",
       "--- f\n+++ f\n@@ -1,9 +1,9 @@\n 1\n-2\n+two\n 3\n 4\n 5\n 6\n 7\n 8\n-9\n+nine\n"},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n", "1\ntwo\n3\n4\n5\n6\n7\n8\n9\nten\n11\n12\n",
       "--- f\n+++ f\n@@ -1,5 +1,5 @@\n 1\n-2\n+two\n 3\n 4\n 5\n"
       "@@ -7,6 +7,6 @@\n 7\n 8\n 9\n-10\n+ten\n 11\n 12\n"},
      // Removed lines come before added ones.
      {"x\na\nb\ny\n", "x\nc\ny\n", "--- f\n+++ f\n@@ -1,4 +1,3 @@\n x\n-a\n-b\n+c\n y\n"},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(row.diff, UnifiedDiff("f", "f", row.old_text, row.new_text)) << row.new_text;
  }
}

}  // namespace
