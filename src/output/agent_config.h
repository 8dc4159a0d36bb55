#pragma once

#include <string>

#include "output/trading_identities.h"
#include "platform/platform.h"

/// Writes the agent's configuration file, "zarnagent.cfg", into the current directory.
Status WriteAgentConfig(Platform& platform, const std::string& as2Name,
                        const std::string& externalAddress, const std::string& internalAddress,
                        const std::string& notifyAddress, const std::string& testCertName,
                        const std::string& partnerCertName,
                        std::string_view testServerUrl = TEST_SERVER_URL,
                        std::string_view partnerUrl = PARTNER_URL);
