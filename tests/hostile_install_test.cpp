// What another account can do to a run that reads an installation back or saves its answers:
// links put in the way of the files the program writes, files of the set grown huge, bytes that
// would act on the operator's terminal, and answers saved over the installation's own files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

RunResult RunWith(const fs::path& dir, std::vector<std::string> args,
                  const std::string& input = "") {
  RunOptions options;
  options.args = std::move(args);
  options.input = input;
  return RunProgram(dir, options);
}

// The answers are staged under a name of their own, made afresh and exclusively beside the
// answer file: links planted at names another account could predict neither stop the save nor
// are written through, and the saved file is a regular file readable by all but written by its
// owner alone, whatever the umask. The run says where the answers went; with --json on standard
// error, which the report leaves to people.
TEST(SaveAnswers, StagesUnderAFreshNameAndSaysWhereTheyWent) {
  SKIP_FOR_WINDOWS_PROGRAM("symbolic links and the umask");
  TempDir dir;
  const fs::path victim = dir.path() / "victim";
  const fs::path saved = dir.path() / "shared" / "saved.txt";
  fs::create_directories(saved.parent_path());
  fs::create_directories(dir.path() / "agent");
  WriteFile(dir.path() / "answers.txt", kStandardAnswerFile);
  WriteFile(victim, "root's own\n");
  for (int n = 0; n < 100; ++n) {
    const std::string planted = saved.string() + ".zarn-tmp-" + std::to_string(n);
    ASSERT_EQ(0, symlink(victim.c_str(), planted.c_str()));
  }
  const auto planted = ListTree(saved.parent_path());
  for (const bool json : {false, true}) {
    fs::remove(saved);
    RunOptions options;
    options.args = {"--dry-run", "--answers", "../answers.txt", "--save-answers", saved.string()};
    if (json) options.args.push_back("--json");
    options.umask = 0;
    RunResult run = RunProgram(dir.path() / "agent", options);
    EXPECT_EQ(3, run.status) << run.err;
    const std::string said = "\nAnswers saved to " + saved.string() + "\n";
    EXPECT_NE(std::string::npos, (json ? run.err : run.out).find(json ? said.substr(1) : said))
        << json << run.out << run.err;
    EXPECT_EQ(kStandardAnswerFile, ReadFile(saved));
    struct stat info;
    ASSERT_EQ(0, lstat(saved.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(0644u, info.st_mode & 07777);
    EXPECT_EQ("root's own\n", ReadFile(victim));
    std::vector<std::string> after = planted;
    after.push_back("saved.txt");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, ListTree(saved.parent_path()));
  }
}

// As root, in a directory another user owns: the owner's link on the way to the answer file, a
// device, a FIFO or a socket where it would go. Each is refused before the first question, and
// nothing is written there or where the link leads.
TEST(SaveAnswers, RefusesAnotherUsersLinkAndWhatIsNoRegularFile) {
  SKIP_FOR_WINDOWS_PROGRAM("users, links and device nodes");
  // Another user's link and a device node need root; a FIFO and a link of one's own do not.
  const bool root = geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  TempDir dir;
  const fs::path agent = dir.path() / "agent";
  const fs::path private_dir = dir.path() / "root-only";
  fs::create_directories(agent);
  fs::create_directories(private_dir);
  fs::permissions(private_dir, fs::perms::owner_all);
  WriteFile(private_dir / "answers.txt", "root's own\n");
  if (root) {
    ASSERT_EQ(0, chown(agent.c_str(), kNobody, kNobody));
    ASSERT_EQ(0, symlink(private_dir.c_str(), (agent / "log").c_str()));
    ASSERT_EQ(0, lchown((agent / "log").c_str(), kNobody, kNobody));
    // A device node of the test's own, never the machine's /dev/null.
    ASSERT_EQ(0, mknod((dir.path() / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)));
    // Root's own link to the device is followed, and the device refused.
    fs::create_symlink(dir.path() / "null", dir.path() / "to-null");
  }
  ASSERT_EQ(0, mkfifo((dir.path() / "fifo").c_str(), 0666));
  // The user's own link to the FIFO is followed, and the FIFO refused.
  fs::create_symlink(dir.path() / "fifo", dir.path() / "to-fifo");
  auto not_regular = [](const fs::path& place) {
    return "zarn-setup: cannot write '" + place.string() + "': Not a regular file\n";
  };
  const struct {
    fs::path place;
    std::string said;
    bool needs_root;
  } kRows[] = {
      {agent / "log" / "answers.txt",
       "zarn-setup: cannot enter directory '" + (agent / "log").string() +
           "': Is a symbolic link owned by another user, which is not followed\n",
       true},
      {dir.path() / "null", not_regular(dir.path() / "null"), true},
      {dir.path() / "to-null", not_regular(dir.path() / "to-null"), true},
      {dir.path() / "fifo", not_regular(dir.path() / "fifo"), false},
      {dir.path() / "to-fifo", not_regular(dir.path() / "to-fifo"), false},
  };
  const auto before = ListTree(agent);
  std::string skipped;
  for (const auto& row : kRows) {
    if (row.needs_root && !root) {
      skipped += (skipped.empty() ? "" : ", ") + row.place.filename().string();
      continue;
    }
    RunOptions options;
    options.args = {"--save-answers", row.place.string()};
    options.input = StandardAnswers();
    RunResult run = RunProgram(agent, options);
    EXPECT_EQ(2, run.status) << row.place;
    EXPECT_EQ(row.said, run.err) << row.place;
    EXPECT_EQ(std::string::npos, run.out.find("AS2")) << row.place << run.out;
  }
  EXPECT_EQ("root's own\n", ReadFile(private_dir / "answers.txt"));
  EXPECT_EQ(before, ListTree(agent));
  struct stat info;
  ASSERT_EQ(0, lstat((dir.path() / "fifo").c_str(), &info));
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  if (!root) GTEST_SKIP() << "needs root, not run: " << skipped;
  ASSERT_EQ(0, lstat((dir.path() / "null").c_str(), &info));
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// The answers saved as a file of the installation would be overwritten by the run, or, in a dry
// run that writes nothing else, would take the place of the operator's configuration. Such a
// place is refused before the first question, as an unwritable one is.
TEST(SaveAnswers, RefusesAFileOfTheInstallation) {
  TempDir dir;
  ASSERT_EQ(0, RunWith(dir.path(), {}, StandardAnswers()).status);
  const std::string hand_edited = ReadFile(dir.path() / "zarnagent.cfg") + "# the operator's\n";
  WriteFile(dir.path() / "zarnagent.cfg", hand_edited);
  const std::string work_order = ReadFile(dir.path() / "workorder" / "test1.wo");
  const auto before = ListTree(dir.path());
  const struct {
    std::vector<std::string> args;
  } kRows[] = {
      {{"--dry-run", "--save-answers", "zarnagent.cfg"}},
      {{"--save-answers", "zarnagent.cfg"}},
      {{"--save-answers", "workorder/test1.wo"}},
      {{"-n", "--save-answers", "workorder/../SendToTovakServer.cfg"}},
      {{"--save-answers", "../" + dir.path().filename().string() + "/workorder/tovak.wo"}},
      {{"--save-answers", ".zarn-setup.lock"}},  // Removed with the lock after the commit.
  };
  for (const auto& row : kRows) {
    const std::string pairing = ReadFile(dir.path() / "SendToTovakServer.cfg");
    const std::string tovak = ReadFile(dir.path() / "workorder" / "tovak.wo");
    RunResult run = RunWith(dir.path(), row.args, StandardAnswers("ACME02"));
    const std::string& place = row.args.back();
    EXPECT_EQ(2, run.status) << place;
    EXPECT_NE(std::string::npos, run.err.find("zarn-setup: cannot write '")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("a file of the installation")) << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("AS2")) << place << run.out;
    EXPECT_EQ(hand_edited, ReadFile(dir.path() / "zarnagent.cfg")) << place;
    EXPECT_EQ(work_order, ReadFile(dir.path() / "workorder" / "test1.wo")) << place;
    EXPECT_EQ(pairing, ReadFile(dir.path() / "SendToTovakServer.cfg")) << place;
    EXPECT_EQ(tovak, ReadFile(dir.path() / "workorder" / "tovak.wo")) << place;
    EXPECT_EQ(before, ListTree(dir.path())) << place;
  }
  // Where a directory of the set is to be made, even in a directory that holds nothing yet.
  TempDir empty;
  RunResult in_the_way = RunWith(empty.path(), {"-n", "--save-answers", "pki"}, StandardAnswers());
  EXPECT_EQ(2, in_the_way.status);
  EXPECT_NE(std::string::npos, in_the_way.err.find("a directory of the installation"))
      << in_the_way.err;
  EXPECT_EQ(std::vector<std::string>{}, ListTree(empty.path()));
  // A file beside them that is not of the set is a place like any other.
  RunResult run =
      RunWith(dir.path(), {"-n", "--save-answers", "zarnagent.cfg.txt"}, StandardAnswers());
  EXPECT_EQ(3, run.status) << run.err;  // The operator's line would go.
  EXPECT_EQ(kStandardAnswerFile, ReadFile(dir.path() / "zarnagent.cfg.txt"));
}

// A zarnagent.cfg grown huge (by a runaway process, or by another account) cannot be read back;
// a rerun keeps it as a backup like any file it cannot read back, without taking it into memory.
TEST(Rerun, KeepsAHugeConfigurationWithoutReadingItWhole) {
  SKIP_FOR_WINDOWS_PROGRAM("an address-space limit");
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#endif
#endif
  TempDir dir;
  ASSERT_EQ(0, RunWith(dir.path(), {}, StandardAnswers()).status);
  // Sparse: it takes no room on the disk.
  fs::resize_file(dir.path() / "zarnagent.cfg", rlim_t{4} << 30);
  RunOptions options;
  options.input = StandardAnswers();
  options.memory_limit = rlim_t{1} << 30;
  RunResult rerun = RunProgram(dir.path(), options);
  EXPECT_EQ(0, rerun.status) << rerun.err;
  EXPECT_EQ(0, rerun.signal);
  EXPECT_NE(std::string::npos, rerun.out.find("it is kept as zarnagent.cfg.bak\n")) << rerun.out;
  EXPECT_EQ(rlim_t{4} << 30, fs::file_size(dir.path() / "zarnagent.cfg.bak"));
  EXPECT_NE(std::string::npos, ReadFile(dir.path() / "zarnagent.cfg").find("</xml>"));
}

// A diff shows lines of files another account may have written. Bytes that would act on the
// operator's terminal (ESC, BEL, a CR within a line, C1 controls and bytes that are no UTF-8,
// which a terminal that is not UTF-8 takes for C1 controls) are shown as "?"; a TAB, which the
// files hold, and UTF-8 text stay as they are.
TEST(Diff, ShowsNoByteThatActsOnTheTerminal) {
  TempDir dir;
  ASSERT_EQ(0, RunWith(dir.path(), {}, StandardAnswers()).status);
  WriteFile(dir.path() / "zarnagent.cfg", ReadFile(dir.path() / "zarnagent.cfg") +
                                              "# \x1b]0;owned\x07 tab\there caf\xc3\xa9 \x9b"
                                              "2J \xc2\x9b"
                                              "2J cr\rhidden\r\n");
  const std::string kShown = "\n-# ?]0;owned? tab\there caf\xc3\xa9 ?2J ?2J cr?hidden\n";
  const struct {
    std::vector<std::string> args;
    std::string input;
  } kRows[] = {
      {{"--check", "--diff"}, ""},
      {{"--dry-run", "--diff"}, StandardAnswers()},
  };
  for (const auto& row : kRows) {
    RunResult run = RunWith(dir.path(), row.args, row.input);
    EXPECT_EQ(3, run.status) << row.args[0] << run.err;
    EXPECT_NE(std::string::npos, run.out.find(AsPrinted(kShown))) << row.args[0] << run.out;
    for (const char* acting : {"\x1b", "\x07", "\x9b", "d\rh"}) {
      EXPECT_EQ(std::string::npos, run.out.find(acting)) << row.args[0];
    }
  }
}

// A directory's name is another account's to choose: what of it would act on the operator's
// terminal (ESC, BEL) is shown as "?" wherever the run names the installation directory.
TEST(Transcript, ShowsNoByteOfTheDirectoryNameThatActsOnTheTerminal) {
  SKIP_FOR_WINDOWS_PROGRAM("control characters in file names");
  TempDir dir;
  const fs::path agent = dir.path() / "agent\x1b]0;owned\x07";
  fs::create_directory(agent);
  const std::string shown = (dir.path() / "agent?]0;owned?").string();
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> said;
  } kRows[] = {
      {{},
       StandardAnswers(),
       {"\nInstalling in - " + shown + "\n", "place it in " + shown + "/pki"}},
      {{"--check"}, "", {"\nChecking - " + shown + "\n"}},
      {{"--dry-run"}, StandardAnswers("ACME02"), {"\nInstalling in - " + shown + "\n"}},
  };
  for (const auto& row : kRows) {
    RunOptions options;
    options.args = row.args;
    options.input = row.input;
    RunResult run = RunProgram(agent, options);
    EXPECT_NE(-1, run.status) << run.err;
    for (const std::string& said : row.said) {
      EXPECT_NE(std::string::npos, run.out.find(said)) << said << run.out;
    }
    EXPECT_EQ(std::string::npos, run.out.find_first_of("\x1b\x07")) << run.out;
    EXPECT_EQ(std::string::npos, run.err.find_first_of("\x1b\x07")) << run.err;
  }
}

