#include "flow/driver.h"

#include "console/line_input.h"
#include "flow/next_steps.h"
#include "flow/unified_diff.h"
#include "interview/address_questions.h"
#include "interview/answer_file.h"
#include "interview/as2_name_question.h"
#include "interview/certificate_questions.h"
#include "interview/notify_address_question.h"
#include "output/install_answers.h"
#include "output/render.h"
#include "platform/plan.h"

namespace {

constexpr std::string_view kInstallingIn = "\nInstalling in - ";
constexpr std::string_view kComplete = "\n\n **** Configuration Complete **** \n\n";
constexpr std::string_view kIncomplete = "\n\n **** Configuration Incomplete **** \n\n";
constexpr std::string_view kInputEnded =
    "\nzarn-setup: input ended before the configuration was complete; nothing was written\n";
constexpr std::string_view kWaiting =
    "zarn-setup: a process holds the lock on this directory; waiting for it to finish\n";
constexpr std::string_view kMixed =
    "zarn-setup: the installation is now mixed: some of its files are new, the others as they "
    "were\n";

void Interview(Console& console, InstallAnswers& answers) {
  AskAs2Name(console, answers.as2Name);
  AskExternalAddress(console, answers.externalAddress);
  AskInternalAddress(console, answers.internalAddress);
  AskNotifyAddress(console, answers.notifyAddress);
  AskTestCertName(console, answers.testCertName);
  AskPartnerCertName(console, answers.testCertName, answers.partnerCertName);
  AskCertSubject(console, answers.stateCode, answers.city, answers.organization);
}

constexpr std::string_view kDryRun = "\n\n **** Dry Run: nothing written **** \n\n";
constexpr std::string_view kEntriesHeading = "Files and directories:\n";
constexpr std::string_view kNothingChanged = "Files and directories: nothing changed\n";
constexpr std::string_view kNothingWouldChange = "Files and directories: nothing would change\n";
constexpr std::string_view kWouldFail =
    "Files and directories: a run would fail and replace nothing\n";

// How the summary of a run names what it did to an entry, and how the plan of a dry run does.
struct ActionWords {
  std::string_view create;
  std::string_view replace;
  std::string_view unchanged;
  size_t width;  // Of the column the words stand in.

  std::string_view For(EntryAction action) const {
    switch (action) {
      case EntryAction::kCreate:
        return create;
      case EntryAction::kReplace:
        return replace;
      case EntryAction::kUnchanged:
        break;
    }
    return unchanged;
  }
};
constexpr ActionWords kDone = {"created", "replaced", "unchanged", 11};
constexpr ActionWords kPlanned = {"would create", "would replace", "unchanged", 15};

// A path of the set as the summary, the diff and the report show it: "/" between components on
// every system, so that the same entry reads the same everywhere.
std::string EntryPath(const RelativePath& path) {
  std::string text;
  for (const std::string& component : path) {
    if (!text.empty()) text += '/';
    text += component;
  }
  return text;
}

bool AnyChange(const std::vector<EntryAction>& actions) {
  for (EntryAction action : actions) {
    if (action != EntryAction::kUnchanged) return true;
  }
  return false;
}

// One line for each entry of the set, what was (or would be) done to it; or `nothing` alone
// when nothing changed.
std::string Summary(const InstallSet& set, const std::vector<EntryAction>& actions,
                    const ActionWords& words, std::string_view nothing) {
  if (!AnyChange(actions)) return std::string(nothing);
  std::string text(kEntriesHeading);
  for (size_t i = 0; i < set.entries.size(); ++i) {
    const std::string_view word = words.For(actions[i]);
    text += "  " + std::string(word) + std::string(words.width - word.size(), ' ') +
            EntryPath(set.entries[i].path);
    if (set.entries[i].kind == InstallEntry::Kind::kDirectory) text += '/';
    text += '\n';
  }
  return text;
}

void ReportEntries(const InstallSet& set, const std::vector<EntryAction>& actions,
                   RunReport& report) {
  report.entries.clear();
  for (size_t i = 0; i < set.entries.size() && i < actions.size(); ++i) {
    report.entries.push_back({EntryPath(set.entries[i].path),
                              set.entries[i].kind == InstallEntry::Kind::kDirectory, actions[i],
                              std::nullopt});
  }
}

// Applies the rendered set and reports the outcome; returns the exit status.
int Commit(Console& console, Platform& platform, const InstallAnswers& answers,
           const InstallSet& set, RunReport& report) {
  CommitResult result = platform.Commit(set, [&console] { console.PrintError(kWaiting); });
  ReportEntries(set, result.actions, report);
  if (!result.backups.empty()) report.backup = EntryPath({result.backups.front()});
  for (const Status& failure : result.failures) {
    console.PrintError("zarn-setup: " + failure.ToString() + "\n");
  }
  for (const CommitResult::Kept& kept : result.kept) {
    console.PrintError("zarn-setup: the " + kept.file + " you had is kept as " + kept.kept_as +
                       "\n");
  }
  if (result.mixed) console.PrintError(kMixed);
  if (!result.failures.empty()) {
    report.changed = result.mixed;
    console.Print(kIncomplete);
    return kExitIncomplete;
  }
  report.changed = AnyChange(result.actions);
  for (const std::string& backup : result.backups) {
    const std::string replaced = backup.substr(0, backup.size() - kBackupSuffix.size());
    console.Print("\nThe " + replaced + " it replaced held other lines; it is kept as " + backup +
                  "\n");
  }
  console.Print(kComplete);
  console.Print(Summary(set, result.actions, kDone, kNothingChanged));
  console.Print("\n");
  console.Print(NextSteps(answers));
  report.next_steps = NextStepList(answers);
  return kExitDone;
}

// Says what a commit of the set would do, and does nothing; returns the exit status.
int DryRun(Console& console, Platform& platform, const InstallSet& set, const RunMode& mode,
           RunReport& report) {
  const InstallPlan plan =
      mode.missing_dir ? PlanNewInstallSet(set) : PlanInstallSet(platform, set);
  ReportEntries(set, plan.actions, report);
  for (const Status& failure : plan.failures) {
    console.PrintError("zarn-setup: " + failure.ToString() + "\n");
  }
  console.Print(kDryRun);
  if (!plan.failures.empty()) {
    console.Print(kWouldFail);
    return kExitIncomplete;
  }
  report.changed = AnyChange(plan.actions);
  console.Print(Summary(set, plan.actions, kPlanned, kNothingWouldChange));
  if (mode.diff) {
    for (size_t i = 0; i < set.entries.size(); ++i) {
      const InstallEntry& entry = set.entries[i];
      if (entry.kind != InstallEntry::Kind::kFile || !plan.old_contents[i]) continue;
      std::string diff = UnifiedDiff(EntryPath(entry.path), *plan.old_contents[i], entry.contents);
      if (diff.empty()) continue;
      console.Print("\n" + diff);
      report.entries[i].diff = std::move(diff);
    }
  }
  return report.changed ? kExitWouldChange : kExitDone;
}

}  // namespace

