#include "flow/check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/line_input.h"
#include "flow/certificate_audit.h"
#include "flow/driver.h"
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

// A finding before it is worded as a line.
struct Found {
  std::string path;  // As EntryPath gives it, with "/".
  std::string_view kind;
  std::string what;
};

class Findings {
 public:
  void Add(std::string path, std::string_view kind, const std::string& what) {
    // The report keeps "/", the transcript shows the system's separator.
    std::string message = Platform::DisplayPath(path) + ": " + std::string(kind) + ": " + what;
    findings_.push_back({std::move(path), std::string(kind), std::move(message)});
  }
  void Add(std::vector<Found> found) {
    for (Found& one : found) Add(std::move(one.path), one.kind, one.what);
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

// Why a run could not write entry `i` as the answers give it; null when it could.
const Status* FailureAt(const InstallDecision& plan, size_t i) {
  auto failed = std::find_if(plan.failures.begin(), plan.failures.end(),
                             [i](const InstallDecision::Failure& f) { return f.entry == i; });
  return failed != plan.failures.end() ? &failed->status : nullptr;
}

// One entry of the set as the check finds it.
struct EntrySeen {
  const InstallEntry& entry;
  EntryAction action;
  const Status* failure;                // Why a run could not write it; null when it could.
  const ReadBackProblem* disagreement;  // Where it first disagrees with the others; or null.
};

// What is said of an entry, at its path.
struct EntryFinding {
  std::string_view kind;
  std::string what;
};

std::optional<EntryFinding> UnwritableFinding(const EntrySeen& seen) {
  if (seen.failure == nullptr) return std::nullopt;
  return EntryFinding{kModified, "not what a run would write: " + seen.failure->reason()};
}

std::optional<EntryFinding> MissingFinding(const EntrySeen& seen) {
  if (seen.action != EntryAction::kCreate) return std::nullopt;
  return EntryFinding{kMissing, seen.entry.kind == InstallEntry::Kind::kDirectory
                                    ? "the directory is not there"
                                    : "the file is not there"};
}

std::optional<EntryFinding> MixedFinding(const EntrySeen& seen) {
  const ReadBackProblem* problem = seen.disagreement;
  if (problem == nullptr) return std::nullopt;
  return EntryFinding{
      kMixed, "line " + std::to_string(problem->line) + ": " + problem->key + ": " + problem->what};
}

std::optional<EntryFinding> ModifiedFinding(const EntrySeen& seen) {
  if (seen.action != EntryAction::kReplace) return std::nullopt;
  return EntryFinding{kModified, "differs from what its answers give"};
}

// What may be said of an entry, most telling first: only the first that holds is said.
constexpr std::optional<EntryFinding> (*kEntryFindings[])(const EntrySeen&) = {
    UnwritableFinding, MissingFinding, MixedFinding, ModifiedFinding};

// Each entry of the set that is not as a run with the answers read back would leave it, in the
// order of the set.
std::vector<Found> FileFindings(const InstallSet& set, const InstallDecision& plan,
                                const ReadBack& read_back) {
  std::vector<Found> found;
  for (size_t i = 0; i < set.entries.size(); ++i) {
    std::string path = EntryPath(set.entries[i].path);
    // Files read back that disagree with the others: the first place each one does.
    auto disagrees = std::find_if(
        read_back.problems.begin(), read_back.problems.end(), [&path](const ReadBackProblem& p) {
          return p.kind == ReadBackProblem::Kind::kDisagree && p.file == path;
        });
    const EntrySeen seen{set.entries[i], plan.actions[i], FailureAt(plan, i),
                         disagrees != read_back.problems.end() ? &*disagrees : nullptr};
    for (auto finding : kEntryFindings) {
      if (std::optional<EntryFinding> said = finding(seen)) {
        found.push_back({std::move(path), said->kind, std::move(said->what)});
        break;
      }
    }
  }
  return found;
}

// Temporary files of an interrupted run, in the directories a run stages files in.
std::vector<Found> LeftoverFindings(Platform& platform, const InstallSet& set) {
  std::vector<Found> found;
  for (const RelativePath& dir : set.StagingDirs()) {
    for (const std::string& name : platform.ListLeftovers(dir)) {
      RelativePath leftover = dir;
      leftover.push_back(name);
      found.push_back({EntryPath(leftover), kLeftover, "a temporary file of an interrupted run"});
    }
  }
  return found;
}

// The answers still at the placeholders that stand for what the operator has yet to give.
std::vector<Found> PlaceholderFindings(const InstallAnswers& answers) {
  std::vector<Found> found;
  for (const AnswerField& field : AnswerFields()) {
    if (!field.optional || answers.*field.member != field.placeholder) continue;
    // Named as the files hold it, with the option that sets it.
    const std::string placeholder(ValueInFiles(field, answers));
    const std::string option = " (--" + std::string(field.key) + ")";
    found.push_back({std::string(kAgentConfigName), kPlaceholder,
                     field.placeholder_in_files.empty()
                         ? std::string(field.what) + " is the placeholder " + placeholder + option
                         : placeholder + " stands for " + std::string(field.what) + option});
  }
  return found;
}

// What AuditCertificates finds; the certificates it read and its notes go to `report`.
std::vector<Found> CertificateFindings(Platform& platform, const InstallAnswers& answers,
                                       const CertificateCheck& certificates, RunReport& report) {
  CertificateAudit audit =
      AuditCertificates(platform, answers, certificates.now, certificates.warn_days);
  std::vector<Found> found;
  for (CertificateFinding& finding : audit.findings) {
    found.push_back({std::move(finding.path), finding.kind, std::move(finding.what)});
  }
  report.notes = std::move(audit.notes);
  report.certificates = std::move(audit.certificates);
  return found;
}

// Each entry that group or others may write, of those that stand there as a run would take them.
std::vector<Found> WritableFindings(Platform& platform, const InstallSet& set,
                                    const InstallDecision& plan) {
  std::vector<Found> found;
  for (size_t i = 0; i < set.entries.size(); ++i) {
    if (FailureAt(plan, i) != nullptr || plan.actions[i] == EntryAction::kCreate) continue;
    const RelativePath& path = set.entries[i].path;
    if (platform.InspectInstallEntry(path).others_may_write) {
      found.push_back({EntryPath(path), kWritable, "group or others may write it"});
    }
  }
  return found;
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

// Says each value of zarnagent.cfg that fails its rules: zarnagent.cfg holds every answer, and
// without them there is nothing to hold the rest against. False when none fails.
bool ConfigValuesFail(const ReadBack& read_back, Examination& found) {
  for (const ReadBackProblem& problem : read_back.problems) {
    if (problem.kind == ReadBackProblem::Kind::kValue && problem.file == kAgentConfigName) {
      found.error += FormatReadBackProblem(problem);
      found.report.problems.push_back(ReportProblem(problem));
    }
  }
  if (found.error.empty()) return false;
  found.status = kExitDataError;
  return true;
}

Examination Examine(Platform& platform, const std::string& here, bool diff,
                    const CertificateCheck& certificates, RunReport report) {
  Examination found;
  const ReadBack read_back = ReadBackInstall(platform);
  if (read_back.outcome == ReadBack::Outcome::kNoInstallation) {
    found.status = kExitNoInstallation;
    found.error = kNoInstallationHere;
    return found;
  }
  if (ConfigValuesFail(read_back, found)) return found;
  InstallAnswers answers = read_back.answers;
  answers.installDir = here;
  report.answers = ReportAnswers(answers);

  // The decision a run with these answers would carry out.
  InstallSet set = RenderInstall(answers);
  KeepHandEdits(set, &read_back.answers);
  const InstallDecision plan = platform.Decide(set);
  ReportEntries(set, plan.actions, report);

  Findings& findings = found.findings;
  findings.Add(FileFindings(set, plan, read_back));
  if (diff) found.diffs = FileDiffs(set, plan, /*created_too=*/false, report);
  findings.Add(LeftoverFindings(platform, set));
  findings.Add(PlaceholderFindings(answers));
  findings.Add(CertificateFindings(platform, answers, certificates, report));
  findings.Add(WritableFindings(platform, set, plan));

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