// --show-answers > answers.txt on a full disk: the answer file is its output, so an output
// that could not be written is a failure, not an empty answer file and status 0.
TEST(ShowAnswers, FailsWhenItsOutputCannotBeWritten) {
  SKIP_FOR_WINDOWS_PROGRAM("/dev/full");
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  ASSERT_EQ(0, RunWith(dir.path(), {}, StandardAnswers()).status);
  for (const std::string json : {"", " --json"}) {
    const std::string command = "cd '" + dir.path().string() + "' && '" + ProgramFile() +
                                "' --show-answers" + json + " >/dev/full 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << json;
    EXPECT_EQ(2, WEXITSTATUS(status)) << json;
    EXPECT_EQ("zarn-setup: cannot write standard output: No space left on device\n",
              ReadFile(dir.path() / "err.txt"))
        << json;
  }
}

// A place where a file can be made but that the saved answers cannot replace is said before the
// first question too: a directory there, or, in a sticky directory such as /tmp, another user's
// file.
TEST(SaveAnswers, APlaceThatCannotBeReplacedIsSaidBeforeTheFirstQuestion) {
  TempDir dir;
  fs::create_directories(dir.path() / "agent");
  fs::create_directories(dir.path() / "saved");
  struct Row {
    std::string place;
    std::optional<uid_t> user;
    std::string reason;
  };
  std::vector<Row> rows = {{"../saved", std::nullopt, "Is a directory"}};
  if (!ProgramIsWindows() && geteuid() == 0) {
    fs::create_directories(dir.path() / "shared");
    fs::permissions(dir.path() / "shared", fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read |
                                    fs::perms::others_exec | fs::perms::group_read |
                                    fs::perms::group_exec);
    fs::permissions(dir.path() / "agent", fs::perms::all);
    WriteFile(dir.path() / "shared" / "saved.txt", "root's answers\n");
    // Writable by all: only the sticky directory keeps it from being replaced.
    fs::permissions(dir.path() / "shared" / "saved.txt",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    rows.push_back({"../shared/saved.txt", 65534, "Operation not permitted"});
  }
  for (const Row& row : rows) {
    RunOptions options;
    options.args = {"--save-answers", row.place};
    options.input = StandardAnswers();
    options.user = row.user;
    RunResult run = RunProgram(dir.path() / "agent", options);
    EXPECT_EQ(2, run.status) << row.place;
    EXPECT_NE(std::string::npos, run.err.find(AsPrinted("': " + row.reason + "\n"))) << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("AS2")) << row.place << run.out;
    EXPECT_EQ(std::vector<std::string>{}, ListTree(dir.path() / "agent")) << row.place;
  }
  if (rows.size() == 1) GTEST_SKIP() << "another user's file needs root to set up";
}

