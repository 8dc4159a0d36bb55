// Reruns keep what was never asked (the receiving URLs, the partner's certificate file) and the
// operator's edits; --show-answers tells an installation's answers, and --save-answers records a
// run's.

#include <gtest/gtest.h>

#include <map>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

// Every file below `dir` (not the answer files the tests keep there), by relative path.
std::map<std::string, std::string> InstalledFiles(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& path : ListTree(dir)) {
    if (!path.ends_with("/") && !path.ends_with(".txt")) files[path] = ReadFile(dir / path);
  }
  return files;
}

RunResult RunWith(const fs::path& dir, std::vector<std::string> args,
                  const std::string& input = "") {
  RunOptions options;
  options.args = std::move(args);
  options.input = input;
  return RunProgram(dir, options);
}

// The standard answers with another external port: a change a month later.
std::string AnswersWithPort(const std::string& port) {
  std::string answers = StandardAnswers();
  answers.replace(answers.find("4080"), 4, port);
  return answers;
}

TEST(Rerun, KeepsATestServerUrlGivenOnce) {
  TempDir dir;
  const std::string kUrl = "https://tovak.example:8443/as2";
  ASSERT_EQ(0, RunWith(dir.path(), {"--test-server-url", kUrl}, StandardAnswers()).status);
  const std::string pairing_before = ReadFile(dir.path() / "SendToTovakServer.cfg");

  RunResult rerun = RunWith(dir.path(), {}, AnswersWithPort("4090"));
  ASSERT_EQ(0, rerun.status) << rerun.err;
  for (const char* file : {"zarnagent.cfg", "SendToTovakServer.cfg"}) {
    const std::string contents = ReadFile(dir.path() / file);
    EXPECT_NE(std::string::npos, contents.find(" " + kUrl + " ")) << file;
    EXPECT_EQ(std::string::npos, contents.find("http://192.0.2.10:4080/")) << file;
  }
  // The pairing file changed with the port, so it must go to the test server's operators again.
  EXPECT_NE(pairing_before, ReadFile(dir.path() / "SendToTovakServer.cfg"));
  EXPECT_NE(std::string::npos,
            rerun.out.find(AsPrinted("to the Tovak test server's operators\n    again: this run "
                                     "changed it.\n")))
      << rerun.out;
  // Only the partner's placeholder is left to replace.
  EXPECT_EQ(std::string::npos, rerun.out.find("test-server-url=URL")) << rerun.out;
  EXPECT_NE(std::string::npos, rerun.out.find("partner-url=URL")) << rerun.out;
}

// The next steps of a rerun say what it changed that the operator must act on: a pairing file to
// send again, and the inbox of an AS2 name given up, which is kept.
TEST(Rerun, NextStepsSayWhatMustBeDoneAgain) {
  std::string other_city = StandardAnswers();
  other_city.replace(other_city.find("Dallas"), 6, "Austin");
  static const struct {
    const char* what;
    std::string answers;
    bool send_again;
    bool old_inbox;
  } kRows[] = {
      {"same answers", StandardAnswers(), false, false},
      {"another city", other_city, false, false},
      {"another external port", AnswersWithPort("4090"), true, false},
      {"another AS2 name", StandardAnswers("ACME02"), true, true},
  };
  const std::string kAgain = "to the Tovak test server's operators\n    again: this run changed it.\n";
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    ASSERT_EQ(0, RunWith(dir.path(), {}, StandardAnswers()).status);
    RunResult rerun = RunWith(dir.path(), {}, row.answers);
    ASSERT_EQ(0, rerun.status) << rerun.err;
    EXPECT_EQ(row.send_again, rerun.out.find(AsPrinted(kAgain)) != std::string::npos)
        << rerun.out;
    const std::string old_inbox =
        "The AS2 name was ACME01; its inbox, " + ShownPath(dir.path() / "inbox" / "ACME01") +
        ",\n    is kept: move what it holds, then remove it.\n";
    EXPECT_EQ(row.old_inbox, rerun.out.find(AsPrinted(old_inbox)) != std::string::npos)
        << rerun.out;
    EXPECT_TRUE(fs::is_directory(dir.path() / "inbox" / "ACME01"));
  }
}

