/*
 * Checks a receiving URL in two passes, every byte first and then the scheme and the start of the
 * host. It returns the first refusal text found, or nullopt when the URL is accepted.
 */
#include "interview/receiving_url_rule.h"

#include "interview/ascii_case.h"

std::optional<std::string> RefuseReceivingUrl(std::string_view url) {
  // Blanks would split the agent's command, "<" and ">" close its tags.
  for (char c : url) {
    // The cast makes bytes of 0x80 and above compare as large values instead of negative chars.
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
  if (host == url.size() || url[host] == '/' || url[host] == ':')
    return "A host name is needed after the scheme";
  return std::nullopt;
}
