/*
 * Collects, for each answer rule, the answers it must take and those it must refuse together with
 * the exact words of each refusal. Every table is a RuleCases, and a refused row is matched to its
 * rule's message by string equality. Refusal words given by more than one rule are defined once in
 * rule_text, so a change of wording reaches every table that names it. Tables that hold a
 * rule-specific refusal spell that text out in the row itself. ReachesTheRuleAsTyped is the filter
 * a typed-question consumer applies to pick the rows it can feed unchanged.
 */
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The answers each rule of answer_rules.h and receiving_url_rule.h takes and refuses, with the
// words of each refusal: one table per rule, read by the rule's own test, by the tests of the
// questions that ask for such an answer and by those of the answer file, so that a typed answer
// and a written one are held to the same cases. A consumer skips the rows that cannot reach the
// rule unchanged its way (a line break, blanks at the ends that are trimmed first); where it
// keeps a text of its own for a refusal (a question's space error), it maps the rule's words to
// that text.

// Whether `answer` reaches a question's rule as it is, even as the first line of the input: one
// line no longer than an answer line may be, without a NUL or a carriage return, nothing to
// trim at its ends, and no byte-order mark to drop at its start.
inline bool ReachesTheRuleAsTyped(const std::string& answer) {
  // These are the bytes a question trims from both ends of its line, so a row starting or ending
  // with one of them never reaches the rule unchanged. For example, the state-code row " X" fails
  // here and is skipped, while "X Y" passes.
  constexpr std::string_view kBlanks = "\n\r\t ";
  // 199 is the longest answer line, so kLongHostName (3 × 63 + 3 dots + 7 = 199 bytes) passes,
  // while the 255-byte kHostLength row does not. The NUL is searched with an explicit length of 3
  // because a plain literal would end at it. For an empty answer the check short-circuits before
  // front() and back() are called.
  return answer.size() <= 199 && !answer.starts_with("\xEF\xBB\xBF") &&
         answer.find_first_of(std::string("\n\r\0", 3)) == std::string::npos &&
         (answer.empty() || (kBlanks.find(answer.front()) == std::string_view::npos &&
                             kBlanks.find(answer.back()) == std::string_view::npos));
}

// One rule's cases. A consumer expects no refusal for every accepted answer and exactly the paired
// words for every refused one.
struct RuleCases {
  // Each answer the rule must take, with nothing refused.
  std::vector<std::string> accepted;
  // Each refused answer with the refusal it must get.
  std::vector<std::pair<std::string, std::string>> refused;
};

