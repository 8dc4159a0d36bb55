#include "flow/driver.h"

#include "console/line_input.h"
#include "flow/next_steps.h"
#include "interview/address_questions.h"
#include "interview/as2_name_question.h"
#include "interview/certificate_questions.h"
#include "interview/notify_address_question.h"
#include "output/install_answers.h"
#include "output/render.h"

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

// Applies the rendered set and reports the outcome; returns the exit status.
int Commit(Console& console, Platform& platform, const InstallAnswers& answers) {
  CommitResult result =
      platform.Commit(RenderInstall(answers), [&console] { console.PrintError(kWaiting); });
  for (const Status& failure : result.failures) {
    console.PrintError("zarn-setup: " + failure.ToString() + "\n");
  }
  for (const CommitResult::Kept& kept : result.kept) {
    console.PrintError("zarn-setup: the " + kept.file + " you had is kept as " + kept.kept_as +
                       "\n");
  }
  if (result.mixed) console.PrintError(kMixed);
  if (!result.failures.empty()) {
    console.Print(kIncomplete);
    return kExitIncomplete;
  }
  for (const std::string& backup : result.backups) {
    const std::string replaced = backup.substr(0, backup.size() - kBackupSuffix.size());
    console.Print("\nThe " + replaced + " it replaced held other lines; it is kept as " + backup +
                  "\n");
  }
  console.Print(kComplete);
  console.Print(NextSteps(answers));
  return kExitDone;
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
int Run(Console& console, Platform& platform, InstallAnswers answers,
        const std::string_view* taken) {
  GetInstallDir(console, platform, answers.installDir);
  // A directory the run cannot write in is said before a single question is asked.
  if (Status opened = platform.OpenInstallDir(); !opened.ok()) {
    console.PrintError("zarn-setup: " + opened.ToString() + "\n");
    return kExitIncomplete;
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
  return Commit(console, platform, answers);
}

}  // namespace

int RunSetup(Console& console, Platform& platform, InstallAnswers answers) {
  return Run(console, platform, std::move(answers), nullptr);
}

int RunSetupAnswered(Console& console, Platform& platform, InstallAnswers answers,
                     std::string_view taken) {
  return Run(console, platform, std::move(answers), &taken);
}
