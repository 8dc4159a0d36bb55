#include "output/render.h"

#include "output/agent_config.h"
#include "output/agent_dirs.h"
#include "output/test_server_config.h"
#include "output/work_orders.h"

InstallSet RenderInstall(const InstallAnswers& answers) {
  InstallSet set;
  WriteAgentConfig(answers, set);
  WriteTestServerConfig(answers, set);
  CreateAgentDirs(answers, set);
  WriteWorkOrders(answers, set);
  return set;
}