namespace rule_text {

// The kAnyAnswerCases rows cover C0 bytes including TAB, ESC and NUL, DEL (0x7F), and the C1
// controls U+0085 and U+009B encoded in UTF-8.
inline const std::string kControl = "Control characters such as TAB or ESC are not allowed";
inline const std::string kTags = "\"<\" and \">\" are not allowed";
// This covers broken UTF-8 as well as Latin-1: overlong forms, surrogates, values above U+10FFFF,
// lead bytes F5 to F7, truncated sequences and stray continuation bytes.
inline const std::string kNotUtf8 = "Only valid UTF-8 text is allowed";
// The cases include both format characters and the Default_Ignorable ones that are not format
// characters (Hangul fillers, variation selectors), plus U+2800. A byte-order mark counts here
// only inside the text.
inline const std::string kUnseen =
    "Special spaces, line separators and invisible characters (such as a no-break space) are not "
    "allowed";
// This is also the refusal for a blank at either end when a rule receives an untrimmed value. An
// example is the kPartnerCertFileCases row "rararar.cer ", which ReachesTheRuleAsTyped filters out
// for typed questions.
inline const std::string kSpaces = "Spaces are not allowed";
inline const std::string kSlashes = "Slashes are not allowed";
// The AS2 name, state code and subject field rules refuse these characters. The certificate name
// rule takes them: "a;b=c" is among its accepted answers.
inline const std::string kSeparators = "\";\" and \"=\" are not allowed";
// Used only by the state code and subject field tables.
inline const std::string kQuotes = "Backslashes and double quotes are not allowed";
inline const std::string kNoAs2Name = "No AS2 name has been entered";
// This applies only to "." and ".." exactly. In kAs2NameCases "..." gets kAs2Start instead, and
// "../x" gets kSlashes.
inline const std::string kAs2Dots = "\".\" and \"..\" are not allowed";
// In the AS2 name rule this ASCII test comes before the C1 and unseen-character tests. So
// "ACME\xC2\x85" gets this text, whereas kAnyAnswerCases gives kControl for "a\xC2\x85".
inline const std::string kAs2NotAscii =
    "Only printable ASCII characters are allowed in an AS2 name";
inline const std::string kAs2Start = "An AS2 name may not begin with \"-\" or \".\"";
inline const std::string kAs2Reserved = "None of the characters <>:\"|?* is allowed in an AS2 name";
// The device is matched case-insensitively on the part before the first dot. So "aux.tar.gz" and
// "Nul.txt" are refused, while "X.CON", "CONSOLE", "COM0" and "COM10" are taken.
inline const std::string kDevice =
    "Device names (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9) are not allowed, with or "
    "without an extension";
// This applies only to the whole name. "TOVAKAS2TEST2" and "08925485US01" are accepted.
inline const std::string kIdentity =
    "The partners' own AS2 names, TOVAKAS2TEST and 08925485US00, are not allowed in any letter "
    "case";
inline const std::string kIpForm =
    "Only four numbers from 0 to 255 without leading zeros, joined by \".\", are allowed (such "
    "as 192.168.1.10)";
inline const std::string kIpReserved = "0.0.0.0 and 255.255.255.255 are not allowed";
// A value of zero takes this text even when it is written with zeros: "0" and "000" get it, not
// kPortZero. Too large a value such as "65536" or a 20-digit number gets it as well.
inline const std::string kPortForm = "Only a port number from 1 to 65535, in digits, is allowed";
// A leading zero before a nonzero value is refused on its own account, whatever its length. So
// "0443" and "00000000000000000080" get this text, not kPortForm.
inline const std::string kPortZero = "A port number may not begin with 0";
inline const std::string kNoHost = "No host name has been entered";
inline const std::string kHostForm =
    "Only a host name of letters, digits, \"-\" and \".\" is allowed, without port or path: the "
    "port is asked next";
inline const std::string kHostEnds = "A host name may not begin or end with \".\" or \"-\"";
// Empty labels ("a..b") and labels that start or end with "-" get this text. Inner double hyphens
// ("a--b.example", "xn--…") are accepted.
inline const std::string kHostLabel =
    "Each part of a host name between dots must be 1 to 63 characters long and may not begin or "
    "end with \"-\"";
// The limit is above the 199-byte answer line, so only a value given directly to the rule can meet
// it.
inline const std::string kHostLength = "A host name may not be longer than 253 characters";
// "1.2.3.example" and "x1" are accepted, while "host.123", "1host" and "a.0x7f" are refused.
inline const std::string kHostLastLabel =
    "The last part of a host name must begin with a letter; digits and dots alone are an IP "
    "address";
inline const std::string kNotifyScheme =
    "The URL must begin with http:// or https://, followed by a host name";
inline const std::string kMailto = "Give the e-mail address without \"mailto:\"";
inline const std::string kEmailAt = "An e-mail address needs exactly one \"@\"";
inline const std::string kEmailLocal =
    "Before \"@\" only printable ASCII characters other than spaces are allowed";
inline const std::string kEmailHost =
    "After \"@\" only a host name of letters, digits, \"-\" and \".\" is allowed";
inline const std::string kNoCertName = "No certificate name has been entered";
inline const std::string kCertStart = "A certificate name may not begin with \"-\"";
// Only a final ".cer" or ".prv", in any case, counts. "a.cerx" and ".cer.bak" are taken, and
// ".cer" alone gets this text, not an empty-name refusal.
inline const std::string kCertExtension =
    "Leave the file extension (.cer or .prv) out of the certificate name";
inline const std::string kCertReserved =
    "None of the characters <>:\"|?* is allowed in a certificate name";
inline const std::string kCertEnd = "A certificate name may not end with \".\"";
// The name is compared with the test server's certificate name, kTestCertNameForCases in the
// table. The extension check comes first, so "ACME01-Test.cer" gets kCertExtension.
inline const std::string kSameCertName =
    "Each relationship needs its own certificate: the Tovak certificate name is not allowed "
    "here, in any letter case";
inline const std::string kNoStateCode = "No state code has been entered";
inline const std::string kStateNotAscii =
    "Only printable ASCII characters are allowed in a state code";
inline const std::string kUrlScheme = "Only an http:// or https:// URL is allowed";
inline const std::string kUrlNoHost = "A host name is needed after the scheme";
inline const std::string kUrlAuthority =
    "Only a host name or an IP address, then \":\" and a port if any, may follow the scheme";
// The URL rule reports blanks anywhere, including a leading space, and controls such as ESC and
// DEL with this single text instead of kSpaces or kControl. Non-ASCII bytes get their own wording,
// written out in the rows.
inline const std::string kUrlBlanks = "Blanks and control characters are not allowed";

}  // namespace rule_text

