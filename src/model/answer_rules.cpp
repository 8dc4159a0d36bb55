#include "model/answer_rules.h"

#include "model/ascii_case.h"
#include "model/refused_code_points.h"
#include "model/trading_identities.h"

namespace {

using Refusal = std::optional<std::string>;

constexpr std::string_view kControl = "Control characters such as TAB or ESC are not allowed";
constexpr std::string_view kTags = "\"<\" and \">\" are not allowed";
constexpr std::string_view kNotUtf8 = "Only valid UTF-8 text is allowed";
constexpr std::string_view kUnseen =
    "Special spaces, line separators and invisible characters (such as a no-break space) are "
    "not allowed";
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
constexpr std::string_view kDevice =
    "Device names (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9) are not allowed, with or "
    "without an extension";

constexpr std::string_view kIpForm =
    "Only four numbers from 0 to 255 without leading zeros, joined by \".\", are allowed (such "
    "as 192.168.1.10)";
constexpr std::string_view kIpReserved = "0.0.0.0 and 255.255.255.255 are not allowed";
constexpr std::string_view kPortForm = "Only a port number from 1 to 65535, in digits, is allowed";
constexpr std::string_view kPortZero = "A port number may not begin with 0";

constexpr std::string_view kNoHost = "No host name has been entered";
constexpr std::string_view kHostForm =
    "Only a host name of letters, digits, \"-\" and \".\" is allowed, without port or path: the "
    "port is asked next";
constexpr std::string_view kHostEnds = "A host name may not begin or end with \".\" or \"-\"";
constexpr std::string_view kHostLabel =
    "Each part of a host name between dots must be 1 to 63 characters long and may not begin "
    "or end with \"-\"";
constexpr std::string_view kHostLength = "A host name may not be longer than 253 characters";
constexpr std::string_view kHostLastLabel =
    "The last part of a host name must begin with a letter; digits and dots alone are an IP "
    "address";
constexpr std::string_view kNotifyScheme =
    "The URL must begin with http:// or https://, followed by a host name";

constexpr std::string_view kNoEmail = "No e-mail address has been entered";
constexpr std::string_view kEmailMailto = "Give the e-mail address without \"mailto:\"";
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
constexpr std::string_view kCertReserved =
    "None of the characters <>:\"|?* is allowed in a certificate name";
constexpr std::string_view kCertEnd = "A certificate name may not end with \".\"";
constexpr std::string_view kSameCertName =
    "Each relationship needs its own certificate: the Tovak certificate name is not allowed "
    "here, in any letter case";

constexpr std::string_view kNoCertFile = "No certificate file name has been entered";
constexpr std::string_view kCertFilePlaceholder =
    "PutRarararCertNameHere stands for a file not named yet; name Rar-Arar's certificate file";
constexpr std::string_view kCertFileStart = "A certificate file name may not begin with \"-\"";
constexpr std::string_view kCertFileReserved =
    "None of the characters <>:\"|?* is allowed in a certificate file name";
constexpr std::string_view kCertFileEnd = "A certificate file name may not end with \".\"";

constexpr std::string_view kNoStateCode = "No state code has been entered";
constexpr std::string_view kStateNotAscii =
    "Only printable ASCII characters are allowed in a state code";

constexpr std::string_view kNoSubjectField = "Nothing has been entered";
constexpr std::string_view kSubjectQuotes = "Backslashes and double quotes are not allowed";

Refusal Refuse(std::string_view why) { return std::string(why); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsPrintableAscii(char c) { return c >= ' ' && c < '\x7F'; }
bool Has(std::string_view text, std::string_view any_of) {
  return text.find_first_of(any_of) != std::string_view::npos;
}

bool AllPrintableAscii(std::string_view text) {
  for (char c : text) {
    if (!IsPrintableAscii(c)) return false;
  }
  return true;
}

enum class TextFault { kNone, kNotUtf8, kControl, kUnseen };

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) without a code point
// that IsRefusedCodePoint names, but for the ASCII space. Text that is not UTF-8 is said to be
// so first, whatever it holds before the fault.
TextFault CheckText(std::string_view text) {
  TextFault fault = TextFault::kNone;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // Range of the first continuation byte.
    if (lead < 0x80) {
      if (lead != ' ' && IsRefusedCodePoint(lead) && fault == TextFault::kNone) {
        fault = TextFault::kControl;
      }
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return TextFault::kNotUtf8;
    }
    if (text.size() - i < length) return TextFault::kNotUtf8;
    char32_t code_point = lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
      unsigned char c = static_cast<unsigned char>(text[i + k]);
      if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return TextFault::kNotUtf8;
      code_point = (code_point << 6) | (c & 0x3F);
    }
    if (IsRefusedCodePoint(code_point) && fault == TextFault::kNone) {
      // U+0080 to U+009F, the C1 controls, act on a terminal as ESC sequences do.
      fault = code_point < 0xA0 ? TextFault::kControl : TextFault::kUnseen;
    }
    i += length;
  }
  return fault;
}

