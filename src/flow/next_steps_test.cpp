/*
 * Checks NextStepList and NextStepsText together: each case builds InstallAnswers, renders the
 * list as transcript text, and compares it whole with the expected block. The first test covers
 * given URLs and relative paths, where only a URL still at its placeholder gets step 4 and a table
 * row. The second passes RerunFacts and checks the reworded pairing step, the certificate step
 * that names a given file, and the old AS2 name's kept inbox. Expected text is written with "/"
 * and turned into this platform's separator before comparing.
 */
#include "flow/next_steps.h"

#include <gtest/gtest.h>

#include "output/golden_files.h"

namespace {

// With the placeholders still in place the block is checked whole by the interview transcripts;
// these rows are the other shapes: URLs given, and relative paths. The partners' certificates
// are the operator's to get; the operator's own are the work orders', so no step asks for them.
TEST(NextSteps, NamesThePathsAndOnlyThePlaceholdersLeft) {
  // Each row's text is the entire output, the export work-order block included, so a change to any
  // step's wording or indentation fails here.
  static const struct {
    std::string install_dir;
    std::string test_server_url;  // Empty: the placeholder stays.
    std::string partner_url;
    std::string text;
  } kRows[] = {
      {"/opt/agent", "https://tovak.example/", "http://rar.example/",
       "Next steps:\n"
       " 1. Get the Tovak test server's certificate, TOVAKAS2TEST.cer, from its\n"
       "    operators and place it in /opt/agent/pki.\n"
       " 2. Send /opt/agent/SendToTovakServer.cfg to the Tovak test server's operators.\n"
       " 3. Get Rar-Arar's certificate from Rar-Arar and place it in /opt/agent/pki;\n"
       "    in /opt/agent/zarnagent.cfg, replace PutRarararCertNameHere with its\n"
       "    file name, or set it by a new run: --set partner-certificate-file=NAME.\n"
       "\n"
       "The agent exports your own certificate and key files when it carries out\n"
       "these work orders in /opt/agent/workorder:\n"
       "      exportkeys.wo   ACME01-Tovak.cer  ACME01-Tovak.prv\n"
       "      exportkeys2.wo  ACME01-Rararar.cer  ACME01-Rararar.prv\n"},
      {"", "", "http://rar.example/",
       "Next steps:\n"
       " 1. Get the Tovak test server's certificate, TOVAKAS2TEST.cer, from its\n"
       "    operators and place it in pki.\n"
       " 2. Send SendToTovakServer.cfg to the Tovak test server's operators.\n"
       " 3. Get Rar-Arar's certificate from Rar-Arar and place it in pki;\n"
       "    in zarnagent.cfg, replace PutRarararCertNameHere with its\n"
       "    file name, or set it by a new run: --set partner-certificate-file=NAME.\n"
       " 4. Replace each placeholder receiving URL below with the real one, in the\n"
       "    .cfg files or by a new run with --set and the key named:\n"
       "      Tovak test server  http://192.0.2.10:4080/     --set test-server-url=URL\n"
       "\n"
       "The agent exports your own certificate and key files when it carries out\n"
       "these work orders in workorder:\n"
       "      exportkeys.wo   ACME01-Tovak.cer  ACME01-Tovak.prv\n"
       "      exportkeys2.wo  ACME01-Rararar.cer  ACME01-Rararar.prv\n"},
      {"/a", "http://tovak.example/", "",
       "Next steps:\n"
       " 1. Get the Tovak test server's certificate, TOVAKAS2TEST.cer, from its\n"
       "    operators and place it in /a/pki.\n"
       " 2. Send /a/SendToTovakServer.cfg to the Tovak test server's operators.\n"
       " 3. Get Rar-Arar's certificate from Rar-Arar and place it in /a/pki;\n"
       "    in /a/zarnagent.cfg, replace PutRarararCertNameHere with its\n"
       "    file name, or set it by a new run: --set partner-certificate-file=NAME.\n"
       " 4. Replace each placeholder receiving URL below with the real one, in the\n"
       "    .cfg files or by a new run with --set and the key named:\n"
       "      Rar-Arar           http://198.51.100.20:4080/  --set partner-url=URL\n"
       "\n"
       "The agent exports your own certificate and key files when it carries out\n"
       "these work orders in /a/workorder:\n"
       "      exportkeys.wo   ACME01-Tovak.cer  ACME01-Tovak.prv\n"
       "      exportkeys2.wo  ACME01-Rararar.cer  ACME01-Rararar.prv\n"},
  };
  for (const auto& row : kRows) {
    InstallAnswers answers;
    // An empty directory stays empty, so the second row expects bare relative names such as "pki".
    answers.installDir = Native(row.install_dir);
    // The paths in the text as this platform joins them; the URLs keep their slashes.
    std::string text = row.text;
    // The rewrite matches "dir/" rather than every "/", so the URLs' slashes are left alone;
    // "/opt/agent/" becomes Native("/opt/agent") followed by the separator.
    if (!row.install_dir.empty()) {
      const std::string written = row.install_dir + "/";
      const std::string joined = Native(row.install_dir) + Platform::kSeparator;
      // The search resumes past the replacement, whose length is joined.size(), so text that still
      // holds `written` after the swap is not matched again.
      for (size_t at = text.find(written); at != std::string::npos;
           at = text.find(written, at + joined.size())) {
        text.replace(at, written.size(), joined);
      }
    }
    // These names reach only the export block, padded to 16 columns: "exportkeys.wo" (13
    // characters) gets three spaces and "exportkeys2.wo" (14) gets two.
    answers.testCertName = "ACME01-Tovak";
    answers.partnerCertName = "ACME01-Rararar";
    // A URL left unset keeps the value that IsPlaceholder compares with, so its row stays in step
    // 4.
    if (!row.test_server_url.empty()) answers.testServerUrl = row.test_server_url;
    if (!row.partner_url.empty()) answers.partnerUrl = row.partner_url;
    EXPECT_EQ(text, NextStepsText(NextStepList(answers), answers)) << row.install_dir;
  }
}

// A rerun: the pairing file changed, the AS2 name changed, the partner's certificate file named.
TEST(NextSteps, SaysWhatARerunChanged) {
  InstallAnswers answers;
  answers.installDir = Native("/a");
  answers.testCertName = "T";
  answers.partnerCertName = "P";
  answers.testServerUrl = "http://tovak.example/";
  answers.partnerUrl = "http://rar.example/";
  // A named certificate file turns step 3 into the two-line "place it in ... as NAME." form, with
  // no --set hint.
  answers.partnerCertificateFile = "rararar-2026.cer";
  RerunFacts facts;
  // The changed pairing file adds "again: this run changed it." to step 2, and the old AS2 name
  // adds a step naming inbox/ACME00. Both URLs are given, so no URL step comes before it.
  facts.pairingFileChanged = true;
  facts.oldAs2Name = "ACME00";
  std::string expected =
      "Next steps:\n"
      " 1. Get the Tovak test server's certificate, TOVAKAS2TEST.cer, from its\n"
      "    operators and place it in /a/pki.\n"
      " 2. Send /a/SendToTovakServer.cfg to the Tovak test server's operators\n"
      "    again: this run changed it.\n"
      " 3. Get Rar-Arar's certificate from Rar-Arar and place it in /a/pki\n"
      "    as rararar-2026.cer.\n"
      " 4. The AS2 name was ACME00; its inbox, /a/inbox/ACME00,\n"
      "    is kept: move what it holds, then remove it.\n";
  // This text holds no URL, so every "/" is a path separator and all of them are swapped.
  if (Platform::kSeparator != '/') {
    for (char& c : expected) c = c == '/' ? Platform::kSeparator : c;
  }
  // Only the prefix is compared: the export block that follows is already checked by the first
  // test.
  EXPECT_EQ(expected,
            NextStepsText(NextStepList(answers, facts), answers).substr(0, expected.size()));
}

}  // namespace
