// --answers: a file of named answers runs the install without a question. A valid one writes
// exactly what the equivalent interview writes; a faulty one is reported whole, line by line,
// and nothing at all is made.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

// The standard answers (tests/answers.h), named.
const std::string kStandardFile =
    "# The standard answers\n"
    "as2-name = ACME01\n"
    "external-address = 203.0.113.5:4080\n"
    "internal-address = 192.168.1.20:4080\n"
    "notification-address = 192.168.1.20:4081\n"
    "test-server-certificate = ACME01-Tovak\n"
    "partner-certificate = ACME01-Rararar\n"
    "state-code = TX\n"
    "city = Dallas\n"
    "organization = Acme\n";

// What the run prints of them: each answer taken, the comment left out.
const std::string kTaken = kStandardFile.substr(kStandardFile.find('\n') + 1);

RunResult RunWithAnswers(const fs::path& dir, const std::string& file_text,
                         std::vector<std::string> more_args = {}) {
  WriteFile(dir / "site.txt", file_text);
  RunOptions options;
  options.args = {"--answers", "site.txt", "-C", "agent"};
  options.args.insert(options.args.end(), more_args.begin(), more_args.end());
  options.input = StandardAnswers();  // Never read.
  return RunProgram(dir, options);
}

TEST(AnswerFile, GivesTheFilesOfTheEquivalentInterview) {
  TempDir interviewed;
  RunResult interview = RunProgram(interviewed.path(), StandardAnswers());
  ASSERT_EQ(0, interview.status) << interview.err;

  std::string crlf_bom = "\xEF\xBB\xBF";
  for (char c : kStandardFile) crlf_bom += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {kStandardFile, crlf_bom}) {
    TempDir dir;
    RunResult run = RunWithAnswers(dir.path(), text);
    const fs::path agent = dir.path() / "agent";
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    const std::string complete = "\n\n **** Configuration Complete **** \n\n";
    EXPECT_TRUE(run.out.starts_with(AsPrinted("\nInstalling in - " + ShownPath(agent) + "\n" +
                                              kTaken + complete + kCreatedFirst)))
        << run.out;
    ASSERT_EQ(ListTree(interviewed.path()), ListTree(agent));
    for (const std::string& entry : ListTree(agent)) {
      if (!entry.ends_with("/")) {
        EXPECT_EQ(ReadFile(interviewed.path() / entry), ReadFile(agent / entry)) << entry;
      }
    }
  }
}

// The command line's URL wins over the file's; the file's stands where the command line is
// silent.
TEST(AnswerFile, ReceivingUrlsFromTheFileAndTheCommandLine) {
  TempDir dir;
  RunResult run = RunWithAnswers(dir.path(),
                                 kStandardFile +
                                     "test-server-url = https://tovak.example/from-file\n"
                                     "partner-url = https://rar.example/from-file\n",
                                 {"--partner-url", "https://rar.example/from-command-line"});
  ASSERT_EQ(0, run.status) << run.err;
  const std::string config = ReadFile(dir.path() / "agent/zarnagent.cfg");
  EXPECT_NE(std::string::npos, config.find(" https://tovak.example/from-file ")) << config;
  EXPECT_NE(std::string::npos, config.find(" https://rar.example/from-command-line ")) << config;
  EXPECT_EQ(std::string::npos, config.find("rar.example/from-file")) << config;
  EXPECT_NE(std::string::npos, ReadFile(dir.path() / "agent/SendToTovakServer.cfg")
                                   .find(" https://tovak.example/from-file "));
}