TEST(Rerun, KeepsThePartnersCertificateFileAndWritesNoBackup) {
  TempDir dir;
  ASSERT_EQ(
      0, RunWith(dir.path(), {"--partner-certificate-file", "rararar-2026.cer"}, StandardAnswers())
             .status);
  for (const char* port : {"4090", "4091"}) {
    RunResult rerun = RunWith(dir.path(), {}, AnswersWithPort(port));
    ASSERT_EQ(0, rerun.status) << rerun.err;
    EXPECT_NE(std::string::npos, rerun.out.find(AsPrinted("    as rararar-2026.cer.\n")))
        << rerun.out;
    EXPECT_EQ(std::string::npos, rerun.out.find("replace PutRarararCertNameHere")) << rerun.out;
  }
  const std::string config = ReadFile(dir.path() / "zarnagent.cfg");
  EXPECT_NE(std::string::npos,
            config.find("08925485US00 ACME01 J -fCpki\\rararar-2026.cer</command>\r\n"));
  EXPECT_EQ(std::string::npos, config.find("PutRarararCertNameHere"));
  // Each configuration replaced was the program's own: none is kept.
  EXPECT_FALSE(fs::exists(dir.path() / "zarnagent.cfg.bak"));
}

// The edits the next steps ask for, made by hand in the files (the partner's certificate file
// and the receiving URLs), are answers to a rerun: kept, with no backup, and not asked for again.
TEST(Rerun, KeepsTheEditsTheNextStepsAskFor) {
  TempDir dir;
  ASSERT_EQ(0, RunWith(dir.path(), {}, StandardAnswers()).status);
  auto edit = [&dir](const char* file, const std::string& from, const std::string& to) {
    const fs::path path = dir.path() / file;
    std::string text = ReadFile(path);
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, from.size(), to);
    }
    WriteFile(path, text);
  };
  edit("zarnagent.cfg", "PutRarararCertNameHere", "rararar-2026.cer");
  edit("zarnagent.cfg", "http://198.51.100.20:4080/", "https://as2.rararar.example/in");
  for (const char* file : {"zarnagent.cfg", "SendToTovakServer.cfg"}) {
    edit(file, "http://192.0.2.10:4080/", "https://tovak.example/as2");
  }
  const std::string config = ReadFile(dir.path() / "zarnagent.cfg");
  const std::string pairing = ReadFile(dir.path() / "SendToTovakServer.cfg");

  for (const std::string& answers : {AnswersWithPort("4090"), StandardAnswers()}) {
    RunResult rerun = RunWith(dir.path(), {}, answers);
    ASSERT_EQ(0, rerun.status) << rerun.err;
    EXPECT_EQ(std::string::npos, rerun.out.find("PutRarararCertNameHere")) << rerun.out;
    EXPECT_EQ(std::string::npos, rerun.out.find("placeholder")) << rerun.out;
  }
  EXPECT_EQ(config, ReadFile(dir.path() / "zarnagent.cfg"));
  EXPECT_EQ(pairing, ReadFile(dir.path() / "SendToTovakServer.cfg"));
  EXPECT_FALSE(fs::exists(dir.path() / "zarnagent.cfg.bak"));
}

TEST(Rerun, KeepsEachHandEditInABackupOfItsOwn) {
  TempDir dir;
  ASSERT_EQ(0, RunWith(dir.path(), {}, StandardAnswers()).status);
  const fs::path config = dir.path() / "zarnagent.cfg";
  std::vector<std::string> edited;
  const std::vector<std::pair<std::string, std::string>> kEdits = {
      {"#\tfirst note\r\n", "zarnagent.cfg.bak"}, {"#\tsecond note\r\n", "zarnagent.cfg.bak.1"}};
  for (const auto& [note, backup] : kEdits) {
    edited.push_back(ReadFile(config) + note);
    WriteFile(config, edited.back());
    RunResult rerun = RunWith(dir.path(), {}, StandardAnswers());
    ASSERT_EQ(0, rerun.status) << rerun.err;
    EXPECT_NE(std::string::npos,
              rerun.out.find(AsPrinted("\nThe zarnagent.cfg it replaced held other lines; it is "
                                       "kept as " +
                                       backup + "\n")))
        << rerun.out;
  }
  EXPECT_EQ(edited[0], ReadFile(dir.path() / "zarnagent.cfg.bak"));
  EXPECT_EQ(edited[1], ReadFile(dir.path() / "zarnagent.cfg.bak.1"));
  EXPECT_EQ(ReadFixture("standard/zarnagent.cfg"), ReadFile(config));
}

TEST(ShowAnswers, PrintsAnAnswerFileThatWritesTheSameFiles) {
  TempDir dir;
  ASSERT_EQ(0, RunWith(dir.path(),
                       {"--partner-url", "http://as2.rararar.example/in",
                        "--partner-certificate-file", "rararar-2026.cer"},
                       // Longer than Rar-Arar takes: kept by confirming it with an empty line.
                       "ACME-" + std::string(40, 'L') + "\n" + StandardAnswers(""))
                   .status);
  RunResult shown = RunWith(dir.path(), {"--show-answers"});
  ASSERT_EQ(0, shown.status) << shown.err;
  EXPECT_EQ("", shown.err);
  EXPECT_EQ(AsPrinted("as2-name = ACME-" + std::string(40, 'L') +
                      "\n"
                      "external-address = 203.0.113.5:4080\n"
                      "internal-address = 192.168.1.20:4080\n"
                      "notification-address = 192.168.1.20:4081\n"
                      "test-server-certificate = ACME01-Tovak\n"
                      "partner-certificate = ACME01-Rararar\n"
                      "state-code = TX\n"
                      "city = Dallas\n"
                      "organization = Acme\n"
                      "partner-url = http://as2.rararar.example/in\n"
                      "partner-certificate-file = rararar-2026.cer\n"),
            shown.out);

  TempDir replay;
  WriteFile(replay.path() / "answers.txt", shown.out);
  RunResult replayed = RunWith(replay.path(), {"--answers", "answers.txt"});
  ASSERT_EQ(0, replayed.status) << replayed.err;
  EXPECT_EQ(InstalledFiles(dir.path()), InstalledFiles(replay.path()));
}

