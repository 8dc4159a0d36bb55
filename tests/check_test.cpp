// --check: an installation audited without a question and without a change, one line a finding,
// naming its path and kind, and a summary line; status 0 without findings, 3 with any, 66
// without an installation, 65 when it cannot be read back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "answers.h"
#include "certificate_files.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

// What makes an installation ready: the real URLs and the partner's certificate file...
const std::vector<std::string> kReadyArgs = {
    "--test-server-url",       "https://tovak.example/as2",  "--partner-url",
    "https://rar.example/as2", "--partner-certificate-file", "rararar.cer"};
// ... and the certificate and key files that zarnagent.cfg names, in pki (WriteReadyPki).

RunResult Install(const fs::path& base, const std::string& answers,
                  const std::vector<std::string>& more_args, const std::string& dir = "agent") {
  WriteFile(base / "answers.txt", answers);
  RunOptions options;
  options.args = {"--answers", "answers.txt", "-C", dir};
  options.args.insert(options.args.end(), more_args.begin(), more_args.end());
  return RunProgram(base, options);
}

RunResult Check(const fs::path& base, std::vector<std::string> more_args = {}) {
  RunOptions options;
  options.args = {"--check", "-C", "agent"};
  options.args.insert(options.args.end(), more_args.begin(), more_args.end());
  options.input = kStandardAnswerFile;  // Never read.
  return RunProgram(base, options);
}

// `line`, "PATH: ...", with PATH compared as the system shows paths (with "\\" on Windows) and
// given back with "/".
std::string WithSlashedPath(std::string line, size_t from = 0) {
  const std::string path = line.substr(from, line.find(": ", from) - from);
  EXPECT_EQ(path, ShownRelative(path)) << "a path not shown as the system shows paths";
  for (size_t i = from; i < from + path.size(); ++i) line[i] = line[i] == '\\' ? '/' : line[i];
  return line;
}

// The finding lines of a check, without the line before and the summary after.
std::vector<std::string> FindingLines(const RunResult& run) {
  std::vector<std::string> lines;
  const std::string out = run.out;
  size_t start = out.find('\n', out.find("Checking - ")) + 1;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    std::string line = out.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    lines.push_back(WithSlashedPath(line));
    start = end + 1;
  }
  return lines;
}

// The section after the findings that says what is not one, without its heading.
std::vector<std::string> NoteLines(const RunResult& run) {
  std::vector<std::string> lines;
  const std::string heading = AsPrinted("\nNot findings:\n");
  const size_t at = run.out.find(heading);
  if (at == std::string::npos) return lines;
  size_t start = at + heading.size();
  while (start < run.out.size()) {
    size_t end = run.out.find('\n', start);
    std::string line = run.out.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    lines.push_back(WithSlashedPath(line, 2));  // After the indentation.
    start = end + 1;
  }
  return lines;
}

// A fresh installation is not ready: its placeholders and the files the operator must place
// are reported; the files the agent makes itself are said as pending, not as findings.
TEST(Check, AFreshInstallationIsNotReadyUntilItsFilesAreThere) {
  if (!HaveOpenssl()) GTEST_SKIP() << "the openssl command is not installed";
  TempDir base;
  ASSERT_EQ(0, Install(base.path(), kStandardAnswerFile, {}).status);
  const fs::path agent = base.path() / "agent";
  RunResult fresh = Check(base.path());
  EXPECT_EQ(3, fresh.status) << fresh.err;
  EXPECT_EQ("", fresh.err);
  EXPECT_TRUE(fresh.out.starts_with(AsPrinted("\nChecking - " + ShownPath(agent) + "\n")));
  std::vector<std::string> expected = {
      "zarnagent.cfg: placeholder: the Tovak test server's receiving URL is the placeholder "
      "http://192.0.2.10:4080/ (--test-server-url)",
      "zarnagent.cfg: placeholder: Rar-Arar's receiving URL is the placeholder "
      "http://198.51.100.20:4080/ (--partner-url)",
      "zarnagent.cfg: placeholder: PutRarararCertNameHere stands for Rar-Arar's certificate "
      "file (--partner-certificate-file)",
  };
  expected.push_back(
      "pki/TOVAKAS2TEST.cer: certificate-missing: named by zarnagent.cfg, not in pki");
  EXPECT_EQ(expected, FindingLines(fresh));
  const std::vector<std::string> pending = {
      "  pki/ACME01-Tovak.cer: pending: made by the agent when it carries out exportkeys.wo",
      "  pki/ACME01-Tovak.prv: pending: made by the agent when it carries out exportkeys.wo",
      "  pki/ACME01-Rararar.cer: pending: made by the agent when it carries out exportkeys2.wo",
      "  pki/ACME01-Rararar.prv: pending: made by the agent when it carries out exportkeys2.wo",
  };
  EXPECT_EQ(pending, NoteLines(fresh)) << fresh.out;
  EXPECT_TRUE(fresh.out.ends_with(AsPrinted("\n4 findings\n"))) << fresh.out;

  ASSERT_EQ(0, Install(base.path(), kStandardAnswerFile, kReadyArgs).status);
  RunResult named = Check(base.path());
  EXPECT_EQ(3, named.status);
  EXPECT_EQ(std::vector<std::string>(
                {"pki/TOVAKAS2TEST.cer: certificate-missing: named by zarnagent.cfg, not in pki",
                 "pki/rararar.cer: certificate-missing: named by zarnagent.cfg, not in pki"}),
            FindingLines(named))
      << named.out;
  WriteReadyPki(agent / "pki");
  const auto before = ListTree(agent);
  RunResult ready = Check(base.path());
  EXPECT_EQ(0, ready.status) << ready.out;
  EXPECT_TRUE(ready.out.starts_with(
      AsPrinted("\nChecking - " + ShownPath(agent) +
                "\n\nCertificates:\n  " + ShownRelative("pki/ACME01-Tovak.cer") +
                " "
                "(own-test): C=US, ST=TX, L=Dallas, O=Tovak, CN=TovakTest; expires ")))
      << ready.out;
  EXPECT_TRUE(ready.out.ends_with(AsPrinted(", 364 days left\n\nNo findings\n"))) << ready.out;
  EXPECT_EQ(std::vector<std::string>(), NoteLines(ready));
  EXPECT_EQ(before, ListTree(agent));
}