// RefuseAnyAnswer. Its refusals hold for every rule that takes the text in question.
inline const RuleCases kAnyAnswerCases = {
    {"", "Austin", "S\xC3\xA3o Paulo", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "a;b=c", "a b",
     "\xC2\xA9\xC2\xAE", "\xE2\x80\x90"},  // "\xE2\x80\x90" is a hyphen, not a format character.
    {
        {"a\tb", rule_text::kControl},
        {"up\x1B[A", rule_text::kControl},
        {std::string("a\0b", 3), rule_text::kControl},
        {"a\x7F", rule_text::kControl},
        {"\x1F", rule_text::kControl},
        {"a\xC2\x85", rule_text::kControl},  // U+0085, a C1 control: NEL.
        {"a\xC2\x9B"
         "31m",
         rule_text::kControl},  // U+009B: CSI, ESC [ in one byte pair.
        {"a</command><command>x", rule_text::kTags},
        {">", rule_text::kTags},
        {"caf\xE9", rule_text::kNotUtf8},            // Latin-1, not UTF-8.
        {"\xC3", rule_text::kNotUtf8},               // Cut short.
        {"\xC0\xAF", rule_text::kNotUtf8},           // Overlong "/".
        {"\xE0\x80\xAF", rule_text::kNotUtf8},       // Overlong "/".
        {"\xED\xA0\x80", rule_text::kNotUtf8},       // A surrogate.
        {"\xF4\x90\x80\x80", rule_text::kNotUtf8},   // Above U+10FFFF.
        {"\xF5\x80\x80\x80", rule_text::kNotUtf8},   // Lead bytes F5 to F7 would be too.
        {"a\xF7\xBF\xBF\xBF", rule_text::kNotUtf8},  //
        {"\xEF\xBB\xBF\x80", rule_text::kNotUtf8},   // A stray continuation byte.
        {"New\xC2\xA0York", rule_text::kUnseen},     // No-break space.
        {"a\xE2\x80\xA8z", rule_text::kUnseen},      // Line separator.
        {"a\xE2\x80\xA9", rule_text::kUnseen},       // Paragraph separator.
        {"\xE3\x80\x80x", rule_text::kUnseen},       // Ideographic space.
        {"Aus\xEF\xBB\xBFtin", rule_text::kUnseen},  // A byte-order mark inside.
        {"Acme\xE2\x80\xAE"
         "CN",
         rule_text::kUnseen},                       // Right-to-left override.
        {"a\xE2\x80\x8B", rule_text::kUnseen},      // Zero-width space.
        {"\xC2\xAD", rule_text::kUnseen},           // Soft hyphen.
        {"x\xF3\xA0\x80\x81", rule_text::kUnseen},  // U+E0001, language tag.
        // Default_Ignorable_Code_Point, though no format character: the Hangul fillers, a
        // variation selector; and the blank braille pattern. Each shows as nothing.
        {"\xE3\x85\xA4", rule_text::kUnseen},   // U+3164, Hangul filler.
        {"a\xE1\x85\x9F", rule_text::kUnseen},  // U+115F, Hangul choseong filler.
        {"a\xE1\x85\xA0"
         "b",
         rule_text::kUnseen},                        // U+1160, Hangul jungseong filler.
        {"\xEF\xBE\xA0x", rule_text::kUnseen},       // U+FFA0, halfwidth Hangul filler.
        {"Acme\xEF\xB8\x8F", rule_text::kUnseen},    // U+FE0F, variation selector 16.
        {"Dal\xE2\xA0\x80las", rule_text::kUnseen},  // U+2800, blank braille pattern.
    }};

