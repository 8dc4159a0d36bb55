/*
 * Checks the written configuration file three ways: against the golden file for the standard
 * answers, line by line for chosen answer sets, and by a size that follows from the answers'
 * lengths. It also checks that the backup flag reaches the set only when passed.
 */
#include "output/agent_config.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/trading_identities.h"
#include "output/golden_files.h"

namespace {

// Writes with the default flag and expects exactly one entry, the file itself, then returns its
// stored bytes.
std::string Write(const InstallAnswers& a) {
  InstallSet set;
  WriteAgentConfig(a, set);
  EXPECT_EQ(std::vector<std::string>{"write zarnagent.cfg"}, OperationsOf(set));
  // Only a file the operator edited is kept, which the caller says.
  EXPECT_FALSE(set.entries.at(0).keep_backup);
  return set.entries.at(0).contents;
}

TEST(WriteAgentConfig, KeepsTheFileItReplacesOnlyWhenAsked) {
  InstallSet set;
  WriteAgentConfig(StandardFields(), set, /*keep_backup=*/true);
  EXPECT_TRUE(set.entries.at(0).keep_backup);
}

TEST(WriteAgentConfig, MatchesTheGoldenFileForTheStandardAnswers) {
  EXPECT_EQ(ReadGolden("zarnagent.cfg"), Write(StandardFields()));
}

TEST(WriteAgentConfig, LinkCertificateLineHasOneBackslash) {
  // Index 17 is the file's eighteenth line, the test server's certificate import. Its bytes are 9
  // for the opening tag, 10 for "importkey ", 7 for "ACME01 ", 13 for "TOVAKAS2TEST ", 2 for "J ",
  // 7 for the path prefix, 12 for the identity, 4 for ".cer" and 10 for the closing tag, 74 in
  // all.
  const std::string line18 = StoredLines(Write(StandardFields())).at(17);
  EXPECT_EQ(74u, line18.size());
  // The escaped backslash in the template's source must come out as a single byte in the file.
  EXPECT_EQ(1, std::count(line18.begin(), line18.end(), '\\'));
  EXPECT_NE(std::string::npos, line18.find("-fCpki\\TOVAKAS2TEST.cer</command>"));
}

// Whatever the answers, the file has its 35 lines and its size follows from the answers' lengths
// alone: a lost space, line end or field shows here for answers the golden file does not hold.
TEST(WriteAgentConfig, EveryAnswerSetGivesThirtyFiveLinesOfTheExpectedSize) {
  // The template's own bytes, each line end counted as two.
  constexpr size_t kFixedBytes = 1331;
  // Each row varies some answers and names one line that must come out as given. Empty certificate
  // names leave a bare ".cer" and ".prv", a mailto address passes as typed, a 199-byte AS2 name is
  // not cut, and all-empty answers leave only the fixed text of the start line.
  InstallAnswers empty_certs = StandardFields();
  empty_certs.testCertName = "";
  empty_certs.partnerCertName = "";
  InstallAnswers mailto = StandardFields();
  mailto.notifyAddress = "mailto:ops@example.com";
  InstallAnswers long_names = StandardFields();
  long_names.as2Name = std::string(199, 'N');
  long_names.externalAddress = "agent.example.com:4080/";
  const struct {
    InstallAnswers answers;
    size_t line;  // Counted from 1.
    std::string text;
  } kRows[] = {
      {StandardFields(), 23,
       "<command>addpair ACME01 08925485US00 " + std::string(PARTNER_URL) +
           "  http://203.0.113.5:4080/ ACME01 inbox\\08925485US00</command>"},
      {empty_certs, 17,
       "<command>importkey ACME01 TOVAKAS2TEST E -fCpki\\.cer -fKpki\\.prv</command>"},
      {empty_certs, 19,
       "<command>importkey TOVAKAS2TEST ACME01 E -fCpki\\.cer -fKpki\\.prv</command>"},
      {empty_certs, 29,
       "<command>importkey 08925485US00 ACME01 E -fCpki\\.cer -fKpki\\.prv</command>"},
      {mailto, 13,
       "<command>addpair ACME01 TOVAKAS2TEST " + std::string(TEST_SERVER_URL) +
           " mailto:ops@example.com ACME01 inbox </command>"},
      {long_names, 24,
       "<command>addpair 08925485US00 " + long_names.as2Name +
           " http://agent.example.com:4080/     *     08925485US00 inbox\\08925485US00</command>"},
      {InstallAnswers(), 33, "<command>start http://</command>"},
  };
  for (const auto& row : kRows) {
    const InstallAnswers& a = row.answers;
    const std::string stored = Write(a);
    const std::vector<std::string> lines = StoredLines(stored);
    EXPECT_EQ(35u, lines.size()) << row.text;
    EXPECT_TRUE(stored.ends_with("</xml>\r\n")) << row.text;
    EXPECT_EQ(row.text, lines.at(row.line - 1));
    // Each multiplier is how often that placeholder stands in the template: {as2Name} 14 times,
    // {externalAddress} 3, each certificate name 4, the others once. No row changes the receiving
    // URLs, so the constants' lengths stand for them.
    EXPECT_EQ(kFixedBytes + 14 * a.as2Name.size() + 3 * a.externalAddress.size() +
                  4 * a.testCertName.size() + 4 * a.partnerCertName.size() +
                  a.internalAddress.size() + a.notifyAddress.size() + TEST_SERVER_URL.size() +
                  PARTNER_URL.size(),
              stored.size())
        << row.text;
  }
}

// The site's URLs stand in the outgoing addpair line of each relationship, where the placeholder
// URLs would be.
TEST(WriteAgentConfig, NamesTheReceivingUrlsTheSiteGave) {
  InstallAnswers a = StandardFields();
  a.testServerUrl = "https://tovak.example/as2";
  a.partnerUrl = "http://partner.example:5080/in";
  const std::vector<std::string> lines = StoredLines(Write(a));
  EXPECT_EQ(
      "<command>addpair ACME01 TOVAKAS2TEST https://tovak.example/as2 "
      "http://192.168.1.20:4081/ ACME01 inbox </command>",
      lines.at(12));
  EXPECT_EQ(
      "<command>addpair ACME01 08925485US00 http://partner.example:5080/in  "
      "http://203.0.113.5:4080/ ACME01 inbox\\08925485US00</command>",
      lines.at(22));
}

// A named certificate file goes into both J imports of the partner, with no extension added.
TEST(WriteAgentConfig, NamesThePartnersCertificateFileWhereThePlaceholderStands) {
  InstallAnswers a = StandardFields();
  a.partnerCertificateFile = "rararar-2026.cer";
  const std::vector<std::string> lines = StoredLines(Write(a));
  EXPECT_EQ("<command>importkey ACME01 08925485US00 J -fCpki\\rararar-2026.cer</command>",
            lines.at(27));
  EXPECT_EQ("<command>importkey 08925485US00 ACME01 J -fCpki\\rararar-2026.cer</command>",
            lines.at(29));
}

}  // namespace
