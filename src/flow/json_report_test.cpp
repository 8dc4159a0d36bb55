#include "flow/json_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// The report's steps are made from the steps themselves, not read back from the transcript's
// lines: a directory whose name holds a line feed and the indentation of a table's row stays
// whole in the prose, where a reader of the printed lines would take its end for a row.
TEST(JsonReportSteps, AreTheProseOnOneLineAndTheRowsOfTheTable) {
  const std::string dir = std::string("agent\n      x  y") + Platform::kSeparator;
  InstallAnswers answers;
  answers.installDir = dir;
  RunReport report;
  report.next_steps = NextStepList(answers);
  const nlohmann::json steps = nlohmann::json::parse(JsonReport(report))["next_steps"];
  ASSERT_EQ(4u, steps.size()) << steps;
  EXPECT_EQ(
      "Get the Tovak test server's certificate, TOVAKAS2TEST.cer, from its operators and place "
      "it in " +
          dir + "pki.",
      steps[0]);
  EXPECT_EQ("Send " + dir + "SendToTovakServer.cfg to the Tovak test server's operators.",
            steps[1]);
  EXPECT_EQ(
      "Replace each placeholder receiving URL below with the real one, in the .cfg files or by "
      "a new run with --set and the key named:\n"
      "Tovak test server  http://192.0.2.10:4080/     --set test-server-url=URL\n"
      "Rar-Arar           http://198.51.100.20:4080/  --set partner-url=URL",
      steps[3]);
}

}  // namespace