// "AB\tCD" and "a>b" get kControl and kTags rather than the AS2 refusals, which shows that the
// general checks come first. A name of 199 "N"s, the longest answer line, is accepted. The row
// with a leading byte-order mark is skipped by a typed consumer, because such a mark at the start
// is dropped.
inline const RuleCases kAs2NameCases = {
    {"ACME01", "a", "Acme_Widgets-01.east", std::string(199, 'N'), "CONSOLE", "COM10", "COM0",
     "LPT", "X.CON", "08925485US01", "TOVAKAS2TEST2", "a-", "a.",
     // The partner's limit: kept at once up to 32 characters, after a warning or with a note
     // beyond.
     std::string(32, 'N'), std::string(33, 'N')},
    {
        {"", rule_text::kNoAs2Name},
        {"AB CD", rule_text::kSpaces},
        {"../x", rule_text::kSlashes},
        {"a\\b", rule_text::kSlashes},
        {".", rule_text::kAs2Dots},
        {"..", rule_text::kAs2Dots},
        {"AB\tCD", rule_text::kControl},
        {"\x1B[A", rule_text::kControl},
        {"a>b", rule_text::kTags},
        {"\xEF\xBB\xBF"
         "ACME01",
         rule_text::kAs2NotAscii},
        {"Caf\xC3\xA9", rule_text::kAs2NotAscii},
        {"caf\xE9", rule_text::kAs2NotAscii},
        {"ACME\xC2\x85", rule_text::kAs2NotAscii},
        {"ACME\xC2\xA0"
         "01",
         rule_text::kAs2NotAscii},
        {"CN=evil", rule_text::kSeparators},
        {"a;b", rule_text::kSeparators},
        {"-f", rule_text::kAs2Start},
        {".hidden", rule_text::kAs2Start},
        {"...", rule_text::kAs2Start},
        {"a:b", rule_text::kAs2Reserved},
        {"a\"b", rule_text::kAs2Reserved},
        {"a|b", rule_text::kAs2Reserved},
        {"a?b", rule_text::kAs2Reserved},
        {"a*", rule_text::kAs2Reserved},
        {"CON", rule_text::kDevice},
        {"con", rule_text::kDevice},
        {"Nul.txt", rule_text::kDevice},
        {"aux.tar.gz", rule_text::kDevice},
        {"PRN", rule_text::kDevice},
        {"COM1", rule_text::kDevice},
        {"com9.log", rule_text::kDevice},
        {"LPT1", rule_text::kDevice},
        {"lpt9", rule_text::kDevice},
        {"08925485US00", rule_text::kIdentity},
        {"08925485us00", rule_text::kIdentity},
        {"TOVAKAS2TEST", rule_text::kIdentity},
        {"TovakAs2Test", rule_text::kIdentity},
    }};

inline const RuleCases kIpAddressCases = {
    {"0.0.0.1", "10.1.2.3", "255.255.255.254", "203.0.113.25", "0.0.0.255", "1.0.0.0"},
    {
        {"0.0.0.0", rule_text::kIpReserved},
        {"255.255.255.255", rule_text::kIpReserved},
        {"", rule_text::kIpForm},
        {"1", rule_text::kIpForm},
        {"1.2.3", rule_text::kIpForm},
        {"1.2.3.4.5", rule_text::kIpForm},
        {"1.2.3.4.", rule_text::kIpForm},
        {".1.2.3", rule_text::kIpForm},
        {"1..2.3", rule_text::kIpForm},
        {"300.1.1.1", rule_text::kIpForm},
        {"256.0.0.1", rule_text::kIpForm},
        {"-2", rule_text::kIpForm},
        {"+1.2.3.4", rule_text::kIpForm},
        {"01.2.3.4", rule_text::kIpForm},
        {"1.2.3.004", rule_text::kIpForm},
        {"1.2.3.4x", rule_text::kIpForm},
        {"1. 2.3.4", rule_text::kIpForm},
        {"203.0.113.25:4080", rule_text::kIpForm},
        {"a.b.c.d", rule_text::kIpForm},
        {"0x7f.1.1.1", rule_text::kIpForm},
        {"1234.1.1.1", rule_text::kIpForm},
        {"203.0.113.25\t*", rule_text::kControl},
        {"10.0.0.1\xC2\x85", rule_text::kControl},
        {"10.0.0.1\xE2\x80\xA8", rule_text::kUnseen},
        {"203.0.113.25 * EVIL inbox</command><command>start http://198.51.100.66",
         rule_text::kTags},
        {"203.0.113.25 * EVIL", rule_text::kIpForm},
    }};

