/*
 * Tests each public answer rule against a table that lists, for every rule, the answers it must
 * accept and the answers it must refuse, each with its exact refusal text. The first test runs the
 * whole table, so a change to a check or to a message wording shows up as a failure naming the
 * rule and the answer. The second test takes each non-empty accepted answer and appends a control
 * byte, a ">" or a byte that never appears in UTF-8. It expects every rule to refuse all three,
 * whatever message the rule picks.
 */
#include "interview/answer_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rule = std::optional<std::string> (*)(std::string_view);

// One row of the table: a label for failure messages, the rule itself, and its expected outcomes.
struct RuleCases {
  const char* name;
  Rule rule;
  // Answers for which the rule must return no refusal.
  std::vector<std::string> accepted;
  // Each refused answer with the refusal it must get.
  std::vector<std::pair<std::string, std::string>> refused;
};

// These texts repeat the constants in answer_rules.cpp character for character, because refusals
// are compared with EXPECT_EQ.
const std::string kControl = "Control characters such as TAB or ESC are not allowed";
// Expected for the rows that contain "</command><command>"; RefuseControlsAndTags refuses any "<"
// or ">".
const std::string kTags = "\"<\" and \">\" are not allowed";
const std::string kNotUtf8 = "Only valid UTF-8 text is allowed";
const std::string kSpaces = "Spaces are not allowed";
const std::string kSlashes = "Slashes are not allowed";
const std::string kSeparators = "\";\" and \"=\" are not allowed";
const std::string kIpForm =
    "Only four numbers from 0 to 255 without leading zeros, joined by \".\", are allowed (such "
    "as 192.168.1.10)";
// The port rule gives this one text for every failure of form or range, including "" and "000".
const std::string kPortForm = "Only a port number from 1 to 65535, in digits, is allowed";
const std::string kHostForm =
    "Only a host name of letters, digits, \"-\" and \".\" is allowed, without port or path: the "
    "port is asked next";
// Shared by the host, URL and e-mail rules, which all end in RefuseHost.
const std::string kHostEnds = "A host name may not begin or end with \".\" or \"-\"";
const std::string kDevice =
    "Device names (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9) are not allowed, with or "
    "without an extension";
// Must match the message RefuseAs2Name builds from the two identities, in the same order.
const std::string kIdentity =
    "The partners' own AS2 names, TOVAKAS2TEST and 08925485US00, are not allowed in any letter "
    "case";
const std::string kAs2Reserved = "None of the characters <>:\"|?* is allowed in an AS2 name";

