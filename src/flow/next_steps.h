#pragma once

#include <string>
#include <vector>

#include "model/install_answers.h"

/// What a rerun changed that the operator must act on.
struct RerunFacts {
  bool pairingFileChanged = false;  // SendToTovakServer.cfg replaced by other bytes.
  std::string oldAs2Name;           // The AS2 name the installation had, when it changed.
};

/// What the operator still has to do after a complete run, in order, each step naming its real
/// path below `answers.installDir` (relative names when that is empty): the certificate and
/// key files into "pki", the pairing file to the test server's operators, the stand-in for
/// Rar-Arar's certificate, and each receiving URL that is still the placeholder.
std::string NextSteps(const InstallAnswers& answers, const RerunFacts& facts = {});

/// The same steps, one a string, as NextSteps prints them but without their numbers: a step
/// that takes more than a line holds its line feeds and the indentation of its later lines.
std::vector<std::string> NextStepList(const InstallAnswers& answers, const RerunFacts& facts = {});
