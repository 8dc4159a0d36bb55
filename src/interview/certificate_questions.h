#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

/// Asks for the base name of the certificate and key files for the test server.
void AskTestCertName(Console& console, std::string& testCertName);

/// Asks for the base name of the certificate and key files for the trading partner, which may
/// not be `testCertName` in any letter case.
void AskPartnerCertName(Console& console, std::string_view testCertName,
                        std::string& partnerCertName);

/// Asks for the state code, city and organisation of the partner key pair's subject.
void AskCertSubject(Console& console, std::string& stateCode, std::string& city,
                    std::string& organization);
