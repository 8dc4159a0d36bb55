#pragma once

#include <string>

// A complete answer set, one answer a line, as an operator types it.
inline std::string StandardAnswers(const std::string& as2_name = "ACME01") {
  return as2_name +
         "\n"
         "1\n203.0.113.5\n4080\n"   // External address: IP, address, port.
         "1\n192.168.1.20\n4080\n"  // Internal address.
         "1\n192.168.1.20\n4081\n"  // Notification address.
         "ACME01-Tovak\n"           // Test-server certificate name.
         "ACME01-Rararar\n"         // Trading-partner certificate name.
         "TX\nDallas\nAcme\n";      // State code, city, organisation.
}

// The same answers as an answer file gives them.
inline const std::string kStandardAnswerFile =
    "as2-name = ACME01\n"
    "external-address = 203.0.113.5:4080\n"
    "internal-address = 192.168.1.20:4080\n"
    "notification-address = 192.168.1.20:4081\n"
    "test-server-certificate = ACME01-Tovak\n"
    "partner-certificate = ACME01-Rararar\n"
    "state-code = TX\n"
    "city = Dallas\n"
    "organization = Acme\n";

// What a complete run in an empty directory prints first after its completion line.
inline const std::string kCreatedFirst = "Files and directories:\n  created    zarnagent.cfg\n";
