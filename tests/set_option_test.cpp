// --set KEY=VALUE: one answer of an installation changed, the others read back from it, nothing
// asked; an empty optional value takes its placeholder back.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Every file below `dir` and its bytes.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& entry : ListTree(dir)) {
    if (!entry.ends_with("/")) files[entry] = ReadFile(dir / entry);
  }
  return files;
}

RunResult RunIn(const fs::path& base, std::vector<std::string> args) {
  RunOptions options;
  options.args = {"-C", "agent"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  return RunProgram(base, options);
}

// An installation of the standard answers in base/agent.
void Install(const fs::path& base) {
  WriteFile(base / "site.txt", kStandardAnswerFile);
  ASSERT_EQ(0, RunIn(base, {"--answers", "site.txt"}).status);
  fs::remove(base / "site.txt");
}

// Each key set alone changes the files that hold it and no other, and the run lists the
// answers it used.
TEST(SetOption, ChangesOneAnswerAndTouchesNothingElse) {
  static const struct {
    std::string set;
    std::vector<std::string> changed;
  } kRows[] = {
      {"city=Austin", {"agent/workorder/addkeys2.wo"}},
      {"internal-address=192.168.1.21:4080", {"agent/zarnagent.cfg"}},
      {"partner-url=https://as2.rararar.example/receive", {"agent/zarnagent.cfg"}},
      {"test-server-url=https://tovak.example/as2",
       {"agent/SendToTovakServer.cfg", "agent/zarnagent.cfg"}},
      {"partner-certificate-file=rararar-2026.cer", {"agent/zarnagent.cfg"}},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.set);
    TempDir base;
    Install(base.path());
    const auto before = Files(base.path());
    const RunResult run = RunIn(base.path(), {"--set", row.set});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    const auto after = Files(base.path());
    std::vector<std::string> changed;
    for (const auto& [path, contents] : after) {
      if (before.count(path) == 0 || before.at(path) != contents) changed.push_back(path);
    }
    EXPECT_EQ(row.changed, changed);
    const std::string key = row.set.substr(0, row.set.find('='));
    EXPECT_NE(std::string::npos,
              run.out.find(AsPrinted(key + " = " + row.set.substr(key.size() + 1) + "\n")));
    EXPECT_NE(std::string::npos,
              run.out.find(AsPrinted("\nAnswers, as an answer file gives them:\n")));
  }
}

// What --set takes is held to the answer file's rules, and a --set run without an installation
// has nothing to read the others from: both say why, status 65, and write nothing.
TEST(SetOption, RefusesWhatItCannotTakeAndWritesNothing) {
  TempDir base;
  Install(base.path());
  const auto before = Files(base.path());
  RunResult run = RunIn(base.path(), {"--set", "city=New York", "--set", "cty=Austin"});
  EXPECT_EQ(65, run.status);
  EXPECT_EQ(AsPrinted("--set:1: city: Spaces are not allowed\n"
                      "--set:2: cty: Unknown key\n"),
            run.err);
  EXPECT_EQ(before, Files(base.path()));

  // Each --set is one answer: a line break or a "#" in it never makes another line of an
  // answer file, an answer set by the way or a comment that sets nothing.
  run = RunIn(base.path(), {"--set", "city=Austin\nas2-name=EVIL", "--set", "#city=Austin"});
  EXPECT_EQ(65, run.status);
  EXPECT_EQ(AsPrinted("--set:1: city: Control characters such as TAB or ESC are not allowed\n"
                      "--set:2: #city: Unknown key\n"),
            run.err);
  EXPECT_EQ(before, Files(base.path()));

  run = RunIn(base.path(), {"--set", "partner-certificate=acme01-TOVAK"});
  EXPECT_EQ(65, run.status);
  EXPECT_NE(std::string::npos, run.err.find("--set: partner-certificate: Each relationship"))
      << run.err;
  EXPECT_EQ(before, Files(base.path()));

  TempDir empty;
  fs::create_directory(empty.path() / "agent");
  run = RunIn(empty.path(), {"--set", "city=Austin"});
  EXPECT_EQ(65, run.status);
  for (const char* key :
       {"as2-name", "external-address", "internal-address", "notification-address",
        "test-server-certificate", "partner-certificate", "state-code", "organization"}) {
    EXPECT_NE(std::string::npos,
              run.err.find(std::string("zarn-setup: --set: ") + key + ": Missing: "))
        << key;
  }
  EXPECT_EQ(std::string::npos, run.err.find("--set: city:"));
  EXPECT_EQ(std::vector<std::string>{"agent/"}, ListTree(empty.path()));
}

