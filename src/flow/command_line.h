#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"

/// What `--help` prints, in this system's words. The manual page says the same at more length;
/// keep the two in step.
const std::string& UsageText();

/// How many days ahead --check warns of a certificate's expiry, unless --warn-days says.
inline constexpr int kDefaultWarnDays = 30;
/// The most --warn-days takes: ten years.
inline constexpr int kMaxWarnDays = 3650;

/// What the command line asks for, parsed but not acted on.
struct CommandLine {
  enum class Action {
    kRun,          // Install: the interview, or the answer file.
    kHelp,         // Print the usage text.
    kVersion,      // Print the version.
    kShowAnswers,  // Print the installation's answers as an answer file.
    kCheck,        // Audit the installation.
    kUsageError,   // Print `usageError`.
  };
  Action action = Action::kRun;
  std::string usageError;                             // One line, with its line feed.
  std::optional<std::string> directory;               // --directory, -C: install there.
  std::optional<std::string> answersFile;             // --answers: "-" is standard input.
  /// The answer options (--test-server-url, --partner-url, --partner-certificate-file), each
  /// under its answer-file key, which is its name, its value held to the answer's rule; the
  /// last value of each. An empty value takes the answer back to its placeholder.
  std::vector<std::pair<std::string, std::string>> answerOptions;
  std::optional<std::string> saveAnswers;             // --save-answers: where to.
  /// --set KEY=VALUE, each as given, in order: changes those answers of the installation, the
  /// others read back from it, nothing asked. Its values are held to their rules later.
  std::vector<std::string> sets;
  bool dryRun = false;                                // --dry-run, -n: plan, change nothing.
  std::string applyCommand;  // With dryRun: CommandWithoutDryRun of the arguments.
  bool diff = false;  // --diff: with --dry-run or --check, show the changes.
  /// The answer an option gave that its rule refused (a usage error): its answer-file key and
  /// why.
  struct Refused {
    std::string key;
    std::string what;
  };
  std::optional<Refused> refusedAnswer;
  /// --warn-days: with --check, a certificate that expires within this many days is a finding.
  int warnDays = kDefaultWarnDays;
  /// --json: standard output is one JSON object. Also set for a usage error when the arguments
  /// ask for it, so that the error is reported in that form too.
  bool json = false;

  /// The value of the answer option of `key`, if given.
  std::optional<std::string> AnswerOption(std::string_view key) const {
    for (const auto& [given, value] : answerOptions) {
      if (given == key) return value;
    }
    return std::nullopt;
  }
};

/// Parses the arguments (the program name left out) as GNU tools do: options and operands in
/// any order, "--" ends the options, "--opt=value" or "--opt value", "-C DIR" or "-CDIR", and
/// a long option may be cut to any unique beginning. An option given twice takes its last
/// value. -h is --help, and so is "/?" on Windows. Any fault (an unknown option, an operand, a
/// missing or refused value) makes the whole command line a usage error, even next to --help,
/// so that no mistyped command line exits 0; otherwise the first of --help and --version wins
/// over installing.
CommandLine ParseCommandLine(std::span<const std::string_view> args);

/// The command a shell takes for `args` (the program name left out) without --dry-run (-n) and
/// --diff, beginning "zarn-setup": what carries out the plan of a dry run. `args` must parse.
std::string CommandWithoutDryRun(std::span<const std::string_view> args);

/// Prints the usage text, the version or the usage error and returns the exit status; returns
/// nothing when the command line asks to install. It never reads input nor touches the disk.
std::optional<int> AnswerWithoutInstalling(Console& console, const CommandLine& command_line);
