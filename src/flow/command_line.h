#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "console/console.h"

/// What `--help` prints. The manual page says the same at more length; keep the two in step.
extern const std::string_view kUsageText;

/// Acts on the command-line arguments (the program name left out). With no arguments returns
/// nothing, and the caller runs the interview. Otherwise prints the usage text, the version or
/// a one-line usage error and returns the exit status; it never reads input nor touches the
/// disk, so a mistyped option cannot start an interview that writes into the current directory.
std::optional<int> HandleArguments(Console& console, std::span<const std::string_view> args);