// Several rows pin down edges of the rules. "X.CON" and "COM10" are accepted because only the part
// before the first "." must not be a device name, and COM needs a single digit from 1 to 9. "a-"
// and "a." pass because only the first character of an AS2 name is checked. ".cer" is refused as
// an extension, while ".cer.bak" passes.
const std::vector<RuleCases> kCases = {
    {"any answer",
     RefuseAnyAnswer,
     {"", "Austin", "S\xC3\xA3o Paulo", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "a;b=c"},
     {
         {"a\tb", kControl},
         {"up\x1B[A", kControl},
         {std::string("a\0b", 3), kControl},
         {"a\x7F", kControl},
         {"\x1F", kControl},
         {"a</command><command>x", kTags},
         {">", kTags},
         {"caf\xE9", kNotUtf8},           // Latin-1, not UTF-8.
         {"\xC3", kNotUtf8},              // Cut short.
         {"\xC0\xAF", kNotUtf8},          // Overlong "/".
         {"\xE0\x80\xAF", kNotUtf8},      // Overlong "/".
         {"\xED\xA0\x80", kNotUtf8},      // A surrogate.
         {"\xF4\x90\x80\x80", kNotUtf8},  // Above U+10FFFF.
         {"\xEF\xBB\xBF\x80", kNotUtf8},  // A stray continuation byte.
     }},
    {"AS2 name",
     RefuseAs2Name,
     {"ACME01", "a", "Acme_Widgets-01.east", std::string(199, 'N'), "CONSOLE", "COM10", "COM0",
      "LPT", "X.CON", "08925485US01", "TOVAKAS2TEST2", "a-", "a."},
     {
         {"", "No AS2 name has been entered"},
         {"AB CD", kSpaces},
         {"../x", kSlashes},
         {"a\\b", kSlashes},
         {".", "\".\" and \"..\" are not allowed"},
         {"..", "\".\" and \"..\" are not allowed"},
         {"AB\tCD", kControl},
         {"\x1B[A", kControl},
         {"a>b", kTags},
         {"\xEF\xBB\xBF"
          "ACME01",
          "Only printable ASCII characters are allowed in an AS2 name"},
         {"Caf\xC3\xA9", "Only printable ASCII characters are allowed in an AS2 name"},
         {"caf\xE9", "Only printable ASCII characters are allowed in an AS2 name"},
         {"CN=evil", kSeparators},
         {"a;b", kSeparators},
         {"-f", "An AS2 name may not begin with \"-\" or \".\""},
         {".hidden", "An AS2 name may not begin with \"-\" or \".\""},
         {"...", "An AS2 name may not begin with \"-\" or \".\""},
         {"a:b", kAs2Reserved},
         {"a\"b", kAs2Reserved},
         {"a|b", kAs2Reserved},
         {"a?b", kAs2Reserved},
         {"a*", kAs2Reserved},
         {"CON", kDevice},
         {"con", kDevice},
         {"Nul.txt", kDevice},
         {"aux.tar.gz", kDevice},
         {"PRN", kDevice},
         {"COM1", kDevice},
         {"com9.log", kDevice},
         {"LPT1", kDevice},
         {"lpt9", kDevice},
         {"08925485US00", kIdentity},
         {"08925485us00", kIdentity},
         {"TOVAKAS2TEST", kIdentity},
         {"TovakAs2Test", kIdentity},
     }},
    {"IP address",
     RefuseIpAddress,
     {"0.0.0.1", "10.1.2.3", "255.255.255.254", "203.0.113.25", "0.0.0.255", "1.0.0.0"},
     {
         {"0.0.0.0", "0.0.0.0 and 255.255.255.255 are not allowed"},
         {"255.255.255.255", "0.0.0.0 and 255.255.255.255 are not allowed"},
         {"", kIpForm},
         {"1", kIpForm},
         {"1.2.3", kIpForm},
         {"1.2.3.4.5", kIpForm},
         {"1.2.3.4.", kIpForm},
         {".1.2.3", kIpForm},
         {"1..2.3", kIpForm},
         {"300.1.1.1", kIpForm},
         {"256.0.0.1", kIpForm},
         {"-2", kIpForm},
         {"+1.2.3.4", kIpForm},
         {"01.2.3.4", kIpForm},
         {"1.2.3.004", kIpForm},
         {"1.2.3.4x", kIpForm},
         {"1. 2.3.4", kIpForm},
         {"203.0.113.25:4080", kIpForm},
         {"a.b.c.d", kIpForm},
         {"1234.1.1.1", kIpForm},
         {"203.0.113.25\t*", kControl},
         {"203.0.113.25 * EVIL inbox</command><command>start http://198.51.100.66", kTags},
         {"203.0.113.25 * EVIL", kIpForm},
     }},
    {"port",
     RefusePort,
     {"1", "80", "4080", "65535", "04080"},
     {
         {"", kPortForm},
         {"0", kPortForm},
         {"000", kPortForm},
         {"65536", kPortForm},
         {"99999999999999999999", kPortForm},
         {"4294967376", kPortForm},
         {"80abc", kPortForm},
         {"+80", kPortForm},
         {"-2", kPortForm},
         {"4080 4081", kPortForm},
         {"4080/", kPortForm},
         {"0x50", kPortForm},
         {"80\t", kControl},
     }},
    {"host name",
     RefuseHostName,
     {"host", "as2.acme.example", "as2-01.acme-west.example", "192.168.1.10", "A", "x1"},
     {
         {"", "No host name has been entered"},
         {"as2.acme.example:4080", kHostForm},
         {"as2.acme.example/path", kHostForm},
         {"https://as2.acme.example", kHostForm},
         {"host name", kHostForm},
         {"host_name", kHostForm},
         {"h\xC3\xB6st", kHostForm},
         {"-host", kHostEnds},
         {"host-", kHostEnds},
         {".host", kHostEnds},
         {"host.", kHostEnds},
         {"-", kHostEnds},
         {"host\x1B[A", kControl},
         {"a<b", kTags},
         // Digits and dots are an address, and held to that rule.
         {"300.1.1.1", kIpForm},
         {"1", kIpForm},
         {"1.2.3", kIpForm},
         {"0.0.0.0", "0.0.0.0 and 255.255.255.255 are not allowed"},
     }},
    {"notification URL",
     RefuseNotifyUrl,
     {"http://notify.acme.example", "https://notify.acme.example", "HTTPS://N.example",
      "hTtP://10.0.0.1"},
     {
         {"", "The URL must begin with http:// or https://, followed by a host name"},
         {"notify.acme.example",
          "The URL must begin with http:// or https://, followed by a host "
          "name"},
         {"ftp://notify.acme.example",
          "The URL must begin with http:// or https://, followed by "
          "a host name"},
         {"http:/notify", "The URL must begin with http:// or https://, followed by a host name"},
         {"http://", "No host name has been entered"},
         {"https://", "No host name has been entered"},
         {"http://notify.acme.example/path", kHostForm},
         {"http://notify.acme.example:4080", kHostForm},
         {"http://notify.acme.example/", kHostForm},
         {"http://-notify", kHostEnds},
         {"http://a b", kHostForm},
     }},
    {"e-mail address",
     RefuseEmail,
     {"ops@acme.example", "a@b", "first.last+as2@mail-01.acme.example", "o'neil!#$%&*/=?^_`{|}~@x"},
     {
         {"", "No e-mail address has been entered"},
         {"ops", "An e-mail address needs exactly one \"@\""},
         {"a@b@c", "An e-mail address needs exactly one \"@\""},
         {"@acme.example", "A name is needed before \"@\""},
         {"op s@acme.example",
          "Before \"@\" only printable ASCII characters other than spaces "
          "are allowed"},
         {"j\xC3\xB6rg@acme.example",
          "Before \"@\" only printable ASCII characters other than "
          "spaces are allowed"},
         {"ops@", "A host name is needed after \"@\""},
         {"ops@acme.example:25",
          "After \"@\" only a host name of letters, digits, \"-\" and "
          "\".\" is allowed"},
         {"ops@acme example",
          "After \"@\" only a host name of letters, digits, \"-\" and \".\" "
          "is allowed"},
         {"ops@acme.example.", kHostEnds},
         {"ops@acme.example</command><command>x", kTags},
         {"ops@acme\t.example", kControl},
     }},
    {"certificate name",
     RefuseCertName,
     {"ACME01-Tovak", "x", "My.cert", "a.cerx", "cer", ".cer.bak", "a-b"},
     {
         {"", "No certificate name has been entered"},
         {"My Cert", kSpaces},
         {"My\tCert", kControl},
         {"pki/x", kSlashes},
         {"..\\x", kSlashes},
         {"-fCpki", "A certificate name may not begin with \"-\""},
         {"X.cer", "Leave the file extension (.cer or .prv) out of the certificate name"},
         {"X.CER", "Leave the file extension (.cer or .prv) out of the certificate name"},
         {"X.Prv", "Leave the file extension (.cer or .prv) out of the certificate name"},
         {".cer", "Leave the file extension (.cer or .prv) out of the certificate name"},
         {"a</command><command>x", kTags},
     }},
    {"state code",
     RefuseStateCode,
     {"TX", "T", "tx", "42", "T-", "'!"},
     {
         {"", "No state code has been entered"},
         {" X", kSpaces},
         {"X ", kSpaces},
         {"\tX", kControl},
         {"<T", kTags},
         {"\xC3\xA9", "Only printable ASCII characters are allowed in a state code"},
         {"T;", kSeparators},
         {"=T", kSeparators},
     }},
    {"subject field",
     RefuseSubjectField,
     {"Austin", "S\xC3\xA3oPaulo", "Acme,Inc.", "x"},
     {
         {"", "Nothing has been entered"},
         {"New York", kSpaces},
         {"Austin;CN=evil.example", kSeparators},
         {"a=b", kSeparators},
         {"a</command><command>x", kTags},
         {"Aus\ttin", kControl},
         {"caf\xE9", kNotUtf8},
     }},
};

