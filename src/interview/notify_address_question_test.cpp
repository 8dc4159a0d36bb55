/*
 * Tests AskNotifyAddress by feeding scripted answer lines through a StringConsole, then comparing
 * the stored address, the whole printed transcript and the input left over. Expected transcripts
 * are built by joining the prompt and error texts below in the order they should appear. Every
 * input ends in "unread", so the tests also show that the question reads up to its last answer and
 * no further. The cases cover each answer type, refusals with their errors, the shared rule
 * tables, and input that ends part-way through the question.
 */
#include "interview/notify_address_question.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "console/string_console.h"
#include "interview/url_loop_texts_for_test.h"
#include "model/answer_rule_cases_for_test.h"

namespace {

// The type menu is printed again after each refused type answer, so the number of kType copies in
// a row equals the number of type answers read.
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
// The URL notice and the empty-URL error come from the same header as the other URL questions'
// tests, so changing that header changes all of their expectations.
const std::string& kNotice = kExpectedUrlNotice;
const std::string kUrl = "\nEnter your notification address URL >> ";
const std::string& kNoUrl = kExpectedNoUrl;
const std::string kEmailPrompt = "\nEnter your notification email address: ";
// The notice is printed once before the first e-mail prompt; after a refused address only
// kEmailPrompt is printed again, as the e-mail table in the refusal test expects.
const std::string kEmail = "\n" + std::string(44, '*') +
                           "\n"
                           "At this time no validation of an email address\n"
                           "is done from this utility.\n"
                           "Please validate before proceeding.\n" +
                           std::string(46, '*') + "\n" + kEmailPrompt;

// Each non-empty URL answer is echoed in quotes with its blanks kept, and the URL prompt follows.
// Only an empty answer after an echo keeps that URL and moves on to the port.
std::string Echo(const std::string& url) {
  return "\nThe notify URL address is \"" + url + kExpectedEchoEnd;
}

const std::string kLongUrl = "http://" + kLongHostName.substr(7);

// Puts a rule's refusal text in the same "*** Input Error - ... ***" frame that the fixed error
// lines use.
std::string InputError(const std::string& refusal) {
  return "\n*** Input Error - " + refusal + " ***\n";
}

TEST(AskNotifyAddress, FollowsEveryPathWithItsTexts) {
  // Rows trace each path. "4", "0" and "x" are refused as types. Blanks around an IP address, port
  // or e-mail are dropped, while trailing blanks on a URL are echoed but not stored. A leading
  // empty URL answer gets kNoUrl. A blank-only answer is echoed, but the empty answer after it
  // also gets kNoUrl, so it was not kept as a URL.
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
      {"2\nhttp://first\n  \n\nHTTPS://second-2.example\n\n1\n", "HTTPS://second-2.example:1/",
       kType + kNotice + kUrl + Echo("http://first") + kUrl + Echo("  ") + kUrl + kNoUrl + kUrl +
           Echo("HTTPS://second-2.example") + kUrl + kPort},
      {"3\n  ops@acme.example  \n", "mailto:ops@acme.example", kType + kEmail},
      {"2\n" + kLongUrl + "\n\n65535\n", kLongUrl + ":65535/",
       kType + kNotice + kUrl + Echo(kLongUrl) + kUrl + kPort},
  };
  // notifyAddress starts as "old", so each row also shows that the answer replaces whatever was
  // there.
  for (const auto& row : kRows) {
    StringConsole console(row.input + "unread");
    std::string notifyAddress = "old";
    AskNotifyAddress(console, notifyAddress);
    EXPECT_EQ(row.stored, notifyAddress) << row.input;
    // The question opens with "\n\n" before the menu, so that prefix is added here rather than in
    // every row.
    EXPECT_EQ("\n\n" + row.output, console.output()) << row.input;
    EXPECT_EQ("unread", console.unread()) << row.input;
  }
}

