#include "output/render.h"

#include "output/agent_config.h"
#include "output/agent_dirs.h"
#include "output/test_server_config.h"
#include "output/work_orders.h"

InstallSet RenderInstall(const InstallAnswers& answers, bool keep_config_backup) {
  InstallSet set;
  WriteAgentConfig(answers, set, keep_config_backup);
  WriteTestServerConfig(answers, set);
  CreateAgentDirs(answers, set);
  WriteWorkOrders(answers, set);
  return set;
}

const std::vector<const FileTemplate*>& InstallFileTemplates() {
  static const std::vector<const FileTemplate*> templates = [] {
    std::vector<const FileTemplate*> files = {&AgentConfigTemplate(), &TestServerConfigTemplate()};
    for (const FileTemplate& file : WorkOrderTemplates()) files.push_back(&file);
    return files;
  }();
  return templates;
}
