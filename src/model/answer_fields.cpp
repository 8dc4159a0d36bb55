#include "model/answer_fields.h"

#include <algorithm>
#include <iterator>

#include "model/answer_rules.h"
#include "model/ascii_case.h"
#include "model/receiving_url_rule.h"
#include "model/trading_identities.h"

namespace {

constexpr std::string_view kTooLong = "Longer than 199 characters";
constexpr std::string_view kNoPort =
    "The port is missing: end the value with \":\" and the port number";
constexpr std::string_view kOtherScheme =
    "Only http:// may come before the host name; it is written with http:// in any case";
constexpr std::string_view kStoredNoPort = "No \":\" and port before the final \"/\"";
constexpr std::string_view kStoredNoSlash = "Does not end with \"/\"";
constexpr std::string_view kStoredNoScheme =
    "Neither an http:// or https:// URL nor a mailto: address";
constexpr std::string_view kStoredLongStateCode = "Longer than 2 characters";

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kMailto = "mailto:";

// Digits and dots only: meant as an IP address, so held to that rule rather than passing as a
// host name ("300.1.1.1" is a mistyped address, not a name).
bool LooksLikeIpAddress(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos;
}

// "address:port": the port is what follows the last ":", which must come after `from`.
bool SplitPort(std::string_view value, size_t from, std::string_view* address,
               std::string_view* port) {
  const size_t colon = value.rfind(':');
  if (colon == std::string_view::npos || colon < from) return false;
  *address = value.substr(0, colon);
  *port = value.substr(colon + 1);
  return true;
}

Refusal RefuseIpOrHost(std::string_view address) {
  return LooksLikeIpAddress(address) ? RefuseIpAddress(address) : RefuseHostName(address);
}

Refusal RefuseAddressAndPort(std::string_view address, std::string_view port,
                             Refusal (*address_rule)(std::string_view)) {
  Refusal refusal = RefuseLine(address, address_rule);
  return refusal ? refusal : RefuseLine(port, RefusePort);
}

// Answers kept as given, each held to the rule of its question.
template <Refusal (*kRule)(std::string_view)>
Refusal TakeAsGiven(std::string_view value, const InstallAnswers&, std::string* stored) {
  Refusal refusal = RefuseLine(value, kRule);
  if (!refusal) *stored = value;
  return refusal;
}

template <Refusal (*kRule)(std::string_view)>
Refusal RefuseStoredLine(std::string_view stored) {
  return RefuseLine(stored, kRule);
}

std::string GiveAsStored(std::string_view stored) { return std::string(stored); }

// The external and internal address, stored as the interview stores them: "address:port/".
// The interview drops a leading "http://" from a host name and refuses any other scheme.
Refusal TakeAddress(std::string_view value, const InstallAnswers&, std::string* stored) {
  if (StartsWithIgnoringCase(value, kHttp)) {
    value.remove_prefix(kHttp.size());
  } else if (value.find("://") != std::string_view::npos) {
    return std::string(kOtherScheme);
  }
  std::string_view address, port;
  if (!SplitPort(value, 0, &address, &port)) return std::string(kNoPort);
  Refusal refusal = RefuseAddressAndPort(address, port, RefuseIpOrHost);
  if (!refusal) *stored = std::string(address) + ":" + std::string(port) + "/";
  return refusal;
}

// "address:port/" as stored, the address taken after `from`.
Refusal SplitStored(std::string_view stored, size_t from, std::string_view* address,
                    std::string_view* port) {
  if (!stored.ends_with('/')) return std::string(kStoredNoSlash);
  stored.remove_suffix(1);
  if (!SplitPort(stored, from, address, port)) return std::string(kStoredNoPort);
  return std::nullopt;
}

Refusal RefuseStoredAddress(std::string_view stored) {
  std::string_view address, port;
  if (Refusal refusal = SplitStored(stored, 0, &address, &port)) return refusal;
  return RefuseAddressAndPort(address, port, RefuseIpOrHost);
}

// Without the final "/".
std::string GiveAddress(std::string_view stored) {
  if (stored.ends_with('/')) stored.remove_suffix(1);
  return std::string(stored);
}

// An e-mail address, stored after "mailto:"; an IP address and port, stored as an http:// URL
// ("http://address:port/"); or an http:// or https:// URL and port ("URL:port/").
Refusal TakeNotifyAddress(std::string_view value, const InstallAnswers&, std::string* stored) {
  if (value.find('@') != std::string_view::npos) {
    Refusal refusal = RefuseLine(value, RefuseEmail);
    if (!refusal) *stored = std::string(kMailto) + std::string(value);
    return refusal;
  }
  const size_t scheme = value.find("://");
  std::string_view address, port;
  if (!SplitPort(value, scheme == std::string_view::npos ? 0 : scheme + 3, &address, &port)) {
    return std::string(kNoPort);
  }
  // A bare address is the IP form, which gets "http://"; anything else is held to the URL rule.
  const bool ip = scheme == std::string_view::npos && LooksLikeIpAddress(address);
  Refusal refusal = RefuseAddressAndPort(address, port, ip ? RefuseIpAddress : RefuseNotifyUrl);
  if (!refusal) {
    *stored = (ip ? std::string(kHttp) : "") + std::string(address) + ":" + std::string(port) + "/";
  }
  return refusal;
}

Refusal RefuseStoredNotifyAddress(std::string_view stored) {
  // As this program writes it: a replay would write "mailto:" in any other case.
  if (stored.starts_with(kMailto)) return RefuseLine(stored.substr(kMailto.size()), RefuseEmail);
  const size_t scheme = stored.find("://");
  if (scheme == std::string_view::npos) return std::string(kStoredNoScheme);
  std::string_view address, port;
  if (Refusal refusal = SplitStored(stored, scheme + 3, &address, &port)) return refusal;
  // The IP form is stored with "http://" before the address, which the interview asks alone.
  const bool ip = address.starts_with(kHttp) && LooksLikeIpAddress(address.substr(kHttp.size()));
  return ip ? RefuseAddressAndPort(address.substr(kHttp.size()), port, RefuseIpAddress)
            : RefuseAddressAndPort(address, port, RefuseNotifyUrl);
}

std::string GiveNotifyAddress(std::string_view stored) {
  if (stored.starts_with(kMailto)) return std::string(stored.substr(kMailto.size()));
  std::string value = GiveAddress(stored);
  // The IP form is given without the "http://" that is put before it.
  const std::string_view rest =
      std::string_view(value).substr(std::min(kHttp.size(), value.size()));
  if (value.starts_with(kHttp) && LooksLikeIpAddress(rest.substr(0, rest.rfind(':')))) {
    return std::string(rest);
  }
  return value;
}

// Held against the test server's name, which is taken before it.
Refusal TakePartnerCertName(std::string_view value, const InstallAnswers& taken,
                            std::string* stored) {
  Refusal refusal = value.size() > kMaxAnswerLength
                        ? std::string(kTooLong)
                        : RefusePartnerCertName(taken.testCertName, value);
  if (!refusal) *stored = value;
  return refusal;
}

// As the question: the first two characters are kept; the rest is never written but must not
// hold what no answer may.
Refusal TakeStateCode(std::string_view value, const InstallAnswers&, std::string* stored) {
  Refusal refusal = RefuseLine(value, RefuseStateCodeAnswer);
  if (!refusal) *stored = value.substr(0, kStateCodeLength);
  return refusal;
}

Refusal RefuseStoredStateCode(std::string_view code) {
  if (code.size() > kStateCodeLength) return std::string(kStoredLongStateCode);
  return RefuseStateCode(code);
}

Refusal RefuseStoredCertFile(std::string_view name) {
  if (name == kPartnerCertFilePlaceholder) return std::nullopt;
  return RefuseLine(name, RefusePartnerCertFile);
}

using Answers = InstallAnswers;

// In the order of the questions. Designated, so that each row names only what it has.
const AnswerField kFields[] = {
    {.key = "as2-name",
     .template_name = "as2Name",
     .member = &Answers::as2Name,
     .take = TakeAsGiven<RefuseAs2Name>,
     .refuse_stored = RefuseStoredLine<RefuseAs2Name>,
     .give = GiveAsStored},
    {.key = "external-address",
     .template_name = "externalAddress",
     .member = &Answers::externalAddress,
     .take = TakeAddress,
     .refuse_stored = RefuseStoredAddress,
     .give = GiveAddress},
    {.key = "internal-address",
     .template_name = "internalAddress",
     .member = &Answers::internalAddress,
     .take = TakeAddress,
     .refuse_stored = RefuseStoredAddress,
     .give = GiveAddress},
    {.key = "notification-address",
     .template_name = "notifyAddress",
     .member = &Answers::notifyAddress,
     .take = TakeNotifyAddress,
     .refuse_stored = RefuseStoredNotifyAddress,
     .give = GiveNotifyAddress},
    {.key = "test-server-certificate",
     .template_name = "testCertName",
     .member = &Answers::testCertName,
     .take = TakeAsGiven<RefuseCertName>,
     .refuse_stored = RefuseStoredLine<RefuseCertName>,
     .give = GiveAsStored},
    // Read back, also held against the test server's certificate name once both are read.
    {.key = "partner-certificate",
     .template_name = "partnerCertName",
     .member = &Answers::partnerCertName,
     .take = TakePartnerCertName,
     .refuse_stored = RefuseStoredLine<RefuseCertName>,
     .give = GiveAsStored},
    {.key = "state-code",
     .template_name = "stateCode",
     .member = &Answers::stateCode,
     .cut = true,
     .take = TakeStateCode,
     .refuse_stored = RefuseStoredStateCode,
     .give = GiveAsStored},
    {.key = "city",
     .template_name = "city",
     .member = &Answers::city,
     .take = TakeAsGiven<RefuseSubjectField>,
     .refuse_stored = RefuseStoredLine<RefuseSubjectField>,
     .give = GiveAsStored},
    {.key = "organization",
     .template_name = "organization",
     .member = &Answers::organization,
     .take = TakeAsGiven<RefuseSubjectField>,
     .refuse_stored = RefuseStoredLine<RefuseSubjectField>,
     .give = GiveAsStored},
    {.key = "test-server-url",
     .template_name = "TEST_SERVER_URL",
     .member = &Answers::testServerUrl,
     .optional = true,
     .placeholder = TEST_SERVER_URL,
     .what = "the Tovak test server's receiving URL",
     .take = TakeAsGiven<RefuseReceivingUrl>,
     .refuse_stored = RefuseStoredLine<RefuseReceivingUrl>,
     .give = GiveAsStored},
    {.key = "partner-url",
     .template_name = "PARTNER_URL",
     .member = &Answers::partnerUrl,
     .optional = true,
     .placeholder = PARTNER_URL,
     .what = "Rar-Arar's receiving URL",
     .take = TakeAsGiven<RefuseReceivingUrl>,
     .refuse_stored = RefuseStoredLine<RefuseReceivingUrl>,
     .give = GiveAsStored},
    {.key = "partner-certificate-file",
     .template_name = "partnerCertificateFile",
     .member = &Answers::partnerCertificateFile,
     .optional = true,
     .placeholder = "",
     .placeholder_in_files = kPartnerCertFilePlaceholder,
     .what = "Rar-Arar's certificate file",
     .take = TakeAsGiven<RefusePartnerCertFile>,
     .refuse_stored = RefuseStoredCertFile,
     .give = GiveAsStored},
};

}  // namespace

