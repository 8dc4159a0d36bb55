#include "flow/driver.h"

#include <algorithm>

#include "console/line_input.h"
#include "flow/next_steps.h"
#include "flow/unified_diff.h"
#include "interview/address_questions.h"
#include "interview/answer_file.h"
#include "interview/as2_name_question.h"
#include "interview/certificate_questions.h"
#include "interview/notify_address_question.h"
#include "model/answer_rules.h"
#include "model/install_answers.h"
#include "output/agent_config.h"
#include "output/read_back.h"
#include "output/render.h"
#include "output/template_text.h"
#include "output/test_server_config.h"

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

constexpr std::string_view kAnswersTaken = "\nAnswers, as an answer file gives them:\n";
constexpr std::string_view kDryRun = "\n\n **** Dry Run: nothing written **** \n\n";
constexpr std::string_view kEntriesHeading = "Files and directories:\n";
constexpr std::string_view kNothingChanged = "Files and directories: nothing changed\n";
constexpr std::string_view kNothingWouldChange = "Files and directories: nothing would change\n";
constexpr std::string_view kWouldFail =
    "Files and directories: a run would fail and replace nothing\n";

// How the summary of a run names what it did to an entry, and how the plan of a dry run does;
// and the line of totals that ends the list.
struct ActionWords {
  std::string_view create;
  std::string_view replace;
  std::string_view unchanged;
  size_t width;  // Of the column the words stand in.
  // The line of totals, in four parts around the numbers created, replaced and unchanged:
  // "Plan: " 0 " to create, " 2 " to replace, " 23 " unchanged.\n".
  std::string_view totals[4];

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
constexpr ActionWords kDone = {
    "created", "replaced", "unchanged", 11, {"", " created, ", " replaced, ", " unchanged.\n"}};
constexpr ActionWords kPlanned = {"would create",
                                  "would replace",
                                  "unchanged",
                                  15,
                                  {"Plan: ", " to create, ", " to replace, ", " unchanged.\n"}};
constexpr std::string_view kApply = "To apply it, run the same command without --dry-run:\n  ";

bool AnyChange(const std::vector<EntryAction>& actions) {
  for (EntryAction action : actions) {
    if (action != EntryAction::kUnchanged) return true;
  }
  return false;
}

// One line for each entry of the set, what was (or would be) done to it, or `nothing` alone
// when nothing changed; then the totals.
std::string Summary(const InstallSet& set, const std::vector<EntryAction>& actions,
                    const ActionWords& words, std::string_view nothing) {
  size_t counts[3] = {0, 0, 0};  // Created, replaced, unchanged.
  std::string text(kEntriesHeading);
  for (size_t i = 0; i < set.entries.size(); ++i) {
    ++counts[actions[i] == EntryAction::kCreate ? 0 : actions[i] == EntryAction::kReplace ? 1 : 2];
    const std::string_view word = words.For(actions[i]);
    text += "  " + std::string(word) + std::string(words.width - word.size(), ' ') +
            Platform::DisplayPath(set.entries[i].path);
    if (set.entries[i].kind == InstallEntry::Kind::kDirectory) text += Platform::kSeparator;
    text += '\n';
  }
  if (!AnyChange(actions)) text = nothing;
  for (size_t i = 0; i < 3; ++i) text += std::string(words.totals[i]) + std::to_string(counts[i]);
  return text + std::string(words.totals[3]);
}

// What a run makes of the installation as it stands: read back, the answers with the values it
// keeps, and the set they render. Made under the lock of the commit, or by a dry run's reading.
struct Rendering {
  ReadBack current;
  InstallAnswers answers;
  InstallSet set;
  // One a line, for standard error: each kept value that could not be read back.
  std::string warnings;
  // One a line, for standard error: why the answers are not whole (--set without an
  // installation to read the others back from); the run ends with kExitDataError.
  std::string refusal;
  std::vector<RunReport::Problem> problems;  // The warnings, or the refusal, for the report.
};

bool Among(const std::vector<const AnswerField*>& fields, const AnswerField& field) {
  return std::find(fields.begin(), fields.end(), &field) != fields.end();
}

// The answers of a --set run: the installation's, read back, with those set in their place.
// Says why not, in `refusal` and as `problems`, when a required one is neither set nor read back.
InstallAnswers FromInstallation(const ReadBack& current, const InstallAnswers& set,
                                const RunSettings& settings, std::string* refusal,
                                std::vector<RunReport::Problem>* problems) {
  const bool installed = current.outcome != ReadBack::Outcome::kNoInstallation;
  for (const AnswerField& field : AnswerFields()) {
    if (field.optional || Among(settings.setFields, field)) continue;
    const std::string_view key = field.key;
    if (!installed) {
      constexpr std::string_view kMissing =
          "Missing: there is no installation here to read it back from; give it with --set or "
          "--answers";
      *refusal += "zarn-setup: --set: " + std::string(key) + ": " + std::string(kMissing) + "\n";
      problems->push_back({std::nullopt, std::nullopt, std::string(key), std::string(kMissing)});
      continue;
    }
    for (const ReadBackProblem& problem : current.problems) {
      if (problem.kind != ReadBackProblem::Kind::kValue || problem.key != key) continue;
      std::string line = FormatReadBackProblem(problem);
      line.pop_back();
      *refusal += "zarn-setup: " + line + "; give it with --set\n";
      problems->push_back(ReportProblem(problem));
      break;
    }
  }
  InstallAnswers answers = current.answers;
  answers.installDir = set.installDir;
  for (const AnswerField* field : settings.setFields) CopyAnswer(*field, set, answers);
  // Each relationship needs its own certificate, whichever of the two names was set.
  if (refusal->empty()) {
    if (auto same = RefusePartnerCertName(answers.testCertName, answers.partnerCertName)) {
      *refusal += "zarn-setup: --set: partner-certificate: " + *same + "\n";
      problems->push_back({std::nullopt, std::nullopt, "partner-certificate", *same});
    }
  }
  return answers;
}

// Reads the installation back (unless it does not exist yet) and renders the set from `answers`:
// what is never asked (the receiving URLs, the partner's certificate file) stays as the
// installation has it, unless given anew, and whatever cannot be read back is said and keeps its
// placeholder. Every file is kept when what it replaces holds an edit of the operator's.
Rendering Render(Platform& platform, InstallAnswers answers, const RunSettings& settings) {
  Rendering rendering;
  if (!settings.missingDir) rendering.current = ReadBackInstall(platform);
  const ReadBack& current = rendering.current;
  const bool installed = current.outcome != ReadBack::Outcome::kNoInstallation;
  if (settings.fromInstallation) {
    answers = FromInstallation(current, answers, settings, &rendering.refusal, &rendering.problems);
    if (!rendering.refusal.empty()) return rendering;
  }
  for (const AnswerField& field : AnswerFields()) {
    if (!installed || !field.optional || Among(settings.given, field)) continue;
    CopyAnswer(field, current.answers, answers);
    const std::string_view key = field.key;
    for (const ReadBackProblem& problem : current.problems) {
      if (problem.kind != ReadBackProblem::Kind::kValue) continue;
      // The file that holds them could not be read at all, or the value itself not.
      const bool whole_file = problem.key == "file" && problem.file == kAgentConfigName;
      if (!whole_file && problem.key != key) continue;
      ReadBackProblem said = problem;
      said.key = std::string(key);
      std::string line = FormatReadBackProblem(said);
      line.pop_back();
      rendering.warnings += "zarn-setup: " + line + "; the placeholder is written instead\n";
      rendering.problems.push_back(ReportProblem(said));
      break;
    }
  }
  answers.commonName = answers.as2Name;
  rendering.set = RenderInstall(answers);
  KeepHandEdits(rendering.set, installed ? &current.answers : nullptr);
  rendering.answers = std::move(answers);
  return rendering;
}

// Saves the answers for --save-answers where Run found their place; false, said, when they
// cannot be saved.
bool SaveAnswers(Console& console, Platform& platform, const RunSettings& settings,
                 const InstallAnswers& answers) {
  if (!settings.saveAnswers) return true;
  const std::vector<Status> failures = platform.SaveFile(AnswerFileText(answers));
  if (!failures.empty()) {
    std::string said =
        "zarn-setup: the answers were not saved: " + ShownOnTerminal(failures.front().ToString()) +
        "; nothing was written\n";
    for (size_t i = 1; i < failures.size(); ++i) {
      said += "zarn-setup: " + ShownOnTerminal(failures[i].ToString()) + "\n";
    }
    console.PrintError(said);
    return false;
  }
  const std::string saved = "\nAnswers saved to " + ShownOnTerminal(*settings.saveAnswers) + "\n";
  // A report on standard output holds nothing else.
  if (settings.json) {
    console.PrintError(saved);
  } else {
    console.Print(saved);
  }
  return true;
}

// A path as the report gives it: "/" between components on every system.
std::string ReportPath(std::string path) {
  std::replace(path.begin(), path.end(), Platform::kSeparator, '/');
  return path;
}

// The backups into the report: every one, and zarnagent.cfg's alone where callers look for it.
void ReportBackups(const std::vector<KeptFile>& backups, RunReport& report) {
  for (const KeptFile& backup : backups) {
    report.backups.push_back({ReportPath(backup.file), ReportPath(backup.kept_as)});
    if (backup.file == kAgentConfigName) report.backup = ReportPath(backup.kept_as);
  }
}

// Renders under the lock, applies the decision and reports the outcome; returns the exit status.
int Commit(Console& console, Platform& platform, const InstallAnswers& given,
           const RunSettings& settings, RunReport& report) {
  Rendering rendering;
  bool saved = true;
  CommitResult result = platform.Commit(
      [&]() -> std::optional<InstallSet> {
        rendering = Render(platform, given, settings);
        if (!rendering.refusal.empty()) return std::nullopt;
        report.answers = ReportAnswers(rendering.answers);
        saved = SaveAnswers(console, platform, settings, rendering.answers);
        if (!saved) return std::nullopt;
        return rendering.set;
      },
      [&console] { console.PrintError(kWaiting); });
  if (!rendering.refusal.empty()) {
    console.PrintError(rendering.refusal);
    report.problems = rendering.problems;
    return kExitDataError;
  }
  if (!saved) return kExitIncomplete;
  // What stands for a kept value that could not be read back, said where it was written.
  report.changed = AnyChange(result.actions);
  if (report.changed || (result.decided && result.failures.empty())) {
    console.PrintError(rendering.warnings);
    report.problems = rendering.problems;
  }
  const InstallSet& set = rendering.set;
  const InstallAnswers& answers = rendering.answers;
  if (result.decided) ReportEntries(set, result.actions, report);
  ReportBackups(result.backups, report);
  for (const KeptFile& backup : result.backups) {
    console.Print("\nThe " + backup.file + " it replaced held other lines; it is kept as " +
                  backup.kept_as + "\n");
  }
  if (!result.failures.empty()) {
    // What was done all the same, before what failed.
    if (report.changed) console.Print("\n" + Summary(set, result.actions, kDone, kNothingChanged));
    for (const Status& failure : result.failures) {
      SayFailed(console, failure);
    }
    for (const KeptFile& kept : result.kept) {
      console.PrintError("zarn-setup: the " + kept.file + " you had is kept as " + kept.kept_as +
                         "\n");
    }
    if (result.mixed) console.PrintError(kMixed);
    console.Print(kIncomplete);
    return kExitIncomplete;
  }
  console.Print(kComplete);
  console.Print(Summary(set, result.actions, kDone, kNothingChanged));
  // What a run took without showing it as it went: the interview's answers as stored (a state
  // code cut to two characters), or those read back around the ones set.
  if (settings.listAnswers) console.Print(std::string(kAnswersTaken) + AnswerFileText(answers));
  console.Print("\n");
  RerunFacts facts;
  for (size_t i = 0; i < set.entries.size() && i < result.actions.size(); ++i) {
    if (set.entries[i].path == RelativePath{kTestServerConfigName}) {
      facts.pairingFileChanged = result.actions[i] == EntryAction::kReplace;
    }
  }
  const ReadBack& current = rendering.current;
  if (current.outcome != ReadBack::Outcome::kNoInstallation && !current.answers.as2Name.empty() &&
      current.answers.as2Name != answers.as2Name) {
    facts.oldAs2Name = current.answers.as2Name;
  }
  report.next_steps = NextStepList(answers, facts);
  // The installation's path may hold what would act on the terminal.
  console.Print(ShownOnTerminal(NextStepsText(report.next_steps, answers), "\n"));
  return kExitDone;
}

// Says what a commit would do, from the decision the commit would carry out, and does nothing;
// returns the exit status.
int DryRun(Console& console, Platform& platform, const InstallAnswers& given,
           const RunSettings& settings, RunReport& report) {
  Rendering rendering;
  InstallDecision decision;
  if (settings.missingDir) {
    // Not opened, so not there: the decision makes everything.
    rendering = Render(platform, given, settings);
    decision = platform.Decide(rendering.set);
  } else {
    if (!ReadSteadily(
            console, platform,
            [&] {
              rendering = Render(platform, given, settings);
              if (rendering.refusal.empty()) decision = platform.Decide(rendering.set);
            },
            &report)) {
      return kExitIncomplete;
    }
  }
  if (!rendering.refusal.empty()) {
    console.PrintError(rendering.refusal);
    report.problems = rendering.problems;
    return kExitDataError;
  }
  report.answers = ReportAnswers(rendering.answers);
  if (!SaveAnswers(console, platform, settings, rendering.answers)) return kExitIncomplete;
  if (decision.failures.empty()) {
    console.PrintError(rendering.warnings);
    report.problems = rendering.problems;
  }
  const InstallSet& set = rendering.set;
  for (const InstallDecision::Failure& failure : decision.failures) {
    SayFailed(console, failure.status);
  }
  if (!decision.failures.empty()) {
    // As the run: a decision that fails is not carried out, so nothing would change.
    ReportEntries(set, std::vector<EntryAction>(set.entries.size(), EntryAction::kUnchanged),
                  report);
    console.Print(kDryRun);
    console.Print(kWouldFail);
    return kExitIncomplete;
  }
  ReportEntries(set, decision.actions, report);
  ReportBackups(decision.backups, report);
  for (const KeptFile& backup : decision.backups) {
    console.Print("\nThe " + backup.file +
                  " it would replace holds other lines; it would be kept as " + backup.kept_as +
                  "\n");
  }
  console.Print(kDryRun);
  report.changed = AnyChange(decision.actions);
  console.Print(Summary(set, decision.actions, kPlanned, kNothingWouldChange));
  if (report.changed) console.Print(std::string(kApply) + settings.applyCommand + "\n");
  if (settings.diff) console.Print(FileDiffs(set, decision, /*created_too=*/true, report));
  return report.changed ? kExitWouldChange : kExitDone;
}

}  // namespace

