#include "flow/json_report.h"

#include <nlohmann/json.hpp>

namespace {

// MAJOR.MINOR of the report's shape, which doc/zarn-setup-report.schema.json describes: a key
// added raises MINOR, a key changed or removed raises MAJOR (and the schema's $id with it).
constexpr std::string_view kFormatVersion = "1.0";

// Keeps keys in the order they are set: the order a reader expects them in.
using json = nlohmann::ordered_json;

std::string_view ActionName(EntryAction action) {
  switch (action) {
    case EntryAction::kCreate:
      return "create";
    case EntryAction::kReplace:
      return "replace";
    case EntryAction::kUnchanged:
      break;
  }
  return "unchanged";
}

// A step as one string: its prose on one line, each row of its table on a line of its own, so
// that its columns still line up.
std::string StepText(const NextStep& step) {
  std::string text;
  for (const std::string& line : step.lines) {
    if (!text.empty()) text += ' ';
    text += line;
  }
  for (const std::string& row : step.rows) text += '\n' + row;
  return text;
}

template <typename T>
json Optional(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

}  // namespace

std::string JsonReport(const RunReport& report) {
  json files = json::array();
  json directories = json::array();
  for (const RunReport::Entry& entry : report.entries) {
    json item = {{"path", entry.path}, {"action", ActionName(entry.action)}};
    if (entry.diff) item["diff"] = *entry.diff;
    (entry.directory ? directories : files).push_back(std::move(item));
  }
  json findings = json::array();
  for (const RunReport::Finding& finding : report.findings) {
    findings.push_back(
        {{"path", finding.path}, {"kind", finding.kind}, {"message", finding.message}});
  }
  json backups = json::array();
  for (const KeptFile& backup : report.backups) {
    backups.push_back({{"path", backup.file}, {"kept_as", backup.kept_as}});
  }
  json notes = json::array();
  for (const RunReport::Note& note : report.notes) {
    notes.push_back({{"path", note.path}, {"kind", note.kind}, {"message", note.message}});
  }
  json certificates = json::array();
  for (const RunReport::Certificate& certificate : report.certificates) {
    certificates.push_back(
        {{"path", certificate.path},
         {"role", certificate.role},
         {"subject", certificate.subject},
         {"issuer", certificate.issuer},
         {"serial", certificate.serial},
         {"not_before", certificate.not_before},
         {"not_after", certificate.not_after},
         {"days_left", certificate.days_left},
         {"key_algorithm", certificate.key_algorithm},
         {"key_bits", certificate.key_bits > 0 ? json(certificate.key_bits) : json(nullptr)},
         {"sha256", certificate.sha256}});
  }
  json answers = nullptr;
  if (report.answers) {
    answers = json::object();
    for (const auto& [key, value] : *report.answers) answers[key] = value;
  }
  json problems = json::array();
  for (const RunReport::Problem& problem : report.problems) {
    problems.push_back({{"file", Optional(problem.file)},
                        {"line", Optional(problem.line)},
                        {"key", Optional(problem.key)},
                        {"message", problem.message}});
  }
  json next_steps = json::array();
  for (const NextStep& step : report.next_steps) next_steps.push_back(StepText(step));

  json object;
  object["format_version"] = kFormatVersion;
  object["program_version"] = ZARN_SETUP_VERSION;
  object["directory"] = Optional(report.directory);
  object["status"] = report.status;
  object["changed"] = report.changed;
  object["files"] = std::move(files);
  object["directories"] = std::move(directories);
  object["backup"] = Optional(report.backup);
  object["backups"] = std::move(backups);
  object["findings"] = std::move(findings);
  object["notes"] = std::move(notes);
  object["certificates"] = std::move(certificates);
  object["answers"] = std::move(answers);
  object["next_steps"] = std::move(next_steps);
  object["errors"] = report.errors;
  object["run_may_be_in_progress"] = report.run_may_be_in_progress;
  object["problems"] = std::move(problems);
  // Bytes that are not UTF-8 (a directory name, a hand-edited file in a diff) are replaced
  // rather than ending the run: the report stays valid JSON.
  return object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