constexpr size_t kMaxLabelLength = 63;
constexpr size_t kMaxHostLength = 253;

Refusal RefuseHost(std::string_view host, std::string_view empty, std::string_view form) {
  if (host.empty()) return Refuse(empty);
  for (char c : host) {
    if (!IsLetter(c) && !IsDigit(c) && c != '-' && c != '.') return Refuse(form);
  }
  if (Has(host.substr(0, 1), ".-") || Has(host.substr(host.size() - 1), ".-")) {
    return Refuse(kHostEnds);
  }
  // Digits and dots only is an address, not a name: "300.1.1.1" is a mistyped one.
  if (host.find_first_not_of("0123456789.") == std::string_view::npos) {
    return RefuseIpAddress(host);
  }
  std::string_view last_label;
  for (std::string_view rest = host; !rest.empty();) {
    const size_t dot = rest.find('.');
    last_label = rest.substr(0, dot);
    if (last_label.empty() || last_label.size() > kMaxLabelLength || last_label.front() == '-' ||
        last_label.back() == '-') {
      return Refuse(kHostLabel);
    }
    rest.remove_prefix(dot == std::string_view::npos ? rest.size() : dot + 1);
  }
  if (host.size() > kMaxHostLength) return Refuse(kHostLength);
  // A resolver may read a name of digits, dots and "0x" ("0x7f.1.1.1") as an address; a name
  // whose last part begins with a letter is never one.
  if (!IsLetter(last_label.front())) return Refuse(kHostLastLabel);
  return std::nullopt;
}

