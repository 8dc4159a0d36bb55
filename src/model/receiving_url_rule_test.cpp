/*
 * Checks RefuseReceivingUrl against the shared receiving URL cases.
 */
#include "model/receiving_url_rule.h"

#include <gtest/gtest.h>

#include "model/answer_rule_cases_for_test.h"

namespace {

TEST(RefuseReceivingUrl, TakesAHostOrAddressAndAPortAfterTheScheme) {
  for (const std::string& url : kReceivingUrlCases.accepted) {
    EXPECT_EQ(std::nullopt, RefuseReceivingUrl(url)) << url;
  }
  for (const auto& [url, refusal] : kReceivingUrlCases.refused) {
    // A URL accepted by mistake shows as "(accepted)" beside the expected reason.
    EXPECT_EQ(refusal, RefuseReceivingUrl(url).value_or("(accepted)")) << url;
  }
}

}  // namespace
