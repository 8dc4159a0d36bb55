/*
 * Decides whether an answer typed during the interview can be accepted. Each public Refuse
 * function returns nothing for an acceptable answer, or the text of the first rule the answer
 * breaks. RefuseAnyAnswer holds the common checks: no control characters, no "<" or ">", and valid
 * UTF-8. The address, port, host, URL, e-mail, certificate, subject and state-code-answer rules
 * apply RefuseAnyAnswer, while the AS2 name and state code rules use RefuseControlsAndTags and
 * then demand printable ASCII. The host, URL and e-mail rules share CheckHostName and RefuseHost,
 * and a host made only of digits and dots is held to RefuseIpAddress. Within each rule, the order
 * of checks decides which message the user sees when an answer breaks several rules.
 */
#include "interview/answer_rules.h"

#include "interview/ascii_case.h"
#include "output/trading_identities.h"

namespace {

using Refusal = std::optional<std::string>;

// The tests compare each of these texts word for word, so changing a wording means changing the
// matching test constant too.
constexpr std::string_view kControl = "Control characters such as TAB or ESC are not allowed";
constexpr std::string_view kTags = "\"<\" and \">\" are not allowed";
constexpr std::string_view kNotUtf8 = "Only valid UTF-8 text is allowed";
constexpr std::string_view kSpaces = "Spaces are not allowed";
constexpr std::string_view kSlashes = "Slashes are not allowed";
constexpr std::string_view kSubjectSeparators = "\";\" and \"=\" are not allowed";

constexpr std::string_view kNoAs2Name = "No AS2 name has been entered";
constexpr std::string_view kAs2Dots = "\".\" and \"..\" are not allowed";
constexpr std::string_view kAs2NotAscii =
    "Only printable ASCII characters are allowed in an AS2 name";
constexpr std::string_view kAs2Start = "An AS2 name may not begin with \"-\" or \".\"";
constexpr std::string_view kAs2Reserved =
    "None of the characters <>:\"|?* is allowed in an AS2 name";
constexpr std::string_view kAs2Device =
    "Device names (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9) are not allowed, with or "
    "without an extension";

constexpr std::string_view kIpForm =
    "Only four numbers from 0 to 255 without leading zeros, joined by \".\", are allowed (such "
    "as 192.168.1.10)";
constexpr std::string_view kIpReserved = "0.0.0.0 and 255.255.255.255 are not allowed";
constexpr std::string_view kPortForm = "Only a port number from 1 to 65535, in digits, is allowed";

constexpr std::string_view kNoHost = "No host name has been entered";
constexpr std::string_view kHostForm =
    "Only a host name of letters, digits, \"-\" and \".\" is allowed, without port or path: the "
    "port is asked next";
constexpr std::string_view kHostEnds = "A host name may not begin or end with \".\" or \"-\"";
constexpr std::string_view kNotifyScheme =
    "The URL must begin with http:// or https://, followed by a host name";

constexpr std::string_view kNoEmail = "No e-mail address has been entered";
constexpr std::string_view kEmailAt = "An e-mail address needs exactly one \"@\"";
constexpr std::string_view kEmailNoLocal = "A name is needed before \"@\"";
constexpr std::string_view kEmailLocal =
    "Before \"@\" only printable ASCII characters other than spaces are allowed";
constexpr std::string_view kEmailNoHost = "A host name is needed after \"@\"";
constexpr std::string_view kEmailHost =
    "After \"@\" only a host name of letters, digits, \"-\" and \".\" is allowed";

constexpr std::string_view kNoCertName = "No certificate name has been entered";
constexpr std::string_view kCertStart = "A certificate name may not begin with \"-\"";
constexpr std::string_view kCertExtension =
    "Leave the file extension (.cer or .prv) out of the certificate name";

constexpr std::string_view kNoStateCode = "No state code has been entered";
constexpr std::string_view kStateNotAscii =
    "Only printable ASCII characters are allowed in a state code";

constexpr std::string_view kNoSubjectField = "Nothing has been entered";

// Wraps a fixed text as a refusal; the std::string is built only when a check has failed.
Refusal Refuse(std::string_view why) { return std::string(why); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// With a signed char, bytes from 0x80 up are negative and fail the first test; with an unsigned
// char they fail the second, so every non-ASCII byte is refused either way.
bool IsPrintableAscii(char c) { return c >= ' ' && c < '\x7F'; }
// True when text holds at least one of the characters in any_of.
bool Has(std::string_view text, std::string_view any_of) {
  return text.find_first_of(any_of) != std::string_view::npos;
}

bool AllPrintableAscii(std::string_view text) {
  for (char c : text) {
    if (!IsPrintableAscii(c)) return false;
  }
  return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text) {
  // Walks the text one encoded character at a time. The lead byte sets the length and, for a few
  // leads, a narrower range for the first continuation byte; every later continuation byte must
  // lie in 0x80 to 0xBF.
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // Range of the first continuation byte.
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // After 0xE0 a continuation below 0xA0 would be an overlong form; after 0xED one above 0x9F
      // would encode a surrogate, as "\xED\xA0\x80" does.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      // After 0xF0 a continuation below 0x90 would be overlong; after 0xF4 one above 0x8F would
      // pass U+10FFFF, as "\xF4\x90\x80\x80" does.
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // A stray continuation byte from 0x80 to 0xBF, or a lead from 0xF5 up such as 0xFF, ends the
      // check here.
      return false;
    }
    // A sequence cut off by the end of the text, such as a lone "\xC3", is refused before any byte
    // past the end is read.
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      unsigned char c = static_cast<unsigned char>(text[i + k]);
      if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

// Says which host-name rule failed, so RefuseHost can pick the caller's own message for an empty
// or badly formed name.
enum class HostFault { kNone, kEmpty, kCharacter, kEnds };

HostFault CheckHostName(std::string_view host) {
  if (host.empty()) return HostFault::kEmpty;
  for (char c : host) {
    if (!IsLetter(c) && !IsDigit(c) && c != '-' && c != '.') return HostFault::kCharacter;
  }
  // This runs only after every character is known to be a letter, digit, "-" or ".", so "-" alone
  // gets kHostEnds and not kHostForm.
  constexpr std::string_view kEnds = ".-";
  if (kEnds.find(host.front()) != std::string_view::npos ||
      kEnds.find(host.back()) != std::string_view::npos) {
    return HostFault::kEnds;
  }
  return HostFault::kNone;
}

// empty and form let each caller word the first two faults in its own terms, as RefuseEmail does
// for the part after "@"; the message for bad ends is shared.
Refusal RefuseHost(std::string_view host, std::string_view empty, std::string_view form) {
  switch (CheckHostName(host)) {
    case HostFault::kNone:
      // Digits and dots only is an address, not a name: "300.1.1.1" is a mistyped one.
      if (host.find_first_not_of("0123456789.") == std::string_view::npos) {
        return RefuseIpAddress(host);
      }
      return std::nullopt;
    case HostFault::kEmpty:
      return Refuse(empty);
    case HostFault::kCharacter:
      return Refuse(form);
    case HostFault::kEnds:
      return Refuse(kHostEnds);
  }
  return std::nullopt;
}

// A name the agent's usual platform reserves for a device, whatever follows its first ".".
bool IsDeviceName(std::string_view name) {
  // Only the part before the first "." counts, so "aux.tar.gz" is a device name and "X.CON" is
  // not; when there is no ".", find gives npos and substr keeps the whole name.
  std::string_view base = name.substr(0, name.find('.'));
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (EqualsIgnoringCase(base, device)) return true;
  }
  // COM and LPT must be followed by exactly one digit from 1 to 9: "COM10" is five long and "COM0"
  // ends in 0, so both pass.
  return base.size() == 4 &&
         (StartsWithIgnoringCase(base, "COM") || StartsWithIgnoringCase(base, "LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

// One segment of a dotted quad: 1 to 3 digits, 0 to 255, no leading zero.
bool IsQuadSegment(std::string_view segment) {
  // At most three digits keep value at or below 999, so the sum below cannot overflow.
  if (segment.empty() || segment.size() > 3) return false;
  int value = 0;
  for (char c : segment) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  // A lone "0" is allowed, but "00" or "004" is not.
  return value <= 255 && (segment.size() == 1 || segment[0] != '0');
}

// The common checks but for UTF-8, for the answers that must be ASCII: for them "only printable
// ASCII" says more than "not UTF-8".
Refusal RefuseControlsAndTags(std::string_view answer) {
  for (char c : answer) {
    // The cast keeps bytes from 0x80 up, which are negative as signed chars, from being taken for
    // control characters; they are left to the UTF-8 or ASCII check that follows.
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') return Refuse(kControl);
  }
  if (Has(answer, "<>")) return Refuse(kTags);
  return std::nullopt;
}

}  // namespace

// The empty answer is accepted, so each rule that needs a value refuses emptiness by its own test.
std::optional<std::string> RefuseAnyAnswer(std::string_view answer) {
  if (Refusal refusal = RefuseControlsAndTags(answer)) return refusal;
  if (!IsValidUtf8(answer)) return Refuse(kNotUtf8);
  return std::nullopt;
}

std::optional<std::string> RefuseAs2Name(std::string_view name) {
  // Spaces, slashes and "." or ".." are tested before the common checks so they keep their own
  // messages; "AB\tCD" has no space and reaches kControl.
  if (name.empty()) return Refuse(kNoAs2Name);
  if (Has(name, " ")) return Refuse(kSpaces);
  if (Has(name, "/\\")) return Refuse(kSlashes);
  if (name == "." || name == "..") return Refuse(kAs2Dots);
  if (Refusal refusal = RefuseControlsAndTags(name)) return refusal;
  // The name travels in HTTP headers, so nothing beyond ASCII.
  if (!AllPrintableAscii(name)) return Refuse(kAs2NotAscii);
  // It is also the common name of a certificate subject, whose fields ";" and "=" delimit.
  if (Has(name, ";=")) return Refuse(kSubjectSeparators);
  // "-" would read as an option in the agent's commands; "." hides or climbs directories.
  if (name.front() == '-' || name.front() == '.') return Refuse(kAs2Start);
  // "<" and ">" were already refused as tags, so only the quote, colon, pipe, question mark and
  // star can bring this message.
  if (Has(name, "<>:\"|?*")) return Refuse(kAs2Reserved);
  if (IsDeviceName(name)) return Refuse(kAs2Device);
  // Either identity would pair the agent with itself and share the partner's inbox.
  if (EqualsIgnoringCase(name, PARTNER_AS2_ID) || EqualsIgnoringCase(name, TEST_SERVER_AS2_ID)) {
    // The message is built from the two identities rather than kept as a constant, so it names
    // whatever those identities are.
    return "The partners' own AS2 names, " + std::string(TEST_SERVER_AS2_ID) + " and " +
           std::string(PARTNER_AS2_ID) + ", are not allowed in any letter case";
  }
  return std::nullopt;
}

std::optional<std::string> RefuseIpAddress(std::string_view address) {
  if (Refusal refusal = RefuseAnyAnswer(address)) return refusal;
  // rest loses each segment and its dot in turn. The fourth segment takes all that is left, so
  // trailing text such as ":4080", a fifth segment or a final "." makes IsQuadSegment fail.
  std::string_view rest = address;
  for (int segment = 0; segment < 4; ++segment) {
    size_t dot = segment < 3 ? rest.find('.') : rest.size();
    if (dot == std::string_view::npos || !IsQuadSegment(rest.substr(0, dot))) {
      return Refuse(kIpForm);
    }
    rest.remove_prefix(segment < 3 ? dot + 1 : dot);
  }
  if (address == "0.0.0.0" || address == "255.255.255.255") return Refuse(kIpReserved);
  return std::nullopt;
}

std::optional<std::string> RefusePort(std::string_view port) {
  if (Refusal refusal = RefuseAnyAnswer(port)) return refusal;
  // RefuseAnyAnswer accepts "", so emptiness is caught here.
  if (port.empty()) return Refuse(kPortForm);
  long value = 0;
  for (char c : port) {
    if (!IsDigit(c)) return Refuse(kPortForm);
    // Leading zeros may make the text long, never the value.
    value = value * 10 + (c - '0');
    // Stopping as soon as value passes 65535 keeps it within a long however many digits follow:
    // "99999999999999999999" is refused at its sixth digit.
    if (value > 65535) return Refuse(kPortForm);
  }
  // value ends at 0 only for all-zero text such as "0" or "000".
  if (value < 1) return Refuse(kPortForm);
  return std::nullopt;
}

std::optional<std::string> RefuseHostName(std::string_view host) {
  if (Refusal refusal = RefuseAnyAnswer(host)) return refusal;
  return RefuseHost(host, kNoHost, kHostForm);
}

std::optional<std::string> RefuseNotifyUrl(std::string_view url) {
  if (Refusal refusal = RefuseAnyAnswer(url)) return refusal;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (StartsWithIgnoringCase(url, scheme)) {
      return RefuseHost(url.substr(scheme.size()), kNoHost, kHostForm);
    }
  }
  return Refuse(kNotifyScheme);
}

std::optional<std::string> RefuseEmail(std::string_view address) {
  // Emptiness is tested before the common checks, which would accept it.
  if (address.empty()) return Refuse(kNoEmail);
  if (Refusal refusal = RefuseAnyAnswer(address)) return refusal;
  size_t at = address.find('@');
  // The second find starts just after the first "@", so "a@b@c" is refused while a single "@"
  // passes.
  if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos) {
    return Refuse(kEmailAt);
  }
  std::string_view local = address.substr(0, at);
  if (local.empty()) return Refuse(kEmailNoLocal);
  for (char c : local) {
    if (!IsPrintableAscii(c) || c == ' ') return Refuse(kEmailLocal);
  }
  return RefuseHost(address.substr(at + 1), kEmailNoHost, kEmailHost);
}

std::optional<std::string> RefuseCertName(std::string_view name) {
  if (name.empty()) return Refuse(kNoCertName);
  if (Has(name, " ")) return Refuse(kSpaces);
  if (Refusal refusal = RefuseAnyAnswer(name)) return refusal;
  if (Has(name, "/\\")) return Refuse(kSlashes);
  // Only a leading "-" is refused here; ".cer" gets past this and is refused as an extension
  // below, while ".cer.bak" is accepted.
  if (name.front() == '-') return Refuse(kCertStart);
  // The files are named with the extension added: "X.cer" would become "X.cer.cer".
  if (EndsWithIgnoringCase(name, ".cer") || EndsWithIgnoringCase(name, ".prv")) {
    return Refuse(kCertExtension);
  }
  return std::nullopt;
}

std::optional<std::string> RefuseStateCode(std::string_view code) {
  // Spaces are refused before control characters, so " X" gets kSpaces and "\tX" gets kControl.
  if (code.empty()) return Refuse(kNoStateCode);
  if (Has(code, " ")) return Refuse(kSpaces);
  if (Refusal refusal = RefuseControlsAndTags(code)) return refusal;
  // Only whole characters are kept when the answer is cut to two bytes.
  if (!AllPrintableAscii(code)) return Refuse(kStateNotAscii);
  if (Has(code, ";=")) return Refuse(kSubjectSeparators);
  return std::nullopt;
}

std::optional<std::string> RefuseStateCodeAnswer(std::string_view answer) {
  // The first kStateCodeLength bytes are held to the state code rules; when the answer is shorter,
  // substr keeps all of it.
  const std::string_view code = answer.substr(0, kStateCodeLength);
  if (Refusal refusal = RefuseStateCode(code)) return refusal;
  // Whatever follows the code is stripped of surrounding newlines, carriage returns, tabs and
  // spaces, and then only has to pass the common checks. A trailing newline is accepted, but a "<"
  // or ESC later in the answer is not.
  std::string_view rest = answer.substr(code.size());
  constexpr std::string_view kBlanks = "\n\r\t ";
  const size_t first = rest.find_first_not_of(kBlanks);
  // When rest is all blanks, find_first_not_of gives npos and rest becomes empty, which
  // RefuseAnyAnswer accepts; otherwise find_last_not_of finds a character at or after first, so
  // the length is well formed.
  rest = first == std::string_view::npos
             ? std::string_view()
             : rest.substr(first, rest.find_last_not_of(kBlanks) - first + 1);
  return RefuseAnyAnswer(rest);
}

std::optional<std::string> RefuseSubjectField(std::string_view value) {
  // Space is the only character refused by name; commas and valid UTF-8 letters pass, as
  // "Acme,Inc." does in the tests.
  if (value.empty()) return Refuse(kNoSubjectField);
  if (Has(value, " ")) return Refuse(kSpaces);
  if (Refusal refusal = RefuseAnyAnswer(value)) return refusal;
  // The subject is written as "S=..;L=..;O=..": either would add or split a field.
  if (Has(value, ";=")) return Refuse(kSubjectSeparators);
  return std::nullopt;
}
