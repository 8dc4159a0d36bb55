#pragma once

#include <optional>
#include <string>
#include <string_view>

// What each answer must be to be taken, as pure functions, so that an answer typed at a prompt
// and one given any other way are held to one rule. Every answer ends up in the agent's
// tag-structured, space-separated command files: as one argument of a command, as a directory
// name, or as one field of a certificate subject. Each rule makes sure the answer stays exactly
// that.
//
// Each function takes the answer as its question holds it after trimming, and returns why it is
// refused, in plain words that read both after "*** Input Error - " and in a report such as
// "FILE:LINE: key: <refusal>"; std::nullopt when the answer is accepted. Every rule applies the
// checks of RefuseAnyAnswer as well.

/// The longest AS2 name the trading partner takes; a longer one is taken only when confirmed.
inline constexpr size_t kPartnerNameLimit = 32;
/// The characters of a state-code answer that are kept.
inline constexpr size_t kStateCodeLength = 2;

/// The checks every answer gets: no control character (0x00 to 0x1F, 0x7F: TAB and ESC
/// included), no "<" or ">", valid UTF-8, and no character of the Unicode categories Cc, Cf,
/// Zs, Zl or Zp but the ASCII space (C1 controls, the no-break space, U+2028, a byte-order
/// mark or a direction mark inside the text), none that Unicode makes Default_Ignorable_Code_Point
/// (the Hangul fillers) and no U+2800: whatever IsRefusedCodePoint names.
std::optional<std::string> RefuseAnyAnswer(std::string_view answer);

/// `text` as it may be echoed to a terminal: each character that RefuseAnyAnswer refuses (a
/// control character acts on the terminal, the C1 controls too, and an invisible one hides what
/// is there) but for a space, "<", ">" and the characters of `kept`, and each byte that is not
/// part of a UTF-8 character (a terminal that is not UTF-8 takes 0x80 to 0x9F for C1 controls),
/// is shown as "?".
std::string ShownOnTerminal(std::string_view text, std::string_view kept = {});

/// The operator's AS2 name: not empty, no spaces, no slashes, not "." or "..", printable ASCII,
/// no ";" or "=", not beginning with "-" or ".", none of <>:"|?*, not a device name (CON, PRN,
/// AUX, NUL, COM1 to COM9, LPT1 to LPT9, any case, with or without an extension), and neither
/// fixed trading identity in any case. The 32-byte warning is the question's, not a refusal.
std::optional<std::string> RefuseAs2Name(std::string_view name);

/// Four "."-separated decimal numbers from 0 to 255, without sign or leading zero, and nothing
/// else; 0.0.0.0 and 255.255.255.255 are refused.
std::optional<std::string> RefuseIpAddress(std::string_view address);

/// Decimal digits only, of a value from 1 to 65535, without a leading zero.
std::optional<std::string> RefusePort(std::string_view port);

/// A host name in the URL form of the external and internal address, after a leading "http://"
/// is dropped: "."-separated parts of 1 to 63 letters, digits and "-", none beginning or ending
/// with "-", at most 253 characters in all, the last part beginning with a letter. Digits and
/// dots alone are held to RefuseIpAddress instead. No port or path: the port is asked next.
std::optional<std::string> RefuseHostName(std::string_view host);

/// "http://" or "https://" (any case) and a host name as RefuseHostName has it, nothing after.
std::optional<std::string> RefuseNotifyUrl(std::string_view url);

/// Not beginning with "mailto:" (any case), which is put in front where it is written; then
/// one "@" between a non-empty local part of printable ASCII other than spaces, "@", "<" and
/// ">", and a host name as RefuseHostName has it.
std::optional<std::string> RefuseEmail(std::string_view address);

/// The base name of a certificate and key file, a file name on the agent's usual platform once
/// ".cer" or ".prv" is added: not empty, no spaces, no "/" or "\", not beginning with "-",
/// none of <>:"|?*, not a device name (as RefuseAs2Name has them), not ending in "." or in
/// ".cer" or ".prv" in any case.
std::optional<std::string> RefuseCertName(std::string_view name);

/// The base name of the certificate for Rar-Arar: RefuseCertName, and not `test_cert_name`, the
/// one for the Tovak test server, in any letter case.
std::optional<std::string> RefusePartnerCertName(std::string_view test_cert_name,
                                                 std::string_view name);

/// The file name of Rar-Arar's own certificate in pki, extension included (rararar-2026.cer):
/// as RefuseCertName has it, but that any extension is part of the name. Not empty, no spaces,
/// no "/" or "\", not beginning with "-", none of <>:"|?*, not a device name with or without
/// an extension, not ending in ".", and not kPartnerCertFilePlaceholder, which the files hold
/// while no file is named.
std::optional<std::string> RefusePartnerCertFile(std::string_view name);

/// The (at most) two characters of the state code that are kept: not empty, printable ASCII
/// other than spaces, ";", "=", "\" and '"'.
std::optional<std::string> RefuseStateCode(std::string_view code);

/// A whole state-code answer, as typed: its first kStateCodeLength characters are the code and
/// must pass RefuseStateCode; the rest is never written, but must not hold what no answer may
/// (an arrow key pressed on the way is a slip the operator should see).
std::optional<std::string> RefuseStateCodeAnswer(std::string_view answer);

/// The city or the organisation of the certificate subject: not empty, no spaces, no ";", "=",
/// "\" or '"'.
std::optional<std::string> RefuseSubjectField(std::string_view value);
