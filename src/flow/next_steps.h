#pragma once

#include <string>
#include <vector>

#include "model/install_answers.h"

/// What a rerun changed that the operator must act on.
struct RerunFacts {
  bool pairingFileChanged = false;  // SendToTovakServer.cfg replaced by other bytes.
  std::string oldAs2Name;           // The AS2 name the installation had, when it changed.
};

/// One thing the operator still has to do, as data that the transcript and the JSON report
/// each lay out in their own way.
struct NextStep {
  /// Its prose, in the lines the transcript prints it on (the JSON joins them by a space).
  std::vector<std::string> lines;
  /// The rows of a table below the prose, each with its columns lined up; most steps have none.
  std::vector<std::string> rows = {};
};

/// What the operator still has to do after a complete run, in order, each step naming its real
/// path below `answers.installDir` (relative names when that is empty): the certificate and
/// key files into "pki", the pairing file to the test server's operators, the stand-in for
/// Rar-Arar's certificate, and each receiving URL that is still the placeholder.
std::vector<NextStep> NextStepList(const InstallAnswers& answers, const RerunFacts& facts = {});

/// The steps as the transcript prints them: numbered, their later lines and their rows
/// indented, then the work orders that export the operator's own certificate and key files.
std::string NextStepsText(const std::vector<NextStep>& steps, const InstallAnswers& answers);
