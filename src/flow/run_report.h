#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

/// What a run did or would do, for a report that programs read (--json); the transcript says the
/// same to a person.
struct RunReport {
  /// One file or directory of the set.
  struct Entry {
    std::string path;  // Relative to the installation directory, "/" between components.
    bool directory = false;
    EntryAction action = EntryAction::kUnchanged;
    std::optional<std::string> diff;  // With --diff, for a file that would change or differs.
  };
  /// One thing --check found.
  struct Finding {
    std::string path;
    std::string kind;     // "missing", "modified", "mixed", ...
    std::string message;  // The line the transcript prints for it, without its line feed.
  };

  /// The installation directory as "Installing in - " shows it; nothing when it was not shown.
  std::optional<std::string> directory;
  int status = 0;
  /// Something was changed (with --dry-run: would be).
  bool changed = false;
  std::vector<Entry> entries;  // In the order of the set.
  std::optional<std::string> backup;
  std::vector<Finding> findings;
  /// Under the answer-file keys; nothing when no answers are known.
  std::optional<std::vector<std::pair<std::string, std::string>>> answers;
  std::vector<std::string> next_steps;  // One a step, as printed but on one line.
  std::vector<std::string> errors;      // One a line of standard error, without its line feed.
};