// A directory that only needs to exist may be a link to one elsewhere: what counts is the
// directory it leads to, not the link's own permissions, which let anyone write.
TEST(Check, ALinkToADirectoryIsJudgedByTheDirectory) {
  SKIP_FOR_WINDOWS_PROGRAM("symbolic links");
  if (!HaveOpenssl()) GTEST_SKIP() << "the openssl command is not installed";
  TempDir base;
  ASSERT_EQ(0, Install(base.path(), kStandardAnswerFile, kReadyArgs).status);
  const fs::path agent = base.path() / "agent";
  WriteReadyPki(agent / "pki");
  const fs::path logs = base.path() / "logs";
  fs::create_directory(logs);
  fs::permissions(logs, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::remove(agent / "log");
  fs::create_directory_symlink(logs, agent / "log");
  RunResult kept = Check(base.path());
  EXPECT_EQ(0, kept.status) << kept.out;

  fs::permissions(logs, fs::perms::others_write, fs::perm_options::add);
  RunResult open = Check(base.path());
  EXPECT_EQ(3, open.status);
  EXPECT_EQ(std::vector<std::string>{"log: writable: group or others may write it"},
            FindingLines(open));
}

// Each thing that can go wrong with a ready installation is found, by its kind.
TEST(Check, FindsEachFaultByKind) {
  if (!HaveOpenssl()) GTEST_SKIP() << "the openssl command is not installed";
  TempDir other;
  std::string other_answers = kStandardAnswerFile;
  other_answers.replace(other_answers.find("ACME01\n"), 6, "OTHER9");
  ASSERT_EQ(0, Install(other.path(), other_answers, kReadyArgs).status);

  static const struct {
    const char* what;
    std::function<void(const fs::path& agent, const fs::path& other)> spoil;
    std::string line;  // The finding.
    bool posix_only;
  } kRows[] = {
      {"hand edit",
       [](const fs::path& agent, const fs::path&) {
         WriteFile(agent / "zarnagent.cfg",
                   ReadFile(agent / "zarnagent.cfg") + "<command>set -tr600s</command>\r\n");
       },
       "zarnagent.cfg: modified: differs from what its answers give", false},
      {"work order of another AS2 name",
       [](const fs::path& agent, const fs::path& other) {
         fs::copy_file(other / "workorder/test3.wo", agent / "workorder/test3.wo",
                       fs::copy_options::overwrite_existing);
       },
       "workorder/test3.wo: mixed: line 5: as2-name: \"OTHER9\" here, but \"ACME01\" in "
       "zarnagent.cfg:13",
       false},
      {"leftover temporary",
       [](const fs::path& agent, const fs::path&) {
         WriteFile(agent / "workorder/.zarn-setup-Ab12Cd", "half");
       },
       "workorder/.zarn-setup-Ab12Cd: leftover: a temporary file of an interrupted run", false},
      {"missing work order",
       [](const fs::path& agent, const fs::path&) { fs::remove(agent / "workorder/tovak.wo"); },
       "workorder/tovak.wo: missing: the file is not there", false},
      {"missing directory",
       [](const fs::path& agent, const fs::path&) { fs::remove(agent / "outbox/tovak"); },
       "outbox/tovak: missing: the directory is not there", false},
      {"workorder open to the group",
       [](const fs::path& agent, const fs::path&) {
         fs::permissions(agent / "workorder", fs::perms::group_write, fs::perm_options::add);
       },
       "workorder: writable: group or others may write it", true},
      {"work order open to others",
       [](const fs::path& agent, const fs::path&) {
         fs::permissions(agent / "workorder/test1.wo", fs::perms::others_write,
                         fs::perm_options::add);
       },
       "workorder/test1.wo: writable: group or others may write it", true},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    if (row.posix_only && ProgramIsWindows()) continue;
    TempDir base;
    ASSERT_EQ(0, Install(base.path(), kStandardAnswerFile, kReadyArgs).status);
    const fs::path agent = base.path() / "agent";
    WriteReadyPki(agent / "pki");
    row.spoil(agent, other.path() / "agent");
    RunResult run = Check(base.path());
    EXPECT_EQ(3, run.status) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_EQ(std::vector<std::string>{row.line}, FindingLines(run)) << run.out;
    EXPECT_TRUE(run.out.ends_with(AsPrinted("\n1 finding\n"))) << run.out;
  }
}

// --diff shows a file that differs as a run would change it back.
TEST(Check, DiffShowsAHandEdit) {
  TempDir base;
  ASSERT_EQ(0, Install(base.path(), kStandardAnswerFile, kReadyArgs).status);
  const fs::path config = base.path() / "agent" / "zarnagent.cfg";
  std::string text = ReadFile(config);
  text.replace(text.find("set -tr300s"), 11, "set -tr900s");
  WriteFile(config, text);
  RunResult run = Check(base.path(), {"--diff"});
  EXPECT_EQ(3, run.status);
  EXPECT_NE(std::string::npos,
            run.out.find(AsPrinted(
                "\n--- zarnagent.cfg\tinstalled\n+++ zarnagent.cfg\tnew\n@@ -7,7 +7,7 @@\n"
                " <command>set -opworkorder -oswo</command>\n"
                " <command>set -pppki</command>\n"
                " <command>set -rpreceipt</command>\n"
                "-<command>set -tr900s</command>\n"
                "+<command>set -tr300s</command>\n")))
      << run.out;
}

// No installation, or one that cannot be read back; and --check takes no answers.
TEST(Check, NoInstallationAndUnreadableOnes) {
  TempDir base;
  fs::create_directory(base.path() / "agent");
  RunResult empty = Check(base.path());
  EXPECT_EQ(66, empty.status);
  EXPECT_EQ(AsPrinted("zarn-setup: no installation here: there is no zarnagent.cfg to read back\n"),
            empty.err);
  fs::remove(base.path() / "agent");
  RunResult none = Check(base.path());
  EXPECT_EQ(66, none.status);
  EXPECT_FALSE(fs::exists(base.path() / "agent"));

  ASSERT_EQ(0, Install(base.path(), kStandardAnswerFile, {}).status);
  const fs::path config = base.path() / "agent" / "zarnagent.cfg";
  std::string text = ReadFile(config);
  text.replace(text.find("203.0.113.5"), 11, "203.0.113.256");
  WriteFile(config, text);
  RunResult faulty = Check(base.path());
  EXPECT_EQ(65, faulty.status);
  EXPECT_TRUE(faulty.err.starts_with("zarnagent.cfg:")) << faulty.err;

  RunOptions options;
  options.args = {"--check", "--answers", "answers.txt"};
  RunResult usage = RunProgram(base.path(), options);
  EXPECT_EQ(64, usage.status);
  EXPECT_EQ(AsPrinted("zarn-setup: --check takes no answers and changes nothing; try 'zarn-setup "
                      "--help'\n"),
            usage.err);
}

// An auditor needs only to read: --check and --show-answers run where the user may not write,
// while a run that would write says so before anything else.
TEST(Check, AReaderWhoMayNotWriteCanCheckAndShowAnswers) {
  SKIP_FOR_WINDOWS_PROGRAM("another user, or a directory closed by POSIX permissions");
  TempDir base;
  ASSERT_EQ(0, Install(base.path(), kStandardAnswerFile, {}).status);
  RunOptions options;
  if (geteuid() == 0) {
    // The installation stays root's; the reader is another user.
    ASSERT_EQ(0, chmod(base.path().c_str(), 0755));
    options.user = 65534;
  } else {
    ASSERT_EQ(0, chmod((base.path() / "agent").c_str(), 0555));
  }
  options.args = {"--check", "-C", "agent"};
  RunResult check = RunProgram(base.path(), options);
  if (options.user && (check.status == 126 || check.status == 127)) {
    GTEST_SKIP() << "cannot run as uid 65534 here";
  }
  EXPECT_EQ(3, check.status) << check.err;
  EXPECT_EQ("", check.err);

  options.args = {"--show-answers", "-C", "agent"};
  RunResult show = RunProgram(base.path(), options);
  EXPECT_EQ(0, show.status) << show.err;
  EXPECT_EQ(kStandardAnswerFile, show.out);

  options.args = {"--answers", "-", "-C", "agent"};
  options.input = kStandardAnswerFile;
  RunResult run = RunProgram(base.path(), options);
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("zarn-setup: cannot write in '" + fs::canonical(base.path() / "agent").string() + "': Permission denied\n",
            run.err);
}

}  // namespace