// Each refused answer gets its error and the same prompt again, and the next answer is taken.
TEST(AskNotifyAddress, RefusesWhatWouldNotStayOneArgument) {
  // The rule texts are repeated here, so a changed wording in the rules fails this test.
  const std::string kScheme =
      "The URL must begin with http:// or https://, followed by a host name";
  const std::string kHostForm =
      "Only a host name of letters, digits, \"-\" and \".\" is allowed, without port or path: "
      "the port is asked next";
  const std::string kEmailHost =
      "After \"@\" only a host name of letters, digits, \"-\" and \".\" is allowed";
  const std::string kTags = "\"<\" and \">\" are not allowed";
  const std::string kControl = "Control characters such as TAB or ESC are not allowed";
  static const struct {
    const char* what;
    std::string before;  // The answers that lead to the question.
    std::string after;   // A good answer, and what follows it.
    std::string stored;
    // Builds the transcript around the printed error, so one lambda per table covers every refused
    // answer in it.
    std::string (*output)(const std::string& error);
    std::vector<std::pair<std::string, std::string>> refused;  // Answer, error printed.
  } kTables[] = {
      {"IP address",
       "1\n",
       "10.0.0.1\n4080\n",
       "http://10.0.0.1:4080/",
       [](const std::string& error) { return kType + kIp + error + kIp + kPort; },
       {{"1", kIpError}, {"300.1.1.1", kIpError}, {"10.0.0.1:4080", kIpError}}},
      {"port",
       "1\n10.0.0.1\n",
       "4080\n",
       "http://10.0.0.1:4080/",
       [](const std::string& error) { return kType + kIp + kPort + error + kPort; },
       {{"80abc", kPortError}, {"4080 4081", kPortError}, {"4294967376", kPortError}}},
      {"URL",
       "2\n",
       "https://notify.acme.example\n\n4080\n",
       "https://notify.acme.example:4080/",
       [](const std::string& error) {
         return kType + kNotice + kUrl + error + kUrl + Echo("https://notify.acme.example") + kUrl +
                kPort;
       },
       {
           {"notify.acme.example", InputError(kScheme)},
           {"ftp://notify.acme.example", InputError(kScheme)},
           {"http://", InputError("No host name has been entered")},
           {"http://notify.acme.example/as2", InputError(kHostForm)},
           {"http://notify.acme.example:4080", InputError(kHostForm)},
           {"http://notify.acme.example * EVIL", InputError(kHostForm)},
           {"http://-notify", InputError("A host name may not begin or end with \".\" or \"-\"")},
           {"http://n</command><command>x", InputError(kTags)},
           {"http://n\x1B[A", InputError(kControl)},
       }},
      {"e-mail address",
       "3\n",
       "ops@acme.example\n",
       "mailto:ops@acme.example",
       [](const std::string& error) { return kType + kEmail + error + kEmailPrompt; },
       {
           {"", InputError("No e-mail address has been entered")},
           {"ops", InputError("An e-mail address needs exactly one \"@\"")},
           {"ops@a@b", InputError("An e-mail address needs exactly one \"@\"")},
           {"@acme.example", InputError("A name is needed before \"@\"")},
           {"o ps@acme.example",
            InputError(
                "Before \"@\" only printable ASCII characters other than spaces are allowed")},
           {"ops@", InputError("A host name is needed after \"@\"")},
           {"ops@acme.example * EVIL", InputError(kEmailHost)},
           {"ops@acme.example</command><command>x", InputError(kTags)},
           {"ops@acme.example\tx", InputError(kControl)},
           {"ops@-acme.example",
            InputError("A host name may not begin or end with \".\" or \"-\"")},
       }},
  };
  for (const auto& table : kTables) {
    for (const auto& [refused, error] : table.refused) {
      // Input is the lines that reach the question, the refused answer, then a good answer and
      // whatever follows it.
      StringConsole console(table.before + refused + "\n" + table.after + "unread");
      std::string notifyAddress;
      AskNotifyAddress(console, notifyAddress);
      EXPECT_EQ(table.stored, notifyAddress) << table.what << ": " << refused;
      EXPECT_EQ("\n\n" + table.output(error), console.output()) << table.what << ": " << refused;
      EXPECT_EQ("unread", console.unread()) << table.what << ": " << refused;
    }
  }
}

