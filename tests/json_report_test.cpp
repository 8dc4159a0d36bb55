// --json: standard output is one JSON object, whatever the run's outcome, with every key of the
// report always there; standard error says what it says without it. Parsed here by a real JSON
// parser, as a configuration-management tool would.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "answers.h"
#include "program_runner.h"
#include "report_schema.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::string kStandardFile =
    "as2-name = ACME01\n"
    "external-address = 203.0.113.5:4080\n"
    "internal-address = 192.168.1.20:4080\n"
    "notification-address = ops@acme.example\n"
    "test-server-certificate = ACME01-Tovak\n"
    "partner-certificate = ACME01-Rararar\n"
    "state-code = TX\n"
    "city = Dallas\n"
    "organization = Acme\n";

// Standard output as the one JSON object it must be, and nothing after it but a line feed, of
// the shape its schema describes (held against it wherever the validator is installed), and of
// this version.
json Report(const RunResult& run) {
  EXPECT_TRUE(run.out.ends_with(AsPrinted("}\n"))) << run.out;
  json report = json::parse(run.out);  // Throws on anything but exactly one JSON value.
  EXPECT_TRUE(report.is_object());
  if (HaveSchemaValidator()) {
    EXPECT_EQ("", SchemaViolations(run.out)) << run.out;
  } else {
    // Its keys at least, every one the schema has and no other.
    static const json schema =
        json::parse(ReadFile(fs::path(ZARN_SOURCE_DIR) / "doc" / "zarn-setup-report.schema.json"));
    for (const json& key : schema["required"]) EXPECT_TRUE(report.contains(key)) << key;
    for (const auto& [key, value] : report.items()) {
      EXPECT_TRUE(schema["properties"].contains(key)) << key;
    }
  }
  EXPECT_EQ("1.0", report["format_version"]);
  EXPECT_EQ(ZARN_SETUP_VERSION, report["program_version"]);
  EXPECT_EQ(run.status, report["status"]);
  return report;
}

// The actions of a list of entries, by path.
std::map<std::string, std::string> Actions(const json& entries) {
  std::map<std::string, std::string> actions;
  for (const json& entry : entries) actions[entry["path"]] = entry["action"];
  return actions;
}

RunResult RunJson(const fs::path& base, const std::string& answers,
                  std::vector<std::string> more_args = {}) {
  WriteFile(base / "site.txt", answers);
  RunOptions options;
  options.args = {"--json", "--answers", "site.txt", "-C", "agent"};
  options.args.insert(options.args.end(), more_args.begin(), more_args.end());
  return RunProgram(base, options);
}

