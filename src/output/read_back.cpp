#include "output/read_back.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "console/line_input.h"
#include "model/answer_rules.h"
#include "model/receiving_url_rule.h"
#include "output/agent_config.h"
#include "output/render.h"
#include "output/template_text.h"

namespace {

using Refusal = std::optional<std::string>;

// Larger than any file this program writes (every answer at its longest gives less than 16 KiB),
// so that a file grown by hand, or a huge one put in its place, is not taken into memory.
constexpr size_t kMaxInstallFileSize = 64 * 1024;

constexpr std::string_view kTooLong = "Longer than 199 characters";
constexpr std::string_view kNoPort = "No \":\" and port before the final \"/\"";
constexpr std::string_view kNoSlash = "Does not end with \"/\"";
constexpr std::string_view kNoScheme = "Neither an http:// or https:// URL nor a mailto: address";
constexpr std::string_view kLongStateCode = "Longer than 2 characters";
constexpr std::string_view kNotFound = "Not found: the lines that hold it are changed or missing";

// The file that holds every value of the installation (the others repeat some of them), and
// the work order that alone holds the certificate subject.
constexpr std::string_view kAgentConfig = kAgentConfigName;
constexpr std::string_view kSubjectFile = "workorder/addkeys2.wo";

bool LooksLikeIpAddress(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos;
}

Refusal Piece(std::string_view piece, Refusal (*rule)(std::string_view)) {
  if (piece.size() > kMaxAnswerLength) return std::string(kTooLong);
  return rule(piece);
}

// "address:port/", as the address questions store it; the address is taken after `from`.
Refusal SplitStored(std::string_view value, size_t from, std::string_view* address,
                    std::string_view* port) {
  if (!value.ends_with('/')) return std::string(kNoSlash);
  value.remove_suffix(1);
  const size_t colon = value.rfind(':');
  if (colon == std::string_view::npos || colon < from) return std::string(kNoPort);
  *address = value.substr(0, colon);
  *port = value.substr(colon + 1);
  return std::nullopt;
}

Refusal RefuseStoredAddress(std::string_view value) {
  std::string_view address, port;
  if (Refusal refusal = SplitStored(value, 0, &address, &port)) return refusal;
  Refusal refusal = Piece(address, LooksLikeIpAddress(address) ? RefuseIpAddress : RefuseHostName);
  return refusal ? refusal : Piece(port, RefusePort);
}

Refusal RefuseStoredNotifyAddress(std::string_view value) {
  // As this program writes it: a replay would write "mailto:" in any other case.
  if (value.starts_with("mailto:")) return Piece(value.substr(7), RefuseEmail);
  const size_t scheme = value.find("://");
  if (scheme == std::string_view::npos) return std::string(kNoScheme);
  std::string_view address, port;
  if (Refusal refusal = SplitStored(value, scheme + 3, &address, &port)) return refusal;
  // The IP form is stored with "http://" before the address, which the interview asks alone.
  const bool ip = address.starts_with("http://") && LooksLikeIpAddress(address.substr(7));
  Refusal refusal =
      ip ? Piece(address.substr(7), RefuseIpAddress) : Piece(address, RefuseNotifyUrl);
  return refusal ? refusal : Piece(port, RefusePort);
}

Refusal RefuseStoredStateCode(std::string_view code) {
  if (code.size() > kStateCodeLength) return std::string(kLongStateCode);
  return RefuseStateCode(code);
}

Refusal RefuseStoredCertFile(std::string_view name) {
  if (name == kPartnerCertFilePlaceholder) return std::nullopt;
  return Piece(name, RefusePartnerCertFile);
}

// One answer as the templates name it: its key, its field and its rule.
struct Field {
  std::string_view name;
  std::string_view key;
  std::string InstallAnswers::*field;
  Refusal (*rule)(std::string_view);
};

Refusal RefuseAs2NameLine(std::string_view name) { return Piece(name, RefuseAs2Name); }
Refusal RefuseCertNameLine(std::string_view name) { return Piece(name, RefuseCertName); }
Refusal RefuseSubjectLine(std::string_view value) { return Piece(value, RefuseSubjectField); }
Refusal RefuseUrlLine(std::string_view url) { return Piece(url, RefuseReceivingUrl); }

// In the order of the answer file's keys. The common name is the AS2 name by another name.
const Field kFields[] = {
    {"as2Name", "as2-name", &InstallAnswers::as2Name, RefuseAs2NameLine},
    {"externalAddress", "external-address", &InstallAnswers::externalAddress, RefuseStoredAddress},
    {"internalAddress", "internal-address", &InstallAnswers::internalAddress, RefuseStoredAddress},
    {"notifyAddress", "notification-address", &InstallAnswers::notifyAddress,
     RefuseStoredNotifyAddress},
    {"testCertName", "test-server-certificate", &InstallAnswers::testCertName, RefuseCertNameLine},
    // Also held against the test server's certificate name, once both are read.
    {"partnerCertName", "partner-certificate", &InstallAnswers::partnerCertName,
     RefuseCertNameLine},
    {"stateCode", "state-code", &InstallAnswers::stateCode, RefuseStoredStateCode},
    {"city", "city", &InstallAnswers::city, RefuseSubjectLine},
    {"organization", "organization", &InstallAnswers::organization, RefuseSubjectLine},
    {"TEST_SERVER_URL", "test-server-url", &InstallAnswers::testServerUrl, RefuseUrlLine},
    {"PARTNER_URL", "partner-url", &InstallAnswers::partnerUrl, RefuseUrlLine},
    {"partnerCertificateFile", "partner-certificate-file", &InstallAnswers::partnerCertificateFile,
     RefuseStoredCertFile},
};

const Field* FindField(std::string_view name) {
  if (name == "commonName") name = "as2Name";
  for (const Field& field : kFields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

std::string Where(const std::string& file, size_t line) {
  return file + ":" + std::to_string(line);
}

// Each value read, in the order of the files: the first accepted one of each answer is taken,
// and every later one must agree with it.
class Collector {
 public:
  explicit Collector(ReadBack& read_back) : read_back_(read_back) {}

  void Take(const std::string& file, const MatchedValue& value) {
    const Field* field = FindField(value.name);
    if (field == nullptr) return;
    Refusal refusal = field->rule(value.value);
    const size_t index = static_cast<size_t>(field - kFields);
    if (refusal) {
      refused_[index] = true;
      Problem(ReadBackProblem::Kind::kValue, file, value.line, field->key, *refusal);
      return;
    }
    First& first = first_[index];
    if (first.file.empty()) {
      first = {file, value.line, value.value};
      std::string stored = value.value;
      if (field->name == "partnerCertificateFile" && stored == kPartnerCertFilePlaceholder) {
        stored.clear();
      }
      read_back_.answers.*(field->field) = stored;
      return;
    }
    if (first.value != value.value) {
      Problem(ReadBackProblem::Kind::kDisagree, file, value.line, field->key,
              "\"" + value.value + "\" here, but \"" + first.value + "\" in " +
                  Where(first.file, first.line));
    }
  }

  // The partner's certificate name may not be the test server's, wherever each was read.
  void CheckCertNamesDiffer() {
    const size_t partner = FieldIndex(&InstallAnswers::partnerCertName);
    const First& test = first_[FieldIndex(&InstallAnswers::testCertName)];
    const First& first = first_[partner];
    if (test.file.empty() || first.file.empty()) return;
    if (Refusal refusal = RefusePartnerCertName(test.value, first.value)) {
      Problem(ReadBackProblem::Kind::kValue, first.file, first.line, kFields[partner].key,
              *refusal);
      read_back_.answers.partnerCertName.clear();
    }
  }

  // Each answer that no file gave, at the file that should have held it.
  void ReportMissing(const std::vector<std::string>& files_read) {
    for (size_t i = 0; i < std::size(kFields); ++i) {
      // A value that was there but refused is reported as such already.
      if (!first_[i].file.empty() || refused_[i]) continue;
      const Field& field = kFields[i];
      const std::string_view home = field.field == &InstallAnswers::stateCode ||
                                            field.field == &InstallAnswers::city ||
                                            field.field == &InstallAnswers::organization
                                        ? kSubjectFile
                                        : kAgentConfig;
      // A file that could not be read is reported as such already.
      bool read = false;
      for (const std::string& file : files_read) read = read || file == home;
      if (read)
        Problem(ReadBackProblem::Kind::kValue, std::string(home), 0, field.key,
                std::string(kNotFound));
    }
  }

  static size_t FieldIndex(std::string InstallAnswers::*field) {
    size_t i = 0;
    while (kFields[i].field != field) ++i;
    return i;
  }

  void Problem(ReadBackProblem::Kind kind, const std::string& file, size_t line,
               std::string_view key, std::string what) {
    // A line that holds a value twice has it said once.
    std::vector<ReadBackProblem>& problems = read_back_.problems;
    if (!problems.empty() && problems.back().file == file && problems.back().line == line &&
        problems.back().key == key && problems.back().what == what) {
      return;
    }
    problems.push_back({kind, file, line, std::string(key), std::move(what)});
  }

 private:
  struct First {
    std::string file;  // Empty: not read yet.
    size_t line = 0;
    std::string value;
  };
  ReadBack& read_back_;
  First first_[std::size(kFields)];
  bool refused_[std::size(kFields)] = {};
};

std::string SlashPath(const RelativePath& path) {
  std::string text;
  for (const std::string& component : path) {
    if (!text.empty()) text += '/';
    text += component;
  }
  return text;
}

}  // namespace

ReadBack ReadBackInstall(Platform& platform) {
  ReadBack read_back;
  read_back.answers.testServerUrl = TEST_SERVER_URL;
  read_back.answers.partnerUrl = PARTNER_URL;
  Collector collector(read_back);

  struct Read {
    const FileTemplate* file_template;
    std::string name;
    std::string contents;
  };
  std::vector<Read> files;
  std::vector<std::string> names_read;
  for (const FileTemplate* file_template : InstallFileTemplates()) {
    const std::string name = SlashPath(file_template->path);
    FileReading reading = platform.ReadInstallFile(file_template->path, kMaxInstallFileSize);
    if (reading.outcome == FileReading::Outcome::kMissing) {
      if (name == kAgentConfig) return read_back;  // No installation here.
      collector.Problem(ReadBackProblem::Kind::kValue, name, 0, "file", "Missing");
      continue;
    }
    if (reading.outcome == FileReading::Outcome::kFailed) {
      collector.Problem(ReadBackProblem::Kind::kValue, name, 0, "file", reading.failure.ToString());
      read_back.hand_edited.push_back(name);
      continue;
    }
    for (const MatchedValue& value : file_template->Match(reading.contents)) {
      collector.Take(name, value);
    }
    names_read.push_back(name);
    files.push_back({file_template, name, std::move(reading.contents)});
  }
  collector.CheckCertNamesDiffer();
  collector.ReportMissing(names_read);
  read_back.answers.commonName = read_back.answers.as2Name;

  // What the answers read would write, held against what is there.
  const TemplateValues values = AnswerValues(read_back.answers);
  for (const Read& file : files) {
    if (file.file_template->Render(values) != file.contents) {
      read_back.hand_edited.push_back(file.name);
    }
  }
  read_back.outcome =
      read_back.problems.empty() ? ReadBack::Outcome::kRead : ReadBack::Outcome::kFaulty;
  return read_back;
}

std::string FormatReadBackProblem(const ReadBackProblem& problem) {
  return problem.file + ":" + std::to_string(problem.line) + ": " + problem.key + ": " +
         problem.what + "\n";
}

namespace {

// The value of an address as the answer file takes it: "address:port", without the "/".
std::string AddressValue(const std::string& stored) {
  return stored.ends_with('/') ? stored.substr(0, stored.size() - 1) : stored;
}

std::string NotifyValue(const std::string& stored) {
  if (stored.starts_with("mailto:")) return stored.substr(7);
  std::string value = AddressValue(stored);
  // The IP form is given without the "http://" that is put before it.
  const std::string_view rest = std::string_view(value).substr(std::min<size_t>(7, value.size()));
  if (value.starts_with("http://") && LooksLikeIpAddress(rest.substr(0, rest.rfind(':')))) {
    return std::string(rest);
  }
  return value;
}

}  // namespace

std::string AnswerFileText(const InstallAnswers& answers) {
  struct Line {
    std::string_view key;
    std::string value;  // Left out while empty: an optional key keeps its placeholder, and an
                        // answer that could not be read back is not made to look like one.
  };
  const Line lines[] = {
      {"as2-name", answers.as2Name},
      {"external-address", AddressValue(answers.externalAddress)},
      {"internal-address", AddressValue(answers.internalAddress)},
      {"notification-address", NotifyValue(answers.notifyAddress)},
      {"test-server-certificate", answers.testCertName},
      {"partner-certificate", answers.partnerCertName},
      {"state-code", answers.stateCode},
      {"city", answers.city},
      {"organization", answers.organization},
      {"test-server-url", answers.testServerUrl == TEST_SERVER_URL ? "" : answers.testServerUrl},
      {"partner-url", answers.partnerUrl == PARTNER_URL ? "" : answers.partnerUrl},
      {"partner-certificate-file", answers.partnerCertificateFile},
  };
  std::string text;
  for (const Line& line : lines) {
    if (line.value.empty()) continue;
    text += std::string(line.key) + " = " + line.value + "\n";
  }
  return text;
}
