#include "output/read_back.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "model/answer_fields.h"
#include "model/answer_rules.h"
#include "output/agent_config.h"
#include "output/render.h"
#include "output/template_text.h"

namespace {

// Larger than any file this program writes (every answer at its longest gives less than 16 KiB),
// so that a file grown by hand, or a huge one put in its place, is not taken into memory.
constexpr size_t kMaxInstallFileSize = 64 * 1024;

constexpr std::string_view kNotFound = "Not found: the lines that hold it are changed or missing";

// The file that holds every value of the installation (the others repeat some of them), and
// the work order that alone holds the certificate subject.
constexpr std::string_view kAgentConfig = kAgentConfigName;
constexpr std::string_view kSubjectFile = "workorder/addkeys2.wo";

std::string Where(const std::string& file, size_t line) {
  return file + ":" + std::to_string(line);
}

// Each value read, in the order of the files: the first accepted one of each answer is taken,
// and every later one must agree with it.
class Collector {
 public:
  explicit Collector(ReadBack& read_back) : read_back_(read_back) {}

  void Take(const std::string& file, const MatchedValue& value) {
    const AnswerField* field = FindTemplateField(value.name);
    if (field == nullptr) return;
    Refusal refusal = field->refuse_stored(value.value);
    const size_t index = static_cast<size_t>(field - fields_.data());
    if (refusal) {
      refused_[index] = true;
      Problem(ReadBackProblem::Kind::kValue, file, value.line, field->key, *refusal);
      return;
    }
    First& first = first_[index];
    if (first.file.empty()) {
      first = {file, value.line, value.value};
      read_back_.answers.*(field->member) = StoredFromFiles(*field, value.value);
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
      Problem(ReadBackProblem::Kind::kValue, first.file, first.line, fields_[partner].key,
              *refusal);
      read_back_.answers.partnerCertName.clear();
    }
  }

  // Each answer that no file gave, at the file that should have held it.
  void ReportMissing(const std::vector<std::string>& files_read) {
    for (size_t i = 0; i < fields_.size(); ++i) {
      // A value that was there but refused is reported as such already.
      if (!first_[i].file.empty() || refused_[i]) continue;
      const AnswerField& field = fields_[i];
      const std::string_view home = field.member == &InstallAnswers::stateCode ||
                                            field.member == &InstallAnswers::city ||
                                            field.member == &InstallAnswers::organization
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

  size_t FieldIndex(std::string InstallAnswers::*member) const {
    size_t i = 0;
    while (fields_[i].member != member) ++i;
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
  const std::span<const AnswerField> fields_ = AnswerFields();
  std::vector<First> first_ = std::vector<First>(fields_.size());
  std::vector<bool> refused_ = std::vector<bool>(fields_.size());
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