// A first run, a rerun, dry runs before and after: status, changed and each entry's action.
TEST(JsonReport, RunsAndDryRunsSayWhatChanged) {
  TempDir base;
  const std::string agent = ShownPath(base.path() / "agent");
  static const struct {
    std::vector<std::string> args;
    int status;
    bool changed;
    const char* action;  // Of every entry.
  } kRows[] = {
      {{"--dry-run"}, 3, true, "create"},
      {{}, 0, true, "create"},
      {{}, 0, false, "unchanged"},
      {{"-n"}, 0, false, "unchanged"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(row.args) + " " + row.action);
    RunResult run = RunJson(base.path(), kStandardFile, row.args);
    ASSERT_EQ(row.status, run.status) << run.err;
    EXPECT_EQ("", run.err);
    json report = Report(run);
    EXPECT_EQ(agent, report["directory"]);
    EXPECT_EQ(row.changed, report["changed"]);
    ASSERT_EQ(13u, report["files"].size());
    ASSERT_EQ(12u, report["directories"].size());
    EXPECT_EQ("zarnagent.cfg", report["files"][0]["path"]);
    EXPECT_EQ("SendToTovakServer.cfg", report["files"][1]["path"]);
    EXPECT_EQ("workorder/test1.wo", report["files"][2]["path"]);
    EXPECT_EQ("inbox/ACME01", report["directories"][6]["path"]);
    for (const json& entry : report["files"]) {
      EXPECT_EQ(row.action, entry["action"]) << entry;
      EXPECT_FALSE(entry.contains("diff")) << entry;
    }
    for (const json& entry : report["directories"]) EXPECT_EQ(row.action, entry["action"]);
    EXPECT_EQ(nullptr, report["backup"]);
    EXPECT_EQ(json::array(), report["findings"]);
    EXPECT_EQ(json::array(), report["errors"]);
    EXPECT_EQ("ops@acme.example", report["answers"]["notification-address"]);
    EXPECT_EQ("203.0.113.5:4080", report["answers"]["external-address"]);
    EXPECT_EQ(9u, report["answers"].size());
    if (row.args.empty()) {
      ASSERT_EQ(4u, report["next_steps"].size());
      EXPECT_EQ("Send " + ShownPath(base.path() / "agent" / "SendToTovakServer.cfg") +
                    " to the Tovak test server's operators.",
                report["next_steps"][1]);
      EXPECT_EQ(
          "Get the Tovak test server's certificate, TOVAKAS2TEST.cer, from its operators "
          "and place it in " +
              ShownPath(base.path() / "agent" / "pki") + ".",
          report["next_steps"][0]);
      // The prose of a step is one line; the rows of its table stay lines of their own.
      EXPECT_EQ(
          "Replace each placeholder receiving URL below with the real one, in the .cfg files "
          "or by a new run with --set and the key named:\n"
          "Tovak test server  http://192.0.2.10:4080/     --set test-server-url=URL\n"
          "Rar-Arar           http://198.51.100.20:4080/  --set partner-url=URL",
          report["next_steps"][3]);
    } else {
      EXPECT_EQ(json::array(), report["next_steps"]);
    }
  }
}

// A changed answer replaces the files it touches; a hand-edited configuration is kept, and the
// backup named. The answers come from standard input.
TEST(JsonReport, ReplacedFilesAndTheBackup) {
  TempDir base;
  ASSERT_EQ(0, RunJson(base.path(), kStandardFile).status);
  const fs::path config = base.path() / "agent" / "zarnagent.cfg";
  WriteFile(config, ReadFile(config) + "<command>set -tr600s</command>\r\n");
  RunOptions options;
  options.args = {
      "--json", "--answers", "-", "-C", "agent", "--test-server-url", "https://tovak.example/as2"};
  options.input = kStandardFile;
  RunResult run = RunProgram(base.path(), options);
  ASSERT_EQ(0, run.status) << run.err;
  json report = Report(run);
  EXPECT_TRUE(report["changed"]);
  EXPECT_EQ("zarnagent.cfg.bak", report["backup"]);
  const auto actions = Actions(report["files"]);
  EXPECT_EQ("replace", actions.at("zarnagent.cfg"));
  EXPECT_EQ("replace", actions.at("SendToTovakServer.cfg"));
  EXPECT_EQ("unchanged", actions.at("workorder/test1.wo"));
  EXPECT_EQ("https://tovak.example/as2", report["answers"]["test-server-url"]);
  EXPECT_FALSE(report["answers"].contains("partner-url"));
  // The test server's URL is no placeholder now; the partner's still is.
  ASSERT_EQ(4u, report["next_steps"].size());
  const std::string urls = report["next_steps"][3];
  EXPECT_EQ(std::string::npos, urls.find("test-server-url=URL")) << urls;
  EXPECT_NE(std::string::npos, urls.find("partner-url=URL")) << urls;
}

