#include "output/template_text.h"

#include <gtest/gtest.h>

#include <regex>

#include "model/trading_identities.h"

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

namespace {

// The reverse of FillTemplate: which lines a template line takes, and the values it gives.
TEST(MatchTemplate, ReadsTheValuesOfALineItWouldWrite) {
  constexpr std::string_view kPattern =
      "<command>importkey {as2Name} {TEST_SERVER_AS2_ID} E -fCpki\\{testCertName}.cer</command>";
  static const struct {
    std::string line;
    std::vector<std::string> values;  // Empty: the line does not fit.
  } kRows[] = {
      {"<command>importkey A1 TOVAKAS2TEST E -fCpki\\a.cer.b.cer</command>", {"A1", "a.cer.b"}},
      // Values are taken as they stand; their rules are the reader's to apply.
      {"<command>importkey  TOVAKAS2TEST E -fCpki\\.cer</command>", {"", ""}},
      {"<command>importkey A1 TOVAKAS2TES E -fCpki\\a.cer</command>", {}},
      {"<command>importkey A1 TOVAKAS2TEST E -fCpki\\a.cer</command> ", {}},
      {"<command>importkey A1 TOVAKAS2TEST E -fCpki\\a.cer</command", {}},
      {"#<command>importkey A1 TOVAKAS2TEST E -fCpki\\a.cer</command>", {}},
  };
  for (const auto& row : kRows) {
    std::vector<MatchedValue> found;
    const bool fits = MatchTemplate(kPattern, row.line, 7, found);
    EXPECT_EQ(!row.values.empty(), fits) << row.line;
    std::vector<std::string> values;
    for (const MatchedValue& value : found) {
      values.push_back(value.value);
      EXPECT_EQ(7u, value.line);
    }
    EXPECT_EQ(row.values, values) << row.line;
  }
  std::vector<MatchedValue> found;
  ASSERT_TRUE(MatchTemplate("#\t{testCertName}", "#\tT 2", 3, found));
  EXPECT_EQ("testCertName", found.at(0).name);
  EXPECT_EQ("T 2", found.at(0).value);  // A last value runs to the end of the line.
}

// Lines of the operator's between the template's are passed over; a line the template has
// that is changed gives no values.
TEST(FileTemplate, MatchPassesOverLinesItDoesNotWrite) {
  const FileTemplate file{{"x.wo"}, {"<xml>", "", "#\t{city}", "<command>{as2Name}</command>"}};
  InstallAnswers answers;
  answers.city = "Dallas";
  answers.as2Name = "ACME01";
  const std::string written = file.Render(AnswerValues(answers));
  EXPECT_EQ("<xml>\r\n\r\n#\tDallas\r\n<command>ACME01</command>\r\n", written);

  std::vector<MatchedValue> found =
      file.Match("<xml>\r\n# mine\r\n\r\n#\tDallas\r\nextra\r\n<command>ACME01</command>\r\n");
  ASSERT_EQ(2u, found.size());
  EXPECT_EQ("Dallas", found[0].value);
  EXPECT_EQ(4u, found[0].line);
  EXPECT_EQ("ACME01", found[1].value);
  EXPECT_EQ(6u, found[1].line);
  found = file.Match("<xml>\r\n\r\n#\tDallas\r\n<command>ACME01</commando>\r\n");
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ("city", found[0].name);
}

}  // namespace
