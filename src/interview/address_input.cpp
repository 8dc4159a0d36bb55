#include "interview/address_input.h"

#include "console/input_checks.h"
#include "console/line_input.h"
#include "interview/checked_answer.h"
#include "model/answer_rules.h"
#include "model/ascii_case.h"

namespace {

constexpr std::string_view kUrlNotice =
    "\n"
    "**************************************************************\n"
    "At this time no validation of a URL is done from this utility.\n"
    "Do not include IP port at this time. It will be appended.\n"
    "Example: http://as2.example.com or http://192.168.1.10\n"
    "Please validate before proceeding.\n"
    "**************************************************************\n";
constexpr std::string_view kUrlEchoEnd =
    "*** Please re-enter, if this is not the desired URL.       ***\n"
    "*** Enter nothing to retain this URL.                      ***\n";
constexpr std::string_view kNoUrlError =
    "\n*** Input Error - No URL has been entered.                 ***\n";
constexpr std::string_view kSchemeError =
    "\n*** Input Error - Enter the host name without a scheme such as https:// ***\n";

constexpr std::string_view kBlanks = "\n\r\t ";

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSchemeChar(char c) {
  return IsLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

struct Scheme {
  std::string_view name;  // Empty when the line names no scheme.
  size_t end = 0;         // Where the host begins: after the blanks, the name and "://".
};

// A scheme at the start of `line`, blanks before it allowed: they go when the stored URL is
// trimmed, so "  http://host" means the same as "http://host". A host name never holds ":", so
// a name followed by "://" can only be a scheme.
Scheme FindScheme(std::string_view line) {
  size_t start = line.find_first_not_of(kBlanks);
  if (start == std::string_view::npos || !IsLetter(line[start])) return {};
  size_t end = start;
  while (end < line.size() && IsSchemeChar(line[end])) ++end;
  if (line.substr(end, 3) != "://") return {};
  return {line.substr(start, end - start), end + 3};
}

std::string FillIn(std::string_view format, std::string_view value) {
  std::string text(format);
  text.replace(text.find("%s"), 2, value);
  return text;
}

}  // namespace

int AskAddressType(Console& console, std::string_view banner, std::string_view prompt,
                   std::string_view error, int last_type) {
  for (;;) {
    console.Print(banner);
    int32_t type = DecimalValue(AskTrimmedLine(console, prompt));
    if (type >= 1 && type <= last_type) return type;
    console.Print(error);
  }
}

std::string AskIpAddress(Console& console, std::string_view prompt, std::string_view error) {
  return AskChecked(console, prompt, [error](std::string_view address) {
    return OwnError(RefuseIpAddress(address), error);
  });
}

std::string AskPort(Console& console, std::string_view prompt, std::string_view error) {
  return AskChecked(console, prompt,
                    [error](std::string_view port) { return OwnError(RefusePort(port), error); });
}

void AskUrl(Console& console, const UrlTexts& texts, UrlScheme scheme, std::string& url) {
  console.Print(kUrlNotice);
  for (;;) {
    std::string line = AskLine(console, texts.prompt);
    // The stored URL is trimmed, not the line: the echo shows the line as typed, and a line of
    // blanks is an answer (it replaces the URL) rather than a confirmation.
    TrimLine(&url);
    if (line.empty()) {
      if (!url.empty()) return;
      console.Print(kNoUrlError);
      continue;
    }
    std::string_view entry = line;
    if (scheme == UrlScheme::kHostOnly) {
      Scheme typed = FindScheme(line);
      if (!typed.name.empty()) {
        if (!EqualsIgnoringCase(typed.name, "http")) {
          console.Print(kSchemeError);
          continue;
        }
        entry.remove_prefix(typed.end);
      }
    }
    // Checked as it will be stored, trimmed. An entry of blanks only is no URL: as before, it
    // replaces the stored one and leaves nothing to confirm. A scheme alone names no host.
    std::string stored(entry);
    TrimLine(&stored);
    if (!stored.empty() || entry.size() != line.size()) {
      if (std::optional<std::string> error = InputError(
              scheme == UrlScheme::kHostOnly ? RefuseHostName(stored) : RefuseNotifyUrl(stored))) {
        console.Print(*error);
        continue;
      }
    }
    url = entry;
    console.Print(FillIn(texts.echo, url));
    console.Print(kUrlEchoEnd);
  }
}
