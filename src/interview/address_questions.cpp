/*
 * Asks the external or the internal address with one shared sequence that differs only in the
 * texts it prints. The type question chooses between an IP address and a host name; the chosen one
 * is asked through the address_input helpers, then the port is asked. The result is written into
 * the caller's string as "host:port/".
 */
#include "interview/address_questions.h"

#include "interview/address_input.h"

namespace {

// Every text the shared sequence prints. kExternal and kInternal each fill it for one question, in
// the order AskAddress uses the fields.
struct AddressTexts {
  std::string_view type_banner;
  std::string_view type_prompt;
  std::string_view type_error;
  std::string_view ip_prompt;
  std::string_view ip_error;
  UrlTexts url;
  std::string_view port_prompt;
  std::string_view port_error;
};

constexpr AddressTexts kExternal = {
    "****************************************************************************\n"
    "The external address is the Internet address used by your trading partners\n"
    "to send messages to you.  Firewalls can affect the address that is required.\n"
    "Make sure that you fully understand how your firewall is configured.\n\n"
    "Your external address type is (1) IP address\n"
    "                              (2) A DNS resolveable URL\n"
    "****************************************************************************\n",
    "\nEnter your External Address Type ( 1 or 2 ) >> ",
    "\n*** Input Error - Re-enter External Address Type ***\n",
    "\nEnter your external IP address (ie 192.168.1.10) >> ",
    "\n*** Input Error - Re-Enter your external IP address ***\n",
    {"\nEnter your external URL address >> ", "\nThe external URL address is \"%s\"\n\n"},
    "\nEnter your external port number (ie 4080) >> ",
    "\n*** Input Error - Re-Enter your external IP port ***\n",
};

constexpr AddressTexts kInternal = {
    "*********************************************************\n"
    "The internal address is the actual address of the machine\n"
    "running the Zarn Agent.\n\n"
    "Your internal address type is (1) IP address\n"
    "                              (2) A DNS resolveable URL\n"
    "*********************************************************\n",
    "\nEnter your Internal Address Type ( 1 or 2 ) >> ",
    "\n*** Input Error - Re-enter Internal Address Type ***\n",
    "\nEnter your internal IP address (ie 192.168.1.10) >> ",
    "\n*** Input Error - Re-Enter your internal IP address ***\n",
    {"\nEnter your internal URL address >> ", "\nThe internal URL address is \"%s\"\n\n"},
    "\nEnter your internal port number (ie 4080) >> ",
    "\n*** Input Error - Re-Enter your internal IP port ***\n",
};

// The answers of the type question. kUrl is also the highest type passed to AskAddressType, so
// only 1 and 2 are accepted.
constexpr int kIpAddress = 1;
constexpr int kUrl = 2;

void AskAddress(Console& console, const AddressTexts& texts, std::string& address) {
  // Cleared first: AskUrl takes `address` as the URL stored before. With the old value gone, an
  // empty first answer is refused as "no URL" instead of confirming it, and the IP path starts
  // from nothing.
  address.clear();
  console.Print("\n\n");
  int type = AskAddressType(console, texts.type_banner, texts.type_prompt, texts.type_error, kUrl);
  if (type == kIpAddress) {
    address = AskIpAddress(console, texts.ip_prompt, texts.ip_error);
  } else {
    AskUrl(console, texts.url, UrlScheme::kHostOnly, address);
  }
  // Appended piece by piece: "literal" + a temporary string draws a false -Wrestrict warning
  // from GCC 12's library headers at -O2.
  address += ':';
  address += AskPort(console, texts.port_prompt, texts.port_error);
  address += '/';
}

}  // namespace

// Differs from AskInternalAddress only in its texts.
void AskExternalAddress(Console& console, std::string& externalAddress) {
  AskAddress(console, kExternal, externalAddress);
}

void AskInternalAddress(Console& console, std::string& internalAddress) {
  AskAddress(console, kInternal, internalAddress);
}
