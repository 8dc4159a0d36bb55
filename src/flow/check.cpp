#include "flow/check.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "console/line_input.h"
#include "flow/certificate_audit.h"
#include "flow/driver.h"
#include "flow/unified_diff.h"
#include "model/answer_rules.h"
#include "model/trading_identities.h"
#include "output/agent_config.h"
#include "output/read_back.h"
#include "output/render.h"
#include "output/template_text.h"
#include "platform/commit.h"

namespace {

constexpr std::string_view kChecking = "\nChecking - ";

// The finding kinds, as the report names them.
constexpr std::string_view kMissing = "missing";
constexpr std::string_view kModified = "modified";
constexpr std::string_view kMixed = "mixed";
constexpr std::string_view kLeftover = "leftover";
constexpr std::string_view kPlaceholder = "placeholder";
constexpr std::string_view kWritable = "writable";

class Findings {
 public:
  void Add(std::string path, std::string_view kind, const std::string& what) {
    // The report keeps "/", the transcript shows the system's separator.
    std::string message = path + ": " + std::string(kind) + ": " + what;
    for (size_t i = 0; i < path.size(); ++i) {
      if (message[i] == '/') message[i] = Platform::kSeparator;
    }
    findings_.push_back({std::move(path), std::string(kind), std::move(message)});
  }
  const std::vector<RunReport::Finding>& all() const { return findings_; }

