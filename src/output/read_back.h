#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/install_answers.h"
#include "platform/platform.h"

/// One thing wrong with an installation read back.
struct ReadBackProblem {
  enum class Kind {
    kValue,     // A value or a line that fails the rules of its answer, or is not there.
    kDisagree,  // Two files (or two places of one) hold different values of one answer.
  };
  Kind kind;
  std::string file;  // Relative path with "/" ("workorder/test1.wo").
  size_t line;       // From 1; 0 when the whole file is meant.
  std::string key;   // The answer-file key ("as2-name"), or what the line is ("file").
  std::string what;
};

/// An installation's files read back into the answers that wrote them.
struct ReadBack {
  enum class Outcome {
    kNoInstallation,  // No zarnagent.cfg.
    kRead,            // Read, every value accepted, the files agree.
    kFaulty,          // Problems; `answers` holds what could be read.
  };
  Outcome outcome = Outcome::kNoInstallation;
  /// What could be read: zarnagent.cfg is the authority, the other files are checked against
  /// it. A value that fails its rule is left as InstallAnswers has it by default. installDir
  /// stays empty.
  InstallAnswers answers;
  std::vector<ReadBackProblem> problems;  // Empty for kRead; in the order of the files.
  /// Files ("/" paths) that hold lines no template gives for the answers read (an operator's
  /// edit), or that could not be read back at all.
  std::vector<std::string> hand_edited;
};

/// Reads the thirteen files of the installation back through the templates that write them.
/// Every file is read through the installation directory handle, no link followed, regular files
/// only and no larger than any file this program writes; what it holds is untrusted, so every
/// value passes the rule of the answer it stands for. Needs platform.OpenInstallDir() first.
ReadBack ReadBackInstall(Platform& platform);

/// "FILE:LINE: key: what\n".
std::string FormatReadBackProblem(const ReadBackProblem& problem);
