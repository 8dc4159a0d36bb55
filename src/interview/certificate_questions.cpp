#include "interview/certificate_questions.h"

#include "console/line_input.h"

namespace {

struct CertNameTexts {
  std::string_view banner;
  std::string_view prompt;
  std::string_view error;
};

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

constexpr std::string_view kSubjectBanner =
    "\n\n"
    "*****************************************************************************\n"
    "The following questions provide additional data contained in the certificate.\n"
    "*****************************************************************************\n"
    "\n";
// The subject prompts bring no line feed of their own.
constexpr std::string_view kStatePrompt = "Enter your two letter State Code >> ";
constexpr std::string_view kStateError = "\n\n*** Input Error - Re-Enter the State Code ***\n\n";
constexpr std::string_view kCityPrompt = "Enter your City (Spaces not allowed) >> ";
constexpr std::string_view kCityError = "\n\n*** Input Error - Re-Enter the City ***\n\n";
constexpr std::string_view kOrganizationPrompt = "Enter your Organization (Spaces not allowed) >> ";
constexpr std::string_view kOrganizationError =
    "\n\n*** Input Error - Re-Enter the Organization name ***\n\n";

constexpr size_t kStateCodeLength = 2;

bool HasSpace(const std::string& text) { return text.find(' ') != std::string::npos; }

// Asks until the trimmed answer holds no space. Empty is accepted.
void AskWithoutSpaces(Console& console, std::string_view prompt, std::string_view error,
                      std::string& answer) {
  for (;;) {
    answer = AskTrimmedLine(console, prompt);
    if (!HasSpace(answer)) return;
    console.Print(error);
  }
}

void AskCertName(Console& console, const CertNameTexts& texts, std::string& certName) {
  console.Print(texts.banner);
  AskWithoutSpaces(console, texts.prompt, texts.error, certName);
}

}  // namespace

void AskTestCertName(Console& console, std::string& testCertName) {
  AskCertName(console, kTestCert, testCertName);
}

void AskPartnerCertName(Console& console, std::string& partnerCertName) {
  AskCertName(console, kPartnerCert, partnerCertName);
}

void AskCertSubject(Console& console, std::string& stateCode, std::string& city,
                    std::string& organization) {
  console.Print(kSubjectBanner);
  // The line is not trimmed: only a space in either of the first two places is refused, so a
  // TAB is kept and a short line gives a short code.
  for (;;) {
    std::string line = AskLine(console, kStatePrompt);
    if (!HasSpace(line.substr(0, kStateCodeLength))) {
      stateCode = line.substr(0, kStateCodeLength);
      break;
    }
    console.Print(kStateError);
  }
  console.Print("\n");
  AskWithoutSpaces(console, kCityPrompt, kCityError, city);
  console.Print("\n");
  AskWithoutSpaces(console, kOrganizationPrompt, kOrganizationError, organization);
}