// Answers at the edges of the rules, given in an answer file as --show-answers prints them: read
// back, they are printed as given, and replayed they write the same files byte for byte.
TEST(ShowAnswers, AnswersAtTheLimitsReplayToTheSameFiles) {
  auto repeat = [](const std::string& unit, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += unit;
    return text;
  };
  // 199 characters each: the longest a question takes.
  const std::string host = repeat("h", 63) + "." + repeat("h", 63) + "." + repeat("h", 63) + "." +
                           repeat("h", 7);
  const std::string url_host = repeat("u", 63) + "." + repeat("v", 63) + "." + repeat("w", 63);
  const std::string email = repeat("o", 150) + "@" + repeat("m", 48);
  const std::string common =
      "test-server-certificate = ACME01-Tovak\n"
      "partner-certificate = ACME01-Rararar\n"
      "state-code = TX\n";
  const std::string rows[] = {
      // Address values hold a 199-character host name and a port.
      "as2-name = ACME01\n"
      "external-address = " + host + ":65535\n"
      "internal-address = " + host + ":1\n"
      "notification-address = https://" + url_host.substr(0, 191) + ":443\n" + common +
          "city = Dallas\norganization = Acme\n",
      // An e-mail address, and an IP address for the notifications.
      "as2-name = " + repeat("N", 199) + "\n"
      "external-address = 203.0.113.5:4080\n"
      "internal-address = 192.168.1.20:4080\n"
      "notification-address = " + email + "\n" + common +
          "city = " + repeat("\xE2\x82\xAC", 66) + "\norganization = S\xC3\xA3o-Paulo\n",
      "as2-name = ACME01\n"
      "external-address = agent.example.com:80\n"
      "internal-address = 10.0.0.1:4080\n"
      "notification-address = 10.0.0.1:4081\n"
      "test-server-certificate = " + repeat("c", 199) + "\n"
      "partner-certificate = Zertifikat-\xC3\xBC\n"
      "state-code = a1\n"
      "city = Dallas\n"
      "organization = " + repeat("z", 199) + "\n"
      "test-server-url = https://tovak.example:8443/as2\n"
      "partner-url = http://" + url_host.substr(0, 186) + ":5080/\n"
      "partner-certificate-file = " + repeat("f", 195) + ".cer\n",
  };
  for (const std::string& answers : rows) {
    SCOPED_TRACE(answers);
    TempDir dir;
    WriteFile(dir.path() / "given.txt", answers);
    RunResult run = RunWith(dir.path(), {"--answers", "given.txt"});
    ASSERT_EQ(0, run.status) << run.err;
    RunResult shown = RunWith(dir.path(), {"--show-answers"});
    ASSERT_EQ(0, shown.status) << shown.err;
    EXPECT_EQ(AsPrinted(answers), shown.out);

    TempDir replay;
    WriteFile(replay.path() / "shown.txt", shown.out);
    RunResult replayed = RunWith(replay.path(), {"--answers", "shown.txt"});
    ASSERT_EQ(0, replayed.status) << replayed.err;
    EXPECT_EQ(InstalledFiles(dir.path()), InstalledFiles(replay.path()));
  }
}

TEST(ShowAnswers, ReportsFilesOfTwoAs2NamesAndAnEmptyDirectory) {
  TempDir dir;
  TempDir other;
  ASSERT_EQ(0, RunWith(dir.path(), {}, StandardAnswers("ACME01")).status);
  ASSERT_EQ(0, RunWith(other.path(), {}, StandardAnswers("ACME02")).status);
  fs::copy_file(other.path() / "workorder" / "test1.wo", dir.path() / "workorder" / "test1.wo",
                fs::copy_options::overwrite_existing);

  RunResult shown = RunWith(dir.path(), {"--show-answers"});
  EXPECT_EQ(65, shown.status);
  EXPECT_EQ(AsPrinted("workorder/test1.wo:5: as2-name: \"ACME02\" here, but \"ACME01\" in "
                      "zarnagent.cfg:13\n"),
            shown.err);
  // What could be read is printed all the same.
  EXPECT_TRUE(shown.out.starts_with(AsPrinted("as2-name = ACME01\n"))) << shown.out;

  TempDir empty;
  RunResult none = RunWith(empty.path(), {"--show-answers"});
  EXPECT_EQ(66, none.status);
  EXPECT_EQ("", none.out);
  EXPECT_EQ(ListTree(empty.path()), std::vector<std::string>{});
  EXPECT_EQ(66, RunWith(empty.path(), {"--show-answers", "-C", "missing"}).status);
  EXPECT_FALSE(fs::exists(empty.path() / "missing"));
}

