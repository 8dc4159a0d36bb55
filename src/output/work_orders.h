#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

/// Writes the eleven work orders into the "workorder" directory below `installDir` (below the
/// current directory when it is empty), each one whole before the next. Returns the failures,
/// in order.
std::vector<Status> WriteWorkOrders(Platform& platform, const std::string& as2Name,
                                    const std::string& installDir, const std::string& testCertName,
                                    const std::string& partnerCertName,
                                    const std::string& stateCode, const std::string& city,
                                    const std::string& organization, const std::string& commonName);