// A dry run names the backup the run would keep, as the run then keeps it: the first free name.
TEST(JsonReport, ADryRunNamesTheBackupTheRunWouldKeep) {
  TempDir base;
  ASSERT_EQ(0, RunJson(base.path(), kStandardFile).status);
  const fs::path agent = base.path() / "agent";
  WriteFile(agent / "zarnagent.cfg.bak", "an older edit\r\n");
  WriteFile(agent / "zarnagent.cfg",
            ReadFile(agent / "zarnagent.cfg") + "<command>set -tr600s</command>\r\n");
  RunOptions options;
  options.args = {"--dry-run",
                  "--answers",
                  "-",
                  "-C",
                  "agent",
                  "--test-server-url",
                  "https://tovak.example/as2"};
  options.input = kStandardFile;
  RunResult dry = RunProgram(base.path(), options);
  ASSERT_EQ(3, dry.status) << dry.err;
  EXPECT_NE(std::string::npos,
            dry.out.find(AsPrinted("\nThe zarnagent.cfg it would replace holds other lines; it "
                                   "would be kept as zarnagent.cfg.bak.1\n\n\n **** Dry Run")))
      << dry.out;
  options.args.insert(options.args.begin(), "--json");
  json planned = Report(RunProgram(base.path(), options));
  EXPECT_EQ("zarnagent.cfg.bak.1", planned["backup"]);
  EXPECT_FALSE(fs::exists(agent / "zarnagent.cfg.bak.1"));

  options.args.erase(options.args.begin() + 1);  // --dry-run
  json done = Report(RunProgram(base.path(), options));
  EXPECT_EQ("zarnagent.cfg.bak.1", done["backup"]);
  EXPECT_EQ("an older edit\r\n", ReadFile(agent / "zarnagent.cfg.bak"));
}

// With --diff, each file that would change has its diff, labelled with its path; no other has.
TEST(JsonReport, DiffsOfTheFilesThatWouldChange) {
  TempDir base;
  ASSERT_EQ(0, RunJson(base.path(), kStandardFile).status);
  std::string changed = kStandardFile;
  changed.replace(changed.find("Dallas"), 6, "Austin");
  RunResult run = RunJson(base.path(), changed, {"--dry-run", "--diff"});
  ASSERT_EQ(3, run.status) << run.err;
  json report = Report(run);
  size_t diffs = 0;
  for (const json& file : report["files"]) {
    const std::string path = file["path"];
    EXPECT_EQ(file["action"] == "replace", file.contains("diff")) << path;
    if (!file.contains("diff")) continue;
    ++diffs;
    const std::string diff = file["diff"];
    EXPECT_EQ(0u, diff.rfind("--- " + path + "\tinstalled\n+++ " + path + "\tnew\n@@ -", 0))
        << diff;
    EXPECT_NE(std::string::npos, diff.find("L=Dallas;")) << diff;
    EXPECT_NE(std::string::npos, diff.find("L=Austin;")) << diff;
  }
  EXPECT_GT(diffs, 0u);
  for (const json& dir : report["directories"]) EXPECT_FALSE(dir.contains("diff"));
}

