#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flow/next_steps.h"
#include "model/install_answers.h"
#include "platform/install_set.h"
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
  /// A refused answer or a value that could not be read back, by where it stands; each part
  /// that does not apply is left out (null in the report).
  struct Problem {
    std::optional<std::string> file;  // An answer file as named, or a "/" path of the set.
    std::optional<size_t> line;       // From 1.
    std::optional<std::string> key;   // The answer-file key, or what the line is ("file").
    std::string message;              // What is wrong, without the place.
  };
  /// Something --check says that is not a finding: a file the agent has yet to make
  /// ("pending"), a private key it could not compare with its certificate ("not-compared").
  struct Note {
    std::string path;
    std::string kind;
    std::string message;  // As the transcript prints it.
  };
  /// One certificate of the installation in one role, as --check read it.
  struct Certificate {
    std::string path;
    std::string role;  // "test-server", "partner", "own-test", "own-partner".
    std::string subject;
    std::string issuer;
    std::string serial;      // Upper-case hexadecimal.
    std::string not_before;  // RFC 3339, UTC.
    std::string not_after;
    int64_t days_left = 0;  // Whole days until not_after; negative once it has passed.
    std::string key_algorithm;
    int key_bits = 0;    // 0: not known.
    std::string sha256;  // Of the DER, lower-case hexadecimal.
  };

  /// The installation directory as "Installing in - " shows it; nothing when it was not shown.
  std::optional<std::string> directory;
  int status = 0;
  /// Something was changed (with --dry-run: would be).
  bool changed = false;
  std::vector<Entry> entries;  // In the order of the set.
  /// zarnagent.cfg's backup, where one was kept (with --dry-run: would be); also in `backups`.
  std::optional<std::string> backup;
  /// Every file whose old bytes were (would be) kept, and where: "/" paths.
  std::vector<KeptFile> backups;
  std::vector<Finding> findings;
  std::vector<Note> notes;
  std::vector<Certificate> certificates;
  /// Under the answer-file keys; nothing when no answers are known.
  std::optional<std::vector<std::pair<std::string, std::string>>> answers;
  std::vector<NextStep> next_steps;
  std::vector<std::string> errors;  // One a line of standard error, without its line feed.
  /// Each refused answer and each value that could not be read back; every one is also a line
  /// of `errors`.
  std::vector<Problem> problems;
  /// A reader saw the lock file of a run it may not test: what it read may mix that run's files.
  bool run_may_be_in_progress = false;
};

/// A path of the set as the summary, the diffs and the report show it: "/" between components on
/// every system, so that the same entry reads the same everywhere.
std::string EntryPath(const RelativePath& path);

/// Fills report.entries with each entry of `set` and what was (or would be) done to it.
void ReportEntries(const InstallSet& set, const std::vector<EntryAction>& actions,
                   RunReport& report);

struct AnswerFileProblem;
struct ReadBackProblem;
/// A problem of an answer file named `file_name`; nothing for standard input.
RunReport::Problem ReportProblem(std::optional<std::string> file_name,
                                 const AnswerFileProblem& problem);
/// A problem of the installation read back: a line of 0 (the whole file) is none.
RunReport::Problem ReportProblem(const ReadBackProblem& problem);

/// The answers under their answer-file keys, as an answer file holds them.
std::vector<std::pair<std::string, std::string>> ReportAnswers(const InstallAnswers& answers);