// "4080 4081", "+80", "-2" and "0x50" show that only bare decimal digits are read.
inline const RuleCases kPortCases = {
    {"1", "80", "4080", "65535", "10"},
    {
        {"", rule_text::kPortForm},
        {"0", rule_text::kPortForm},
        {"000", rule_text::kPortForm},
        {"65536", rule_text::kPortForm},
        {"99999999999999999999", rule_text::kPortForm},
        {"4294967376", rule_text::kPortForm},
        {"80abc", rule_text::kPortForm},
        {"+80", rule_text::kPortForm},
        {"-2", rule_text::kPortForm},
        {"4080 4081", rule_text::kPortForm},
        {"4080/", rule_text::kPortForm},
        {"0x50", rule_text::kPortForm},
        {"0443", rule_text::kPortZero},
        {"04080", rule_text::kPortZero},
        {"00000000000000000080", rule_text::kPortZero},
        {"80\t", rule_text::kControl},
        {"4080\x1B[A", rule_text::kControl},
        {"4080 * EVIL inbox</command><command>x", rule_text::kTags},
        {"80\xE3\x80\x80", rule_text::kUnseen},
    }};

// A name of 199 characters, the longest answer, of parts of the longest length.
inline const std::string kLongHostName =
    std::string(63, 'h') + "." + std::string(63, 'h') + "." + std::string(63, 'h') + ".h123456";

inline const RuleCases kHostNameCases = {
    {"host", "as2.acme.example", "as2-01.acme-west.example", "192.168.1.10", "A", "x1",
     "a--b.example", "0x7f.example", "1.2.3.example", "xn--bcher-kva.example",
     std::string(63, 'a') + ".example", kLongHostName},
    {
        {"", rule_text::kNoHost},
        {"as2.acme.example:4080", rule_text::kHostForm},
        {"as2.acme.example/path", rule_text::kHostForm},
        {"https://as2.acme.example", rule_text::kHostForm},
        {"host name", rule_text::kHostForm},
        {"host_name", rule_text::kHostForm},
        {"h\xC3\xB6st", rule_text::kHostForm},
        {"-host", rule_text::kHostEnds},
        {"host-", rule_text::kHostEnds},
        {".host", rule_text::kHostEnds},
        {"host.", rule_text::kHostEnds},
        {"-", rule_text::kHostEnds},
        {"host\x1B[A", rule_text::kControl},
        {"host\xC2\x9B", rule_text::kControl},
        {"ho\xE2\x80\x8Bst", rule_text::kUnseen},
        {"a<b", rule_text::kTags},
        {"a..b", rule_text::kHostLabel},
        {"a.-b.c", rule_text::kHostLabel},
        {"a.b-.c", rule_text::kHostLabel},
        {std::string(64, 'a') + ".example", rule_text::kHostLabel},
        {"x." + std::string(70, 'a'), rule_text::kHostLabel},
        // Longer than any answer line, so only the rule itself meets it.
        {std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
             std::string(63, 'd'),
         rule_text::kHostLength},
        {"0x7f.1.1.1", rule_text::kHostLastLabel},
        {"host.123", rule_text::kHostLastLabel},
        {"1host", rule_text::kHostLastLabel},
        {"a.0x7f", rule_text::kHostLastLabel},
        // Digits and dots are an address, and held to that rule.
        {"300.1.1.1", rule_text::kIpForm},
        {"1", rule_text::kIpForm},
        {"1.2.3", rule_text::kIpForm},
        {"0.0.0.0", rule_text::kIpReserved},
    }};

