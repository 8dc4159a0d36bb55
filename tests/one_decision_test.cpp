// A dry run, --check and the run itself decide alike: what would be created, replaced and kept,
// and what would make the run fail, in the run's own words, for whatever stands in the
// installation.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json Parse(const RunResult& run) {
  try {
    return json::parse(run.out);
  } catch (const json::exception&) {
    ADD_FAILURE() << "not one JSON object: " << run.out;
    return json::object();
  }
}

RunResult RunJson(const fs::path& base, std::vector<std::string> args) {
  WriteFile(base / "site.txt", kStandardAnswerFile);
  RunOptions options;
  options.args = {"--json", "-C", "agent"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  return RunProgram(base, options);
}

// Each obstacle below an installation whose zarnagent.cfg holds an edit of the operator's.
TEST(OneDecision, DryRunCheckAndRunAgreeOnEveryObstacle) {
  static const struct {
    const char* name;
    bool posix_only;  // Needs a FIFO or a symbolic link.
    std::function<void(const fs::path&)> plant;
    bool fails;
    std::vector<std::string> kept_as;  // The backups the run keeps, in order.
  } kRows[] = {
      {"a directory at the backup name",
       false,
       [](const fs::path& dir) { fs::create_directory(dir / "zarnagent.cfg.bak"); },
       false,
       {"zarnagent.cfg.bak.1"}},
      {"a FIFO at the backup name",
       true,
       [](const fs::path& dir) { mkfifo((dir / "zarnagent.cfg.bak").c_str(), 0644); },
       false,
       {"zarnagent.cfg.bak.1"}},
      {"a link at the backup name",
       true,
       [](const fs::path& dir) {
         fs::create_symlink(dir / "zarnagent.cfg", dir / "zarnagent.cfg.bak");
       },
       false,
       {"zarnagent.cfg.bak.1"}},
      {"a dangling link at the backup name",
       true,
       [](const fs::path& dir) { fs::create_symlink(dir / "none", dir / "zarnagent.cfg.bak"); },
       false,
       {"zarnagent.cfg.bak.1"}},
      {"a backup that holds the edited bytes",
       false,
       [](const fs::path& dir) { fs::copy_file(dir / "zarnagent.cfg", dir / "zarnagent.cfg.bak"); },
       false,
       {"zarnagent.cfg.bak"}},
      {"a 2 MiB configuration",
       false,
       [](const fs::path& dir) { WriteFile(dir / "zarnagent.cfg", std::string(2 << 20, 'x')); },
       false,
       {"zarnagent.cfg.bak"}},
      {"a link at inbox",
       true,
       [](const fs::path& dir) {
         fs::rename(dir / "inbox", dir / "inbox.real");
         fs::create_directory_symlink(dir / "inbox.real", dir / "inbox");
       },
       true,
       {}},
      {"a link at outbox",
       true,
       [](const fs::path& dir) {
         fs::rename(dir / "outbox", dir / "outbox.real");
         fs::create_directory_symlink(dir / "outbox.real", dir / "outbox");
       },
       true,
       {}},
      {"a link at workorder",
       true,
       [](const fs::path& dir) {
         fs::rename(dir / "workorder", dir / "workorder.real");
         fs::create_directory_symlink(dir / "workorder.real", dir / "workorder");
       },
       true,
       {}},
      {"a file where a directory only needs to exist",
       false,
       [](const fs::path& dir) {
         fs::remove(dir / "log");
         WriteFile(dir / "log", "not a directory\n");
       },
       true,
       {}},
  };
  std::string skipped;
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    if (row.posix_only && ProgramIsWindows()) {
      skipped += std::string(skipped.empty() ? "" : ", ") + row.name;
      continue;
    }
    TempDir base;
    ASSERT_EQ(0, RunJson(base.path(), {"--answers", "site.txt"}).status);
    const fs::path dir = base.path() / "agent";
    WriteFile(dir / "zarnagent.cfg", ReadFile(dir / "zarnagent.cfg") + "# mine\r\n");
    row.plant(dir);
    const std::vector<std::string> before = ListTree(base.path());

    const RunResult dry_run = RunJson(base.path(), {"--answers", "site.txt", "--dry-run"});
    const RunResult check = RunJson(base.path(), {"--check"});
    EXPECT_EQ(before, ListTree(base.path())) << "looking changed something";
    const RunResult run = RunJson(base.path(), {"--answers", "site.txt"});
    const json dry = Parse(dry_run), done = Parse(run), checked = Parse(check);

    EXPECT_EQ(row.fails ? 2 : 0, run.status) << run.err;
    EXPECT_EQ(row.fails ? 2 : 3, dry_run.status) << dry_run.err;
    // The same entries, the same backups and the same words: a dry run is the run, unwritten.
    EXPECT_EQ(done["files"], dry["files"]);
    EXPECT_EQ(done["directories"], dry["directories"]);
    EXPECT_EQ(done["backups"], dry["backups"]);
    EXPECT_EQ(done["errors"], dry["errors"]);
    std::vector<std::string> kept_as;
    for (const json& backup : done["backups"]) kept_as.push_back(backup["kept_as"]);
    EXPECT_EQ(row.kept_as, kept_as);
    for (const std::string& name : row.kept_as) {
      EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
    }
    // The edited zarnagent.cfg is a finding; one too large to read back leaves nothing to hold
    // the run against.
    const bool unreadable = std::string(row.name) == "a 2 MiB configuration";
    EXPECT_EQ(unreadable ? 65 : 3, check.status) << check.err;
    if (unreadable) continue;
    // Nothing here may be written by others: a link's own mode, or what stands below a link
    // that is not followed, is not judged.
    for (const json& finding : checked["findings"])
      EXPECT_NE("writable", finding["kind"]) << finding;
    // What stops the run is what --check says a run would not write, entry for entry.
    for (const json& error : done["errors"]) {
      const std::string line = error;
      const size_t open = line.find('\''), close = line.find('\'', open + 1);
      std::string path = line.substr(open + 1, close - open - 1);
      std::replace(path.begin(), path.end(), '\\', '/');
      const std::string reason = line.substr(line.find(": ", close) + 2);
      bool found = false;
      for (const json& finding : checked["findings"]) {
        found =
            found || (finding["path"] == path && std::string(finding["message"]).ends_with(reason));
      }
      EXPECT_TRUE(found) << line << "\n" << check.out;
    }
    if (!row.fails) {
      for (const json& finding : checked["findings"]) {
        EXPECT_EQ(std::string::npos,
                  std::string(finding["message"]).find("not what a run would write"))
            << finding;
      }
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "a FIFO or a symbolic link under Windows: " << skipped;
}

// A reader who may not write (another user, or a read-only directory) can preview, check and
// read the answers back; only the run is refused.
TEST(OneDecision, LookingNeedsOnlyReadAccess) {
  TempDir base;
  ASSERT_EQ(0, RunJson(base.path(), {"--answers", "site.txt"}).status);
  WriteFile(base.path() / "site.txt", kStandardAnswerFile);
  RunOptions options;
  if (!ProgramIsWindows() && geteuid() == 0) {
    ASSERT_EQ(0, chmod(base.path().c_str(), 0755));
    ASSERT_EQ(0, chmod((base.path() / "site.txt").c_str(), 0644));
    options.user = 65534;
  } else {
    fs::permissions(base.path() / "agent", fs::perms::owner_write, fs::perm_options::remove);
  }
  const std::vector<std::string> before = ListTree(base.path());
  const struct {
    std::vector<std::string> args;
    int status;
  } kLooks[] = {
      {{"--answers", "site.txt", "--dry-run", "-C", "agent"}, 0},
      {{"--check", "-C", "agent"}, 3},  // The placeholders.
      {{"--show-answers", "-C", "agent"}, 0},
  };
  for (const auto& look : kLooks) {
    options.args = look.args;
    const RunResult run = RunProgram(base.path(), options);
    if (options.user && (run.status == 126 || run.status == 127)) {
      GTEST_SKIP() << "cannot run as uid 65534 here";
    }
    EXPECT_EQ(look.status, run.status) << look.args[0] << ": " << run.err;
    EXPECT_EQ("", run.err) << look.args[0];
  }
  EXPECT_EQ(before, ListTree(base.path()));
  fs::permissions(base.path() / "agent", fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
