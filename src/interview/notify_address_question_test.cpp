#include "interview/notify_address_question.h"

#include <gtest/gtest.h>

#include "console/string_console.h"
#include "interview/url_loop_texts_for_test.h"

namespace {

const std::string kType = std::string(57, '*') +
                          "\n"
                          "The notification address is the IP address that will\n"
                          "receive notifications.\n"
                          "\n"
                          "My notification address type is (1) IP address\n" +
                          std::string(32, ' ') + "(2) A DNS resolveable URL\n" +
                          std::string(32, ' ') + "(3) Email address\n" + std::string(57, '*') +
                          "\n"
                          "\nEnter your Notification Address Type ( 1, 2 or 3 ) >> ";
const std::string kTypeError = "\n*** Input Error - Re-enter Notification Address Type ***\n";
const std::string kIp = "\nEnter your Notification IP address (ie 192.168.1.10) >> ";
const std::string kIpError = "\n*** Input Error - Re-Enter your notify IP address ***\n";
const std::string kPort = "\nEnter your Notification Port Number (ie 4080) >> ";
const std::string kPortError = "\n*** Input Error - Re-Enter your notify IP port ***\n";
const std::string& kNotice = kExpectedUrlNotice;
const std::string kUrl = "\nEnter your notification address URL >> ";
const std::string& kNoUrl = kExpectedNoUrl;
const std::string kEmail = "\n" + std::string(44, '*') +
                           "\n"
                           "At this time no validation of an email address\n"
                           "is done from this utility.\n"
                           "Please validate before proceeding.\n" +
                           std::string(46, '*') +
                           "\n"
                           "\nEnter your notification email address: ";

std::string Echo(const std::string& url) {
  return "\nThe notify URL address is \"" + url + kExpectedEchoEnd;
}

const std::string kLongIp = "10.0.0.1" + std::string(191, 'x');

TEST(AskNotifyAddress, FollowsEveryPathWithItsTexts) {
  static const struct {
    std::string input;
    std::string stored;
    std::string output;  // Everything printed after the leading "\n\n".
  } kRows[] = {
      {"1\n192.168.1.20\n4081\n", "http://192.168.1.20:4081/", kType + kIp + kPort},
      {"4\n0\nx\n1\n 10.0.0.1 \n4080\n", "http://10.0.0.1:4080/",
       kType + kTypeError + kType + kTypeError + kType + kTypeError + kType + kIp + kPort},
      {"1\n0.0.0.0\n-1\n10.0.0.1\n0\n65536\n 4080 \n", "http://10.0.0.1:4080/",
       kType + kIp + kIpError + kIp + kIpError + kIp + kPort + kPortError + kPort + kPortError +
           kPort},
      // A URL is stored as typed, its scheme included, whatever the scheme.
      {"2\nhttp://notify.acme.example\n\n4080\n", "http://notify.acme.example:4080/",
       kType + kNotice + kUrl + Echo("http://notify.acme.example") + kUrl + kPort},
      {"2\n\nhttps://n.example  \n\n4080\n", "https://n.example:4080/",
       kType + kNotice + kUrl + kNoUrl + kUrl + Echo("https://n.example  ") + kUrl + kPort},
      {"2\nfirst\n  \n\nsecond\n\n80abc\n", "second:80abc/",
       kType + kNotice + kUrl + Echo("first") + kUrl + Echo("  ") + kUrl + kNoUrl + kUrl +
           Echo("second") + kUrl + kPort},
      {"3\n  ops@acme.example  \n", "mailto:ops@acme.example", kType + kEmail},
      {"3\n\n", "mailto:", kType + kEmail},
      {"3\nnot an address\n", "mailto:not an address", kType + kEmail},
      {"1\n" + kLongIp + "\n65535\n", "http://" + kLongIp + ":65535/", kType + kIp + kPort},
  };
  for (const auto& row : kRows) {
    StringConsole console(row.input + "unread");
    std::string notifyAddress = "old";
    AskNotifyAddress(console, notifyAddress);
    EXPECT_EQ(row.stored, notifyAddress) << row.input;
    EXPECT_EQ("\n\n" + row.output, console.output()) << row.input;
    EXPECT_EQ("unread", console.unread()) << row.input;
  }
}

TEST(AskNotifyAddress, ThrowsWhenInputEndsInsideTheQuestion) {
  for (std::string input : {"", "4\n", "1\n", "1\n0.0.0.0\n", "1\n10.0.0.1\n", "1\n10.0.0.1\n0\n",
                            "2\n", "2\nhost\n", "2\nhost\n\n", "3\n"}) {
    StringConsole console(input);
    std::string notifyAddress;
    EXPECT_THROW(AskNotifyAddress(console, notifyAddress), InputEnded) << input;
  }
}

}  // namespace
