#include "output/command_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "platform/fake_platform.h"

namespace {

TEST(CommandFile, StoresEachLineFeedAsCrLfAndEveryOtherByteAsItIs) {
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
    FakePlatform platform;
    CommandFile file(platform);
    file.Open("out.cfg");
    for (const std::string& fragment : row.fragments) file.Write(fragment);
    EXPECT_TRUE(file.Close().ok());
    EXPECT_EQ(row.stored, platform.files["out.cfg"]) << row.stored;
  }
}

TEST(CommandFile, StoresTheFileOnceAtCloseOrWhenItGoes) {
  FakePlatform platform;
  {
    CommandFile file(platform);
    file.Write("before open\n");
    file.Open("closed.cfg");
    file.Write("kept\n");
    EXPECT_TRUE(file.Close().ok());
    file.Write("after close\n");
    EXPECT_TRUE(file.Close().ok());
  }
  {
    CommandFile file(platform);
    file.Open("dropped.cfg");
    file.Write("kept\n");
  }
  { CommandFile never_opened(platform); }
  EXPECT_EQ((std::vector<std::string>{"closed.cfg", "dropped.cfg"}), platform.files_written);
  EXPECT_EQ("kept\r\n", platform.files["closed.cfg"]);
  EXPECT_EQ("kept\r\n", platform.files["dropped.cfg"]);
}

TEST(CommandFile, CloseReturnsWhyTheFileCouldNotBeStored) {
  FakePlatform platform;
  platform.Fail("full.cfg", ENOSPC);
  CommandFile file(platform);
  file.Open("full.cfg");
  file.Write("x\n");
  EXPECT_EQ("cannot write 'full.cfg': No space left on device", file.Close().ToString());
  EXPECT_EQ(0u, platform.files.count("full.cfg"));
}

}  // namespace