// --check and --show-answers report as JSON too: the findings, the answers read back.
TEST(JsonReport, CheckAndShowAnswers) {
  TempDir base;
  ASSERT_EQ(0, RunJson(base.path(), kStandardFile).status);
  RunOptions options;
  options.args = {"--check", "--json", "-C", "agent"};
  RunResult check = RunProgram(base.path(), options);
  ASSERT_EQ(3, check.status) << check.err;
  json report = Report(check);
  EXPECT_EQ(ShownPath(base.path() / "agent"), report["directory"]);
  EXPECT_FALSE(report["changed"]);
  EXPECT_EQ("ACME01", report["answers"]["as2-name"]);
  ASSERT_EQ(4u, report["findings"].size()) << report["findings"];
  EXPECT_EQ((json{{"path", "zarnagent.cfg"},
                  {"kind", "placeholder"},
                  {"message",
                   "zarnagent.cfg: placeholder: the Tovak test server's receiving URL is the "
                   "placeholder http://192.0.2.10:4080/ (--test-server-url)"}}),
            report["findings"][0]);
  EXPECT_EQ("pki/TOVAKAS2TEST.cer", report["findings"][3]["path"]);
  EXPECT_EQ("certificate-missing", report["findings"][3]["kind"]);
  EXPECT_EQ((json{{"path", "pki/ACME01-Tovak.cer"},
                  {"kind", "pending"},
                  // The transcript's line, the path as the system shows it.
                  {"message",
                   ShownRelative("pki/ACME01-Tovak.cer") +
                       ": pending: made by the agent when it carries out exportkeys.wo"}}),
            report["notes"][0]);
  EXPECT_EQ(4u, report["notes"].size());
  EXPECT_EQ(json::array(), report["certificates"]);
  for (const json& file : report["files"]) EXPECT_EQ("unchanged", file["action"]);

  fs::remove(base.path() / "agent" / "workorder" / "tovak.wo");
  options.args.push_back("--diff");
  report = Report(RunProgram(base.path(), options));
  EXPECT_EQ("missing", report["findings"][0]["kind"]);
  EXPECT_EQ("workorder/tovak.wo", report["findings"][0]["path"]);
  EXPECT_EQ("create", Actions(report["files"]).at("workorder/tovak.wo"));

  // What can be read is shown all the same, with what cannot.
  options.args = {"--show-answers", "--json", "-C", "agent"};
  RunResult shown = RunProgram(base.path(), options);
  ASSERT_EQ(65, shown.status) << shown.err;
  report = Report(shown);
  EXPECT_EQ("ops@acme.example", report["answers"]["notification-address"]);
  EXPECT_EQ(9u, report["answers"].size());
  EXPECT_EQ(json::array(), report["findings"]);
  EXPECT_EQ(json::array({"workorder/tovak.wo:0: file: Missing"}), report["errors"]);
  EXPECT_EQ(json::parse(R"([{"file": "workorder/tovak.wo", "line": null, "key": "file",
                             "message": "Missing"}])"),
            report["problems"]);

  options.args = {"--check", "--json", "-C", "nowhere"};
  RunResult none = RunProgram(base.path(), options);
  EXPECT_EQ(66, none.status);
  report = Report(none);
  EXPECT_EQ(nullptr, report["answers"]);
  EXPECT_EQ(1u, report["errors"].size());
  EXPECT_FALSE(fs::exists(base.path() / "nowhere"));
}

// The installation directory is in the report whole, whatever its length and whatever bytes its
// name holds (the transcript shows those that act on a terminal as "?").
TEST(JsonReport, TheDirectoryIsCarriedWhole) {
  // As long as the system lets a current directory be: Windows, without long-path awareness,
  // starts no program in one of MAX_PATH characters or more.
  std::vector<std::string> names = {std::string(ProgramIsWindows() ? 200 : 300, 'd')};
  if (!ProgramIsWindows()) names.push_back("agent\x1b]0;owned\x07");
  for (const std::string& name : names) {
    TempDir base;
    WriteFile(base.path() / "site.txt", kStandardFile);
    fs::path path = base.path();
    for (size_t at = 0; at < name.size(); at += 100) path /= name.substr(at, 100);
    fs::create_directories(path);
    for (const char* action : {"--answers", "--check"}) {
      RunOptions options;
      options.args = {"--json", action};
      if (std::string(action) == "--answers") {
        options.args.push_back(ShownPath(base.path() / "site.txt"));
      }
      const RunResult run = RunProgram(path, options);
      // The check finds the placeholders the answers leave.
      EXPECT_EQ(std::string(action) == "--check" ? 3 : 0, run.status) << action << run.err;
      EXPECT_EQ(ShownPath(path), Report(run)["directory"]) << action;
    }
  }
}