std::span<const AnswerField> AnswerFields() { return kFields; }

const AnswerField* FindAnswerField(std::string_view key) {
  auto found = std::find_if(std::begin(kFields), std::end(kFields),
                            [key](const AnswerField& field) { return field.key == key; });
  return found == std::end(kFields) ? nullptr : &*found;
}

const AnswerField* FindTemplateField(std::string_view template_name) {
  if (template_name == "commonName") template_name = "as2Name";
  auto found = std::find_if(
      std::begin(kFields), std::end(kFields),
      [template_name](const AnswerField& field) { return field.template_name == template_name; });
  return found == std::end(kFields) ? nullptr : &*found;
}

Refusal TakeAnswer(const AnswerField& field, std::string_view value, InstallAnswers& answers) {
  if (value.empty() && field.optional) {
    answers.*field.member = field.placeholder;
    return std::nullopt;
  }
  std::string stored;
  Refusal refusal = field.take(value, answers, &stored);
  if (refusal) return refusal;
  answers.*field.member = std::move(stored);
  if (field.member == &InstallAnswers::as2Name) answers.commonName = answers.as2Name;
  return std::nullopt;
}

std::string_view ValueInFiles(const AnswerField& field, const InstallAnswers& answers) {
  const std::string& stored = answers.*field.member;
  if (!field.placeholder_in_files.empty() && stored == field.placeholder) {
    return field.placeholder_in_files;
  }
  return stored;
}

