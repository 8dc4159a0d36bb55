#include "interview/as2_name_question.h"

#include <gtest/gtest.h>

#include "console/string_console.h"

namespace {

const std::string kBanner =
    "\n\n"
    "*****************************************************************************\n"
    "Your AS2 name is a case sensitive alphanumeric string with no spaces allowed.\n"
    "AS2 Names that will be used for Rar-arar are limited to 32 Characters.\n"
    "*****************************************************************************\n";
const std::string kPrompt = "\nEnter your AS2 name >> ";
const std::string kEmpty = "\n*** Input Error - No AS2 name has been entered ***\n";
const std::string kSpaces =
    "\n*** Input Error - Spaces are not allowed.  Please re-enter your AS2 Name. ***\n";
const std::string kSlashes =
    "\n*** Input Error - Slashes are not allowed.  Please re-enter your AS2 Name. ***\n";
const std::string kDots =
    "\n*** Input Error - \".\" and \"..\" are not allowed.  Please re-enter your AS2 Name. ***\n";

std::string Warning(const char* length) {
  return std::string("\n*** Warning!  Length of AS2 name entered was ") + length +
         ".              ***\n"
         "*** Please re-enter, if this name will be used with Rar-Arar. ***\n"
         "*** Enter nothing to retain this current AS2 name             ***\n";
}

TEST(AskAs2Name, FollowsEveryPathWithItsTexts) {
  const std::string n32(32, 'N'), n33(33, 'N'), n40(40, 'N'), n100(100, 'N');
  static const struct {
    std::string input;
    std::string name;
    std::string after_banner;  // Everything printed after the banner.
  } kRows[] = {
      {"ACME01\n", "ACME01", kPrompt},
      {"\nACME01\n", "ACME01", kPrompt + kEmpty + kPrompt},
      {"AB CD\n  ABCD  \n", "ABCD", kPrompt + kSpaces + kPrompt},
      {"AB\tCD\n", "AB\tCD", kPrompt},  // Only the space character is refused.
      {"ACME01\r\n", "ACME01", kPrompt},
      {n32 + "\n", n32, kPrompt},
      {n33 + "\n\n", n33, kPrompt + Warning("33") + kPrompt},
      {n40 + "\nX\n", "X", kPrompt + Warning("40") + kPrompt},
      {n100 + "\n\n", n100, kPrompt + Warning("100") + kPrompt},
      {n40 + "\n" + n33 + "\n\n", n33, kPrompt + Warning("40") + kPrompt + Warning("33") + kPrompt},
      {"../../x\nx\\y\n/\nok\n", "ok",
       kPrompt + kSlashes + kPrompt + kSlashes + kPrompt + kSlashes + kPrompt},
      {".\n..\n...\n", "...", kPrompt + kDots + kPrompt + kDots + kPrompt},
      // Separators are refused before the length is looked at.
      {std::string(40, '/') + "\nok\n", "ok", kPrompt + kSlashes + kPrompt},
  };
  for (const auto& row : kRows) {
    StringConsole console(row.input + "unread");
    std::string as2Name = "old";
    AskAs2Name(console, as2Name);
    EXPECT_EQ(row.name, as2Name) << row.input;
    EXPECT_EQ(kBanner + row.after_banner, console.output()) << row.input;
    EXPECT_EQ("unread", console.unread()) << row.input;
  }
}

TEST(AskAs2Name, ThrowsWhenInputEndsBeforeAName) {
  for (std::string input :
       {"", "\n", "AB CD\n", "\n\n  \n", "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN\n"}) {
    StringConsole console(input);
    std::string as2Name;
    EXPECT_THROW(AskAs2Name(console, as2Name), InputEnded) << input;
  }
}

}  // namespace
