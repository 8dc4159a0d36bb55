// The answer file that the README and the manual page show: run as an operator would
// (zarn-setup --answers examples/answers.txt), it is accepted whole and its answers land in
// the files.

#include <gtest/gtest.h>

#include <algorithm>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

// Splits `text` at each "\r\n" and keeps only the pieces that end in one, so a trailing piece with
// no CRLF is dropped; "a\r\nb\r\nc" gives {"a", "b"}, and empty text gives an empty vector.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Each pass moves `start` two bytes past the separator it found, so the next search begins on
  // the following line.
  for (size_t end = text.find("\r\n"); end != std::string::npos;
       start = end + 2, end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(ExampleAnswers, ConfigureAFreshDirectory) {
  TempDir dir;
  RunOptions options;
  // The answers come from the file alone; no standard input is set for the run.
  options.args = {"--answers", (fs::path(ZARN_SOURCE_DIR) / "examples" / "answers.txt").string()};
  RunResult run = RunProgram(dir.path(), options);

  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  EXPECT_NE(std::string::npos, run.out.find(AsPrinted("\norganization = AcmeWidgets\n")))
      << run.out;
  const std::string complete = "\n\n **** Configuration Complete **** \n\n";
  // The completion banner and kCreatedFirst must appear side by side, so this checks both texts
  // and their order.
  EXPECT_NE(std::string::npos, run.out.find(AsPrinted(complete + kCreatedFirst))) << run.out;

  // Directories carry a trailing slash; the vector is compared whole with ListTree, so an extra
  // entry, a missing one or a different order all fail.
  const std::vector<std::string> expected_tree = {
      "SendToTovakServer.cfg",
      "error/",
      "inbox/",
      "inbox/08925485US00/",
      "inbox/ACMEWIDGETS01/",
      "log/",
      "notice/",
      "outbox/",
      "outbox/08925485US00/",
      "outbox/tovak/",
      "pki/",
      "receipt/",
      "workorder/",
      "workorder/addkeys.wo",
      "workorder/addkeys2.wo",
      "workorder/exportkeys.wo",
      "workorder/exportkeys2.wo",
      "workorder/rararar.wo",
      "workorder/test1.wo",
      "workorder/test2.wo",
      "workorder/test3.wo",
      "workorder/test4.wo",
      "workorder/test5.wo",
      "workorder/tovak.wo",
      "zarnagent.cfg",
  };
  EXPECT_EQ(expected_tree, ListTree(dir.path()));

  // One line of each file for every answer of the file.
  static const struct {
    // A path relative to the run's directory.
    const char* file;
    // A whole line as written, without its CRLF, spacing included.
    std::string line;
  } kLines[] = {
      {"zarnagent.cfg",
       "<command>addpair ACMEWIDGETS01 TOVAKAS2TEST http://192.0.2.10:4080/ "
       "mailto:as2-alerts@acme.example ACMEWIDGETS01 inbox </command>"},
      {"zarnagent.cfg",
       "<command>addpair TOVAKAS2TEST ACMEWIDGETS01 http://203.0.113.25:4080/   *    "
       "TOVAKAS2TEST inbox </command>"},
      {"zarnagent.cfg",
       "<command>importkey ACMEWIDGETS01 TOVAKAS2TEST E -fCpki\\ACMEWIDGETS01-Tovak.cer "
       "-fKpki\\ACMEWIDGETS01-Tovak.prv</command>"},
      {"zarnagent.cfg",
       "<command>importkey ACMEWIDGETS01 08925485US00 E -fCpki\\ACMEWIDGETS01-Rararar.cer "
       "-fKpki\\ACMEWIDGETS01-Rararar.prv</command>"},
      {"zarnagent.cfg", "<command>start http://10.20.30.40:4080/</command>"},
      {"SendToTovakServer.cfg", "#\tACMEWIDGETS01-Tovak"},
      {"SendToTovakServer.cfg",
       "<command>addpair TOVAKAS2TEST ACMEWIDGETS01 http://203.0.113.25:4080/    *    "
       "TOVAKAS2TEST inbox</command>"},
      {"workorder/exportkeys2.wo",
       "<command>exportkey ACMEWIDGETS01 08925485US00 O ACMEWIDGETS01-Rararar.cer "
       "ACMEWIDGETS01-Rararar.prv</command>"},
      {"workorder/addkeys2.wo",
       "<command>addkey ACMEWIDGETS01 08925485US00 O 1024 self "
       "C=US;S=TX;L=Austin;O=AcmeWidgets;CN=ACMEWIDGETS01</command>"},
  };
  for (const auto& row : kLines) {
    // Lines are matched whole, so a stray space fails the check, and a line not ended by CRLF is
    // never found.
    std::vector<std::string> lines = CrLfLines(ReadFile(dir.path() / row.file));
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), row.line) != lines.end())
        << row.file << " lacks: " << row.line;
  }
}

}  // namespace