// A --set run previews, diffs and reports as any run: one file would be replaced, its diff
// shows the one line, and the JSON carries the answers read back with the one set.
TEST(SetOption, PreviewsAndReportsAsAnyRun) {
  TempDir base;
  Install(base.path());
  const auto before = Files(base.path());
  RunResult run = RunIn(base.path(), {"--set", "city=Austin", "--dry-run", "--diff", "--json"});
  EXPECT_EQ(3, run.status) << run.err;
  const json report = json::parse(run.out);
  EXPECT_EQ("Austin", report["answers"]["city"]);
  EXPECT_EQ("ACME01", report["answers"]["as2-name"]);
  std::vector<std::string> replaced;
  for (const json& file : report["files"]) {
    if (file["action"] == "replace") replaced.push_back(file["path"]);
  }
  EXPECT_EQ(std::vector<std::string>{"workorder/addkeys2.wo"}, replaced);
  EXPECT_EQ(before, Files(base.path()));
}

// Each optional answer set, then taken back by an empty value: the placeholder is written again,
// and --check finds it again.
TEST(SetOption, AnEmptyValueTakesAnOptionalAnswerBack) {
  static const struct {
    std::string key;
    std::string value;
    std::string placeholder;  // In zarnagent.cfg.
  } kRows[] = {
      {"test-server-url", "https://tovak.example/as2", "http://192.0.2.10:4080/"},
      {"partner-url", "https://as2.rararar.example/receive", "http://198.51.100.20:4080/"},
      {"partner-certificate-file", "rararar-2026.cer", "PutRarararCertNameHere"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.key);
    TempDir base;
    Install(base.path());
    ASSERT_EQ(0, RunIn(base.path(), {"--set", row.key + "=" + row.value}).status);
    const std::string config = ReadFile(base.path() / "agent" / "zarnagent.cfg");
    EXPECT_EQ(std::string::npos, config.find(row.placeholder));
    // And a plain rerun keeps it.
    WriteFile(base.path() / "site.txt", kStandardAnswerFile);
    ASSERT_EQ(0, RunIn(base.path(), {"--answers", "site.txt"}).status);
    EXPECT_EQ(config, ReadFile(base.path() / "agent" / "zarnagent.cfg"));

    const RunResult back = RunIn(base.path(), {"--set", row.key + "="});
    EXPECT_EQ(0, back.status) << back.err;
    EXPECT_NE(std::string::npos,
              ReadFile(base.path() / "agent" / "zarnagent.cfg").find(row.placeholder));
    const RunResult check = RunIn(base.path(), {"--check", "--json"});
    bool found = false;
    const json checked = json::parse(check.out);
    for (const json& finding : checked["findings"]) {
      found = found || (finding["kind"] == "placeholder" &&
                        std::string(finding["message"]).find(row.placeholder) != std::string::npos);
    }
    EXPECT_TRUE(found) << check.out;

    // The same with the answer file's empty line and with the option given empty.
    ASSERT_EQ(0, RunIn(base.path(), {"--set", row.key + "=" + row.value}).status);
    WriteFile(base.path() / "site.txt", kStandardAnswerFile + row.key + " =\n");
    ASSERT_EQ(0, RunIn(base.path(), {"--answers", "site.txt"}).status);
    EXPECT_NE(std::string::npos,
              ReadFile(base.path() / "agent" / "zarnagent.cfg").find(row.placeholder));
    ASSERT_EQ(0, RunIn(base.path(), {"--set", row.key + "=" + row.value}).status);
    ASSERT_EQ(0, RunIn(base.path(), {"--answers", "site.txt", "--" + row.key + "="}).status);
    EXPECT_NE(std::string::npos,
              ReadFile(base.path() / "agent" / "zarnagent.cfg").find(row.placeholder));
  }
}

}  // namespace
