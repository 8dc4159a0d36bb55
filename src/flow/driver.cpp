#include "flow/driver.h"

#include <algorithm>

#include "console/line_input.h"
#include "flow/next_steps.h"
#include "flow/unified_diff.h"
#include "interview/address_questions.h"
#include "interview/as2_name_question.h"
#include "interview/certificate_questions.h"
#include "interview/notify_address_question.h"
#include "output/agent_config.h"
#include "output/install_answers.h"
#include "output/read_back.h"
#include "output/render.h"
#include "output/template_text.h"
#include "output/test_server_config.h"
#include "platform/plan.h"
#include "platform/write_file.h"

namespace {

constexpr std::string_view kInstallingIn = "\nInstalling in - ";
constexpr std::string_view kComplete = "\n\n **** Configuration Complete **** \n\n";
constexpr std::string_view kIncomplete = "\n\n **** Configuration Incomplete **** \n\n";
constexpr std::string_view kInputEnded =
    "\nzarn-setup: input ended before the configuration was complete; nothing was written\n";
constexpr std::string_view kWaiting =
    "zarn-setup: a process holds the lock on this directory; waiting for it to finish\n";
constexpr std::string_view kInstallationFile =
    "It is a file of the installation, which the run writes";
constexpr std::string_view kInstallationDirectory =
    "It is a directory of the installation, which the run makes";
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
            Platform::DisplayPath(set.entries[i].path);
    if (set.entries[i].kind == InstallEntry::Kind::kDirectory) text += Platform::kSeparator;
    text += '\n';
  }
  return text;
}


// Applies the rendered set and reports the outcome; returns the exit status. `current` is the
// installation as it was read back before.
int Commit(Console& console, Platform& platform, const InstallAnswers& answers,
           const ReadBack& current, const InstallSet& set, RunReport& report) {
  CommitResult result = platform.Commit(set, [&console] { console.PrintError(kWaiting); });
  ReportEntries(set, result.actions, report);
  if (!result.backups.empty()) report.backup = result.backups.front();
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
    // "zarnagent.cfg.bak.1" was "zarnagent.cfg".
    const std::string replaced = backup.substr(0, backup.rfind(kBackupSuffix));
    console.Print("\nThe " + replaced + " it replaced held other lines; it is kept as " + backup +
                  "\n");
  }
  console.Print(kComplete);
  console.Print(Summary(set, result.actions, kDone, kNothingChanged));
  console.Print("\n");
  RerunFacts facts;
  for (size_t i = 0; i < set.entries.size() && i < result.actions.size(); ++i) {
    if (set.entries[i].path == RelativePath{kTestServerConfigName}) {
      facts.pairingFileChanged = result.actions[i] == EntryAction::kReplace;
    }
  }
  if (current.outcome != ReadBack::Outcome::kNoInstallation && !current.answers.as2Name.empty() &&
      current.answers.as2Name != answers.as2Name) {
    facts.oldAs2Name = current.answers.as2Name;
  }
  console.Print(NextSteps(answers, facts));
  report.next_steps = NextStepList(answers, facts);
  return kExitDone;
}

