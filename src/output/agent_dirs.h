#pragma once

#include <string>

#include "model/install_answers.h"
#include "platform/install_set.h"

/// Adds the agent's twelve working directories below the installation directory to `set`,
/// parents first. Directories that exist already are kept as they are.
void CreateAgentDirs(const InstallAnswers& answers, InstallSet& set);

/// Adds the one directory `name`, or `name`/`sub` when `sub` is not empty.
void MakeAgentDir(InstallSet& set, const std::string& name, const std::string& sub = "");
