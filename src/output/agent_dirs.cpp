/*
 * Adds the agent's working directories to an install set as one- or two-component paths, in the
 * order of a fixed list that puts each parent before its children.
 */
#include "output/agent_dirs.h"

#include <string_view>

void MakeAgentDir(InstallSet& set, const std::string& name, const std::string& sub) {
  RelativePath path = {name};
  // An empty `sub` gives a one-component path.
  if (!sub.empty()) path.push_back(sub);
  set.AddDirectory(std::move(path));
}

void CreateAgentDirs(const InstallAnswers& answers, InstallSet& set) {
  struct Dir {
    const char* name;
    std::string_view sub;
  };
  // Parents before their children: each creation makes one level.
  const Dir dirs[] = {
      {"error", ""},
      {"log", ""},
      {"notice", ""},
      {"pki", ""},
      {"receipt", ""},
      {"inbox", ""},
      {"inbox", answers.as2Name},
      {"inbox", PARTNER_AS2_ID},
      {"outbox", ""},
      {"outbox", "tovak"},
      {"outbox", PARTNER_AS2_ID},
      {"workorder", ""},
  };
  for (const Dir& dir : dirs) MakeAgentDir(set, dir.name, std::string(dir.sub));
}
