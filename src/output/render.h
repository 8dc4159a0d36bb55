#pragma once

#include "output/install_answers.h"
#include "platform/install_set.h"

/// Everything a run makes, from the answers alone: the agent configuration file, the pairing
/// file, the twelve directories and the eleven work orders, in that order.
InstallSet RenderInstall(const InstallAnswers& answers);
