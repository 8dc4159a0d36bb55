/*
 * Checks the report schema, and optionally one report, with Python's jsonschema in a child process
 * whose output goes to a scratch file. Validate builds the interpreter command, forks and waits.
 * HaveSchemaValidator runs it once over the schema alone and caches whether validation can be done
 * here; SchemaViolations runs it over one report and returns its violation lines.
 */
#include "report_schema.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

// Exits 77 without the validator; otherwise prints each violation and exits 0, or 1 when the
// schema itself is faulty.
constexpr const char* kValidator = R"(
import json, sys
try:
    import jsonschema
except ImportError:
    sys.exit(77)
with open(sys.argv[1], encoding='utf-8') as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
if len(sys.argv) > 2:
    with open(sys.argv[2], encoding='utf-8') as f:
        report = json.load(f)
    for error in jsonschema.Draft202012Validator(schema).iter_errors(report):
        print('/' + '/'.join(str(p) for p in error.absolute_path) + ': ' + error.message)
)";

struct Validation {
  int status = -1;
  std::string out;
};

// The validator over `report`, or over the schema alone when there is none.
Validation Validate(const std::string* report) {
  TempDir scratch;
  const fs::path report_path = scratch.path() / "report.json";
  const fs::path out_path = scratch.path() / "out";
  std::vector<std::string> words = {
      ZARN_PYTHON3, "-c", kValidator,
      (fs::path(ZARN_SOURCE_DIR) / "doc" / "zarn-setup-report.schema.json").string()};
  if (report != nullptr) {
    WriteFile(report_path, *report);
    words.push_back(report_path.string());
  }
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Standard output and error share one file, so a Python traceback lands in Validation::out
    // next to any violations.
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The output file is read only after the child has ended, so it is complete.
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  Validation validation;
  validation.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  validation.out = ReadFile(out_path);
  return validation;
}

}  // namespace

bool HaveSchemaValidator() {
  // Runs once per test process; if the lambda throws, the static stays uninitialized and the next
  // call tries again.
  static const bool have = [] {
    if (std::string(ZARN_PYTHON3).empty()) return false;
    const Validation schema = Validate(nullptr);
    // A schema the validator refuses fails every test that would use it.
    if (schema.status != 0 && schema.status != 77 && schema.status != 127) {
      throw std::runtime_error("the report schema is faulty: " + schema.out);
    }
    return schema.status == 0;
  }();
  return have;
}

std::string SchemaViolations(const std::string& report) {
  const Validation validation = Validate(&report);
  // Any non-zero status, 77 and 127 included, becomes a message, so a failed run is never mistaken
  // for the empty result of a conforming report.
  if (validation.status != 0) return "the validator failed: " + validation.out;
  return validation.out;
}