// The rules' tables, typed: the IP address and the port keep their own error whatever the
// reason; a URL and an e-mail address get the rule's words.
TEST(AskNotifyAddress, HoldsEveryAnswerToTheRules) {
  // Checks the leftover input on every call and returns the transcript, so each loop below
  // compares only output and address.
  auto ask = [](const std::string& input, std::string* address) {
    StringConsole console(input + "unread");
    AskNotifyAddress(console, *address);
    EXPECT_EQ("unread", console.unread()) << input;
    return console.output();
  };
  // One address is shared by all calls; each accepted case checks it was overwritten with the new
  // answer.
  std::string address;
  for (const std::string& ip : kIpAddressCases.accepted) {
    EXPECT_EQ("\n\n" + kType + kIp + kPort, ask("1\n" + ip + "\n80\n", &address));
    EXPECT_EQ("http://" + ip + ":80/", address);
  }
  for (const auto& [ip, refusal] : kIpAddressCases.refused) {
    // Cases for which ReachesTheRuleAsTyped is false are skipped here.
    if (!ReachesTheRuleAsTyped(ip)) continue;
    // The IP question prints kIpError whatever the rule's refusal text, then accepts the retry
    // 10.0.0.1.
    EXPECT_EQ("\n\n" + kType + kIp + kIpError + kIp + kPort,
              ask("1\n" + ip + "\n10.0.0.1\n80\n", &address))
        << ip;
  }
  for (const auto& [port, refusal] : kPortCases.refused) {
    if (!ReachesTheRuleAsTyped(port)) continue;
    EXPECT_EQ("\n\n" + kType + kIp + kPort + kPortError + kPort,
              ask("1\n10.0.0.1\n" + port + "\n80\n", &address))
        << port;
  }
  for (const std::string& url : kNotifyUrlCases.accepted) {
    EXPECT_EQ("\n\n" + kType + kNotice + kUrl + Echo(url) + kUrl + kPort,
              ask("2\n" + url + "\n\n80\n", &address));
    EXPECT_EQ(url + ":80/", address);
  }
  for (const auto& [url, refusal] : kNotifyUrlCases.refused) {
    if (!ReachesTheRuleAsTyped(url)) continue;
    const std::string error = url.empty() ? kNoUrl : InputError(refusal);
    EXPECT_EQ("\n\n" + kType + kNotice + kUrl + error + kUrl + Echo("http://n") + kUrl + kPort,
              ask("2\n" + url + "\nhttp://n\n\n80\n", &address))
        << url;
  }
  for (const std::string& email : kEmailCases.accepted) {
    EXPECT_EQ("\n\n" + kType + kEmail, ask("3\n" + email + "\n", &address));
    EXPECT_EQ("mailto:" + email, address);
  }
  for (const auto& [email, refusal] : kEmailCases.refused) {
    if (!ReachesTheRuleAsTyped(email)) continue;
    // A refused e-mail address shows the rule's words and then only the short prompt, not the
    // notice again.
    EXPECT_EQ("\n\n" + kType + kEmail + InputError(refusal) + kEmailPrompt,
              ask("3\n" + email + "\nops@acme.example\n", &address))
        << email;
    EXPECT_EQ("mailto:ops@acme.example", address) << email;
  }
}

// Each input stops at a different point: before any answer, after a refused type, IP address or
// port, before the URL or its confirming empty line, before the port, and before or after a
// refused e-mail. Each of these must throw InputEnded.
TEST(AskNotifyAddress, ThrowsWhenInputEndsInsideTheQuestion) {
  for (std::string input : {"", "4\n", "1\n", "1\n0.0.0.0\n", "1\n10.0.0.1\n", "1\n10.0.0.1\n0\n",
                            "2\n", "2\nhttp://host\n", "2\nhttp://host\n\n", "3\n", "3\nops\n"}) {
    StringConsole console(input);
    std::string notifyAddress;
    EXPECT_THROW(AskNotifyAddress(console, notifyAddress), InputEnded) << input;
  }
}

}  // namespace
