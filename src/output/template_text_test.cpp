#include "output/template_text.h"

#include <gtest/gtest.h>

#include <regex>

#include "output/trading_identities.h"

namespace {

TEST(FillTemplate, InsertsEachValueOnceAndByteForByte) {
  static const struct {
    std::string_view line;
    std::string_view name;  // Value of "{name}".
    std::string filled;
  } kRows[] = {
      {"a {name} b {name}", "X", "a X b X"},
      {"{name}", "", ""},
      {"-fCpki\\{name}.cer", "", "-fCpki\\.cer"},
      {"#\t{name}", "tab\there", "#\ttab\there"},
      // An answer is never read as a template itself.
      {"<{name}>", "{name}", "<{name}>"},
      {"<{name}>", "{TEST_SERVER_URL}", "<{TEST_SERVER_URL}>"},
      {"{name}{name}", "\\\"%s%n", "\\\"%s%n\\\"%s%n"},
      {"no fields", "X", "no fields"},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(row.filled, FillTemplate(row.line, {{"name", row.name}})) << row.line;
  }
}

TEST(FillTemplate, KnowsTheFixedTradingIdentities) {
  EXPECT_EQ(std::string(TEST_SERVER_AS2_ID) + " " + std::string(PARTNER_AS2_ID),
            FillTemplate("{TEST_SERVER_AS2_ID} {PARTNER_AS2_ID}", {}));
  // The receiving URLs are answers a site may give; the placeholders are their defaults.
  const InstallAnswers answers;
  const TemplateValues defaults = AnswerValues(answers);
  EXPECT_EQ(std::string(TEST_SERVER_URL) + " " + std::string(PARTNER_URL),
            FillTemplate("{TEST_SERVER_URL} {PARTNER_URL}", defaults));
  EXPECT_EQ("TOVAKAS2TEST", TEST_SERVER_AS2_ID);
  EXPECT_EQ("08925485US00", PARTNER_AS2_ID);
  // The agent takes a receiving endpoint only in this form.
  const std::regex endpoint(R"(http://\d{1,3}(\.\d{1,3}){3}:\d{1,5}/)");
  EXPECT_TRUE(std::regex_match(std::string(TEST_SERVER_URL), endpoint)) << TEST_SERVER_URL;
  EXPECT_TRUE(std::regex_match(std::string(PARTNER_URL), endpoint)) << PARTNER_URL;
}

TEST(FillTemplateDeathTest, AbortsOnANameWithNoValue) {
  EXPECT_DEATH(FillTemplate("<command>{as2name}</command>", {{"as2Name", "X"}}), "as2name");
}

}  // namespace