// Failures are reported as JSON too, with standard error's lines as the errors, and nothing
// changed.
TEST(JsonReport, FailuresCarryTheirErrors) {
  TempDir base;
  RunResult faulty = RunJson(base.path(), "as2-name = ACME01\ncity = New York\n");
  EXPECT_EQ(65, faulty.status);
  json report = Report(faulty);
  EXPECT_FALSE(report["changed"]);
  EXPECT_EQ(nullptr, report["directory"]);
  EXPECT_EQ(nullptr, report["answers"]);
  EXPECT_EQ(json::array(), report["files"]);
  ASSERT_GE(report["errors"].size(), 2u);
  EXPECT_EQ(std::string(report["errors"][0]).rfind("site.txt:2: city: ", 0), 0u)
      << report["errors"];
  std::string err_lines;
  for (const json& line : report["errors"]) err_lines += std::string(line) + "\n";
  EXPECT_EQ(AsPrinted(err_lines), faulty.err);
  EXPECT_EQ(std::vector<std::string>{"site.txt"}, ListTree(base.path()));

  static const struct {
    std::vector<std::string> args;
    std::string error;
  } kUsageRows[] = {
      {{"--json"},
       "zarn-setup: --json needs --answers, --set, --check or --show-answers: the interview is a dialogue; try "
       "'zarn-setup --help'"},
      {{"--json", "-n"},
       "zarn-setup: --json needs --answers, --set, --check or --show-answers: the interview is a dialogue; try "
       "'zarn-setup --help'"},
      {{"--js", "--bogus"}, "zarn-setup: unknown argument '--bogus'; try 'zarn-setup --help'"},
  };
  for (const auto& row : kUsageRows) {
    RunOptions options;
    options.args = row.args;
    options.input = StandardAnswers();
    RunResult run = RunProgram(base.path(), options);
    EXPECT_EQ(64, run.status);
    json usage = Report(run);
    EXPECT_EQ(json::array({row.error}), usage["errors"]) << testing::PrintToString(row.args);
    EXPECT_EQ(AsPrinted(row.error + "\n"), run.err);
  }
}

// Each refused answer and each value of the installation that cannot be read back is a problem:
// the file and line it stands at, its key and what is wrong, null where one does not apply.
TEST(JsonReport, ProblemsSayWhereAndWhichKey) {
  TempDir base;
  const std::string faulty =
      "as2-name = ACME01\ncity = New York\ncolour = blue\ncity = Dallas\nnonsense\n";
  const json in_file = Report(RunJson(base.path(), faulty));
  ASSERT_EQ(11u, in_file["problems"].size()) << in_file;
  EXPECT_EQ(in_file["errors"].size(), in_file["problems"].size());
  EXPECT_EQ(json::parse(R"([
      {"file": "site.txt", "line": 2, "key": "city", "message": "Spaces are not allowed"},
      {"file": "site.txt", "line": 3, "key": "colour", "message": "Unknown key"},
      {"file": "site.txt", "line": 4, "key": "city",
       "message": "Given again; first given on line 2"},
      {"file": "site.txt", "line": 5, "key": null, "message": "Not a \"key = value\" line"},
      {"file": "site.txt", "line": 5, "key": "external-address",
       "message": "Missing: add a line \"external-address = ...\""}])"),
            json(std::vector<json>(in_file["problems"].begin(), in_file["problems"].begin() + 5)));

  // Standard input is no file; the command line has neither file nor line.
  RunOptions options;
  options.args = {"--json", "--answers", "-"};
  options.input = faulty;
  const json on_input = Report(RunProgram(base.path(), options));
  EXPECT_EQ(nullptr, on_input["problems"][0]["file"]);
  EXPECT_EQ(2, on_input["problems"][0]["line"]);
  options.args = {"--json", "--answers", "-", "--partner-url", "ftp://rararar.example/"};
  EXPECT_EQ(json::parse(R"([{"file": null, "line": null, "key": "partner-url",
                             "message": "Only an http:// or https:// URL is allowed"}])"),
            Report(RunProgram(base.path(), options))["problems"]);
  options.args = {"--json", "--set", "city=New York"};
  EXPECT_EQ(json::parse(R"([{"file": null, "line": null, "key": "city",
                             "message": "Spaces are not allowed"}])"),
            Report(RunProgram(base.path(), options))["problems"]);

  // A value of the installation that cannot be read back: --check stops at it, a run writes
  // the placeholder in its place and says so.
  ASSERT_EQ(0, RunJson(base.path(), kStandardFile).status);
  const fs::path config = base.path() / "agent" / "zarnagent.cfg";
  std::string edited = ReadFile(config);
  edited.replace(edited.find("http://192.0.2.10:4080/"), 23, "http://bad_host/");
  WriteFile(config, edited);
  const json unreadable = json::parse(R"([{"file": "zarnagent.cfg", "line": 13,
      "key": "test-server-url", "message":
      "Only a host name or an IP address, then \":\" and a port if any, may follow the scheme"}])");
  options.args = {"--json", "--check", "-C", "agent"};
  const json check = Report(RunProgram(base.path(), options));
  EXPECT_EQ(65, check["status"]);
  EXPECT_EQ(unreadable, check["problems"]);
  const json rerun = Report(RunJson(base.path(), kStandardFile));
  EXPECT_EQ(0, rerun["status"]);
  EXPECT_EQ(unreadable, rerun["problems"]);
}

