#pragma once

#include <cstddef>
#include <string>

#include "model/trading_identities.h"

/// The longest answer accepted, in bytes: a field holds 200 bytes with its terminator.
inline constexpr size_t kMaxAnswerLength = 199;

/// The answer set of one run, owned by the driver. Every answer field starts empty and holds at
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
  // The receiving endpoints of the two relationships: the placeholders unless a site names its
  // real ones.
  std::string testServerUrl{TEST_SERVER_URL};
  std::string partnerUrl{PARTNER_URL};
  // The file name of Rar-Arar's certificate in pki, extension included; empty while it is not
  // named, and the files hold a placeholder in its place.
  std::string partnerCertificateFile;
};
