/*
 * Checks which receiving URLs RefuseReceivingUrl accepts unchanged and which refusal text each
 * rejected URL gets.
 */
#include "interview/receiving_url_rule.h"

#include <gtest/gtest.h>

namespace {

// Ports, paths, queries and bracketed IPv6 hosts all pass, because only the start of the host is
// checked.
TEST(RefuseReceivingUrl, TakesHttpAndHttpsUrlsAsGiven) {
  for (std::string_view url :
       {"http://192.0.2.10:4080/", "https://tovak.example", "HTTPS://Tovak.Example:443/as2?x=1",
        "http://[2001:db8::1]:4080/", "http://h"}) {
    EXPECT_EQ(std::nullopt, RefuseReceivingUrl(url)) << url;
  }
}

// Bytes are checked before the scheme, so a leading blank gets the blank refusal rather than the
// scheme one. "http:/tovak.example/" fails as a scheme.
TEST(RefuseReceivingUrl, RefusesWhatWouldBreakTheCommand) {
  static const struct {
    std::string_view url;
    std::string why;
  } kRows[] = {
      {"", "Only an http:// or https:// URL is allowed"},
      {"tovak.example:4080", "Only an http:// or https:// URL is allowed"},
      {"ftp://tovak.example/", "Only an http:// or https:// URL is allowed"},
      {"http:/tovak.example/", "Only an http:// or https:// URL is allowed"},
      {"http://", "A host name is needed after the scheme"},
      {"https:///as2", "A host name is needed after the scheme"},
      {"http://:4080/", "A host name is needed after the scheme"},
      {"http://tovak.example/ x", "Blanks and control characters are not allowed"},
      {"http://tovak.example/\tx", "Blanks and control characters are not allowed"},
      {" http://tovak.example/", "Blanks and control characters are not allowed"},
      {"http://tovak.example/\x1b[A", "Blanks and control characters are not allowed"},
      {"http://tovak.example/\x7f", "Blanks and control characters are not allowed"},
      {"http://t\xc3\xb6vak.example/", "Only ASCII characters are allowed"},
      {"http://x/</command><command>start", "\"<\" and \">\" are not allowed"},
  };
  for (const auto& row : kRows) {
    // row.why is compared with the returned optional, so an accepted URL, which returns nullopt,
    // makes this expectation fail.
    EXPECT_EQ(row.why, RefuseReceivingUrl(row.url)) << row.url;
  }
}

}  // namespace
