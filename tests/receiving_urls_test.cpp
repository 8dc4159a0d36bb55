// --test-server-url and --partner-url: each replaces its placeholder wherever the files carry it,
// and nothing else changes.

#include <gtest/gtest.h>

#include "answers.h"
#include "program_runner.h"

namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so replacing "a" by "aa" in "a" gives "aa" and
  // stops instead of looping.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(ReceivingUrls, OptionsReachBothConfigurationFiles) {
  const std::string kTestServer = "https://tovak.example:8443/as2";
  const std::string kPartner = "http://as2.rararar.example/receive";
  static const struct {
    std::vector<std::string> args;
    bool test_server;
    bool partner;
  } kRows[] = {
      {{"--test-server-url", kTestServer, "--partner-url=" + kPartner}, true, true},
      {{"--partner-url", kPartner}, false, true},
  };
  // Each row gets a fresh directory, so the second row's run is not a rerun over the first one's
  // files.
  for (const auto& row : kRows) {
    TempDir dir;
    RunOptions options;
    options.args = row.args;
    options.input = StandardAnswers();
    RunResult run = RunProgram(dir.path(), options);
    ASSERT_EQ(0, run.status) << run.err;
    for (const char* file : {"zarnagent.cfg", "SendToTovakServer.cfg"}) {
      std::string expected = ReadFixture(std::string("standard/") + file);
      // The fixtures carry the placeholder URLs; each option should replace only its own, so the
      // partner-only row leaves the test server's placeholder as the fixture has it.
      if (row.test_server) expected = Replaced(expected, "http://192.0.2.10:4080/", kTestServer);
      if (row.partner) expected = Replaced(expected, "http://198.51.100.20:4080/", kPartner);
      EXPECT_EQ(expected, ReadFile(dir.path() / file)) << file << " " << row.args[0];
    }
    // The work order must match its fixture unchanged: neither option reaches it.
    EXPECT_EQ(ReadFixture("standard/workorder/test1.wo"),
              ReadFile(dir.path() / "workorder/test1.wo"));
  }
}

}  // namespace
