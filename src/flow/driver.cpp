#include "flow/driver.h"

#include <vector>

#include "console/line_input.h"
#include "flow/next_steps.h"
#include "interview/address_questions.h"
#include "interview/as2_name_question.h"
#include "interview/certificate_questions.h"
#include "interview/notify_address_question.h"
#include "output/agent_config.h"
#include "output/agent_dirs.h"
#include "output/install_answers.h"
#include "output/test_server_config.h"
#include "output/work_orders.h"

namespace {

constexpr std::string_view kInstallingIn = "\nInstalling in - ";
constexpr std::string_view kComplete = "\n\n **** Configuration Complete **** \n\n";
constexpr std::string_view kIncomplete = "\n\n **** Configuration Incomplete **** \n\n";
constexpr std::string_view kInputEnded =
    "\nzarn-setup: input ended before the configuration was complete; nothing was written\n";

void Interview(Console& console, InstallAnswers& answers) {
  AskAs2Name(console, answers.as2Name);
  AskExternalAddress(console, answers.externalAddress);
  AskInternalAddress(console, answers.internalAddress);
  AskNotifyAddress(console, answers.notifyAddress);
  AskTestCertName(console, answers.testCertName);
  AskPartnerCertName(console, answers.partnerCertName);
  AskCertSubject(console, answers.stateCode, answers.city, answers.organization);
}

// Reports each failure of an output step; returns whether the step succeeded whole.
bool Report(Console& console, const std::vector<Status>& failures) {
  for (const Status& failure : failures) {
    console.PrintError("zarn-setup: " + failure.ToString() + "\n");
  }
  return failures.empty();
}

bool Report(Console& console, const Status& status) {
  return Report(console, status.ok() ? std::vector<Status>{} : std::vector<Status>{status});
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
  if (taken != nullptr) {
    console.Print(*taken);
  } else {
    try {
      Interview(console, answers);
    } catch (const InputEnded&) {
      console.PrintError(kInputEnded);
      return kExitInputEnded;
    }
  }
  answers.commonName = answers.as2Name;

  // Every step is attempted even when an earlier one failed, so that everything that can be
  // written is written.
  bool complete = true;
  complete &= Report(console, WriteAgentConfig(platform, answers.as2Name, answers.externalAddress,
                                               answers.internalAddress, answers.notifyAddress,
                                               answers.testCertName, answers.partnerCertName,
                                               answers.testServerUrl, answers.partnerUrl));
  complete &= Report(console, WriteTestServerConfig(platform, answers.as2Name,
                                                    answers.externalAddress, answers.notifyAddress,
                                                    answers.testCertName, answers.testServerUrl));
  complete &= Report(console, CreateAgentDirs(platform, answers.as2Name, answers.installDir));
  complete &= Report(
      console, WriteWorkOrders(platform, answers.as2Name, answers.installDir, answers.testCertName,
                               answers.partnerCertName, answers.stateCode, answers.city,
                               answers.organization, answers.commonName));
  console.Print(complete ? kComplete : kIncomplete);
  if (complete) console.Print(NextSteps(answers));
  return complete ? kExitDone : kExitIncomplete;
}

}  // namespace

int RunSetup(Console& console, Platform& platform, InstallAnswers answers) {
  return Run(console, platform, std::move(answers), nullptr);
}

int RunSetupAnswered(Console& console, Platform& platform, InstallAnswers answers,
                     std::string_view taken) {
  return Run(console, platform, std::move(answers), &taken);
}