TEST(AnswerFile, ProblemsAreReportedTogetherAndNothingIsMade) {
  auto replaced = [](const std::string& from, const std::string& to) {
    std::string text = kStandardFile;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  static const struct {
    std::string text;
    std::string err;
  } kRows[] = {
      {replaced("city = Dallas", "city = Austin;CN=evil.example"),
       "site.txt:9: city: \";\" and \"=\" are not allowed\n"},
      // A stray line after the e-mail answer, as in a positional file, no longer shifts anything.
      {replaced("notification-address = 192.168.1.20:4081\n",
                "notification-address = ops@acme.example\n4080\n"),
       "site.txt:6: Not a \"key = value\" line\n"},
      {kStandardFile + "as2-name = ACME02\norganisation = Acme\n",
       "site.txt:11: as2-name: Given again; first given on line 2\n"
       "site.txt:12: organisation: Unknown key\n"},
      {replaced("state-code = TX\n", "") + "external-address = 0.0.0.0:0\n",
       "site.txt:10: external-address: Given again; first given on line 3\n"
       "site.txt:10: state-code: Missing: add a line \"state-code = ...\"\n"},
      {replaced("as2-name = ACME01", "as2-name = -ACME01") + "partner-url = rar.example\n",
       "site.txt:2: as2-name: An AS2 name may not begin with \"-\" or \".\"\n"
       "site.txt:11: partner-url: Only an http:// or https:// URL is allowed\n"},
      // No lead byte beyond F4 begins a character; a state code is read as a typed line is.
      {replaced("city = Dallas", "city = Dal\xF5\x80\x80\x80las") + "test-server-url = http://@/\n",
       "site.txt:9: city: Only valid UTF-8 text is allowed\n"
       "site.txt:11: test-server-url: Only a host name or an IP address, then \":\" and a port "
       "if any, may follow the scheme\n"},
      {replaced("state-code = TX", "state-code = TX" + std::string(300, 'x')),
       "site.txt:8: state-code: Longer than 199 characters\n"},
      {replaced("partner-certificate = ACME01-Rararar", "partner-certificate = acme01-TOVAK"),
       "site.txt:7: partner-certificate: Each relationship needs its own certificate: the Tovak "
       "certificate name is not allowed here, in any letter case\n"},
      {replaced("notification-address = 192.168.1.20:4081",
                "notification-address = mailto:ops@acme.example") +
           "partner-url = http://rar.example:0443/\n",
       "site.txt:5: notification-address: Give the e-mail address without \"mailto:\"\n"
       "site.txt:11: partner-url: A port number may not begin with 0\n"},
  };
  for (const auto& row : kRows) {
    TempDir dir;
    RunResult run = RunWithAnswers(dir.path(), row.text);
    EXPECT_EQ(65, run.status) << row.text;
    EXPECT_EQ(AsPrinted(row.err), run.err) << row.text;
    EXPECT_EQ("", run.out) << row.text;
    EXPECT_EQ(std::vector<std::string>{"site.txt"}, ListTree(dir.path())) << row.text;
  }
}

// The partner's limit is a note on the line taken, not a refusal.
TEST(AnswerFile, AnAs2NameBeyondThePartnersLimitIsTakenWithANote) {
  for (size_t length : {32u, 33u}) {
    const std::string name(length, 'N');
    TempDir dir;
    std::string text = kStandardFile;
    text.replace(text.find("ACME01\n"), 6, name);
    RunResult run = RunWithAnswers(dir.path(), text);
    EXPECT_EQ(0, run.status) << run.err;
    const std::string note = length > 32 ? " (more than 32 characters: too long for Rar-Arar)" : "";
    EXPECT_NE(std::string::npos, run.out.find(AsPrinted("\nas2-name = " + name + note + "\n")))
        << run.out;
  }
}

TEST(AnswerFile, StandardInputAndAnUnreadableFile) {
  TempDir dir;
  RunOptions options;
  options.args = {"--answers", "-"};
  options.input = kStandardFile + "city = Dallas\n";
  RunResult run = RunProgram(dir.path(), options);
  EXPECT_EQ(65, run.status);
  EXPECT_EQ(AsPrinted("<stdin>:11: city: Given again; first given on line 9\n"), run.err);

  options.args = {"--answers", "missing.txt"};
  run = RunProgram(dir.path(), options);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ(AsPrinted("zarn-setup: cannot read 'missing.txt': No such file or directory\n"),
            run.err);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// What no answer file can be: one of megabytes.
TEST(AnswerFile, StandardInputOfMegabytesIsRefused) {
  SKIP_FOR_WINDOWS_PROGRAM("the system's words for a file too large");
  TempDir dir;
  RunOptions options;
  options.args = {"--answers", "-"};
  options.input = kStandardFile + std::string(2 << 20, '#');
  RunResult run = RunProgram(dir.path(), options);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("zarn-setup: cannot read standard input: File too large\n", run.err);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Only a regular file is read, or standard input: a FIFO (which would wait for a writer), a
// device or a directory is refused at once, without being opened.
TEST(AnswerFile, WhatIsNoRegularFileIsRefusedAtOnce) {
  SKIP_FOR_WINDOWS_PROGRAM("FIFOs and devices");
  TempDir dir;
  ASSERT_EQ(0, mkfifo((dir.path() / "fifo").c_str(), 0600));
  fs::create_directory(dir.path() / "directory");
  const struct {
    std::string path;
    std::string reason;
  } kRows[] = {
      {"fifo", "Not a regular file"},
      {"/dev/zero", "Not a regular file"},
      {"directory", "Is a directory"},
  };
  for (const auto& row : kRows) {
    RunOptions options;
    options.args = {"--answers", row.path, "-C", "agent"};
    RunResult run = RunProgram(dir.path(), options);
    EXPECT_EQ(1, run.status) << row.path;
    EXPECT_EQ("zarn-setup: cannot read '" + row.path + "': " + row.reason + "\n", run.err);
    EXPECT_EQ("", run.out) << row.path;
  }
  EXPECT_EQ((std::vector<std::string>{"directory/", "fifo"}), ListTree(dir.path()));
}

// As root: a file only root may read, behind another user's link, is not read, and none of its
// lines is echoed; nor is any line of a readable file that is no answer file.
TEST(AnswerFile, AnotherUsersLinkIsNotFollowedAndNoLineIsEchoed) {
  SKIP_FOR_WINDOWS_PROGRAM("users and links");
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to read behind another user's link";
  TempDir dir;
  const std::string kSecret = "root:$6$salt$secret-hash:19000:0:99999:7:::\n";
  WriteFile(dir.path() / "shadow", kSecret);
  fs::permissions(dir.path() / "shadow", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(dir.path() / "shared");
  ASSERT_EQ(0, chown((dir.path() / "shared").c_str(), 65534, 65534));
  const fs::path link = dir.path() / "shared" / "answers.txt";
  fs::create_symlink(dir.path() / "shadow", link);
  ASSERT_EQ(0, lchown(link.c_str(), 65534, 65534));
  RunOptions options;
  options.args = {"--answers", link.string(), "-C", "agent"};
  RunResult run = RunProgram(dir.path(), options);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("zarn-setup: cannot enter directory '" + link.string() +
                "': Is a symbolic link owned by another user, which is not followed\n",
            run.err);

  options.args = {"--answers", "shadow", "-C", "agent"};
  run = RunProgram(dir.path(), options);
  EXPECT_EQ(65, run.status);
  EXPECT_TRUE(run.err.starts_with("shadow:1: Not a \"key = value\" line\n")) << run.err;
  EXPECT_EQ(std::string::npos, run.err.find("secret")) << run.err;
  EXPECT_FALSE(fs::exists(dir.path() / "agent"));
}

// UTF-16, as Windows editors save "Unicode" text and PowerShell 5.1 redirects it: read as its
// text with its byte-order mark, in either order; without one it is said what to do.
TEST(AnswerFile, Utf16WithAByteOrderMarkIsReadAndWithoutOneRefused) {
  auto utf16 = [](const std::string& text, bool big_endian) {
    std::string bytes;
    for (char c : text) {
      bytes += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return bytes;
  };
  const std::string crlf = [] {
    std::string text;
    for (char c : kStandardFile) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return text;
  }();
  const struct {
    const char* name;
    std::string bytes;
    int status;
    std::string err;
  } kRows[] = {
      {"little-endian with its mark", "\xFF\xFE" + utf16(crlf, false), 0, ""},
      {"big-endian with its mark", "\xFE\xFF" + utf16(kStandardFile, true), 0, ""},
      {"without a mark", utf16(crlf, false), 65,
       "site.txt:1: saved as UTF-16 without a byte-order mark; save it as UTF-8\n"},
  };
  for (const auto& row : kRows) {
    TempDir dir;
    RunResult run = RunWithAnswers(dir.path(), row.bytes);
    EXPECT_EQ(row.status, run.status) << row.name << run.err;
    EXPECT_EQ(AsPrinted(row.err), run.err) << row.name;
    if (row.status == 0) {
      EXPECT_NE(std::string::npos, run.out.find(AsPrinted(kTaken))) << row.name << run.out;
    }
  }
}

}  // namespace
