#pragma once

#include "model/install_answers.h"
#include "output/template_text.h"
#include "platform/install_set.h"

/// The pairing file for the test server's operators, in the installation directory.
inline constexpr char kTestServerConfigName[] = "SendToTovakServer.cfg";

/// Adds the pairing file for the test server's operators, "SendToTovakServer.cfg", to `set`, in
/// the installation directory.
void WriteTestServerConfig(const InstallAnswers& answers, InstallSet& set);

/// The lines of "SendToTovakServer.cfg".
const FileTemplate& TestServerConfigTemplate();