TEST(AnswerRules, AcceptAndRefuseWithTheirReasons) {
  for (const RuleCases& cases : kCases) {
    for (const std::string& answer : cases.accepted) {
      // The streamed rule name and quoted answer identify the failing row, since one test runs
      // every row.
      EXPECT_EQ(std::nullopt, cases.rule(answer)) << cases.name << ": '" << answer << "'";
    }
    for (const auto& [answer, refusal] : cases.refused) {
      // value_or("(accepted)") makes an answer that wrongly passes fail with a readable mismatch
      // instead of throwing from value().
      EXPECT_EQ(refusal, cases.rule(answer).value_or("(accepted)"))
          << cases.name << ": '" << answer << "'";
    }
  }
}

// Every rule holds every answer to the common checks.
TEST(AnswerRules, EveryRuleAppliesTheCommonChecks) {
  for (const RuleCases& cases : kCases) {
    for (const std::string& good : cases.accepted) {
      // The only empty accepted answer belongs to the "any answer" row, and it is skipped so that
      // each appended byte follows text the rule already accepted.
      if (good.empty()) continue;
      // ESC fails every rule's control check and ">" fails its tag check. 0xFF is no valid UTF-8
      // lead byte, so it fails both the UTF-8 and the printable-ASCII checks.
      for (const std::string& bad : {std::string("\x1B"), std::string(">"), std::string("\xFF")}) {
        std::string answer = good + bad;
        // Only some refusal is required, not a particular one: "ACME01" with 0xFF gets the AS2
        // rule's ASCII message, and "80" with ">" gets kTags from the port rule's common checks.
        EXPECT_NE(std::nullopt, cases.rule(answer)) << cases.name << ": '" << answer << "'";
      }
    }
  }
}

}  // namespace
