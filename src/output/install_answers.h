#pragma once

#include <string>

/// The answer set of one run, owned by the driver. Every field starts empty. Each answer is at
/// most 199 bytes as typed; values composed from answers may be longer.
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
};
