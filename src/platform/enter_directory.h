#pragma once

#include <string>

#include "platform/status.h"

/// Makes `dir` the current directory of the process, making it first, with its missing parents,
/// when it does not exist (default permissions, as "mkdir -p" does). Called once, before the
/// installation directory is opened, so that the run then behaves exactly as if it had been
/// started in `dir`.
/// One implementation per platform, beside that platform's Platform: posix_enter_directory.cpp.
Status EnterDirectory(const std::string& dir);
