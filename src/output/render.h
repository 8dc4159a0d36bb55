#pragma once

#include <vector>

#include "output/install_answers.h"
#include "output/template_text.h"
#include "platform/install_set.h"

/// Everything a run makes, from the answers alone: the agent configuration file, the pairing
/// file, the twelve directories and the eleven work orders, in that order. `keep_config_backup`:
/// the "zarnagent.cfg" it replaces holds edits of the operator's and is kept as a backup.
InstallSet RenderInstall(const InstallAnswers& answers, bool keep_config_backup = false);

/// The thirteen files that RenderInstall writes, each described once, in the order written.
const std::vector<const FileTemplate*>& InstallFileTemplates();
