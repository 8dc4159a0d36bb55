#pragma once

#include <vector>

#include "model/install_answers.h"
#include "output/template_text.h"
#include "platform/install_set.h"

/// Everything a run makes, from the answers alone: the agent configuration file, the pairing
/// file, the twelve directories and the eleven work orders, in that order.
InstallSet RenderInstall(const InstallAnswers& answers);

/// Marks every file of `set` to be kept when what it replaces holds an edit of the operator's:
/// bytes that are neither its new ones nor those that `installed` (the answers the installation
/// was made with, as read back from it) render for it. Without `installed` any other bytes are
/// an edit.
void KeepHandEdits(InstallSet& set, const InstallAnswers* installed);

/// The thirteen files that RenderInstall writes, each described once, in the order written.
const std::vector<const FileTemplate*>& InstallFileTemplates();