// A directory of the set that only needs to exist (nothing is written in it) may be a link to a
// directory elsewhere, but a file, a FIFO or a link that leads to no directory in its place makes
// the run fail: a dry run says so with the run's own words, and --check finds it, rather than
// "nothing would change" and no finding.
TEST(Plan, AFileWhereADirectoryOnlyNeedsToExistFailsTheRun) {
  TempDir dir;
  WriteFile(dir.path() / "answers.txt", kStandardAnswerFile);
  ASSERT_EQ(0, RunWith(dir.path(), {"--answers", "answers.txt"}).status);
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directory(elsewhere);
  static const struct {
    const char* name;
    bool posix_only;     // FIFOs and symbolic links.
    const char* reason;  // Empty: the run keeps it.
    void (*block)(const fs::path& at, const fs::path& elsewhere);
  } kRows[] = {
      {"log", false, "Not a directory",
       [](const fs::path& at, const fs::path&) { WriteFile(at, "not a directory\n"); }},
      {"pki", true, "Not a directory",
       [](const fs::path& at, const fs::path&) { ASSERT_EQ(0, mkfifo(at.c_str(), 0644)); }},
      {"error", true, "Not a directory",
       [](const fs::path& at, const fs::path& elsewhere) {
         fs::create_symlink(elsewhere / "absent", at);
       }},
      {"notice", true, "Not a directory",
       [](const fs::path& at, const fs::path&) { fs::create_symlink("../zarnagent.cfg", at); }},
      {"receipt", true, "Not a directory",
       [](const fs::path& at, const fs::path& elsewhere) {
         ASSERT_EQ(0, mkfifo((elsewhere / "fifo").c_str(), 0644));
         fs::create_symlink(elsewhere / "fifo", at);
       }},
      {"outbox/tovak", true, "Too many levels of symbolic links",
       [](const fs::path& at, const fs::path&) { fs::create_symlink("tovak", at); }},
      {"outbox/08925485US00", true, "",
       [](const fs::path& at, const fs::path& elsewhere) {
         fs::create_directory_symlink(elsewhere, at);
       }},
  };
  for (const auto& row : kRows) {
    if (row.posix_only && ProgramIsWindows()) continue;
    fs::remove(dir.path() / row.name);
    row.block(dir.path() / row.name, elsewhere);
  }
  RunResult dry_run = RunWith(dir.path(), {"--dry-run", "--answers", "answers.txt"});
  RunResult check = RunWith(dir.path(), {"--check"});
  RunResult run = RunWith(dir.path(), {"--answers", "answers.txt"});
  EXPECT_EQ(2, dry_run.status) << dry_run.out;
  EXPECT_EQ(3, check.status);
  EXPECT_EQ(2, run.status);
  for (const auto& row : kRows) {
    if (row.posix_only && ProgramIsWindows()) continue;
    SCOPED_TRACE(row.name);
    const std::string failure =
        "zarn-setup: cannot create directory '" + std::string(row.name) + "': ";
    const std::string finding = std::string(row.name) + ": modified: not what a run would write: ";
    if (*row.reason == '\0') {
      EXPECT_EQ(std::string::npos, dry_run.err.find(failure)) << dry_run.err;
      EXPECT_EQ(std::string::npos, run.err.find(failure)) << run.err;
      EXPECT_EQ(std::string::npos, check.out.find(finding)) << check.out;
      continue;
    }
    const std::string reason = AsPrinted(row.reason + std::string("\n"));
    EXPECT_NE(std::string::npos, dry_run.err.find(failure + reason)) << dry_run.err;
    EXPECT_NE(std::string::npos, run.err.find(failure + reason)) << run.err;
    EXPECT_NE(std::string::npos, check.out.find(finding + reason)) << check.out;
  }
}

}  // namespace

