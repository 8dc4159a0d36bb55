// Answers that would corrupt the agent's files, run through the whole program: each is refused
// and the files are written exactly as from the standard answers alone. Which text each refusal
// prints is left to the questions' own tests.

#include <gtest/gtest.h>

#include <vector>

#include "answers.h"
#include "program_runner.h"

namespace {

const std::string kByteOrderMark = "\xEF\xBB\xBF";

std::vector<std::string> WrittenFiles() {
  std::vector<std::string> files = {"zarnagent.cfg", "SendToTovakServer.cfg"};
  for (const char* name :
       {"test1.wo", "test2.wo", "test3.wo", "test4.wo", "test5.wo", "addkeys.wo", "exportkeys.wo",
        "addkeys2.wo", "exportkeys2.wo", "tovak.wo", "rararar.wo"}) {
    files.push_back(std::string("workorder/") + name);
  }
  return files;
}

void ExpectStandardFiles(const std::filesystem::path& dir, const std::string& trace) {
  for (const std::string& file : WrittenFiles()) {
    EXPECT_EQ(ReadFixture("standard/" + file), ReadFile(dir / file)) << trace << ": " << file;
  }
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

std::string WithCrLf(const std::string& answers) {
  std::string crlf;
  for (char c : answers) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

// As an answer file saved by an editor that marks its files as UTF-8, with either line end.
TEST(AnswerChecks, ByteOrderMarkAtTheStartOfInputIsDropped) {
  TempDir plain;
  RunResult expected = RunProgram(plain.path(), StandardAnswers());
  for (const std::string& answers : {StandardAnswers(), WithCrLf(StandardAnswers())}) {
    TempDir dir;
    RunResult run = RunProgram(dir.path(), kByteOrderMark + answers);
    EXPECT_EQ(0, run.status) << run.err;
    std::string out = run.out;
    // The directory is named where the run starts and in the next steps.
    const std::string from = ShownPath(dir.path()), to = ShownPath(plain.path());
    for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size())) {
      out.replace(at, from.size(), to);
    }
    EXPECT_EQ(expected.out, out);
    ExpectStandardFiles(dir.path(), "with a byte-order mark");
    EXPECT_EQ(ListTree(plain.path()), ListTree(dir.path()));
  }
}

TEST(AnswerChecks, EveryAnswerThatWouldCorruptAFileIsRefused) {
  static const struct {
    std::vector<std::string> refused;
    std::string taken;  // The standard answer.
  } kQuestions[] = {
      {{"08925485US00", kByteOrderMark + "ACME01", "tovakas2test", "-ACME01", "CON", "nul.txt",
        "ACME01\x1B[A", "AC:ME01", "ACME01;CN=x",
        "ACME\xC2\xA0"
        "01"},
       "ACME01"},
      {{}, "1"},
      {{"203.0.113.25 * EVIL inbox</command><command>start http://198.51.100.66", "300.1.1.1", "1",
        "1.2.3", "-2", "203.0.113.25:4080", "203.0.113.5\t*", "0x7f.1.1.1"},
       "203.0.113.5"},
      {{"80abc", "+80", "4294967376", "4080 4081", "04080", "4080\xE3\x80\x80"}, "4080"},
      {{}, "1"},
      {{"192.168.1.20 * EVIL"}, "\t192.168.1.20\t"},  // Blanks at the ends are trimmed.
      {{"4080\x1B[A", "4080 * EVIL inbox</command><command>x"}, "4080"},
      {{}, "1"},
      {{"192.168.1.20;x", "192.168.1.20\xC2\x85"}, "192.168.1.20"},
      {{"4081/x"}, "4081"},
      {{"", "ACME01-Tovak.cer", "-fCpki", "ACME01-Tovak</command><command>x", "ACME01|Tovak", "CON",
        "ACME01-Tovak.", "ACME01\xE2\x80\x8B-Tovak"},
       "ACME01-Tovak"},
      {{"ACME01-Rararar.PRV", "acme01-TOVAK", "ACME01:Rararar"}, "ACME01-Rararar"},
      {{"", "T;", "<X", "T\"", "\\X"}, "TX"},
      {{"", "Austin;CN=evil.example", "a</command><command>x", "Dal\tlas", "Dal\xC2\xA0las",
        "Dallas\xE2\x80\xA8", "\"Dallas"},
       "Dallas"},
      {{"", "Acme;O=x", "Acme\\", "Ac\xEF\xBB\xBFme", "Acme\xC2\x9B"}, "Acme"},
  };
  std::string answers;
  size_t refused = 0;
  for (const auto& question : kQuestions) {
    for (const std::string& answer : question.refused) answers += answer + "\n";
    answers += question.taken + "\n";
    refused += question.refused.size();
  }

  TempDir dir;
  RunResult run = RunProgram(dir.path(), answers);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(refused, Count(run.out, "*** Input Error - ")) << run.out;
  ExpectStandardFiles(dir.path(), "after the refusals");
}

}  // namespace