// An answer that cannot be read back is left out of what is printed, not printed empty: fed to
// --answers, the file says that it is missing rather than that it is empty.
TEST(ShowAnswers, LeavesOutAnAnswerThatCannotBeReadBack) {
  TempDir dir;
  ASSERT_EQ(0, RunWith(dir.path(), {}, StandardAnswers()).status);
  const fs::path subject = dir.path() / "workorder" / "addkeys2.wo";
  std::string text = ReadFile(subject);
  text.replace(text.find("L=Dallas;"), 9, "L=Dal=las;");
  WriteFile(subject, text);

  RunResult shown = RunWith(dir.path(), {"--show-answers"});
  EXPECT_EQ(65, shown.status);
  EXPECT_TRUE(shown.err.starts_with(AsPrinted("workorder/addkeys2.wo:5: city: "))) << shown.err;
  EXPECT_EQ(AsPrinted("as2-name = ACME01\n"
                      "external-address = 203.0.113.5:4080\n"
                      "internal-address = 192.168.1.20:4080\n"
                      "notification-address = 192.168.1.20:4081\n"
                      "test-server-certificate = ACME01-Tovak\n"
                      "partner-certificate = ACME01-Rararar\n"
                      "state-code = TX\n"
                      "organization = Acme\n"),
            shown.out);
}

TEST(SaveAnswers, AnInteractiveRunReplaysToTheSameBytes) {
  TempDir dir;
  RunResult run = RunWith(
      dir.path(), {"--save-answers", "saved.txt", "--test-server-url", "https://tovak.example/as2"},
      "ACME01\n"
      "2\nagent.example.com\n\n4080\n"  // A host name, confirmed, for the external address.
      "1\n192.168.1.20\n4080\n"
      "3\nops@acme.example\n"  // An e-mail address.
      "ACME01-Tovak\nACME01-Rararar\nTXAS\nDallas\nAcme\n");
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(
      "as2-name = ACME01\n"
      "external-address = agent.example.com:4080\n"
      "internal-address = 192.168.1.20:4080\n"
      "notification-address = ops@acme.example\n"
      "test-server-certificate = ACME01-Tovak\n"
      "partner-certificate = ACME01-Rararar\n"
      "state-code = TX\n"
      "city = Dallas\n"
      "organization = Acme\n"
      "test-server-url = https://tovak.example/as2\n",
      ReadFile(dir.path() / "saved.txt"));

  TempDir replay;
  fs::copy_file(dir.path() / "saved.txt", replay.path() / "saved.txt");
  RunResult replayed = RunWith(replay.path(), {"--answers", "saved.txt"});
  ASSERT_EQ(0, replayed.status) << replayed.err;
  EXPECT_EQ(InstalledFiles(dir.path()), InstalledFiles(replay.path()));
}

TEST(SaveAnswers, AnUnwritablePlaceIsSaidBeforeTheFirstQuestion) {
  TempDir dir;
  RunResult run =
      RunWith(dir.path(), {"--save-answers", "no-such-dir/saved.txt"}, StandardAnswers());
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find("no-such-dir")) << run.err;
  EXPECT_EQ(std::string::npos, run.out.find("AS2")) << run.out;
  EXPECT_FALSE(fs::exists(dir.path() / "zarnagent.cfg"));
}

// A failure to save after the last answer (here a file-size limit that the answers pass, as
// a full disk would) stops the run before anything is replaced.
TEST(SaveAnswers, AFailureToSaveWritesNothing) {
  SKIP_FOR_WINDOWS_PROGRAM("a file-size limit");
  TempDir dir;
  fs::create_directories(dir.path() / "elsewhere");
  RunOptions options;
  options.args = {"--save-answers", "elsewhere/saved.txt"};
  options.input = StandardAnswers();
  options.file_size_limit = 16;
  RunResult run = RunProgram(dir.path(), options);
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find("zarn-setup: the answers were not saved: ")) << run.err;
  EXPECT_FALSE(fs::exists(dir.path() / "zarnagent.cfg"));
  EXPECT_EQ((std::vector<std::string>{"elsewhere/"}), ListTree(dir.path()));
}

}  // namespace
