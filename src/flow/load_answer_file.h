#pragma once

#include <optional>
#include <string>

#include "console/console.h"
#include "flow/run_report.h"
#include "interview/answer_file.h"
#include "platform/platform.h"

/// Reads and checks the answer file at `path` ("-": standard input) for --answers, before
/// anything is made or written: a regular file only, read as Platform::ReadGivenFile reads it.
/// Returns the exit status when the run ends here: every problem reported as "FILE:LINE: key: what"
/// on standard error gives kExitDataError, an unreadable file kExitInputEnded. Otherwise returns
/// nothing, with `file` holding the answers. Each problem goes into `report` as well, when there
/// is one.
std::optional<int> LoadAnswerFile(Console& console, Platform& platform, const std::string& path,
                                  AnswerFile* file, RunReport* report = nullptr);
