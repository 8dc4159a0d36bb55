/*
 * Drives AskAs2Name through a StringConsole fed with scripted lines. Each case checks three
 * things: the name left in the output argument, the exact text printed after the banner, and that
 * the trailing "unread" marker is still unread, which shows the question stops right after the
 * accepted line. Rows cover trimming, a CR before the line feed, empty and spaced answers, and the
 * 32-byte warning that an empty line confirms. They also cover refusals of slashes, dots, reserved
 * characters, control bytes, non-ASCII text, device names and the partners' own names, the shared
 * rule table, and InputEnded when input runs out.
 */
#include "interview/as2_name_question.h"

#include <gtest/gtest.h>

#include "console/string_console.h"
#include "model/answer_rule_cases_for_test.h"

namespace {

// Printed once before the first prompt and never again after a refusal or a warning, so every
// expected output starts with it exactly once.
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

// `length` is the byte count as decimal text, pasted in without padding; for example, 33 'N's give
// Warning("33"), and 100 'N's give Warning("100").
std::string Warning(const char* length) {
  return std::string("\n*** Warning!  Length of AS2 name entered was ") + length +
         ".              ***\n"
         "*** Please re-enter, if this name will be used with Rar-Arar. ***\n"
         "*** Enter nothing to retain this current AS2 name             ***\n";
}

// as2Name starts as "old" so that a row which wrongly kept the previous value would show it in the
// failure.
TEST(AskAs2Name, FollowsEveryPathWithItsTexts) {
  // These lengths sit around the 32-byte limit: 32 passes silently, while 33, 40 and 100 draw the
  // warning, and the row with 40 then 33 shows that each new long answer is warned about afresh.
  const std::string n32(32, 'N'), n33(33, 'N'), n40(40, 'N'), n100(100, 'N');
  static const struct {
    std::string input;
    std::string name;
    std::string after_banner;  // Everything printed after the banner.
  } kRows[] = {
      {"ACME01\n", "ACME01", kPrompt},
      {"\nACME01\n", "ACME01", kPrompt + kEmpty + kPrompt},
      {"AB CD\n  ABCD  \n", "ABCD", kPrompt + kSpaces + kPrompt},
      {"ACME01\r\n", "ACME01", kPrompt},
      {n32 + "\n", n32, kPrompt},
      {n33 + "\n\n", n33, kPrompt + Warning("33") + kPrompt},
      {n40 + "\nX\n", "X", kPrompt + Warning("40") + kPrompt},
      {n100 + "\n\n", n100, kPrompt + Warning("100") + kPrompt},
      {n40 + "\n" + n33 + "\n\n", n33, kPrompt + Warning("40") + kPrompt + Warning("33") + kPrompt},
      {"../../x\nx\\y\n/\nok\n", "ok",
       kPrompt + kSlashes + kPrompt + kSlashes + kPrompt + kSlashes + kPrompt},
      {".\n..\n...\nok\n", "ok",
       kPrompt + kDots + kPrompt + kDots + kPrompt +
           "\n*** Input Error - An AS2 name may not begin with \"-\" or \".\" ***\n" + kPrompt},
      // New refusals come before the length warning, and after the checks that were there.
      {std::string(40, 'N') + ":\nok\n", "ok",
       kPrompt +
           "\n*** Input Error - None of the characters <>:\"|?* is allowed in an AS2 name ***\n" +
           kPrompt},
      {"A B;\nok\n", "ok", kPrompt + kSpaces + kPrompt},
      // Separators are refused before the length is looked at.
      {std::string(40, '/') + "\nok\n", "ok", kPrompt + kSlashes + kPrompt},
  };
  // Appending "unread" after each row's input lets the last expectation show that the question
  // read exactly the lines it needed and no more.
  for (const auto& row : kRows) {
    StringConsole console(row.input + "unread");
    std::string as2Name = "old";
    AskAs2Name(console, as2Name);
    EXPECT_EQ(row.name, as2Name) << row.input;
    EXPECT_EQ(kBanner + row.after_banner, console.output()) << row.input;
    EXPECT_EQ("unread", console.unread()) << row.input;
  }
}

// An empty line comes before each refused answer and ACME01 after it, so the expected output is
// always banner, prompt, empty-answer error, prompt, the refusal, then the prompt again.
TEST(AskAs2Name, RefusesWhatWouldCorruptTheFiles) {
  const std::string kDevice =
      "Device names (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9) are not allowed, with or "
      "without an extension";
  const std::string kIdentity =
      "The partners' own AS2 names, TOVAKAS2TEST and 08925485US00, are not allowed in any letter "
      "case";
  const std::string kReserved = "None of the characters <>:\"|?* is allowed in an AS2 name";
  const std::string kNotAscii = "Only printable ASCII characters are allowed in an AS2 name";
  const std::string kControl = "Control characters such as TAB or ESC are not allowed";
  const struct {
    std::string answer;
    std::string refusal;
  } kRows[] = {
      {"AB\tCD", kControl},
      {"ACME\x1B[A", kControl},
      {"a><command>x", "\"<\" and \">\" are not allowed"},
      {"\xEF\xBB\xBF"
       "ACME01",
       kNotAscii},  // A mark anywhere but at the start of input.
      {"M\xC3\xBCller", kNotAscii},
      {"ACME;CN=evil", "\";\" and \"=\" are not allowed"},
      {"-fCpki", "An AS2 name may not begin with \"-\" or \".\""},
      {".acme", "An AS2 name may not begin with \"-\" or \".\""},
      {"ac:me", kReserved},
      {"ac\"me", kReserved},
      {"ac|me", kReserved},
      {"ac?me", kReserved},
      {"acme*", kReserved},
      {"CON", kDevice},
      {"nul", kDevice},
      {"Com1.txt", kDevice},
      {"LPT9", kDevice},
      {"AUX.x.y", kDevice},
      {"PRN", kDevice},
      {"08925485US00", kIdentity},
      {"08925485us00", kIdentity},
      {"TOVAKAS2TEST", kIdentity},
      {"tovakas2test", kIdentity},
  };
  for (const auto& row : kRows) {
    // The leading empty line also shows that a refusal after an earlier one still prints only the
    // prompt again, never the banner.
    StringConsole console("\n" + row.answer + "\nACME01\nunread");
    std::string as2Name;
    AskAs2Name(console, as2Name);
    EXPECT_EQ("ACME01", as2Name) << row.answer;
    EXPECT_EQ(kBanner + kPrompt + kEmpty + kPrompt + "\n*** Input Error - " + row.refusal +
                  " ***\n" + kPrompt,
              console.output())
        << row.answer;
    EXPECT_EQ("unread", console.unread()) << row.answer;
  }
}

// The rule's table, typed: the question keeps its own texts for spaces, slashes and dots, and
// warns about a name beyond the partner's 32 characters.
TEST(AskAs2Name, HoldsEveryAnswerToTheRule) {
  // An accepted answer over 32 bytes needs an extra empty line to confirm it, and its warning
  // carries the answer's own size; for example, a 40-byte answer expects Warning("40") and a
  // second prompt.
  for (const std::string& answer : kAs2NameCases.accepted) {
    const bool long_name = answer.size() > 32;
    StringConsole console(answer + "\n" + (long_name ? "\n" : "") + "unread");
    std::string as2Name;
    AskAs2Name(console, as2Name);
    EXPECT_EQ(answer, as2Name);
    EXPECT_EQ(kBanner + kPrompt +
                  (long_name ? Warning(std::to_string(answer.size()).c_str()) + kPrompt : ""),
              console.output())
        << answer;
    EXPECT_EQ("unread", console.unread()) << answer;
  }
  // Answers that cannot arrive as one typed line are skipped.
  for (const auto& [answer, refusal] : kAs2NameCases.refused) {
    if (!ReachesTheRuleAsTyped(answer)) continue;
    std::string error = "\n*** Input Error - " + refusal + " ***\n";
    // Spaces, slashes and dots map to the question's own texts rather than the framed rule wording
    // used for every other refusal.
    if (refusal == rule_text::kSpaces) error = kSpaces;
    if (refusal == rule_text::kSlashes) error = kSlashes;
    if (refusal == rule_text::kAs2Dots) error = kDots;
    StringConsole console(answer + "\nACME01\nunread");
    std::string as2Name;
    AskAs2Name(console, as2Name);
    EXPECT_EQ("ACME01", as2Name) << answer;
    EXPECT_EQ(kBanner + kPrompt + error + kPrompt, console.output()) << answer;
  }
}

// Each input runs out before a name is kept: nothing at all, only empty lines, a refused answer,
// or a 33-byte name whose warning waits for a confirming line that never comes. Every one must
// throw InputEnded rather than return.
TEST(AskAs2Name, ThrowsWhenInputEndsBeforeAName) {
  for (std::string input :
       {"", "\n", "AB CD\n", "\n\n  \n", "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN\n"}) {
    StringConsole console(input);
    std::string as2Name;
    EXPECT_THROW(AskAs2Name(console, as2Name), InputEnded) << input;
  }
}

}  // namespace
