/*
 * Asks the certificate questions: the base file name of the test server's key pair, then the
 * partner's, then the state, city and organisation for the certificate subject. Each name question
 * prints its banner once, then loops in AskChecked until the answer passes a check built by
 * SpacesOr. That check gives the question's own text for a space and the rule's words for any
 * other refusal. The partner question adds a comparison with the test server's name, which the
 * caller passes in. The state code is read untrimmed and cut to two characters here, rather than
 * going through AskChecked.
 */
#include "interview/certificate_questions.h"

#include "console/line_input.h"
#include "interview/checked_answer.h"
#include "model/answer_rules.h"

namespace {

// Holds the banner, prompt and space error for one of the two name questions; the views point at
// literals, so they stay valid for the whole program.
struct CertNameTexts {
  std::string_view banner;
  std::string_view prompt;
  std::string_view error;
};

// The test server question's error asks for re-entry and is printed only when the answer holds a
// space.
constexpr CertNameTexts kTestCert = {
    "\n\n"
    "***************************************************************\n"
    "Identify the certificate that will be used for Tovak Testing.\n\n"
    "Enter the first part of the file name that contains\n"
    "your Public/Private keys.  This name cannot contain any spaces\n"
    "and should describe the trading pair relationship. \n\n"
    "Do not include the file extension (.cer or .prv). \n\n"
    "Example:  YourName-Tovak  ( You to TOVAK trading relationship )\n"
    "***************************************************************\n",
    "\nEnter the certificate name for use with Tovak Testing >> ",
    "\n*** Input Error - Re-Enter the Tovak certificate name ***\n",
};

// The partner question's error names spaces outright; as with the test server, it is printed only
// for a space.
constexpr CertNameTexts kPartnerCert = {
    "\n\n"
    "**********************************************************************************\n"
    "Identify the certificate that will be used for Rar-Arar.\n\n"
    "Enter the first part of the file name that contains your Public/Private keys.\n"
    "This name cannot contain spaces and should describe the trading pair relationship.\n\n"
    "Do not include the file extension (.cer or .prv). \n\n"
    "Example:  YourName-Rararar  ( You to Rararar trading relationship )\n"
    "**********************************************************************************\n",
    "\nEnter the certificate name for use with Rararar >> ",
    "\n*** Input Error - Rararar Certificate name cannot contain spaces ***\n",
};
// Replaces, rather than wraps, the rule's text when RefusePartnerCertName flags the partner's
// answer.
constexpr std::string_view kSameNameError =
    "\n*** Input Error - Rararar Certificate name cannot be the Tovak certificate name ***\n";

// Ends with an extra line feed, since the state prompt that follows starts with none.
constexpr std::string_view kSubjectBanner =
    "\n\n"
    "*****************************************************************************\n"
    "The following questions provide additional data contained in the certificate.\n"
    "*****************************************************************************\n"
    "\n";
// The subject prompts bring no line feed of their own.
constexpr std::string_view kStatePrompt = "Enter your two letter State Code >> ";
// Two line feeds on each side set the error apart from the prompt it follows and from the prompt
// printed next.
constexpr std::string_view kStateError = "\n\n*** Input Error - Re-Enter the State Code ***\n\n";
constexpr std::string_view kCityPrompt = "Enter your City (Spaces not allowed) >> ";
constexpr std::string_view kCityError = "\n\n*** Input Error - Re-Enter the City ***\n\n";
constexpr std::string_view kOrganizationPrompt = "Enter your Organization (Spaces not allowed) >> ";
constexpr std::string_view kOrganizationError =
    "\n\n*** Input Error - Re-Enter the Organization name ***\n\n";

// Only the ASCII space counts; a tab is left for the rule to refuse with its control-character
// text.
bool HasSpace(std::string_view text) { return text.find(' ') != std::string_view::npos; }

// A space gets the question's own error text, any other refusal the rule's words.
AnswerCheck SpacesOr(std::string_view space_error,
                     std::optional<std::string> (*rule)(std::string_view)) {
  // The lambda copies the view and the function pointer, so the check stays usable after SpacesOr
  // returns; at every call here the view is a constexpr literal.
  return [space_error, rule](std::string_view answer) -> std::optional<std::string> {
    // The space test runs before the rule, so a space always gets the question's own text even
    // when the rule would refuse the answer too.
    if (HasSpace(answer)) return std::string(space_error);
    return InputError(rule(answer));
  };
}

}  // namespace

void AskTestCertName(Console& console, std::string& testCertName) {
  console.Print(kTestCert.banner);
  testCertName = AskChecked(console, kTestCert.prompt, SpacesOr(kTestCert.error, RefuseCertName));
}

void AskPartnerCertName(Console& console, std::string_view testCertName,
                        std::string& partnerCertName) {
  console.Print(kPartnerCert.banner);
  // Built once and captured by reference; it lives until AskChecked returns, which is as long as
  // the lambda is called.
  const AnswerCheck rule = SpacesOr(kPartnerCert.error, RefuseCertName);
  partnerCertName =
      AskChecked(console, kPartnerCert.prompt,
                 [&rule, testCertName](std::string_view answer) -> std::optional<std::string> {
                   // Space and rule refusals come first, so only an answer that passed them
                   // reaches the comparison with the test server's name.
                   if (std::optional<std::string> error = rule(answer)) return error;
                   if (RefusePartnerCertName(testCertName, answer))
                     return std::string(kSameNameError);
                   return std::nullopt;
                 });
}

void AskCertSubject(Console& console, std::string& stateCode, std::string& city,
                    std::string& organization) {
  console.Print(kSubjectBanner);
  // The line is not trimmed: a space in either of the first two places gets the question's own
  // error, and a longer line is cut to two characters, which must pass the rule.
  for (;;) {
    // Read untrimmed, unlike AskChecked answers, so a leading space lands in the first two places
    // and is refused.
    std::string line = AskLine(console, kStatePrompt);
    // substr clamps to the line's length, so an empty or one-character line yields itself, while
    // "Texas" yields "Te".
    std::string code = line.substr(0, kStateCodeLength);
    // Only the two kept characters are tested for a space, but the rule sees the whole line, so
    // bytes past the second place can still refuse it; "TX " thus passes as "TX", while "TX\x1B[A"
    // is refused.
    std::optional<std::string> error =
        HasSpace(code) ? std::string(kStateError) : InputError(RefuseStateCodeAnswer(line));
    if (!error) {
      stateCode = code;
      break;
    }
    console.Print(*error);
  }
  // Printed between questions so the city prompt starts on a new line; the organisation prompt
  // gets the same treatment below.
  console.Print("\n");
  city = AskChecked(console, kCityPrompt, SpacesOr(kCityError, RefuseSubjectField));
  console.Print("\n");
  organization =
      AskChecked(console, kOrganizationPrompt, SpacesOr(kOrganizationError, RefuseSubjectField));
}
