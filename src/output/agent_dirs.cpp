#include "output/agent_dirs.h"

#include "output/trading_identities.h"

Status MakeAgentDir(Platform& platform, const std::string& base, const std::string& name,
                    const std::string& sub) {
  std::string path = Platform::JoinPath(base, name);
  if (!sub.empty()) path = Platform::JoinPath(path, sub);
  return platform.MakeDir(path);
}

std::vector<Status> CreateAgentDirs(Platform& platform, const std::string& as2Name,
                                    const std::string& installDir) {
  const std::string partner(PARTNER_AS2_ID);
  struct Dir {
    const char* name;
    const std::string& sub;
  };
  const std::string none;
  const std::string tovak = "tovak";
  // Parents before their children: each creation makes one level.
  const Dir dirs[] = {
      {"error", none},    {"log", none},       {"notice", none},  {"pki", none},
      {"receipt", none},  {"inbox", none},     {"inbox", as2Name}, {"inbox", partner},
      {"outbox", none},   {"outbox", tovak},   {"outbox", partner}, {"workorder", none},
  };
  std::vector<Status> failures;
  for (const Dir& dir : dirs) {
    Status status = MakeAgentDir(platform, installDir, dir.name, dir.sub);
    if (!status.ok()) failures.push_back(status);
  }
  return failures;
}
