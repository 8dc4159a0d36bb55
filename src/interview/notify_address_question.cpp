#include "interview/notify_address_question.h"

#include "interview/address_input.h"
#include "interview/checked_answer.h"
#include "model/answer_rules.h"

namespace {

constexpr std::string_view kTypeBanner =
    "*********************************************************\n"
    "The notification address is the IP address that will\n"
    "receive notifications.\n\n"
    "My notification address type is (1) IP address\n"
    "                                (2) A DNS resolveable URL\n"
    "                                (3) Email address\n"
    "*********************************************************\n";
constexpr std::string_view kTypePrompt = "\nEnter your Notification Address Type ( 1, 2 or 3 ) >> ";
constexpr std::string_view kTypeError =
    "\n*** Input Error - Re-enter Notification Address Type ***\n";

constexpr std::string_view kIpPrompt = "\nEnter your Notification IP address (ie 192.168.1.10) >> ";
constexpr std::string_view kIpError = "\n*** Input Error - Re-Enter your notify IP address ***\n";

constexpr UrlTexts kUrlTexts = {
    "\nEnter your notification address URL >> ",
    "\nThe notify URL address is \"%s\"\n\n",
};

constexpr std::string_view kPortPrompt = "\nEnter your Notification Port Number (ie 4080) >> ";
constexpr std::string_view kPortError = "\n*** Input Error - Re-Enter your notify IP port ***\n";

// The closing line is two asterisks longer than the opening one.
constexpr std::string_view kEmailNotice =
    "\n"
    "********************************************\n"
    "At this time no validation of an email address\n"
    "is done from this utility.\n"
    "Please validate before proceeding.\n"
    "**********************************************\n";
constexpr std::string_view kEmailPrompt = "\nEnter your notification email address: ";

// These must match the numbering printed in kTypeBanner; kEmail, the highest, is also passed to
// AskAddressType as its last argument.
constexpr int kIpAddress = 1;
constexpr int kUrl = 2;
constexpr int kEmail = 3;

}  // namespace

void AskNotifyAddress(Console& console, std::string& notifyAddress) {
  // Cleared first because the URL branch hands notifyAddress to AskUrl, and the port is then
  // appended to whatever it holds.
  notifyAddress.clear();
  console.Print("\n\n");
  switch (AskAddressType(console, kTypeBanner, kTypePrompt, kTypeError, kEmail)) {
    case kIpAddress:
      notifyAddress = "http://" + AskIpAddress(console, kIpPrompt, kIpError);
      break;
    case kUrl:
      AskUrl(console, kUrlTexts, UrlScheme::kAsTyped, notifyAddress);
      break;
    case kEmail:
      console.Print(kEmailNotice);
      notifyAddress = "mailto:" + AskChecked(console, kEmailPrompt, [](std::string_view address) {
                        return InputError(RefuseEmail(address));
                      });
      // Returns rather than breaks, because an email address takes no port.
      return;
  }
  // Piece by piece, as for the other addresses (a false -Wrestrict warning otherwise).
  notifyAddress += ':';
  notifyAddress += AskPort(console, kPortPrompt, kPortError);
  notifyAddress += '/';
}