std::string StoredFromFiles(const AnswerField& field, std::string_view in_files) {
  if (!field.placeholder_in_files.empty() && in_files == field.placeholder_in_files) {
    return std::string(field.placeholder);
  }
  return std::string(in_files);
}

void CopyAnswer(const AnswerField& field, const InstallAnswers& from, InstallAnswers& to) {
  to.*field.member = from.*field.member;
  if (field.member == &InstallAnswers::as2Name) to.commonName = to.as2Name;
}

std::vector<std::pair<std::string_view, std::string>> AnswerFileLines(
    const InstallAnswers& answers) {
  std::vector<std::pair<std::string_view, std::string>> lines;
  for (const AnswerField& field : kFields) {
    const std::string& stored = answers.*field.member;
    // An optional answer keeps its placeholder by being left out, and one that could not be
    // read back is not made to look like an answer.
    if (stored.empty() || (field.optional && stored == field.placeholder)) continue;
    lines.emplace_back(field.key, field.give(stored));
  }
  return lines;
}

std::string AnswerFileText(const InstallAnswers& answers) {
  std::string text;
  for (const auto& [key, value] : AnswerFileLines(answers)) {
    text += std::string(key) + " = " + value + "\n";
  }
  return text;
}

Refusal RefuseLine(std::string_view piece, Refusal (*rule)(std::string_view)) {
  if (piece.size() > kMaxAnswerLength) return std::string(kTooLong);
  return rule(piece);
}