void GetInstallDir(Console& console, Platform& platform, std::string& installDir) {
  Status status = platform.CurrentDir(&installDir, kMaxAnswerLength);
  if (!status.ok()) {
    installDir.clear();
    console.PrintError(status.ToString() + "\n");
    return;
  }
  console.Print(kInstallingIn);
  console.Print(installDir);
  console.Print("\n");
}

namespace {

// `taken` is null for the interview.
int Run(Console& console, Platform& platform, InstallAnswers answers, const std::string_view* taken,
        const RunMode& mode, RunReport* given_report) {
  RunReport unused;
  RunReport& report = given_report != nullptr ? *given_report : unused;
  if (mode.missing_dir) {
    // Not made, so not entered: the directory it would be.
    answers.installDir = *mode.missing_dir;
    console.Print(kInstallingIn);
    console.Print(answers.installDir);
    console.Print("\n");
  } else {
    GetInstallDir(console, platform, answers.installDir);
  }
  if (!answers.installDir.empty()) report.directory = answers.installDir;
  // A directory the run cannot write in is said before a single question is asked.
  if (!mode.missing_dir) {
    if (Status opened = platform.OpenInstallDir(); !opened.ok()) {
      console.PrintError("zarn-setup: " + opened.ToString() + "\n");
      return kExitIncomplete;
    }
  }
  if (taken != nullptr) {
    console.Print(*taken);
  } else {
    try {
      Interview(console, answers);
    } catch (const InputEnded&) {
      console.PrintError(kInputEnded);
      return kExitInputEnded;
    } catch (const InputFailed& failure) {
      console.PrintError("\nzarn-setup: cannot read standard input: " + failure.reason +
                         "; nothing was written\n");
      return kExitInputEnded;
    }
  }
  answers.commonName = answers.as2Name;
  report.answers = AnswerFileValues(answers);
  const InstallSet set = RenderInstall(answers);
  if (mode.dry_run) return DryRun(console, platform, set, mode, report);
  return Commit(console, platform, answers, set, report);
}

}  // namespace

int RunSetup(Console& console, Platform& platform, InstallAnswers answers, const RunMode& mode,
             RunReport* report) {
  return Run(console, platform, std::move(answers), nullptr, mode, report);
}

int RunSetupAnswered(Console& console, Platform& platform, InstallAnswers answers,
                     std::string_view taken, const RunMode& mode, RunReport* report) {
  return Run(console, platform, std::move(answers), &taken, mode, report);
}
