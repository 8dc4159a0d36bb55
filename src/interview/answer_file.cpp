#include "interview/answer_file.h"

#include <algorithm>
#include <array>
#include <optional>

#include "console/line_input.h"
#include "model/answer_rules.h"
#include "model/ascii_case.h"
#include "model/receiving_url_rule.h"

namespace {

using Refusal = std::optional<std::string>;

constexpr std::string_view kBlanks = " \t";

constexpr std::string_view kNotKeyValue = "Not a \"key = value\" line";
constexpr std::string_view kUtf16WithoutMark =
    "saved as UTF-16 without a byte-order mark; save it as UTF-8";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::string_view kUnknownKey = "Unknown key";
constexpr std::string_view kTooLong = "Longer than 199 characters";
constexpr std::string_view kNoPort =
    "The port is missing: end the value with \":\" and the port number";
constexpr std::string_view kOtherScheme =
    "Only http:// may come before the host name; it is written with http:// in any case";
constexpr std::string_view kLongAs2Name = " (more than 32 characters: too long for Rar-Arar)";

// The receiving URLs and the partner's certificate file, the last three keys, may be left out:
// the placeholders stay.
constexpr size_t kRequiredKeys = std::size(kAnswerKeys) - 3;

std::string_view Trim(std::string_view text) {
  size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

// Keys and lines are echoed in reports: a control character there would act on the terminal,
// an invisible one would hide what is wrong.
std::string Shown(std::string_view text) { return ShownOnTerminal(text); }

// Digits and dots only: meant as an IP address, so held to that rule rather than passing as a
// host name ("300.1.1.1" is a mistyped address, not a name).
bool LooksLikeIpAddress(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Each piece that the interview asks as one line is held to that line's length.
Refusal RefuseLine(std::string_view piece, Refusal (*rule)(std::string_view)) {
  if (piece.size() > kMaxAnswerLength) return std::string(kTooLong);
  return rule(piece);
}

Refusal RefuseIpOrHost(std::string_view address) {
  return LooksLikeIpAddress(address) ? RefuseIpAddress(address) : RefuseHostName(address);
}

// "address:port", the address from `from` on; the port is what follows the last ":".
Refusal SplitPort(std::string_view value, size_t from, std::string_view* address,
                  std::string_view* port) {
  size_t colon = value.rfind(':');
  if (colon == std::string_view::npos || colon < from) return std::string(kNoPort);
  *address = value.substr(0, colon);
  *port = value.substr(colon + 1);
  return std::nullopt;
}

// The external and internal address, stored as the interview stores them: "address:port/".
Refusal TakeAddress(std::string_view value, std::string* stored) {
  // The interview drops a leading "http://" from a host name and refuses any other scheme.
  if (StartsWithIgnoringCase(value, "http://")) {
    value.remove_prefix(7);
  } else if (value.find("://") != std::string_view::npos) {
    return std::string(kOtherScheme);
  }
  std::string_view address, port;
  Refusal refusal = SplitPort(value, 0, &address, &port);
  if (!refusal) refusal = RefuseLine(address, RefuseIpOrHost);
  if (!refusal) refusal = RefuseLine(port, RefusePort);
  if (!refusal) *stored = std::string(address) + ":" + std::string(port) + "/";
  return refusal;
}

Refusal TakeNotifyAddress(std::string_view value, std::string* stored) {
  if (value.find('@') != std::string_view::npos) {
    Refusal refusal = RefuseLine(value, RefuseEmail);
    if (!refusal) *stored = "mailto:" + std::string(value);
    return refusal;
  }
  const size_t scheme = value.find("://");
  std::string_view address, port;
  Refusal refusal =
      SplitPort(value, scheme == std::string_view::npos ? 0 : scheme + 3, &address, &port);
  if (refusal) return refusal;
  // A bare address is the IP form, which gets "http://"; anything else is held to the URL rule.
  const bool ip = scheme == std::string_view::npos && LooksLikeIpAddress(address);
  refusal = RefuseLine(address, ip ? RefuseIpAddress : RefuseNotifyUrl);
  if (!refusal) refusal = RefuseLine(port, RefusePort);
  if (!refusal)
    *stored = (ip ? "http://" : "") + std::string(address) + ":" + std::string(port) + "/";
  return refusal;
}

// As the question: the first two characters are kept; the rest is never written but must not
// hold what no answer may.
Refusal TakeStateCode(std::string_view value, std::string* stored) {
  if (value.size() > kMaxAnswerLength) return std::string(kTooLong);
  Refusal refusal = RefuseStateCodeAnswer(value);
  if (!refusal) *stored = value.substr(0, kStateCodeLength);
  return refusal;
}

Refusal TakeAnswer(std::string_view key, std::string_view value, InstallAnswers& answers) {
  auto take = [value](Refusal (*rule)(std::string_view), std::string& field) {
    Refusal refusal = RefuseLine(value, rule);
    if (!refusal) field = value;
    return refusal;
  };
  if (key == "as2-name") return take(RefuseAs2Name, answers.as2Name);
  if (key == "external-address") return TakeAddress(value, &answers.externalAddress);
  if (key == "internal-address") return TakeAddress(value, &answers.internalAddress);
  if (key == "notification-address") return TakeNotifyAddress(value, &answers.notifyAddress);
  if (key == "test-server-certificate") return take(RefuseCertName, answers.testCertName);
  if (key == "partner-certificate") {
    // Held against the test server's name once that is taken: the keys are taken in order.
    Refusal refusal = value.size() > kMaxAnswerLength
                          ? std::string(kTooLong)
                          : RefusePartnerCertName(answers.testCertName, value);
    if (!refusal) answers.partnerCertName = value;
    return refusal;
  }
  if (key == "state-code") return TakeStateCode(value, &answers.stateCode);
  if (key == "city") return take(RefuseSubjectField, answers.city);
  if (key == "organization") return take(RefuseSubjectField, answers.organization);
  if (key == "test-server-url") return take(RefuseReceivingUrl, answers.testServerUrl);
  if (key == "partner-certificate-file") {
    return take(RefusePartnerCertFile, answers.partnerCertificateFile);
  }
  return take(RefuseReceivingUrl, answers.partnerUrl);
}

// Each answer's field, by key, in the order of kAnswerKeys.
constexpr std::string InstallAnswers::*kFields[] = {
    &InstallAnswers::as2Name,        &InstallAnswers::externalAddress,
    &InstallAnswers::internalAddress, &InstallAnswers::notifyAddress,
    &InstallAnswers::testCertName,   &InstallAnswers::partnerCertName,
    &InstallAnswers::stateCode,      &InstallAnswers::city,
    &InstallAnswers::organization,   &InstallAnswers::testServerUrl,
    &InstallAnswers::partnerUrl,     &InstallAnswers::partnerCertificateFile,
};
static_assert(std::size(kFields) == std::size(kAnswerKeys));

void AppendUtf8(char32_t code_point, std::string& text) {
  if (code_point < 0x80) {
    text += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    text += static_cast<char>(0xC0 | (code_point >> 6));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    text += static_cast<char>(0xE0 | (code_point >> 12));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code_point >> 18));
    text += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// UTF-16 text, after its byte-order mark, as UTF-8. A lone surrogate or an odd last byte becomes
// a byte that is no UTF-8, which the answer rules refuse where it stands.
std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
  constexpr char kNoUtf8 = '\xFF';
  std::string text;
  auto unit = [&](size_t i) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (first << 8) | second : (second << 8) | first;
  };
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t high = unit(i);
    if (high < 0xD800 || high > 0xDFFF) {
      AppendUtf8(high, text);
      continue;
    }
    if (high <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00), text);
        i += 2;
        continue;
      }
    }
    text += kNoUtf8;
  }
  if (i < bytes.size()) text += kNoUtf8;
  return text;
}

}  // namespace

