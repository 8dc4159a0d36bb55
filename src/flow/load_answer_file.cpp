#include "flow/load_answer_file.h"

#include "flow/driver.h"
#include "platform/read_file.h"

namespace {

constexpr std::string_view kStandardInput = "-";
// How standard input is named in the reports, as compilers name it.
constexpr std::string_view kStandardInputName = "<stdin>";

std::string ReadConsole(Console& console) {
  std::string text;
  for (int byte = console.ReadByte(); byte != Console::kEndOfInput; byte = console.ReadByte()) {
    text += static_cast<char>(byte);
  }
  return text;
}

}  // namespace

std::optional<int> LoadAnswerFile(Console& console, const std::string& path, AnswerFile* file) {
  std::string text;
  if (path == kStandardInput) {
    text = ReadConsole(console);
  } else if (Status read = ReadWholeFile(path, &text); !read.ok()) {
    console.PrintError("zarn-setup: " + read.ToString() + "\n");
    return kExitInputEnded;
  }
  *file = ReadAnswerFile(text);
  if (file->problems.empty()) return std::nullopt;

  const std::string_view name = path == kStandardInput ? kStandardInputName : path;
  std::string report;
  for (const AnswerFileProblem& problem : file->problems) report += FormatProblem(name, problem);
  console.PrintError(report);
  return kExitDataError;
}
