#pragma once

#include "output/install_answers.h"
#include "platform/install_set.h"

/// Adds the eleven work orders to `set`, in the "workorder" directory.
void WriteWorkOrders(const InstallAnswers& answers, InstallSet& set);
