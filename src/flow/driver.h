#pragma once

#include <optional>
#include <string>

#include "console/console.h"
#include "flow/run_report.h"
#include "output/install_answers.h"
#include "platform/platform.h"

/// Exit statuses of the program.
inline constexpr int kExitDone = 0;         // Everything written.
inline constexpr int kExitInputEnded = 1;   // Input ended or failed before the interview was done.
inline constexpr int kExitIncomplete = 2;   // Nothing replaced: the directory or a file failed.
inline constexpr int kExitWouldChange = 3;  // --dry-run: something would change.
inline constexpr int kExitUsage = 64;       // A faulty command line.
inline constexpr int kExitDataError = 65;   // A faulty answer file; nothing was written.

/// Fills `installDir` with the current directory and announces it. When the directory cannot be
/// had (or is longer than a field holds) the failure is reported and `installDir` stays empty.
void GetInstallDir(Console& console, Platform& platform, std::string& installDir);

/// How a run ends once it has every answer.
struct RunMode {
  /// Plan without committing: write and make nothing, print what a run would do.
  bool dry_run = false;
  /// With dry_run: a unified diff of every file that would change.
  bool diff = false;
  /// With dry_run: the installation directory does not exist yet, and this is the path it would
  /// have; nothing is opened, and everything would be created.
  std::optional<std::string> missing_dir;
};

/// Runs the whole run: the interview, then the rendering of every file and directory, then one
/// commit of them all (or, with mode.dry_run, the plan of one). Returns the exit status.
/// `answers` holds what the command line gave (the receiving URLs); the interview fills in the
/// rest. What the run did goes into `report` as well, when there is one.
int RunSetup(Console& console, Platform& platform, InstallAnswers answers = {},
             const RunMode& mode = {}, RunReport* report = nullptr);

/// The same with every answer given already (by an answer file): `taken`, one line per answer,
/// is printed where the questions would be.
int RunSetupAnswered(Console& console, Platform& platform, InstallAnswers answers,
                     std::string_view taken, const RunMode& mode = {}, RunReport* report = nullptr);