void GetInstallDir(Console& console, Platform& platform, std::string& installDir) {
  Status status = platform.CurrentDir(&installDir, kMaxPathLength);
  if (!status.ok()) {
    installDir.clear();
    console.PrintError(status.ToString() + "\n");
    return;
  }
  console.Print(kInstallingIn);
  console.Print(ShownOnTerminal(installDir));
  console.Print("\n");
}

namespace {

// Says where the run installs, and puts it in the report: the current directory, or the one a
// dry run would make.
void AnnounceDirectory(Console& console, Platform& platform, const RunSettings& settings,
                       InstallAnswers& answers, RunReport& report) {
  if (settings.missingDir) {
    // Not made, so not entered: the directory it would be.
    answers.installDir = *settings.missingDir;
    console.Print(kInstallingIn);
    console.Print(ShownOnTerminal(answers.installDir));
    console.Print("\n");
  } else {
    GetInstallDir(console, platform, answers.installDir);
  }
  if (!answers.installDir.empty()) report.directory = answers.installDir;
}

// Opens what the run will write, before a single question is asked: a directory the run cannot
// write in is said then, and so is a place where the answers cannot be saved. A dry run only
// reads. False, said, when either cannot be had.
bool OpenForTheRun(Console& console, Platform& platform, const RunSettings& settings,
                   const InstallAnswers& answers) {
  if (!settings.missingDir) {
    if (Status opened =
            settings.dryRun ? platform.OpenInstallDirToRead() : platform.OpenInstallDir();
        !opened.ok()) {
      SayFailed(console, opened);
      return false;
    }
  }
  if (!settings.saveAnswers) return true;
  if (Status opened = platform.OpenSaveFile(*settings.saveAnswers); !opened.ok()) {
    SayFailed(console, opened);
    return false;
  }
  // Saved as a file of the set, the answers would be replaced by the run, or in a dry run take
  // the place of the installation's file; saved where a directory of the set is to be made,
  // they would stand in its way. The commit removes its lock file when it is done, and whatever
  // was saved there with it.
  InstallSet set = settings.missingDir ? InstallSet() : RenderInstall(answers);
  if (!settings.missingDir) set.AddFile({kLockFileName}, "");
  for (const InstallEntry& entry : set.entries) {
    if (!platform.SaveFileIs(entry.path)) continue;
    const std::string_view why =
        entry.kind == InstallEntry::Kind::kFile ? kInstallationFile : kInstallationDirectory;
    console.PrintError(
        "zarn-setup: " +
        ShownOnTerminal(
            Status::WithReason("cannot write '" + *settings.saveAnswers + "'", std::string(why))
                .ToString()) +
        "\n");
    return false;
  }
  return true;
}

// The answers of the run: those given, printed where the questions would be (`taken`), or the
// interview's (`taken` null). The exit status when the input ends or fails first.
std::optional<int> TakeAnswers(Console& console, const std::string_view* taken,
                               InstallAnswers& answers) {
  if (taken != nullptr) {
    console.Print(*taken);
    return std::nullopt;
  }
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
  return std::nullopt;
}

// `taken` is null for the interview.
int Run(Console& console, Platform& platform, InstallAnswers answers, const std::string_view* taken,
        const RunSettings& settings, RunReport* given_report) {
  RunReport unused;
  RunReport& report = given_report != nullptr ? *given_report : unused;
  AnnounceDirectory(console, platform, settings, answers, report);
  if (!OpenForTheRun(console, platform, settings, answers)) return kExitIncomplete;
  if (std::optional<int> ended = TakeAnswers(console, taken, answers)) return *ended;
  RunSettings run_settings = settings;
  run_settings.listAnswers = taken == nullptr || settings.fromInstallation;
  // The installation is read back, and every file judged, only now: by the commit under its
  // lock, by a dry run as the commit would.
  if (settings.dryRun) return DryRun(console, platform, answers, run_settings, report);
  return Commit(console, platform, answers, run_settings, report);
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

bool ReadSteadily(Console& console, Platform& platform, const std::function<void()>& read,
                  RunReport* report) {
  // Enough for a reading to fall between commits that follow one another closely, each of which
  // reads the installation back under its lock.
  constexpr int kTries = 100;
  bool said = false;
  auto waiting = [&console, &said] {
    if (!said) console.PrintError(kWaiting);
    said = true;
  };
  for (int tries = 1;; ++tries) {
    const std::optional<uint64_t> stamp = platform.AwaitSteadyInstall(waiting);
    if (!stamp) {
      console.PrintError(kGaveUpWaiting);
      return false;
    }
    read();
    if (!platform.InstallChangedSince(*stamp)) {
      if (platform.RunMayBeInProgress()) {
        console.PrintError(kRunMayBeInProgress);
        if (report != nullptr) report->run_may_be_in_progress = true;
      }
      return true;
    }
    if (tries == kTries) break;
  }
  console.PrintError(kChangedWhileRead);
  return true;
}

std::string FileDiffs(const InstallSet& set, const InstallDecision& decision, bool created_too,
                      RunReport& report) {
  std::string diffs;
  for (size_t i = 0; i < set.entries.size(); ++i) {
    const InstallEntry& entry = set.entries[i];
    const bool created = decision.actions[i] == EntryAction::kCreate;
    if (!decision.old_contents[i] || (created && !created_too)) continue;
    std::string diff =
        InstallFileDiff(EntryPath(entry.path), !created, *decision.old_contents[i], entry.contents);
    if (diff.empty()) continue;
    diffs += "\n" + diff;
    report.entries[i].diff = std::move(diff);
  }
  return diffs;
}

void SayFailed(Console& console, const Status& failure) {
  console.PrintError("zarn-setup: " + ShownOnTerminal(failure.ToString()) + "\n");
}

std::optional<int> OpenInstallation(Console& console, Platform& platform) {
  if (Status opened = platform.OpenInstallDirToRead(); !opened.ok()) {
    SayFailed(console, opened);
    return kExitIncomplete;
  }
  return std::nullopt;
}

std::optional<int> ReadInstallation(Console& console, Platform& platform, ReadBack* read_back,
                                    RunReport* report) {
  if (std::optional<int> status = OpenInstallation(console, platform)) return status;
  if (!ReadSteadily(console, platform, [&] { *read_back = ReadBackInstall(platform); }, report)) {
    return kExitIncomplete;
  }
  if (read_back->outcome == ReadBack::Outcome::kNoInstallation) {
    console.PrintError(kNoInstallationHere);
    return kExitNoInstallation;
  }
  return std::nullopt;
}

int ShowAnswers(Console& console, Platform& platform, RunReport* report) {
  ReadBack read_back;
  if (std::optional<int> status = ReadInstallation(console, platform, &read_back, report)) {
    return *status;
  }
  std::string problems;
  for (const ReadBackProblem& problem : read_back.problems) {
    problems += FormatReadBackProblem(problem);
    if (report != nullptr) report->problems.push_back(ReportProblem(problem));
  }
  console.PrintError(problems);
  console.Print(AnswerFileText(read_back.answers));
  if (report != nullptr) report->answers = ReportAnswers(read_back.answers);
  return read_back.outcome == ReadBack::Outcome::kRead ? kExitDone : kExitDataError;
}
