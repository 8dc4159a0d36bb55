// The whole dialogue of a run, byte for byte, against a transcript kept in tests/fixtures/. The
// transcripts hold trailing blanks and blank lines that matter; "{installDir}" stands for the
// directory the run is started in. A complete run ends with the next steps.

#include <gtest/gtest.h>

#include "answers.h"
#include "program_runner.h"

namespace {

std::string ExpectedTranscript(const std::string& fixture, const std::filesystem::path& dir) {
  std::string text = ReadFixture(fixture);
  const std::string placeholder = "{installDir}";
  const std::string install_dir = ShownPath(dir);
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + install_dir.size())) {
    text.replace(at, placeholder.size(), install_dir);
    // The program joins the name that follows the directory itself.
    const size_t after = at + install_dir.size();
    if (text.compare(after, 1, "/") == 0) text.replace(after, 1, ShownRelative("/"));
  }
  // The list of what the run did shows paths as the system does: on Windows with "\".
  for (size_t line = text.find("\n  created    "); line != std::string::npos;
       line = text.find("\n  created    ", line + 1)) {
    const size_t start = line + 14;
    const size_t end = text.find('\n', start);
    text.replace(start, end - start, ShownRelative(text.substr(start, end - start)));
  }
  return AsPrinted(text);
}

// Answers ended by CR LF, and a last answer without its line feed, read the same.
TEST(InterviewTranscript, StandardAnswers) {
  std::string crlf;
  for (char c : StandardAnswers()) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string unended = StandardAnswers();
  unended.pop_back();
  for (const std::string& answers : {StandardAnswers(), crlf, unended}) {
    TempDir dir;
    RunResult run = RunProgram(dir.path(), answers);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_EQ(ExpectedTranscript("standard_interview.txt", dir.path()), run.out) << answers;
  }
}

// Every kind of refusal, the URL form with a scheme typed in, and the e-mail form.
TEST(InterviewTranscript, RefusalsUrlAndEmail) {
  const std::string answers =
      "AB CD\nACME02\n"
      // External: two wrong types, no URL, a refused scheme, "http://" dropped, two bad ports.
      "3\n2abc\n\nhttps://as2.acme.example\n  HTTP://as2.acme.example  \n\n0\n65536\n 4080 \n"
      // Internal: a wrong type, a refused address, a port with text after its digits.
      "x\n1\n0.0.0.0\n192.168.1.20\n80abc\n80\n"
      // Notification: a wrong type, then e-mail, first without its host, then with its scheme.
      "4\n3\nops\nmailto:ops@acme.example\n  ops@acme.example  \n"
      "My Cert\nACME02-Tovak.cer\n  ACME02-Tovak  \n"
      // The partner's: a space, then the test server's name in other letters.
      "ACME02 Rararar\nacme02-TOVAK\nACME02-Rararar\n"
      " TX\nT X\n\nTexas\n"
      "New York\nAustin;CN=evil.example\nNewYork\n"
      "Acme Corp\n\nAcmeCorp\n";
  TempDir dir;
  RunResult run = RunProgram(dir.path(), answers);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(ExpectedTranscript("refusals_interview.txt", dir.path()), run.out);

  // The answers as the agent gets them: one scheme before the external URL.
  std::string config = ReadFile(dir.path() / "zarnagent.cfg");
  EXPECT_NE(std::string::npos, config.find(" http://as2.acme.example:4080/ ")) << config;
  EXPECT_EQ(std::string::npos, config.find("http://http")) << config;
  EXPECT_EQ(std::string::npos, config.find("HTTP://")) << config;
  EXPECT_NE(std::string::npos, config.find("<command>start http://192.168.1.20:80/</command>"))
      << config;
  EXPECT_NE(std::string::npos, config.find(" mailto:ops@acme.example ")) << config;
}

}  // namespace
