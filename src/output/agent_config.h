#pragma once

#include "output/install_answers.h"
#include "platform/install_set.h"

/// Adds the agent's configuration file, "zarnagent.cfg", to `set`, in the installation directory.
/// The operator may have edited the file it replaces, so a differing one is kept as a backup.
void WriteAgentConfig(const InstallAnswers& answers, InstallSet& set);
