#include "flow/next_steps.h"

#include <gtest/gtest.h>

#include "output/golden_files.h"

namespace {

// With the placeholders still in place the block is checked whole by the interview transcripts;
// these rows are the other shapes: URLs given, and relative paths.
TEST(NextSteps, NamesThePathsAndOnlyThePlaceholdersLeft) {
  static const struct {
    std::string install_dir;
    std::string test_server_url;  // Empty: the placeholder stays.
    std::string partner_url;
    std::string text;
  } kRows[] = {
      {"/opt/agent", "https://tovak.example/", "http://rar.example/",
       "Next steps:\n"
       " 1. Place these certificate and key files in /opt/agent/pki:\n"
       "      ACME01-Tovak.cer  ACME01-Tovak.prv  TOVAKAS2TEST.cer\n"
       "      ACME01-Rararar.cer  ACME01-Rararar.prv\n"
       " 2. Send /opt/agent/SendToTovakServer.cfg to the Tovak test server's operators.\n"
       " 3. In /opt/agent/zarnagent.cfg, replace PutRarararCertNameHere with the file\n"
       "    name of Rar-Arar's certificate, and place that file in /opt/agent/pki too.\n"},
      {"", "", "http://rar.example/",
       "Next steps:\n"
       " 1. Place these certificate and key files in pki:\n"
       "      ACME01-Tovak.cer  ACME01-Tovak.prv  TOVAKAS2TEST.cer\n"
       "      ACME01-Rararar.cer  ACME01-Rararar.prv\n"
       " 2. Send SendToTovakServer.cfg to the Tovak test server's operators.\n"
       " 3. In zarnagent.cfg, replace PutRarararCertNameHere with the file\n"
       "    name of Rar-Arar's certificate, and place that file in pki too.\n"
       " 4. Replace each placeholder receiving URL below with the real one, in the\n"
       "    .cfg files or by a new run with the option named:\n"
       "      Tovak test server  http://192.0.2.10:4080/     --test-server-url\n"},
      {"/a", "http://tovak.example/", "",
       "Next steps:\n"
       " 1. Place these certificate and key files in /a/pki:\n"
       "      ACME01-Tovak.cer  ACME01-Tovak.prv  TOVAKAS2TEST.cer\n"
       "      ACME01-Rararar.cer  ACME01-Rararar.prv\n"
       " 2. Send /a/SendToTovakServer.cfg to the Tovak test server's operators.\n"
       " 3. In /a/zarnagent.cfg, replace PutRarararCertNameHere with the file\n"
       "    name of Rar-Arar's certificate, and place that file in /a/pki too.\n"
       " 4. Replace each placeholder receiving URL below with the real one, in the\n"
       "    .cfg files or by a new run with the option named:\n"
       "      Rar-Arar           http://198.51.100.20:4080/  --partner-url\n"},
  };
  for (const auto& row : kRows) {
    InstallAnswers answers;
    answers.installDir = Native(row.install_dir);
    // The paths in the text as this platform joins them; the URLs keep their slashes.
    std::string text = row.text;
    if (!row.install_dir.empty()) {
      const std::string written = row.install_dir + "/";
      const std::string joined = Native(row.install_dir) + Platform::kSeparator;
      for (size_t at = text.find(written); at != std::string::npos;
           at = text.find(written, at + joined.size())) {
        text.replace(at, written.size(), joined);
      }
    }
    answers.testCertName = "ACME01-Tovak";
    answers.partnerCertName = "ACME01-Rararar";
    if (!row.test_server_url.empty()) answers.testServerUrl = row.test_server_url;
    if (!row.partner_url.empty()) answers.partnerUrl = row.partner_url;
    EXPECT_EQ(text, NextSteps(answers)) << row.install_dir;
  }
}

}  // namespace
