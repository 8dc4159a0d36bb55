#pragma once

#include <string>

#include "output/install_answers.h"

/// What the operator still has to do after a complete run, in order, each step naming its real
/// path below `answers.installDir` (relative names when that is empty): the certificate and
/// key files into "pki", the pairing file to the test server's operators, the stand-in for
/// Rar-Arar's certificate, and each receiving URL that is still the placeholder.
std::string NextSteps(const InstallAnswers& answers);
