/*
 * Turns an installation set, its actions, its answers and its refused or unreadable values into
 * the parts of a RunReport, each with the path form and nulls the report uses.
 */
#include "flow/run_report.h"

#include "interview/answer_file.h"
#include "model/answer_fields.h"
#include "output/read_back.h"

// Joins the components with "/" and no leading or trailing one: {"conf", "a.cfg"} gives
// "conf/a.cfg"; a path of no components gives "".
std::string EntryPath(const RelativePath& path) {
  std::string text;
  for (const std::string& component : path) {
    if (!text.empty()) text += '/';
    text += component;
  }
  return text;
}

void ReportEntries(const InstallSet& set, const std::vector<EntryAction>& actions,
                   RunReport& report) {
  // Cleared first, so a second call replaces the entries rather than adding to them.
  report.entries.clear();
  // Stops at the shorter of the two lists; the diff of each entry is left empty here.
  for (size_t i = 0; i < set.entries.size() && i < actions.size(); ++i) {
    report.entries.push_back({EntryPath(set.entries[i].path),
                              set.entries[i].kind == InstallEntry::Kind::kDirectory, actions[i],
                              std::nullopt});
  }
}

std::vector<std::pair<std::string, std::string>> ReportAnswers(const InstallAnswers& answers) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // Keeps the order AnswerFileLines gives, moving each value out of its line.
  for (auto& [key, value] : AnswerFileLines(answers)) pairs.emplace_back(key, std::move(value));
  return pairs;
}

RunReport::Problem ReportProblem(std::optional<std::string> file_name,
                                 const AnswerFileProblem& problem) {
  // An empty key is taken as no key, so it is null in the report.
  return {std::move(file_name), problem.line,
          problem.key.empty() ? std::nullopt : std::optional<std::string>(problem.key),
          problem.what};
}

RunReport::Problem ReportProblem(const ReadBackProblem& problem) {
  // A line of 0 is the whole file, reported as no line.
  return {problem.file, problem.line == 0 ? std::nullopt : std::optional<size_t>(problem.line),
          problem.key, problem.what};
}
