#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

/// Creates the agent's twelve working directories below `installDir` (below the current
/// directory when it is empty), parents first. Directories that exist already are kept as they
/// are. Returns the failures, in order.
std::vector<Status> CreateAgentDirs(Platform& platform, const std::string& as2Name,
                                    const std::string& installDir);

/// Creates the one directory `base`/`name`, or `base`/`name`/`sub` when `sub` is not empty.
Status MakeAgentDir(Platform& platform, const std::string& base, const std::string& name,
                    const std::string& sub = "");
