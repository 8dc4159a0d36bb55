#pragma once

#include <string>

#include "output/trading_identities.h"
#include "platform/platform.h"

/// Writes the pairing file for the test server's operators, "SendToTovakServer.cfg", into the
/// current directory.
Status WriteTestServerConfig(Platform& platform, const std::string& as2Name,
                             const std::string& externalAddress, const std::string& notifyAddress,
                             const std::string& testCertName,
                             std::string_view testServerUrl = TEST_SERVER_URL);
