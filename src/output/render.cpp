/*
 * Builds the whole installation from the answers, names the thirteen file templates in the order
 * they are written, and marks files to be kept before replacement when they hold an operator's
 * edit.
 */
#include "output/render.h"

#include "output/agent_config.h"
#include "output/agent_dirs.h"
#include "output/test_server_config.h"
#include "output/work_orders.h"

// Each writer appends to the same set, so this call order is the order of the entries.
InstallSet RenderInstall(const InstallAnswers& answers) {
  InstallSet set;
  WriteAgentConfig(answers, set);
  WriteTestServerConfig(answers, set);
  CreateAgentDirs(answers, set);
  WriteWorkOrders(answers, set);
  return set;
}

// Built once on first use; the pairing file follows the agent configuration, then the work orders,
// as RenderInstall writes them.
const std::vector<const FileTemplate*>& InstallFileTemplates() {
  static const std::vector<const FileTemplate*> templates = [] {
    std::vector<const FileTemplate*> files = {&AgentConfigTemplate(), &TestServerConfigTemplate()};
    for (const FileTemplate& file : WorkOrderTemplates()) files.push_back(&file);
    return files;
  }();
  return templates;
}

// Directories are passed over; each file is marked for backup, and gets as `unedited` the bytes
// the installed answers render for the same path, so with no installed answers `unedited` is left
// as it was.
void KeepHandEdits(InstallSet& set, const InstallAnswers* installed) {
  const InstallSet unedited = installed != nullptr ? RenderInstall(*installed) : InstallSet();
  for (InstallEntry& entry : set.entries) {
    if (entry.kind != InstallEntry::Kind::kFile) continue;
    entry.keep_backup = true;
    for (const InstallEntry& as_installed : unedited.entries) {
      if (as_installed.path == entry.path) entry.unedited = as_installed.contents;
    }
  }
}