// The schema is strict: a key it does not describe, a key missing, a kind, action or answer
// it does not know, and a version of another shape are each refused.
TEST(JsonReport, TheSchemaRefusesWhatItDoesNotDescribe) {
  SKIP_WITHOUT_SCHEMA_VALIDATOR();
  TempDir base;
  ASSERT_EQ(0, RunJson(base.path(), kStandardFile).status);
  const fs::path config = base.path() / "agent" / "zarnagent.cfg";
  WriteFile(config, ReadFile(config) + "<command>set -tr600s</command>\r\n");
  RunOptions options;
  options.args = {"--json", "--check", "--diff", "-C", "agent"};
  const json report = Report(RunProgram(base.path(), options));
  ASSERT_TRUE(report["files"][0].contains("diff")) << report;
  static const struct {
    const char* what;
    void (*change)(json&);
  } kRows[] = {
      {"a key added", [](json& r) { r["certainty"] = 1; }},
      {"a key of a file added", [](json& r) { r["files"][0]["mode"] = "0644"; }},
      {"a key of a finding missing", [](json& r) { r["findings"][0].erase("path"); }},
      {"a key missing", [](json& r) { r.erase("problems"); }},
      {"a kind unknown", [](json& r) { r["findings"][0]["kind"] = "stale"; }},
      {"an action unknown", [](json& r) { r["files"][0]["action"] = "delete"; }},
      {"an answer unknown", [](json& r) { r["answers"]["colour"] = "blue"; }},
      {"another major version", [](json& r) { r["format_version"] = "2.0"; }},
      {"a line that is text",
       [](json& r) {
         r["problems"].push_back(
             {{"file", nullptr}, {"line", "3"}, {"key", nullptr}, {"message", "x"}});
       }},
  };
  for (const auto& row : kRows) {
    json changed = report;
    row.change(changed);
    const std::string violations = SchemaViolations(changed.dump());
    EXPECT_NE("", violations) << row.what;
    EXPECT_FALSE(violations.starts_with("the validator failed")) << violations;
  }
}

}  // namespace

namespace {

// A directory name that is not UTF-8 still gives one valid JSON object: the bytes that are not
// UTF-8 are replaced, and the run is not ended by them.
TEST(JsonReport, ADirectoryNameThatIsNotUtf8IsReplacedNotFatal) {
  SKIP_FOR_WINDOWS_PROGRAM("file names are UTF-16 there");
  TempDir base;
  WriteFile(base.path() / "site.txt", kStandardFile);
  RunOptions options;
  options.args = {"--json", "--answers", "site.txt", "-C", "agent\xff\xfe"};
  const RunResult run = RunProgram(base.path(), options);
  EXPECT_EQ(0, run.status) << run.err;
  const json report = json::parse(run.out);
  EXPECT_TRUE(std::string(report["directory"]).ends_with("/agent\xEF\xBF\xBD\xEF\xBF\xBD"))
      << report["directory"];
  EXPECT_TRUE(fs::exists(base.path() / "agent\xff\xfe" / "zarnagent.cfg"));
}

}  // namespace
