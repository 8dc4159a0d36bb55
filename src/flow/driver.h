#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "flow/run_report.h"
#include "model/answer_fields.h"
#include "model/install_answers.h"
#include "platform/platform.h"

/// Exit statuses of the program.
inline constexpr int kExitDone = 0;         // Everything written.
inline constexpr int kExitInputEnded = 1;   // Input ended or failed before the interview was done.
inline constexpr int kExitIncomplete = 2;   // Nothing replaced: the directory or a file failed.
inline constexpr int kExitWouldChange = 3;  // --dry-run: something would change.
inline constexpr int kExitFindings = 3;     // --check: something is not as it should be.
inline constexpr int kExitUsage = 64;       // A faulty command line.
inline constexpr int kExitDataError = 65;   // A faulty answer file; nothing was written.
inline constexpr int kExitNoInstallation = 66;  // --show-answers, --check: no zarnagent.cfg.

/// Said by --show-answers and --check in a directory without zarnagent.cfg.
inline constexpr std::string_view kNoInstallationHere =
    "zarn-setup: no installation here: there is no zarnagent.cfg to read back\n";

/// Said when readings of the installation kept having commits of other runs alongside.
inline constexpr std::string_view kChangedWhileRead =
    "zarn-setup: other runs kept changing the installation while it was read; what follows may "
    "mix their files\n";

/// Said by a run that only reads when the lock stayed held as long as it waits.
/// Said by a reader that sees the lock file of a run but may not test its lock.
inline constexpr std::string_view kRunMayBeInProgress =
    "zarn-setup: a run may be in progress here: its lock file is there, and this user may not "
    "tell whether a process holds it; what follows may mix the files of that run\n";

inline constexpr std::string_view kGaveUpWaiting =
    "zarn-setup: another process has held the lock on this directory for 30 seconds; gave up "
    "waiting for it, nothing was read\n";

/// For a run that only reads the installation, which a commit of another process may be
/// replacing meanwhile: calls `read` once no commit holds the lock (saying once that it waits
/// when one does), and again when a commit ran alongside, a few times at most before it says
/// so. Takes no lock that a commit would wait for. Needs OpenInstallDirToRead first. False,
/// said, when the lock stayed held for kReaderWaitSeconds: nothing was read. When a run may be
/// in progress that this user cannot tell of, says so, and so does `report`.
struct RunReport;
bool ReadSteadily(Console& console, Platform& platform, const std::function<void()>& read,
                  RunReport* report = nullptr);

/// The unified diff of each file of `set` whose bytes `decision` read and that it would change,
/// each after an empty line, in the order of the set (those it would create only when
/// `created_too`); each is given to its entry of `report.entries` too.
std::string FileDiffs(const InstallSet& set, const InstallDecision& decision, bool created_too,
                      RunReport& report);

/// Says why something failed on standard error, after "zarn-setup: ". Its text may name a
/// directory whose name another account chose: what of it would act on the terminal is shown
/// as "?".
void SayFailed(Console& console, const Status& failure);

/// For --show-answers and --check: opens the installation directory to read. When it cannot be
/// opened, says so and returns kExitIncomplete.
std::optional<int> OpenInstallation(Console& console, Platform& platform);

struct ReadBack;
/// For --show-answers: opens the installation directory to read and reads the installation back
/// into `read_back`. When the directory cannot be opened (kExitIncomplete) or holds no
/// installation (kExitNoInstallation), says so and returns the exit status.
/// What a run that may be in progress means for the reading goes into `report` when there is one.
std::optional<int> ReadInstallation(Console& console, Platform& platform, ReadBack* read_back,
                                    RunReport* report = nullptr);

/// What a run is told beyond the answers.
struct RunSettings {
  /// The answers given on the command line or in the answer file: an optional one given is
  /// kept, not read back from the installation.
  std::vector<const AnswerField*> given;
  /// --save-answers: where the answers of the run are saved before the commit.
  std::optional<std::string> saveAnswers;
  /// --json: the transcript is left out, so what the run says of saved answers goes to
  /// standard error.
  bool json = false;
  /// --dry-run: plan without committing, write and make nothing, print what a run would do.
  /// With saveAnswers, the answers are saved all the same.
  bool dryRun = false;
  /// With dryRun: a unified diff of every file that would change.
  bool diff = false;
  /// With dryRun: the command that carries the plan out, as a shell takes it.
  std::string applyCommand;
  /// With dryRun: the installation directory does not exist yet, and this is the path it would
  /// have; nothing is opened or read back, and everything would be created.
  std::optional<std::string> missingDir;
  /// --set: the answers given are only those of `setFields`; every other one is read back from
  /// the installation, under the lock of the commit. Without an installation, or with one that
  /// does not read back, the keys not set are missing.
  bool fromInstallation = false;
  std::vector<const AnswerField*> setFields;
  /// Lists the answers after the completion line: those of the interview, or of --set.
  bool listAnswers = false;
};

/// Fills `installDir` with the current directory and announces it, each byte that would act on
/// the terminal shown as "?". When the directory cannot be had the failure is reported and
/// `installDir` stays empty.
void GetInstallDir(Console& console, Platform& platform, std::string& installDir);

/// Runs the whole run: the interview, then the rendering of every file and directory, then one
/// commit of them all (with settings.dryRun, the plan of one). Returns the exit status. What the
/// run did goes into `report` as well, when there is one. `answers` holds what the command line
/// gave (the receiving URLs, the partner's certificate file); the interview fills in the rest. What
/// is not asked and not given is read back from the installation's files, if there are any.
int RunSetup(Console& console, Platform& platform, InstallAnswers answers = {},
             const RunSettings& settings = {}, RunReport* report = nullptr);

/// The same with every answer given already (by an answer file): `taken`, one line per answer,
/// is printed where the questions would be.
int RunSetupAnswered(Console& console, Platform& platform, InstallAnswers answers,
                     std::string_view taken, const RunSettings& settings = {},
                     RunReport* report = nullptr);

/// --show-answers: prints the answers the installation in the current directory was made with,
/// as an answer file, and each problem found on standard error. Writes nothing. Returns
/// kExitDone, kExitDataError when a value cannot be read back or the files disagree (what could
/// be read is printed all the same), or kExitNoInstallation.
int ShowAnswers(Console& console, Platform& platform, RunReport* report = nullptr);