// Says what a commit of the set would do, and does nothing; returns the exit status.
int DryRun(Console& console, Platform& platform, const InstallSet& set, const RunSettings& settings,
           RunReport& report) {
  InstallPlan plan;
  if (settings.missingDir) {
    plan = PlanNewInstallSet(set);
  } else {
    ReadSteadily(console, platform, [&] { plan = PlanInstallSet(platform, set); });
  }
  ReportEntries(set, plan.actions, report);
  for (const InstallPlan::Failure& failure : plan.failures) {
    console.PrintError("zarn-setup: " + failure.status.ToString() + "\n");
  }
  if (plan.failures.empty() && plan.backup) {
    report.backup = *plan.backup;
    // "zarnagent.cfg.bak.1" would be "zarnagent.cfg".
    const std::string replaced = plan.backup->substr(0, plan.backup->rfind(kBackupSuffix));
    console.Print("\nThe " + replaced + " it would replace holds other lines; it would be kept as " +
                  *plan.backup + "\n");
  }
  console.Print(kDryRun);
  if (!plan.failures.empty()) {
    console.Print(kWouldFail);
    return kExitIncomplete;
  }
  report.changed = AnyChange(plan.actions);
  console.Print(Summary(set, plan.actions, kPlanned, kNothingWouldChange));
  if (settings.diff) {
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
        const RunSettings& settings, RunReport* given_report) {
  RunReport unused;
  RunReport& report = given_report != nullptr ? *given_report : unused;
  if (settings.missingDir) {
    // Not made, so not entered: the directory it would be.
    answers.installDir = *settings.missingDir;
    console.Print(kInstallingIn);
    console.Print(answers.installDir);
    console.Print("\n");
  } else {
    GetInstallDir(console, platform, answers.installDir);
  }
  if (!answers.installDir.empty()) report.directory = answers.installDir;
  // A directory the run cannot write in is said before a single question is asked; so is a
  // place where the answers cannot be saved.
  if (!settings.missingDir) {
    if (Status opened = platform.OpenInstallDir(); !opened.ok()) {
      console.PrintError("zarn-setup: " + opened.ToString() + "\n");
      return kExitIncomplete;
    }
  }
  if (settings.saveAnswers) {
    if (Status may = CheckMayWriteBeside(*settings.saveAnswers); !may.ok()) {
      console.PrintError("zarn-setup: " + may.ToString() + "\n");
      return kExitIncomplete;
    }
    // Saved as a file of the set, the answers would be replaced by the run, or in a dry run
    // take the place of the installation's file; saved where a directory of the set is to be
    // made, they would stand in its way.
    const InstallSet set = settings.missingDir ? InstallSet() : RenderInstall(answers);
    for (const InstallEntry& entry : set.entries) {
      if (!NamesSameFile(*settings.saveAnswers, Platform::DisplayPath(entry.path))) continue;
      const std::string_view why =
          entry.kind == InstallEntry::Kind::kFile ? kInstallationFile : kInstallationDirectory;
      console.PrintError(
          "zarn-setup: " +
          Status::WithReason("cannot write '" + *settings.saveAnswers + "'", std::string(why))
              .ToString() +
          "\n");
      return kExitIncomplete;
    }
    // The commit removes its lock file when it is done, and whatever was saved there with it.
    if (!settings.missingDir && NamesSameFile(*settings.saveAnswers, kLockFileName)) {
      console.PrintError("zarn-setup: " +
                         Status::WithReason("cannot write '" + *settings.saveAnswers + "'",
                                            std::string(kInstallationFile))
                             .ToString() +
                         "\n");
      return kExitIncomplete;
    }
  }
  // What is never asked (the receiving URLs, the partner's certificate file) stays as the
  // installation has it, unless given anew. Whatever cannot be read back keeps its placeholder.
  ReadBack current;
  if (!settings.missingDir) {
    // A dry run reports on the installation, so reads it as no commit is replacing it.
    auto read = [&] { current = ReadBackInstall(platform); };
    if (settings.dryRun) {
      ReadSteadily(console, platform, read);
    } else {
      read();
    }
  }
  // A kept value that stands in the files but is refused is said, as the placeholder takes its
  // place. (A file that is not this program's at all gives no values to keep.)
  for (const ReadBackProblem& problem : current.problems) {
    const bool given =
        (problem.key == "test-server-url" && settings.testServerUrlGiven) ||
        (problem.key == "partner-url" && settings.partnerUrlGiven) ||
        (problem.key == "partner-certificate-file" && settings.partnerCertificateFileGiven);
    const bool kept = problem.key == "test-server-url" || problem.key == "partner-url" ||
                      problem.key == "partner-certificate-file";
    if (kept && !given && problem.kind == ReadBackProblem::Kind::kValue && problem.line != 0) {
      std::string report = FormatReadBackProblem(problem);
      report.pop_back();
      console.PrintError("zarn-setup: " + report + "; the placeholder is written instead\n");
    }
  }
  if (current.outcome != ReadBack::Outcome::kNoInstallation) {
    if (!settings.testServerUrlGiven) answers.testServerUrl = current.answers.testServerUrl;
    if (!settings.partnerUrlGiven) answers.partnerUrl = current.answers.partnerUrl;
    if (!settings.partnerCertificateFileGiven) {
      answers.partnerCertificateFile = current.answers.partnerCertificateFile;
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
  report.answers = ReportAnswers(answers);
  if (settings.saveAnswers) {
    if (Status saved = ReplaceWholeFile(*settings.saveAnswers, AnswerFileText(answers));
        !saved.ok()) {
      console.PrintError("zarn-setup: the answers were not saved: " + saved.ToString() +
                         "; nothing was written\n");
      return kExitIncomplete;
    }
  }
  // Only a configuration that holds the operator's own edits is kept: one this program wrote
  // for other answers holds nothing that a rerun with those answers would not give again.
  const bool hand_edited = std::find(current.hand_edited.begin(), current.hand_edited.end(),
                                     kAgentConfigName) != current.hand_edited.end();
  const InstallSet set = RenderInstall(answers, hand_edited);
  if (settings.dryRun) return DryRun(console, platform, set, settings, report);
  return Commit(console, platform, answers, current, set, report);
}

}  // namespace

int RunSetup(Console& console, Platform& platform, InstallAnswers answers,
             const RunSettings& settings, RunReport* report) {
  return Run(console, platform, std::move(answers), nullptr, settings, report);
}

int RunSetupAnswered(Console& console, Platform& platform, InstallAnswers answers,
                     std::string_view taken, const RunSettings& settings, RunReport* report) {
  return Run(console, platform, std::move(answers), &taken, settings, report);
}

void ReadSteadily(Console& console, Platform& platform, const std::function<void()>& read) {
  // Enough for a reading to fall between commits that follow one another closely.
  constexpr int kTries = 20;
  bool said = false;
  auto waiting = [&console, &said] {
    if (!said) console.PrintError(kWaiting);
    said = true;
  };
  for (int tries = 1;; ++tries) {
    const uint64_t stamp = platform.AwaitSteadyInstall(waiting);
    read();
    if (!platform.InstallChangedSince(stamp)) return;
    if (tries == kTries) break;
  }
  console.PrintError(kChangedWhileRead);
}

std::optional<int> OpenInstallation(Console& console, Platform& platform) {
  if (Status opened = platform.OpenInstallDirToRead(); !opened.ok()) {
    console.PrintError("zarn-setup: " + opened.ToString() + "\n");
    return kExitIncomplete;
  }
  return std::nullopt;
}

std::optional<int> ReadInstallation(Console& console, Platform& platform, ReadBack* read_back) {
  if (std::optional<int> status = OpenInstallation(console, platform)) return status;
  ReadSteadily(console, platform, [&] { *read_back = ReadBackInstall(platform); });
  if (read_back->outcome == ReadBack::Outcome::kNoInstallation) {
    console.PrintError(kNoInstallationHere);
    return kExitNoInstallation;
  }
  return std::nullopt;
}

int ShowAnswers(Console& console, Platform& platform, RunReport* report) {
  ReadBack read_back;
  if (std::optional<int> status = ReadInstallation(console, platform, &read_back)) return *status;
  std::string problems;
  for (const ReadBackProblem& problem : read_back.problems) {
    problems += FormatReadBackProblem(problem);
  }
  console.PrintError(problems);
  console.Print(AnswerFileText(read_back.answers));
  if (report != nullptr) report->answers = ReportAnswers(read_back.answers);
  return read_back.outcome == ReadBack::Outcome::kRead ? kExitDone : kExitDataError;
}
