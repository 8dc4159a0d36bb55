#pragma once

#include "model/install_answers.h"
#include "output/template_text.h"
#include "platform/install_set.h"

/// The agent's configuration file, in the installation directory.
inline constexpr char kAgentConfigName[] = "zarnagent.cfg";

/// Adds the agent's configuration file, "zarnagent.cfg", to `set`, in the installation directory.
/// `keep_backup`: the file it replaces holds edits of the operator's, and is kept as a backup.
void WriteAgentConfig(const InstallAnswers& answers, InstallSet& set, bool keep_backup = false);

/// The lines of "zarnagent.cfg".
const FileTemplate& AgentConfigTemplate();