namespace {

// A directory on the way to the answer file, or to where answers are saved, need only be
// searchable, as for any path: a home directory that even its owner may not read (mode 111) is
// gone through, not read.
TEST(GivenFiles, ADirectoryOnTheWayNeedOnlyBeSearchable) {
  SKIP_FOR_WINDOWS_PROGRAM("POSIX permissions");
  TempDir dir;
  const fs::path home = dir.path() / "home";
  fs::create_directories(home / "ops" / "saved");
  WriteFile(home / "ops" / "answers.txt", kStandardAnswerFile);
  RunOptions options;
  options.args = {"--answers", (home / "ops" / "answers.txt").string(), "--save-answers",
                  (home / "ops" / "saved" / "again.txt").string(), "-C", "agent"};
  if (geteuid() == 0) {
    // As another user, for whom the mode is what counts.
    for (const fs::path& path : {dir.path(), home, home / "ops", home / "ops" / "saved"}) {
      ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));
    }
    ASSERT_EQ(0, chown((home / "ops" / "answers.txt").c_str(), 65534, 65534));
    options.user = 65534;
  }
  ASSERT_EQ(0, chmod(home.c_str(), 0111));
  ASSERT_EQ(0, chmod((home / "ops").c_str(), 0711));
  const RunResult run = RunProgram(dir.path(), options);
  chmod(home.c_str(), 0755);
  chmod((home / "ops").c_str(), 0755);
  if (options.user && (run.status == 126 || run.status == 127)) {
    GTEST_SKIP() << "cannot run as uid 65534 here";
  }
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(kStandardAnswerFile, ReadFile(home / "ops" / "saved" / "again.txt"));
}

}  // namespace