// A name the agent's usual platform reserves for a device, whatever follows its first ".".
bool IsDeviceName(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (EqualsIgnoringCase(base, device)) return true;
  }
  return base.size() == 4 &&
         (StartsWithIgnoringCase(base, "COM") || StartsWithIgnoringCase(base, "LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

// What no file name on the agent's usual platform may be: it must not begin with "-" (an
// option to the agent's commands), hold a slash or one of <>:"|?*, name a device, or end in
// "." (the platform drops it, so two names would mean one file). Spaces, controls and "<>"
// are refused before.
Refusal RefuseFileName(std::string_view name, std::string_view start, std::string_view reserved,
                       std::string_view end) {
  if (Has(name, "/\\")) return Refuse(kSlashes);
  if (name.front() == '-') return Refuse(start);
  if (Has(name, "<>:\"|?*")) return Refuse(reserved);
  if (IsDeviceName(name)) return Refuse(kDevice);
  if (name.back() == '.') return Refuse(end);
  return std::nullopt;
}

// One segment of a dotted quad: 1 to 3 digits, 0 to 255, no leading zero.
bool IsQuadSegment(std::string_view segment) {
  if (segment.empty() || segment.size() > 3) return false;
  int value = 0;
  for (char c : segment) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value <= 255 && (segment.size() == 1 || segment[0] != '0');
}

// The common checks but for UTF-8, for the answers that must be ASCII: for them "only printable
// ASCII" says more than "not UTF-8".
Refusal RefuseControlsAndTags(std::string_view answer) {
  for (char c : answer) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') return Refuse(kControl);
  }
  if (Has(answer, "<>")) return Refuse(kTags);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> RefuseAnyAnswer(std::string_view answer) {
  if (Refusal refusal = RefuseControlsAndTags(answer)) return refusal;
  switch (CheckText(answer)) {
    case TextFault::kNone:
      return std::nullopt;
    case TextFault::kNotUtf8:
      return Refuse(kNotUtf8);
    case TextFault::kControl:
      return Refuse(kControl);
    case TextFault::kUnseen:
      return Refuse(kUnseen);
  }
  return std::nullopt;
}

std::string ShownOnTerminal(std::string_view text, std::string_view kept) {
  static const Refusal kNotUtf8 = RefuseAnyAnswer("\x80");
  std::string shown;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view character = text.substr(i, length);
    const bool plain = character == " " || character == "<" || character == ">" ||
                       (length == 1 && kept.find(character[0]) != std::string_view::npos);
    const Refusal refusal = plain ? std::nullopt : RefuseAnyAnswer(character);
    if (!refusal) {
      shown += character;
    } else {
      shown += '?';
    }
    i += refusal == kNotUtf8 ? 1 : character.size();
  }
  return shown;
}

std::optional<std::string> RefuseAs2Name(std::string_view name) {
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
  if (Has(name, "<>:\"|?*")) return Refuse(kAs2Reserved);
  if (IsDeviceName(name)) return Refuse(kDevice);
  // Either identity would pair the agent with itself and share the partner's inbox.
  if (EqualsIgnoringCase(name, PARTNER_AS2_ID) || EqualsIgnoringCase(name, TEST_SERVER_AS2_ID)) {
    return "The partners' own AS2 names, " + std::string(TEST_SERVER_AS2_ID) + " and " +
           std::string(PARTNER_AS2_ID) + ", are not allowed in any letter case";
  }
  return std::nullopt;
}

std::optional<std::string> RefuseIpAddress(std::string_view address) {
  if (Refusal refusal = RefuseAnyAnswer(address)) return refusal;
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
  if (port.empty()) return Refuse(kPortForm);
  long value = 0;
  for (char c : port) {
    if (!IsDigit(c)) return Refuse(kPortForm);
    // Leading zeros may make the text long, never the value.
    value = value * 10 + (c - '0');
    if (value > 65535) return Refuse(kPortForm);
  }
  if (value < 1) return Refuse(kPortForm);
  // As in an address: a leading zero reads as octal to some.
  if (port.front() == '0') return Refuse(kPortZero);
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
  if (address.empty()) return Refuse(kNoEmail);
  // The scheme is put in front of the address where it is written.
  if (StartsWithIgnoringCase(address, "mailto:")) return Refuse(kEmailMailto);
  if (Refusal refusal = RefuseAnyAnswer(address)) return refusal;
  size_t at = address.find('@');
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
  if (Refusal refusal = RefuseFileName(name, kCertStart, kCertReserved, kCertEnd)) return refusal;
  // The files are named with the extension added: "X.cer" would become "X.cer.cer".
  if (EndsWithIgnoringCase(name, ".cer") || EndsWithIgnoringCase(name, ".prv")) {
    return Refuse(kCertExtension);
  }
  return std::nullopt;
}

std::optional<std::string> RefusePartnerCertName(std::string_view test_cert_name,
                                                 std::string_view name) {
  if (Refusal refusal = RefuseCertName(name)) return refusal;
  // The agent's usual platform does not tell the cases apart: both exportkeys work orders
  // would write the same files.
  if (EqualsIgnoringCase(name, test_cert_name)) return Refuse(kSameCertName);
  return std::nullopt;
}

std::optional<std::string> RefusePartnerCertFile(std::string_view name) {
  if (name.empty()) return Refuse(kNoCertFile);
  if (Has(name, " ")) return Refuse(kSpaces);
  if (Refusal refusal = RefuseAnyAnswer(name)) return refusal;
  // Read back, it would be taken for no file named at all.
  if (name == kPartnerCertFilePlaceholder) return Refuse(kCertFilePlaceholder);
  return RefuseFileName(name, kCertFileStart, kCertFileReserved, kCertFileEnd);
}

std::optional<std::string> RefuseStateCode(std::string_view code) {
  if (code.empty()) return Refuse(kNoStateCode);
  if (Has(code, " ")) return Refuse(kSpaces);
  if (Refusal refusal = RefuseControlsAndTags(code)) return refusal;
  // Only whole characters are kept when the answer is cut to two bytes.
  if (!AllPrintableAscii(code)) return Refuse(kStateNotAscii);
  if (Has(code, ";=")) return Refuse(kSubjectSeparators);
  if (Has(code, "\\\"")) return Refuse(kSubjectQuotes);
  return std::nullopt;
}

std::optional<std::string> RefuseStateCodeAnswer(std::string_view answer) {
  const std::string_view code = answer.substr(0, kStateCodeLength);
  if (Refusal refusal = RefuseStateCode(code)) return refusal;
  std::string_view rest = answer.substr(code.size());
  constexpr std::string_view kBlanks = "\n\r\t ";
  const size_t first = rest.find_first_not_of(kBlanks);
  rest = first == std::string_view::npos
             ? std::string_view()
             : rest.substr(first, rest.find_last_not_of(kBlanks) - first + 1);
  return RefuseAnyAnswer(rest);
}

std::optional<std::string> RefuseSubjectField(std::string_view value) {
  if (value.empty()) return Refuse(kNoSubjectField);
  if (Has(value, " ")) return Refuse(kSpaces);
  if (Refusal refusal = RefuseAnyAnswer(value)) return refusal;
  // The subject is written as "S=..;L=..;O=..": either would add or split a field.
  if (Has(value, ";=")) return Refuse(kSubjectSeparators);
  // A reader of the subject may take them for quoting or an escape: 'O="Acme;CN=..'.
  if (Has(value, "\\\"")) return Refuse(kSubjectQuotes);
  return std::nullopt;
}
