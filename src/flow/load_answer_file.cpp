#include "flow/load_answer_file.h"

#include <cerrno>
#include <cstring>

#include "flow/driver.h"
#include "model/answer_rules.h"

namespace {

constexpr std::string_view kStandardInput = "-";
// How standard input is named in the reports, as compilers name it.
constexpr std::string_view kStandardInputName = "<stdin>";

// An answer file is a few hundred bytes; one past this is no answer file, and an endless input
// (a device, a stream that never ends) must not fill memory.
constexpr size_t kMaxAnswerFileSize = 1 << 20;

// Standard input to its end; false when it holds more than an answer file can.
bool ReadConsole(Console& console, std::string* text) {
  for (int byte = console.ReadByte(); byte != Console::kEndOfInput; byte = console.ReadByte()) {
    if (text->size() == kMaxAnswerFileSize) return false;
    *text += static_cast<char>(byte);
  }
  return true;
}

}  // namespace

std::optional<int> LoadAnswerFile(Console& console, Platform& platform, const std::string& path,
                                  AnswerFile* file, RunReport* report) {
  std::string text;
  if (path == kStandardInput) {
    try {
      if (!ReadConsole(console, &text)) throw InputFailed{std::strerror(EFBIG)};
    } catch (const InputFailed& failure) {
      console.PrintError("zarn-setup: cannot read standard input: " + failure.reason + "\n");
      return kExitInputEnded;
    }
  } else {
    FileReading read = platform.ReadGivenFile(path, kMaxAnswerFileSize);
    if (read.outcome != FileReading::Outcome::kRead) {
      SayFailed(console, read.failure);
      return kExitInputEnded;
    }
    text = std::move(read.contents);
  }
  *file = ReadAnswerFile(text);
  if (file->problems.empty()) return std::nullopt;

  const std::string_view name = path == kStandardInput ? kStandardInputName : path;
  std::string said;
  for (const AnswerFileProblem& problem : file->problems) {
    said += FormatProblem(name, problem);
    // Standard input is no file a reader of the report could open.
    if (report != nullptr) {
      report->problems.push_back(ReportProblem(
          path == kStandardInput ? std::nullopt : std::optional<std::string>(path), problem));
    }
  }
  console.PrintError(said);
  return kExitDataError;
}
