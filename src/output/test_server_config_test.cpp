/*
 * Checks that WriteTestServerConfig adds exactly one write, with no backup kept, and that its text
 * equals the golden file for the standard answers. The table test then runs several answer sets,
 * among them an empty certificate name, a long AS2 name and all-default answers. For each set it
 * checks ten lines with a fixed start and end, one chosen line, and a total size computed from the
 * answers' field lengths alone.
 */
#include "output/test_server_config.h"

#include <gtest/gtest.h>

#include "model/trading_identities.h"
#include "output/golden_files.h"

namespace {

// Any extra or missing operation fails the EXPECT. If the set has no entries, at(0) throws
// std::out_of_range, which gtest reports as a failure of the test.
std::string Write(const InstallAnswers& a) {
  InstallSet set;
  WriteTestServerConfig(a, set);
  EXPECT_EQ(std::vector<std::string>{"write SendToTovakServer.cfg"}, OperationsOf(set));
  EXPECT_FALSE(set.entries.at(0).keep_backup);
  return set.entries.at(0).contents;
}

TEST(WriteTestServerConfig, MatchesTheGoldenFileForTheStandardAnswers) {
  EXPECT_EQ(ReadGolden("SendToTovakServer.cfg"), Write(StandardFields()));
}

TEST(WriteTestServerConfig, EveryAnswerSetGivesTenLinesOfTheExpectedSize) {
  InstallAnswers empty_cert = StandardFields();
  empty_cert.testCertName = "";
  InstallAnswers mailto = StandardFields();
  mailto.notifyAddress = "mailto:ops@example.com";
  mailto.as2Name = std::string(199, 'N');
  const struct {
    InstallAnswers answers;
    size_t line;  // Counted from 1.
    std::string text;
  } kRows[] = {
      {StandardFields(), 3, "#\tACME01-Tovak"},
      {empty_cert, 3, "#\t"},
      {empty_cert, 8, "<command>importkey TOVAKAS2TEST ACME01 J -fCpki\\.cer</command>"},
      {empty_cert, 10, "<command>importkey ACME01 TOVAKAS2TEST J -fCpki\\.cer</command>"},
      {mailto, 5,
       "<command>addpair " + mailto.as2Name + " TOVAKAS2TEST " + std::string(TEST_SERVER_URL) +
           " mailto:ops@example.com " + mailto.as2Name + " inbox</command>"},
      {InstallAnswers(), 4,
       "<command>addpair TOVAKAS2TEST  http://    *    TOVAKAS2TEST inbox</command>"},
  };
  for (const auto& row : kRows) {
    const InstallAnswers& a = row.answers;
    const std::string stored = Write(a);
    const std::vector<std::string> lines = StoredLines(stored);
    EXPECT_EQ(10u, lines.size()) << row.text;
    // Each stored line ends in CRLF, so two empty lines come before the comment line.
    EXPECT_TRUE(stored.starts_with("\r\n\r\n#\t")) << row.text;
    EXPECT_TRUE(stored.ends_with(".cer</command>\r\n")) << row.text;
    // Table rows count lines from 1, so one is subtracted to index the vector.
    EXPECT_EQ(row.text, lines.at(row.line - 1));
    // The expected size is 442 fixed bytes plus each field's length times the number of times it
    // appears. For the mailto row, the 199-character as2Name alone adds 7 × 199 = 1393 bytes.
    EXPECT_EQ(442 + 7 * a.as2Name.size() + 3 * a.testCertName.size() + a.externalAddress.size() +
                  a.notifyAddress.size() + TEST_SERVER_URL.size(),
              stored.size())
        << row.text;
  }
}

}  // namespace
