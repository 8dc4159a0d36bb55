/*
 * Runs every answer rule over its shared table of cases: each accepted answer must give no
 * refusal, and each refused one must give exactly the expected reason text. A second test appends
 * each of six fixed suffixes to every nonempty accepted answer, and every rule must refuse the
 * result. A third test checks the generated code point table on chosen code points.
 */
#include "model/answer_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/answer_rule_cases_for_test.h"
#include "model/refused_code_points.h"

namespace {

using Rule = std::optional<std::string> (*)(std::string_view);

// RefusePartnerCertName also needs the test certificate name. Binding it here to the cases' test
// name gives a plain function that fits the Rule pointer type, which a capturing lambda could not.
std::optional<std::string> RefusePartnerCertNameBesideTheTestOne(std::string_view name) {
  return RefusePartnerCertName(kTestCertNameForCases, name);
}

// One row per rule: the name labels failure messages, and the cases are held by reference to the
// shared tables.
const struct {
  const char* name;
  Rule rule;
  const RuleCases& cases;
} kRules[] = {
    {"any answer", RefuseAnyAnswer, kAnyAnswerCases},
    {"AS2 name", RefuseAs2Name, kAs2NameCases},
    {"IP address", RefuseIpAddress, kIpAddressCases},
    {"port", RefusePort, kPortCases},
    {"host name", RefuseHostName, kHostNameCases},
    {"notification URL", RefuseNotifyUrl, kNotifyUrlCases},
    {"e-mail address", RefuseEmail, kEmailCases},
    {"certificate name", RefuseCertName, kCertNameCases},
    {"partner certificate name", RefusePartnerCertNameBesideTheTestOne, kPartnerCertNameCases},
    {"partner certificate file", RefusePartnerCertFile, kPartnerCertFileCases},
    {"state code", RefuseStateCode, kStateCodeCases},
    {"state-code answer", RefuseStateCodeAnswer, kStateCodeAnswerCases},
    {"subject field", RefuseSubjectField, kSubjectFieldCases},
};

TEST(AnswerRules, AcceptAndRefuseWithTheirReasons) {
  for (const auto& rule : kRules) {
    for (const std::string& answer : rule.cases.accepted) {
      EXPECT_EQ(std::nullopt, rule.rule(answer)) << rule.name << ": '" << answer << "'";
    }
    for (const auto& [answer, refusal] : rule.cases.refused) {
      // An answer accepted by mistake compares as "(accepted)", so the failure shows readable text
      // instead of an empty optional.
      EXPECT_EQ(refusal, rule.rule(answer).value_or("(accepted)"))
          << rule.name << ": '" << answer << "'";
    }
  }
}

// Every rule holds every answer to the common checks.
TEST(AnswerRules, EveryRuleAppliesTheCommonChecks) {
  for (const auto& rule : kRules) {
    for (const std::string& good : rule.cases.accepted) {
      // Empty accepted answers are skipped, so every tested answer is a nonempty accepted one
      // followed by one suffix.
      if (good.empty()) continue;
      for (const std::string& bad :
           {std::string("\x1B"), std::string(">"), std::string("\xFF"), std::string("\xC2\x85"),
            std::string("\xE2\x80\xA8"), std::string("\xC2\xA0")}) {
        std::string answer = good + bad;
        // Only that some refusal comes is checked here, not which reason it gives.
        EXPECT_NE(std::nullopt, rule.rule(answer)) << rule.name << ": '" << answer << "'";
      }
    }
  }
}

// The generated table against the edges of each category and property it holds, and their
// neighbours. Default_Ignorable_Code_Point holds unassigned code points too (U+2065, U+E0000).
TEST(RefusedCodePoints, HoldsTheControlFormatAndSeparatorCategories) {
  for (char32_t refused :
       {0x0000u,  0x001Fu,  0x0020u,  0x007Fu, 0x0085u, 0x009Fu,  0x00A0u,  0x00ADu,
        0x061Cu,  0x1680u,  0x180Eu,  0x2000u, 0x200Au, 0x200Bu,  0x200Fu,  0x2028u,
        0x2029u,  0x202Au,  0x202Eu,  0x202Fu, 0x205Fu, 0x2060u,  0x2064u,  0x2066u,
        0x206Fu,  0x3000u,  0xFEFFu,  0xFFF9u, 0xFFFBu, 0x110BDu, 0x1BCA0u, 0x1D173u,
        0xE0001u, 0xE0020u, 0xE007Fu, 0x034Fu, 0x115Fu, 0x1160u,  0x2065u,  0x2800u,
        0x3164u,  0xFE00u,  0xFE0Fu,  0xFFA0u, 0xFFF0u, 0xE0000u, 0xE0080u, 0xE0FFFu}) {
    // Failures print the code point in hex, the form the list is written in.
    EXPECT_TRUE(IsRefusedCodePoint(refused)) << std::hex << static_cast<uint32_t>(refused);
  }
  for (char32_t taken :
       {0x0021u, 0x007Eu, 0x00A1u, 0x00ACu, 0x00AEu,  0x2010u,   0x2027u, 0x2030u, 0x3001u,
        0xFEFEu, 0xFF00u, 0xFFFCu, 0xFFFDu, 0x1F600u, 0x10FFFFu, 0x034Eu, 0x115Eu, 0x1161u,
        0x27FFu, 0x2801u, 0x3163u, 0x3165u, 0xFDFFu,  0xFE10u,   0xFF9Fu, 0xFFA1u, 0xE1000u}) {
    EXPECT_FALSE(IsRefusedCodePoint(taken)) << std::hex << static_cast<uint32_t>(taken);
  }
}

}  // namespace
