#pragma once

#include <string>

#include "output/trading_identities.h"

/// The answer set of one run, owned by the driver. Every field starts empty but for the receiving
/// URLs, which start as the placeholders. Each answer is at most 199 bytes as typed; values
/// composed from answers may be longer.
struct InstallAnswers {
  std::string installDir;
  std::string as2Name;
  std::string externalAddress;
  std::string internalAddress;
  std::string notifyAddress;
  std::string testCertName;
  std::string partnerCertName;
  std::string commonName;
  std::string stateCode;  // At most two characters.
  std::string city;
  std::string organization;
  std::string testServerUrl{TEST_SERVER_URL};
  std::string partnerUrl{PARTNER_URL};
};
