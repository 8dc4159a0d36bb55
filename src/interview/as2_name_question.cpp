/*
 * Asks for the user's AS2 name until an answer passes every check, printing a banner first and an
 * error after each refused answer. A valid name longer than kPartnerNameLimit is stored but warned
 * about, and the loop asks again. At that point an empty answer keeps the stored name, while a new
 * valid answer replaces it.
 */
#include "interview/as2_name_question.h"

#include <cstdio>

#include "console/line_input.h"
#include "interview/checked_answer.h"
#include "model/answer_rules.h"

namespace {

constexpr std::string_view kBanner =
    "\n\n"
    "*****************************************************************************\n"
    "Your AS2 name is a case sensitive alphanumeric string with no spaces allowed.\n"
    "AS2 Names that will be used for Rar-arar are limited to 32 Characters.\n"
    "*****************************************************************************\n";
constexpr std::string_view kPrompt = "\nEnter your AS2 name >> ";
constexpr std::string_view kEmptyError = "\n*** Input Error - No AS2 name has been entered ***\n";
constexpr std::string_view kSpaceError =
    "\n*** Input Error - Spaces are not allowed.  Please re-enter your AS2 Name. ***\n";
// The name becomes a directory below "inbox"; a separator, "." or ".." would let it point
// elsewhere.
constexpr std::string_view kSeparatorError =
    "\n*** Input Error - Slashes are not allowed.  Please re-enter your AS2 Name. ***\n";
constexpr std::string_view kDotsError =
    "\n*** Input Error - \".\" and \"..\" are not allowed.  Please re-enter your AS2 Name. ***\n";
constexpr const char* kLengthWarning =
    "\n*** Warning!  Length of AS2 name entered was %2d.              ***\n";
constexpr std::string_view kLengthWarningEnd =
    "*** Please re-enter, if this name will be used with Rar-Arar. ***\n"
    "*** Enter nothing to retain this current AS2 name             ***\n";

}  // namespace

void AskAs2Name(Console& console, std::string& as2Name) {
  // Clearing first makes an empty first answer an error rather than a kept name.
  as2Name.clear();
  console.Print(kBanner);
  for (;;) {
    std::string input = AskTrimmedLine(console, kPrompt);
    // A name is stored only when it passed every check and was too long, so this is the one way an
    // empty answer ends the question.
    if (!as2Name.empty() && input.empty()) return;
    if (input.empty()) {
      console.Print(kEmptyError);
      continue;
    }
    if (input.find(' ') != std::string::npos) {
      console.Print(kSpaceError);
      continue;
    }
    if (input.find_first_of("/\\") != std::string::npos) {
      console.Print(kSeparatorError);
      continue;
    }
    if (input == "." || input == "..") {
      console.Print(kDotsError);
      continue;
    }
    // The checks above keep their own texts; the rule repeats them and has the rest.
    if (std::optional<std::string> error = InputError(RefuseAs2Name(input))) {
      console.Print(*error);
      continue;
    }
    as2Name = input;
    if (as2Name.size() <= kPartnerNameLimit) return;
    char warning[96];
    // snprintf with sizeof warning cuts the text off instead of overflowing the buffer, and %2d
    // pads a one-digit length to two columns.
    std::snprintf(warning, sizeof warning, kLengthWarning, static_cast<int>(as2Name.size()));
    console.Print(warning);
    console.Print(kLengthWarningEnd);
  }
}
