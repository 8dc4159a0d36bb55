#pragma once

#include <string>

#include "console/console.h"
#include "output/install_answers.h"
#include "platform/platform.h"

/// Exit statuses of the program.
inline constexpr int kExitDone = 0;        // Everything written.
inline constexpr int kExitInputEnded = 1;  // Input ended or failed before the interview was done.
inline constexpr int kExitIncomplete = 2;  // Nothing replaced: the directory or a file failed.
inline constexpr int kExitUsage = 64;      // A faulty command line.
inline constexpr int kExitDataError = 65;  // A faulty answer file; nothing was written.

/// Fills `installDir` with the current directory and announces it. When the directory cannot be
/// had (or is longer than a field holds) the failure is reported and `installDir` stays empty.
void GetInstallDir(Console& console, Platform& platform, std::string& installDir);

/// Runs the whole run: the interview, then the rendering of every file and directory, then one
/// commit of them all. Returns the exit status. `answers` holds what the command line gave (the
/// receiving URLs); the interview fills in the rest.
int RunSetup(Console& console, Platform& platform, InstallAnswers answers = {});

/// The same with every answer given already (by an answer file): `taken`, one line per answer,
/// is printed where the questions would be.
int RunSetupAnswered(Console& console, Platform& platform, InstallAnswers answers,
                     std::string_view taken);
