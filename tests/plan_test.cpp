// What a run changes: a committing run lists what it created, replaced and left unchanged, and
// --dry-run says the same of a run it does not make, writing and making nothing, with status 3
// when something would change and 0 when nothing would.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kDryRun = "\n\n **** Dry Run: nothing written **** \n\n";

// The standard answer file with the line of `key` replaced.
std::string WithAnswer(const std::string& key, const std::string& value) {
  std::string text = kStandardAnswerFile;
  const size_t start = text.find(key + " = ");
  text.replace(start, text.find('\n', start) - start, key + " = " + value);
  return text;
}

// Runs with `answers` as the answer file, in `dir` below `base`.
RunResult RunAnswered(const fs::path& base, const std::string& answers,
                      std::vector<std::string> more_args = {}, const std::string& dir = "agent") {
  WriteFile(base / "answers.txt", answers);
  RunOptions options;
  options.args = {"--answers", "answers.txt", "-C", dir};
  options.args.insert(options.args.end(), more_args.begin(), more_args.end());
  return RunProgram(base, options);
}

// The lines of `text` that name an entry with `word` ("would replace"), their paths only.
std::vector<std::string> Listed(const std::string& text, const std::string& word) {
  std::vector<std::string> paths;
  const std::string mark = AsPrinted("\n  " + word + " ");
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    const size_t start = text.find_first_not_of(' ', at + mark.size());
    std::string path = text.substr(start, text.find_first_of("\r\n", start) - start);
    // Shown as the system shows paths (with "\\" on Windows), compared with "/".
    EXPECT_EQ(path, ShownRelative(path)) << "a path not shown as the system shows paths";
    for (char& c : path) c = c == '\\' ? '/' : c;
    paths.push_back(path);
  }
  return paths;
}

// Every file below `dir` and its bytes.
std::vector<std::pair<std::string, std::string>> Snapshot(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& entry : ListTree(dir)) {
    files.emplace_back(entry, entry.ends_with("/") ? "" : ReadFile(dir / entry));
  }
  return files;
}

// In a directory that does not exist, not even it is made; everything would be created.
TEST(DryRun, InAMissingDirectoryMakesNothingAndWouldCreateAll) {
  TempDir base;
  RunResult run = RunAnswered(base.path(), kStandardAnswerFile, {"--dry-run"}, "new/agent");
  EXPECT_EQ(3, run.status) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ(std::vector<std::string>{"answers.txt"}, ListTree(base.path()));
  EXPECT_TRUE(run.out.starts_with(
      AsPrinted("\nInstalling in - " + ShownPath(base.path() / "new" / "agent") + "\n")))
      << run.out;
  EXPECT_NE(std::string::npos,
            run.out.find(AsPrinted(kDryRun + "Files and directories:\n"
                                             "  would create   zarnagent.cfg\n")))
      << run.out;
  EXPECT_EQ(25u, Listed(run.out, "would create").size()) << run.out;
  EXPECT_EQ(std::string::npos, run.out.find("Configuration Complete"));
  EXPECT_EQ(std::string::npos, run.out.find("Next steps"));

  // The same in an empty directory that is there, by its short option.
  TempDir empty;
  RunOptions options;
  options.args = {"-n"};
  options.input = StandardAnswers();
  run = RunProgram(empty.path(), options);
  EXPECT_EQ(3, run.status) << run.err;
  EXPECT_EQ(std::vector<std::string>{}, ListTree(empty.path()));
  EXPECT_EQ(25u, Listed(run.out, "would create").size()) << run.out;
}

// After a run, the same answers change nothing, and a committing run says so.
TEST(DryRun, AfterARunWithTheSameAnswersNothingWouldChange) {
  TempDir base;
  RunResult first = RunAnswered(base.path(), kStandardAnswerFile);
  ASSERT_EQ(0, first.status) << first.err;
  EXPECT_EQ(25u, Listed(first.out, "created").size()) << first.out;
  const auto before = Snapshot(base.path() / "agent");

  RunResult dry = RunAnswered(base.path(), kStandardAnswerFile, {"-n"});
  EXPECT_EQ(0, dry.status) << dry.err;
  EXPECT_TRUE(
      dry.out.ends_with(AsPrinted(kDryRun + "Files and directories: nothing would change\n"
                                            "Plan: 0 to create, 0 to replace, 25 unchanged.\n")))
      << dry.out;
  EXPECT_EQ(before, Snapshot(base.path() / "agent"));

  RunResult again = RunAnswered(base.path(), kStandardAnswerFile);
  EXPECT_EQ(0, again.status) << again.err;
  EXPECT_NE(std::string::npos,
            again.out.find(AsPrinted(" **** Configuration Complete **** \n\n"
                                     "Files and directories: nothing changed\n"
                                     "0 created, 0 replaced, 25 unchanged.\n\nNext steps:\n")))
      << again.out;
}

