#pragma once

#include <optional>
#include <string>

/// The example answer file installed with the program, found from where the program itself is:
/// below the installation prefix on POSIX systems (share/doc/zarn-setup/examples/answers.txt,
/// beside bin/), in examples\ beside the .exe on Windows. Nothing when it is not there, as for
/// a program run from its build directory.
std::optional<std::string> InstalledExampleAnswers();
