/*
 * Checks the line-end conversion on chosen fragments and on every other byte value, and checks
 * when a command file reaches the set.
 */
#include "output/command_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/install_set.h"

namespace {

TEST(CommandFile, StoresEachLineFeedAsCrLfAndEveryOtherByteAsItIs) {
  // Every byte value but line feed, all of which must pass through unchanged.
  const std::string all_but_line_feed = [] {
    std::string bytes;
    for (int c = 0; c < 256; ++c) {
      if (c != '\n') bytes += static_cast<char>(c);
    }
    return bytes;
  }();
  const struct {
    std::vector<std::string> fragments;
    std::string stored;
  } kRows[] = {
      {{"<xml>\n\n"}, "<xml>\r\n\r\n"},
      {{"\n"}, "\r\n"},
      {{"a", "", "b", "\n"}, "ab\r\n"},
      {{"pki\\x\t.cer\n"}, "pki\\x\t.cer\r\n"},
      // A carriage return of its own is not a line end and is not touched.
      {{"\r", "x\r\n", "y\n\r"}, "\rx\r\r\ny\r\n\r"},
      {{all_but_line_feed}, all_but_line_feed},
      {{}, ""},
  };
  for (const auto& row : kRows) {
    InstallSet set;
    CommandFile file(set);
    file.Open({"out.cfg"});
    for (const std::string& fragment : row.fragments) file.Write(fragment);
    file.Close();
    ASSERT_EQ(1u, set.entries.size());
    EXPECT_EQ(row.stored, set.entries[0].contents) << row.stored;
  }
}

// Writes before Open and after Close are dropped, and a second Close adds nothing. A writer that
// goes out of scope while open still adds its file, and one never opened adds none, so the set
// ends with two entries in the order they were closed.
TEST(CommandFile, AddsTheFileOnceAtCloseOrWhenItGoes) {
  InstallSet set;
  {
    CommandFile file(set);
    file.Write("before open\n");
    file.Open({"closed.cfg"}, /*keep_backup=*/true);
    file.Write("kept\n");
    file.Close();
    file.Write("after close\n");
    file.Close();
  }
  {
    CommandFile file(set);
    file.Open({"dir", "dropped.cfg"});
    file.Write("kept\n");
  }
  { CommandFile never_opened(set); }
  ASSERT_EQ(2u, set.entries.size());
  EXPECT_EQ((RelativePath{"closed.cfg"}), set.entries[0].path);
  EXPECT_EQ("kept\r\n", set.entries[0].contents);
  EXPECT_TRUE(set.entries[0].keep_backup);
  EXPECT_EQ((RelativePath{"dir", "dropped.cfg"}), set.entries[1].path);
  EXPECT_EQ("kept\r\n", set.entries[1].contents);
  EXPECT_FALSE(set.entries[1].keep_backup);
}

}  // namespace