// One answer changed: the dry run names as to be replaced exactly the files that a run with it
// writes differently, and a new directory as to be created, and --diff shows each such file's
// changed lines; then the committing run does that.
TEST(DryRun, OneAnswerChangedNamesExactlyTheFilesItTouches) {
  static const struct {
    std::string key;
    std::string value;
    std::string old_value;  // As the files hold it.
  } kRows[] = {
      {"city", "Austin", "Dallas"},
      {"external-address", "as2.acme.example:4443", "203.0.113.5:4080"},
      {"partner-certificate", "ACME01-Rar2", "ACME01-Rararar"},
      {"as2-name", "ACME02", "ACME01"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.key);
    TempDir base;
    ASSERT_EQ(0, RunAnswered(base.path(), kStandardAnswerFile).status);
    const std::string changed = WithAnswer(row.key, row.value);
    TempDir elsewhere;
    ASSERT_EQ(0, RunAnswered(elsewhere.path(), changed).status);
    std::vector<std::string> differing;
    std::vector<std::string> new_dirs;
    for (const std::string& entry : ListTree(elsewhere.path() / "agent")) {
      const fs::path old_path = base.path() / "agent" / entry;
      if (!fs::exists(old_path)) {
        new_dirs.push_back(entry);
      } else if (!entry.ends_with("/") &&
                 ReadFile(old_path) != ReadFile(elsewhere.path() / "agent" / entry)) {
        differing.push_back(entry);
      }
    }
    ASSERT_FALSE(differing.empty());
    const auto before = Snapshot(base.path() / "agent");

    RunResult dry = RunAnswered(base.path(), changed, {"--dry-run", "--diff"});
    EXPECT_EQ(3, dry.status) << dry.err;
    EXPECT_EQ(before, Snapshot(base.path() / "agent"));
    std::vector<std::string> replaced = Listed(dry.out, "would replace");
    std::sort(replaced.begin(), replaced.end());
    EXPECT_EQ(differing, replaced) << dry.out;
    EXPECT_EQ(new_dirs, Listed(dry.out, "would create")) << dry.out;
    // One diff for each, its lines without their CR.
    for (const std::string& file : differing) {
      EXPECT_NE(std::string::npos, dry.out.find(AsPrinted("\n--- " + file + "\tinstalled\n+++ " +
                                                          file + "\tnew\n@@ -")))
          << file;
    }
    size_t diffs = 0;
    for (size_t at = dry.out.find("\n--- "); at != std::string::npos;
         at = dry.out.find("\n--- ", at + 1)) {
      ++diffs;
    }
    EXPECT_EQ(differing.size(), diffs);
    // A line of the diff that `mark` begins and that holds `value`.
    auto changed_line = [&dry](char mark, const std::string& value) {
      for (size_t line = dry.out.find(std::string("\n") + mark); line != std::string::npos;
           line = dry.out.find(std::string("\n") + mark, line + 1)) {
        const size_t end = dry.out.find('\n', line + 1);
        if (dry.out.substr(line, end - line).find(value) != std::string::npos) return true;
      }
      return false;
    };
    EXPECT_TRUE(changed_line('-', row.old_value)) << dry.out;
    EXPECT_TRUE(changed_line('+', row.value.substr(0, row.value.find(':')))) << dry.out;
    if (!ProgramIsWindows()) {
      EXPECT_EQ(std::string::npos, dry.out.find('\r'));
    }

    RunResult run = RunAnswered(base.path(), changed);
    EXPECT_EQ(0, run.status) << run.err;
    replaced = Listed(run.out, "replaced");
    std::sort(replaced.begin(), replaced.end());
    EXPECT_EQ(differing, replaced) << run.out;
    EXPECT_EQ(new_dirs, Listed(run.out, "created")) << run.out;
  }
}

// The list ends with its totals: a dry run's plan, with the command that carries it out when
// it would change anything, and a run's account of what it did.
TEST(DryRun, EndsWithThePlanAndARunWithWhatItDid) {
  static const struct {
    const char* what;
    std::string answers;
    std::string plan;  // What the dry run ends with.
    std::string done;  // What the run that follows ends its list with.
  } kRows[] = {
      {"a fresh install", kStandardAnswerFile,
       "Plan: 25 to create, 0 to replace, 0 unchanged.\n"
       "To apply it, run the same command without --dry-run:\n"
       "  zarn-setup --answers answers.txt -C agent\n",
       "25 created, 0 replaced, 0 unchanged.\n"},
      {"one port changed", WithAnswer("external-address", "203.0.113.5:4090"),
       "Plan: 0 to create, 2 to replace, 23 unchanged.\n"
       "To apply it, run the same command without --dry-run:\n"
       "  zarn-setup --answers answers.txt -C agent\n",
       "0 created, 2 replaced, 23 unchanged.\n"},
      {"a rerun", WithAnswer("external-address", "203.0.113.5:4090"),
       "Files and directories: nothing would change\n"
       "Plan: 0 to create, 0 to replace, 25 unchanged.\n",
       "0 created, 0 replaced, 25 unchanged.\n"},
  };
  TempDir base;
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    RunResult dry = RunAnswered(base.path(), row.answers, {"--dry-run"});
    EXPECT_TRUE(dry.out.ends_with(AsPrinted(row.plan))) << dry.out;
    RunResult run = RunAnswered(base.path(), row.answers);
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find(AsPrinted(row.done + "\nNext steps:\n"))) << run.out;
  }
}