bool IsOptionalKey(std::string_view key) {
  auto known = std::find(std::begin(kAnswerKeys), std::end(kAnswerKeys), key);
  return known != std::end(kAnswerKeys) &&
         static_cast<size_t>(known - std::begin(kAnswerKeys)) >= kRequiredKeys;
}

void CopyAnswer(std::string_view key, const InstallAnswers& from, InstallAnswers& to) {
  auto known = std::find(std::begin(kAnswerKeys), std::end(kAnswerKeys), key);
  if (known == std::end(kAnswerKeys)) return;
  std::string InstallAnswers::*field = kFields[known - std::begin(kAnswerKeys)];
  to.*field = from.*field;
  if (field == &InstallAnswers::as2Name) to.commonName = to.as2Name;
}

AnswerFile ReadAnswerFile(std::string_view bytes, bool whole) {
  // As Windows editors save text: UTF-16 with its mark (Notepad's "Unicode", PowerShell 5.1's
  // ">"), or UTF-8 with or without one.
  std::string decoded;
  if (bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark)) {
    decoded = Utf16ToUtf8(bytes.substr(2), bytes.starts_with(kUtf16BeMark));
    bytes = decoded;
  } else if (bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0')) {
    // UTF-16 holds a NUL byte in every ASCII character, the first one of a key or comment too;
    // a NUL further on is a control character in a line, refused there.
    AnswerFile file;
    file.problems.push_back({1, "", std::string(kUtf16WithoutMark)});
    return file;
  }
  std::string_view text = bytes;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  struct Given {
    size_t line = 0;  // 0: not given.
    std::string_view value;
  };
  std::array<Given, std::size(kAnswerKeys)> given;
  AnswerFile file;
  size_t line_number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;

    size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      // Said by its number alone: the file may be anything but an answer file, secrets and all.
      file.problems.push_back({line_number, "", std::string(kNotKeyValue)});
      continue;
    }
    std::string_view key = Trim(line.substr(0, equals));
    auto known = std::find(std::begin(kAnswerKeys), std::end(kAnswerKeys), key);
    if (known == std::end(kAnswerKeys)) {
      file.problems.push_back({line_number, Shown(key), std::string(kUnknownKey)});
      continue;
    }
    Given& slot = given[static_cast<size_t>(known - std::begin(kAnswerKeys))];
    if (slot.line != 0) {
      file.problems.push_back({line_number, std::string(key),
                               "Given again; first given on line " + std::to_string(slot.line)});
      continue;
    }
    slot = {line_number, Trim(line.substr(equals + 1))};
  }

  const size_t last_line = std::max<size_t>(line_number, 1);
  std::vector<AnswerFileProblem> missing;
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string_view key = kAnswerKeys[i];
    if (given[i].line == 0) {
      if (whole && i < kRequiredKeys) {
        missing.push_back({last_line, std::string(key),
                           "Missing: add a line \"" + std::string(key) + " = ...\""});
      }
      continue;
    }
    file.given.push_back(key);
    if (given[i].value.empty() && IsOptionalKey(key)) {
      // Taken back to the placeholder, which an empty answer stands for.
      const InstallAnswers placeholders;
      CopyAnswer(key, placeholders, file.answers);
      file.taken += std::string(key) + " = " + std::string(kPlaceholderTaken) + "\n";
      continue;
    }
    if (Refusal refusal = TakeAnswer(key, given[i].value, file.answers)) {
      file.problems.push_back({given[i].line, std::string(key), *refusal});
      continue;
    }
    file.taken += std::string(key) + " = " +
                  std::string(key == "state-code" ? file.answers.stateCode : given[i].value);
    if (key == "as2-name" && given[i].value.size() > kPartnerNameLimit) file.taken += kLongAs2Name;
    file.taken += "\n";
  }
  file.answers.commonName = file.answers.as2Name;
  // Line by line, then the missing keys.
  std::stable_sort(
      file.problems.begin(), file.problems.end(),
      [](const AnswerFileProblem& a, const AnswerFileProblem& b) { return a.line < b.line; });
  file.problems.insert(file.problems.end(), missing.begin(), missing.end());
  if (!file.problems.empty()) file.taken.clear();
  return file;
}

std::string FormatProblem(std::string_view file_name, const AnswerFileProblem& problem) {
  std::string text = ShownOnTerminal(file_name) + ":" + std::to_string(problem.line) + ": ";
  if (!problem.key.empty()) text += problem.key + ": ";
  return text + problem.what + "\n";
}
