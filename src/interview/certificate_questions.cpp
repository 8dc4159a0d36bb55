#include "interview/certificate_questions.h"

void AskTestCertName(Console&, std::string& testCertName) { testCertName.clear(); }

void AskPartnerCertName(Console&, std::string& partnerCertName) { partnerCertName.clear(); }

void AskCertSubject(Console&, std::string& stateCode, std::string& city,
                    std::string& organization) {
  stateCode.clear();
  city.clear();
  organization.clear();
}