// The diffs are patches: patch reads their headers, creates the files a fresh install would,
// and turns the files as installed into what the run writes (their CRs left out on both sides,
// as the diffs show the lines).
TEST(DryRun, DiffsArePatches) {
  if (std::system("patch --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "patch is not installed";
  auto without_cr = [](std::string text) {
    std::erase(text, '\r');
    return text;
  };
  // Applies the diffs that end `out` in `dir`; patch's output.
  auto patch = [&without_cr](const fs::path& dir, const std::string& out) {
    const size_t first = out.find("\n--- ");
    EXPECT_NE(std::string::npos, first) << out;
    const fs::path diffs = dir.parent_path() / "diffs.txt";
    WriteFile(diffs, without_cr(out.substr(first + 1)));
    const fs::path said = dir.parent_path() / "said.txt";
    fs::create_directories(dir);
    EXPECT_EQ(0, std::system(("patch -p0 -d '" + dir.string() + "' < '" + diffs.string() + "' > '" +
                              said.string() + "' 2>&1")
                                 .c_str()))
        << ReadFile(said);
    return ReadFile(said);
  };
  TempDir base;
  RunResult fresh = RunAnswered(base.path(), kStandardAnswerFile, {"-n", "--diff"});
  ASSERT_EQ(3, fresh.status) << fresh.err;
  EXPECT_NE(std::string::npos,
            fresh.out.find(AsPrinted("\n--- /dev/null\n+++ zarnagent.cfg\tnew\n@@ -0,0 +1,")))
      << fresh.out;
  TempDir patched;
  const std::string created = patch(patched.path() / "agent", fresh.out);
  EXPECT_TRUE(
      created.starts_with("patching file zarnagent.cfg\npatching file "
                          "SendToTovakServer.cfg\npatching file workorder/test1.wo\n"))
      << created;

  ASSERT_EQ(0, RunAnswered(base.path(), kStandardAnswerFile).status);
  const fs::path agent = base.path() / "agent";
  for (const std::string& entry : ListTree(agent)) {
    if (entry.ends_with("/")) continue;
    EXPECT_EQ(without_cr(ReadFile(agent / entry)), ReadFile(patched.path() / "agent" / entry))
        << entry;
  }
  const std::string changed = WithAnswer("external-address", "203.0.113.5:4090");
  RunResult dry = RunAnswered(base.path(), changed, {"-n", "--diff"});
  ASSERT_EQ(3, dry.status) << dry.err;
  EXPECT_EQ("patching file zarnagent.cfg\npatching file SendToTovakServer.cfg\n",
            patch(patched.path() / "agent", dry.out));
  ASSERT_EQ(0, RunAnswered(base.path(), changed).status);
  for (const char* file : {"zarnagent.cfg", "SendToTovakServer.cfg"}) {
    EXPECT_EQ(without_cr(ReadFile(agent / file)), ReadFile(patched.path() / "agent" / file))
        << file;
  }
}

// What would stop a run stops the dry run the same way: said, status 2, nothing touched.
TEST(DryRun, WhatWouldFailTheRunIsSaid) {
  SKIP_FOR_WINDOWS_PROGRAM("symbolic links");
  TempDir base;
  ASSERT_EQ(0, RunAnswered(base.path(), kStandardAnswerFile).status);
  const fs::path config = base.path() / "agent" / "zarnagent.cfg";
  fs::rename(config, base.path() / "elsewhere.cfg");
  fs::create_symlink(base.path() / "elsewhere.cfg", config);
  RunResult dry = RunAnswered(base.path(), WithAnswer("city", "Austin"), {"-n"});
  EXPECT_EQ(2, dry.status);
  EXPECT_EQ("zarn-setup: cannot write 'zarnagent.cfg': Is a symbolic link, which is not followed\n",
            dry.err);
  EXPECT_TRUE(
      dry.out.ends_with(kDryRun + "Files and directories: a run would fail and replace nothing\n"))
      << dry.out;
}

// With --save-answers, a dry run of the interview writes the answer file and installs nothing:
// the way to make an answer file by answering once. It replays to the same run.
TEST(DryRun, SavesTheAnswersOfTheInterview) {
  TempDir base;
  RunOptions options;
  options.args = {"--dry-run", "--save-answers", "saved.txt", "-C", "agent"};
  options.input = StandardAnswers();
  RunResult run = RunProgram(base.path(), options);
  EXPECT_EQ(3, run.status) << run.err;
  EXPECT_EQ(std::vector<std::string>{"saved.txt"}, ListTree(base.path()));
  EXPECT_EQ(kStandardAnswerFile, ReadFile(base.path() / "saved.txt"));

  options.args = {"--answers", "saved.txt", "-n"};
  run = RunProgram(base.path(), options);
  EXPECT_EQ(3, run.status) << run.err;
  EXPECT_EQ(25u, Listed(run.out, "would create").size()) << run.out;
}

}  // namespace
