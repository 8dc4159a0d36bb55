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

// What a complete run in an empty directory prints first after its completion line.
inline const std::string kCreatedFirst = "Files and directories:\n  created    zarnagent.cfg\n";