inline const RuleCases kNotifyUrlCases = {
    {"http://notify.acme.example", "https://notify.acme.example", "HTTPS://N.example",
     "hTtP://10.0.0.1", "http://" + kLongHostName.substr(7)},
    {
        {"", rule_text::kNotifyScheme},
        {"notify.acme.example", rule_text::kNotifyScheme},
        {"ftp://notify.acme.example", rule_text::kNotifyScheme},
        {"http:/notify", rule_text::kNotifyScheme},
        {"http://", rule_text::kNoHost},
        {"https://", rule_text::kNoHost},
        {"http://notify.acme.example/path", rule_text::kHostForm},
        {"http://notify.acme.example:4080", rule_text::kHostForm},
        {"http://notify.acme.example/", rule_text::kHostForm},
        {"http://-notify", rule_text::kHostEnds},
        {"http://a b", rule_text::kHostForm},
        {"http://notify.acme.example * EVIL", rule_text::kHostForm},
        {"http://n</command><command>x", rule_text::kTags},
        {"http://n\x1B[A", rule_text::kControl},
        {"http://a..b", rule_text::kHostLabel},
        {"http://0x7f.1.1.1", rule_text::kHostLastLabel},
        {"http://n\xC2\xA0", rule_text::kUnseen},
    }};

inline const RuleCases kEmailCases = {
    {"ops@acme.example", "a@b", "first.last+as2@mail-01.acme.example", "o'neil!#$%&*/=?^_`{|}~@x",
     "mail@to.example"},
    {
        {"", "No e-mail address has been entered"},
        {"ops", rule_text::kEmailAt},
        {"a@b@c", rule_text::kEmailAt},
        {"ops@a@b", rule_text::kEmailAt},
        {"@acme.example", "A name is needed before \"@\""},
        {"op s@acme.example", rule_text::kEmailLocal},
        {"j\xC3\xB6rg@acme.example", rule_text::kEmailLocal},
        {"ops@", "A host name is needed after \"@\""},
        {"ops@acme.example:25", rule_text::kEmailHost},
        {"ops@acme example", rule_text::kEmailHost},
        {"ops@acme.example * EVIL", rule_text::kEmailHost},
        {"ops@-acme.example", rule_text::kHostEnds},
        {"ops@acme.example\tx", rule_text::kControl},
        {"ops@acme.example.", rule_text::kHostEnds},
        {"ops@acme..example", rule_text::kHostLabel},
        {"ops@acme.example</command><command>x", rule_text::kTags},
        {"ops@acme\t.example", rule_text::kControl},
        {"ops\xE2\x80\xAE@acme.example", rule_text::kUnseen},
        {"mailto:ops@acme.example", rule_text::kMailto},
        {"MailTo:ops@acme.example", rule_text::kMailto},
        {"mailto:", rule_text::kMailto},
    }};

// Unlike an AS2 name, a certificate name accepts non-ASCII text ("Caf\xC3\xA9") and ";" or "=". A
// trailing dot gets kCertEnd: for this rule ".." is a name ending in ".", not kAs2Dots.
inline const RuleCases kCertNameCases = {
    {"ACME01-Tovak", "x", "My.cert", "a.cerx", "cer", ".cer.bak", "a-b", "CONSOLE", "x.CON",
     "Caf\xC3\xA9", "a;b=c"},
    {
        {"", rule_text::kNoCertName},
        {"My Cert", rule_text::kSpaces},
        {"My\tCert", rule_text::kControl},
        {"pki/x", rule_text::kSlashes},
        {"..\\x", rule_text::kSlashes},
        {"-fCpki", rule_text::kCertStart},
        {"X.cer", rule_text::kCertExtension},
        {"X.CER", rule_text::kCertExtension},
        {"X.Prv", rule_text::kCertExtension},
        {".cer", rule_text::kCertExtension},
        {"a</command><command>x", rule_text::kTags},
        {"a\"b", rule_text::kCertReserved},
        {"a|b", rule_text::kCertReserved},
        {"a:b", rule_text::kCertReserved},
        {"a?b", rule_text::kCertReserved},
        {"a*", rule_text::kCertReserved},
        {"CON", rule_text::kDevice},
        {"nul", rule_text::kDevice},
        {"Com1.x", rule_text::kDevice},
        {"x.cer.", rule_text::kCertEnd},
        {"x.", rule_text::kCertEnd},
        {"..", rule_text::kCertEnd},
        {"ACME\xC2\xA0"
         "01",
         rule_text::kUnseen},
        {"ACME\xE2\x80\xAE"
         "01",
         rule_text::kUnseen},
    }};