 private:
  std::vector<RunReport::Finding> findings_;
};

std::string Plural(size_t count) {
  return count == 0   ? "No findings"
         : count == 1 ? "1 finding"
                      : std::to_string(count) + " findings";
}

// What one reading of the installation found: the exit status and the error to say when the
// check ends early, else the findings and diffs to print.
struct Examination {
  std::optional<int> status;
  std::string error;
  Findings findings;
  std::string diffs;
  RunReport report;
};

Examination Examine(Platform& platform, const std::string& here, bool diff,
                    const CertificateCheck& certificates, RunReport report) {
  Examination found;
  const ReadBack read_back = ReadBackInstall(platform);
  if (read_back.outcome == ReadBack::Outcome::kNoInstallation) {
    found.status = kExitNoInstallation;
    found.error = kNoInstallationHere;
    return found;
  }
  // zarnagent.cfg holds every answer; without them there is nothing to hold the rest against.
  for (const ReadBackProblem& problem : read_back.problems) {
    if (problem.kind == ReadBackProblem::Kind::kValue && problem.file == kAgentConfigName) {
      found.error += FormatReadBackProblem(problem);
      found.report.problems.push_back(ReportProblem(problem));
    }
  }
  if (!found.error.empty()) {
    found.status = kExitDataError;
    return found;
  }
  InstallAnswers answers = read_back.answers;
  answers.installDir = here;
  report.answers = ReportAnswers(answers);

  // The decision a run with these answers would carry out.
  InstallSet set = RenderInstall(answers);
  KeepHandEdits(set, &read_back.answers);
  const InstallDecision plan = platform.Decide(set);
  ReportEntries(set, plan.actions, report);
  Findings& findings = found.findings;
  std::string& diffs = found.diffs;

  for (size_t i = 0; i < set.entries.size(); ++i) {
    const InstallEntry& entry = set.entries[i];
    const std::string path = EntryPath(entry.path);
    auto failed = std::find_if(plan.failures.begin(), plan.failures.end(),
                               [i](const InstallDecision::Failure& f) { return f.entry == i; });
    // Files read back that disagree with the others: the first place each one does.
    auto disagrees = std::find_if(
        read_back.problems.begin(), read_back.problems.end(), [&path](const ReadBackProblem& p) {
          return p.kind == ReadBackProblem::Kind::kDisagree && p.file == path;
        });
    if (failed != plan.failures.end()) {
      findings.Add(path, kModified, "not what a run would write: " + failed->status.reason());
    } else if (plan.actions[i] == EntryAction::kCreate) {
      findings.Add(path, kMissing,
                   entry.kind == InstallEntry::Kind::kDirectory ? "the directory is not there"
                                                                : "the file is not there");
    } else if (disagrees != read_back.problems.end()) {
      findings.Add(path, kMixed,
                   "line " + std::to_string(disagrees->line) + ": " + disagrees->key + ": " +
                       disagrees->what);
    } else if (plan.actions[i] == EntryAction::kReplace) {
      findings.Add(path, kModified, "differs from what its answers give");
    }
    if (diff && plan.actions[i] == EntryAction::kReplace && plan.old_contents[i]) {
      std::string file_diff = InstallFileDiff(path, true, *plan.old_contents[i], entry.contents);
      diffs += "\n" + file_diff;
      report.entries[i].diff = std::move(file_diff);
    }
  }
  for (const RelativePath& dir : set.StagingDirs()) {
    for (const std::string& name : platform.ListLeftovers(dir)) {
      RelativePath leftover = dir;
      leftover.push_back(name);
      findings.Add(EntryPath(leftover), kLeftover, "a temporary file of an interrupted run");
    }
  }
  const std::string config(kAgentConfigName);
  if (answers.testServerUrl == TEST_SERVER_URL) {
    findings.Add(config, kPlaceholder,
                 "the Tovak test server's receiving URL is the placeholder " +
                     std::string(TEST_SERVER_URL) + " (--test-server-url)");
  }
  if (answers.partnerUrl == PARTNER_URL) {
    findings.Add(config, kPlaceholder,
                 "Rar-Arar's receiving URL is the placeholder " + std::string(PARTNER_URL) +
                     " (--partner-url)");
  }
  if (answers.partnerCertificateFile.empty()) {
    findings.Add(config, kPlaceholder,
                 std::string(kPartnerCertFilePlaceholder) +
                     " stands for Rar-Arar's certificate file (--partner-certificate-file)");
  }
  CertificateAudit audit =
      AuditCertificates(platform, answers, certificates.now, certificates.warn_days);
  for (const CertificateFinding& finding : audit.findings) {
    findings.Add(finding.path, finding.kind, finding.what);
  }
  report.notes = std::move(audit.notes);
  report.certificates = std::move(audit.certificates);
  for (size_t i = 0; i < set.entries.size(); ++i) {
    const InstallEntry& entry = set.entries[i];
    // Only what stands there as the run would take it.
    const bool failed =
        std::any_of(plan.failures.begin(), plan.failures.end(),
                    [i](const InstallDecision::Failure& f) { return f.entry == i; });
    if (failed || plan.actions[i] == EntryAction::kCreate) continue;
    if (platform.InspectInstallEntry(entry.path).others_may_write) {
      findings.Add(EntryPath(entry.path), kWritable, "group or others may write it");
    }
  }

  report.findings = findings.all();
  found.report = std::move(report);
  return found;
}

}  // namespace

int CheckInstall(Console& console, Platform& platform, bool diff, RunReport* given_report,
                 const CertificateCheck& certificates) {
  RunReport unused;
  RunReport& report = given_report != nullptr ? *given_report : unused;
  std::string here;
  if (platform.CurrentDir(&here, kMaxPathLength).ok()) {
    report.directory = here;
    console.Print(std::string(kChecking) + ShownOnTerminal(here) + "\n");
  }
  if (std::optional<int> status = OpenInstallation(console, platform)) return *status;
  // Found whole before anything is printed: a commit of another run alongside means reading again.
  Examination found;
  if (!ReadSteadily(
          console, platform, [&] { found = Examine(platform, here, diff, certificates, report); },
          &report)) {
    return kExitIncomplete;
  }
  if (found.status) {
    report.problems = std::move(found.report.problems);
    console.PrintError(found.error);
    return *found.status;
  }
  const bool may_mix = report.run_may_be_in_progress;
  report = std::move(found.report);
  report.run_may_be_in_progress = may_mix;
  for (const RunReport::Finding& finding : report.findings) console.Print(finding.message + "\n");
  console.Print(found.diffs);
  console.Print(CertificateInventoryText(report.certificates, report.notes));
  console.Print("\n" + Plural(report.findings.size()) + "\n");
  return report.findings.empty() ? kExitDone : kExitFindings;
}
