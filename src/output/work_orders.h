#pragma once

#include "model/install_answers.h"
#include "output/template_text.h"
#include "platform/install_set.h"

/// Adds the eleven work orders to `set`, in the "workorder" directory.
void WriteWorkOrders(const InstallAnswers& answers, InstallSet& set);

/// The lines of the eleven work orders, in the order they are written.
const std::vector<FileTemplate>& WorkOrderTemplates();
