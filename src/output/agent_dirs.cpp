#include "output/agent_dirs.h"

#include <string_view>

#include "output/trading_identities.h"

Status MakeAgentDir(Platform& platform, const std::string& base, const std::string& name,
                    const std::string& sub) {
  std::string path = Platform::JoinPath(base, name);
  if (!sub.empty()) path = Platform::JoinPath(path, sub);
  return platform.MakeDir(path);
}

std::vector<Status> CreateAgentDirs(Platform& platform, const std::string& as2Name,
                                    const std::string& installDir) {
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
      {"inbox", as2Name},
      {"inbox", PARTNER_AS2_ID},
      {"outbox", ""},
      {"outbox", "tovak"},
      {"outbox", PARTNER_AS2_ID},
      {"workorder", ""},
  };
  std::vector<Status> failures;
  for (const Dir& dir : dirs) {
    Status status = MakeAgentDir(platform, installDir, dir.name, std::string(dir.sub));
    if (!status.ok()) failures.push_back(status);
  }
  return failures;
}
