#include "interview/receiving_url_rule.h"

#include <gtest/gtest.h>

namespace {

TEST(RefuseReceivingUrl, TakesHttpAndHttpsUrlsAsGiven) {
  for (std::string_view url :
       {"http://192.0.2.10:4080/", "https://tovak.example", "HTTPS://Tovak.Example:443/as2?x=1",
        "http://[2001:db8::1]:4080/", "http://h"}) {
    EXPECT_EQ(std::nullopt, RefuseReceivingUrl(url)) << url;
  }
}

TEST(RefuseReceivingUrl, RefusesWhatWouldBreakTheCommand) {
  static const struct {
    std::string_view url;
    std::string why;
  } kRows[] = {
      {"", "not an http:// or https:// URL"},
      {"tovak.example:4080", "not an http:// or https:// URL"},
      {"ftp://tovak.example/", "not an http:// or https:// URL"},
      {"http:/tovak.example/", "not an http:// or https:// URL"},
      {"http://", "no host name after the scheme"},
      {"https:///as2", "no host name after the scheme"},
      {"http://:4080/", "no host name after the scheme"},
      {"http://tovak.example/ x", "blanks and control characters are not allowed"},
      {"http://tovak.example/\tx", "blanks and control characters are not allowed"},
      {" http://tovak.example/", "blanks and control characters are not allowed"},
      {"http://tovak.example/\x1b[A", "blanks and control characters are not allowed"},
      {"http://tovak.example/\x7f", "blanks and control characters are not allowed"},
      {"http://t\xc3\xb6vak.example/", "only ASCII characters are allowed"},
      {"http://x/</command><command>start", "\"<\" and \">\" are not allowed"},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(row.why, RefuseReceivingUrl(row.url)) << row.url;
  }
}

}  // namespace