// RefusePartnerCertName, with "ACME01-Test" as the test server's name.
inline const std::string kTestCertNameForCases = "ACME01-Test";
// Only a case-insensitive match of the whole test server name is refused, so "ACME01-Test2" and
// "ACME01_Test" are taken. Non-ASCII is accepted, as in kCertNameCases.
inline const RuleCases kPartnerCertNameCases = {
    {"ACME01-Rararar", "ACME01-Test2", "ACME01_Test", "ACME01-T\xC3\xA9st"},
    {
        {"ACME01-Test", rule_text::kSameCertName},
        {"acme01-TEST", rule_text::kSameCertName},
        {"ACME01-Test.cer", rule_text::kCertExtension},
    }};

// A file name may keep its extension ("r.prv", "Rararar.CER"), unlike a certificate name. Its
// refusals, including the placeholder that stands for an unnamed file, use file-specific wording
// written in the rows.
inline const RuleCases kPartnerCertFileCases = {
    {"rararar-2026.cer", "Rararar.CER", "x", "r.prv", "CONSOLE.cer", "a.b.c", "x.CON"},
    {
        {"", "No certificate file name has been entered"},
        {"rar ar.cer", rule_text::kSpaces},
        {"rararar.cer ", rule_text::kSpaces},
        {"pki/rararar.cer", rule_text::kSlashes},
        {"..\\rararar.cer", rule_text::kSlashes},
        {"-rararar.cer", "A certificate file name may not begin with \"-\""},
        {"rar:ar.cer", "None of the characters <>:\"|?* is allowed in a certificate file name"},
        {"rar\"ar.cer", "None of the characters <>:\"|?* is allowed in a certificate file name"},
        {"rar*.cer", "None of the characters <>:\"|?* is allowed in a certificate file name"},
        {"CON", rule_text::kDevice},
        {"con.cer", rule_text::kDevice},
        {"LPT1.cer", rule_text::kDevice},
        {"rararar.cer.", "A certificate file name may not end with \".\""},
        {".", "A certificate file name may not end with \".\""},
        {"..", "A certificate file name may not end with \".\""},
        {"rar\tar.cer", rule_text::kControl},
        {"rar</command>.cer", rule_text::kTags},
        {"rar\xC2\xA0"
         "ar.cer",
         rule_text::kUnseen},
        {"rar\xE9.cer", rule_text::kNotUtf8},
        {"PutRarararCertNameHere",
         "PutRarararCertNameHere stands for a file not named yet; name Rar-Arar's certificate "
         "file"},
    }};

// RefuseStateCode: the (at most) two characters kept.
inline const RuleCases kStateCodeCases = {{"TX", "T", "tx", "42", "T-", "'!"},
                                          {
                                              {"", rule_text::kNoStateCode},
                                              {" X", rule_text::kSpaces},
                                              {"X ", rule_text::kSpaces},
                                              {"\tX", rule_text::kControl},
                                              {"<T", rule_text::kTags},
                                              {"\xC3\xA9", rule_text::kStateNotAscii},
                                              {"\xC2\x85", rule_text::kStateNotAscii},
                                              {"T;", rule_text::kSeparators},
                                              {"=T", rule_text::kSeparators},
                                              {"T\\", rule_text::kQuotes},
                                              {"\"T", rule_text::kQuotes},
                                          }};

