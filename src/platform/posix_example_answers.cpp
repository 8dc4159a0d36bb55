/*
 * Finds the example answers installed with the program: two directories above the running
 * executable, as /proc/self/exe names it, joined with ZARN_EXAMPLE_ANSWERS_BELOW_PREFIX.
 */
#include <filesystem>
#include <system_error>

#include "platform/example_answers.h"

std::optional<std::string> InstalledExampleAnswers() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const fs::path example =
      (program.parent_path().parent_path() / ZARN_EXAMPLE_ANSWERS_BELOW_PREFIX).lexically_normal();
  // Nothing when the example is missing, not a regular file, or cannot be checked.
  if (!fs::is_regular_file(example, error)) return std::nullopt;
  return example.string();
}
