#pragma once

#include "output/install_answers.h"
#include "platform/install_set.h"

/// Adds the pairing file for the test server's operators, "SendToTovakServer.cfg", to `set`, in
/// the installation directory.
void WriteTestServerConfig(const InstallAnswers& answers, InstallSet& set);