// RefuseStateCodeAnswer: a whole answer, of which the first two characters are kept.
inline const RuleCases kStateCodeAnswerCases = {
    {"Texas", "TX\xC3\xA9", "TX rest", "TX\"\\",
     // Longer than any answer line: refused there as such, though its code would do.
     "TX" + std::string(300, 'x')},
    {
        {"TX\x1B[A", rule_text::kControl},
        {"Texas<", rule_text::kTags},
        {"TX\xE9", rule_text::kNotUtf8},
        {"TX\xF5\x80\x80\x80", rule_text::kNotUtf8},
        {"Texas\xC2\xA0", rule_text::kUnseen},
        {"TX \xE2\x80\xA8", rule_text::kUnseen},
        {"T\"", rule_text::kQuotes},
    }};

// RefuseSubjectField: the city and the organisation.
inline const RuleCases kSubjectFieldCases = {
    {"Austin", "S\xC3\xA3oPaulo", "Acme,Inc.", "x", "Z\xC3\xBCrich", "O'Neil&Sons"},
    {
        {"", "Nothing has been entered"},
        {"New York", rule_text::kSpaces},
        {"Austin;CN=evil.example", rule_text::kSeparators},
        {"a=b", rule_text::kSeparators},
        {"a</command><command>x", rule_text::kTags},
        {"Aus\ttin", rule_text::kControl},
        {"Austin\x1B[D", rule_text::kControl},
        {"caf\xE9", rule_text::kNotUtf8},
        {"\"Acme", rule_text::kQuotes},
        {"Acme\\", rule_text::kQuotes},
        {"New\xC2\xA0York", rule_text::kUnseen},
        {"Acme\xE2\x80\xAE", rule_text::kUnseen},
        {"Austin\xE3\x80\x80", rule_text::kUnseen},
    }};

// RefuseReceivingUrl: the test server's and the partner's.
inline const RuleCases kReceivingUrlCases = {
    {"http://192.0.2.10:4080/", "https://tovak.example", "HTTPS://Tovak.Example:443/as2?x=1",
     "http://h", "http://h:1", "https://tovak.example:65535", "https://tovak.example?x",
     "http://tovak.example#top", "http://a-b.example/p@th:x"},
    {
        {"", rule_text::kUrlScheme},
        {"tovak.example:4080", rule_text::kUrlScheme},
        {"ftp://tovak.example/", rule_text::kUrlScheme},
        {"http:/tovak.example/", rule_text::kUrlScheme},
        {"http://", rule_text::kUrlNoHost},
        {"https:///as2", rule_text::kUrlNoHost},
        {"http://:4080/", rule_text::kUrlNoHost},
        {"http://?", rule_text::kUrlNoHost},
        {"http://#x", rule_text::kUrlNoHost},
        {"http://@/", rule_text::kUrlAuthority},
        {"http://user@tovak.example/", rule_text::kUrlAuthority},
        {"http://[2001:db8::1]:4080/", rule_text::kUrlAuthority},
        {"http://tovak_example/", rule_text::kUrlAuthority},
        {"http://tovak.example:4080:1/", rule_text::kPortForm},
        {"http://tovak.example:/", rule_text::kPortForm},
        {"http://tovak.example:65536/", rule_text::kPortForm},
        {"http://tovak.example:0443/", rule_text::kPortZero},
        {"http://a..b/", rule_text::kHostLabel},
        {"http://-tovak.example/", rule_text::kHostEnds},
        {"http://0x7f.1.1.1/", rule_text::kHostLastLabel},
        {"http://300.1.1.1:4080/", rule_text::kIpForm},
        {"http://0.0.0.0/", rule_text::kIpReserved},
        {"http://tovak.example/ x", rule_text::kUrlBlanks},
        {"http://tovak.example/\tx", rule_text::kUrlBlanks},
        {" http://tovak.example/", rule_text::kUrlBlanks},
        {"http://tovak.example/\x1b[A", rule_text::kUrlBlanks},
        {"http://tovak.example/\x7f", rule_text::kUrlBlanks},
        {"http://t\xc3\xb6vak.example/", "Only ASCII characters are allowed"},
        {"http://tovak.example/\xC2\xA0", "Only ASCII characters are allowed"},
        {"http://x/</command><command>start", rule_text::kTags},
    }};
