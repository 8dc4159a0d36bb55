#include "model/receiving_url_rule.h"

#include "model/answer_rules.h"
#include "model/ascii_case.h"

namespace {

bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

}  // namespace

std::optional<std::string> RefuseReceivingUrl(std::string_view url) {
  // Blanks would split the agent's command, "<" and ">" close its tags.
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return "Blanks and control characters are not allowed";
    if (byte > 0x7F) return "Only ASCII characters are allowed";
    if (c == '<' || c == '>') return "\"<\" and \">\" are not allowed";
  }
  size_t host = 0;
  if (StartsWithIgnoringCase(url, "http://")) {
    host = 7;
  } else if (StartsWithIgnoringCase(url, "https://")) {
    host = 8;
  } else {
    return "Only an http:// or https:// URL is allowed";
  }
  // The authority ends where the path, the query or the fragment begins.
  std::string_view authority = url.substr(host);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const size_t colon = authority.find(':');
  const std::string_view name = authority.substr(0, colon);
  if (name.empty()) return "A host name is needed after the scheme";
  // A user name ("user@host"), "[...]" or a second ":" is no host of the answers' rules.
  for (char c : name) {
    if (!IsHostCharacter(c)) {
      return "Only a host name or an IP address, then \":\" and a port if any, may follow the "
             "scheme";
    }
  }
  if (std::optional<std::string> refusal = RefuseHostName(name)) return refusal;
  if (colon != std::string_view::npos) return RefusePort(authority.substr(colon + 1));
  return std::nullopt;
}
