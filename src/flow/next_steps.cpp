#include "flow/next_steps.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "model/answer_fields.h"
#include "model/trading_identities.h"
#include "platform/platform.h"

namespace {

// The transcript's indentation: of a step's later lines, under the text of its first (past
// " 1. "), and of the rows of a table.
constexpr std::string_view kLineIndent = "    ";
constexpr std::string_view kRowIndent = "      ";

// `name` below the installation directory.
std::string InstallPath(const InstallAnswers& answers, const std::string& name) {
  const std::string& dir = answers.installDir;
  if (dir.empty()) return name;
  return dir.back() == Platform::kSeparator ? dir + name : dir + Platform::kSeparator + name;
}

// The answers never asked, which the operator may still have to give.
constexpr std::string_view kTestServerUrl = "test-server-url";
constexpr std::string_view kPartnerUrl = "partner-url";
constexpr std::string_view kCertFile = "partner-certificate-file";

bool IsPlaceholder(std::string_view key, const InstallAnswers& answers) {
  const AnswerField& field = *FindAnswerField(key);
  return answers.*field.member == field.placeholder;
}

// The option that sets the answer of `key` on a rerun.
std::string SetOption(std::string_view key, std::string_view value) {
  return "--set " + std::string(FindAnswerField(key)->key) + "=" + std::string(value);
}

}  // namespace

std::vector<NextStep> NextStepList(const InstallAnswers& answers, const RerunFacts& facts) {
  auto path = [&answers](const std::string& name) { return InstallPath(answers, name); };
  const std::string pki = path("pki");

  // The operator's own certificate and key files are the agent's to make, by the work orders;
  // only the partners' certificates come from outside.
  std::vector<NextStep> steps = {
      {{"Get the Tovak test server's certificate, " + std::string(TEST_SERVER_AS2_ID) +
            ".cer, from its",
        "operators and place it in " + pki + "."}},
      facts.pairingFileChanged ? NextStep{{"Send " + path("SendToTovakServer.cfg") +
                                               " to the Tovak test server's operators",
                                           "again: this run changed it."}}
                               : NextStep{{"Send " + path("SendToTovakServer.cfg") +
                                           " to the Tovak test server's operators."}},
      IsPlaceholder(kCertFile, answers)
          ? NextStep{{"Get Rar-Arar's certificate from Rar-Arar and place it in " + pki + ";",
                      "in " + path("zarnagent.cfg") + ", replace " +
                          std::string(kPartnerCertFilePlaceholder) + " with its",
                      "file name, or set it by a new run: " + SetOption(kCertFile, "NAME") +
                          "."}}
          : NextStep{{"Get Rar-Arar's certificate from Rar-Arar and place it in " + pki,
                      "as " + answers.partnerCertificateFile + "."}},
  };
  const bool test_server_placeholder = IsPlaceholder(kTestServerUrl, answers);
  const bool partner_placeholder = IsPlaceholder(kPartnerUrl, answers);
  // Only the placeholders are listed: a URL given on the command line is the real one.
  if (test_server_placeholder || partner_placeholder) {
    constexpr size_t url_width = std::max(TEST_SERVER_URL.size(), PARTNER_URL.size()) + 2;
    auto row = [](std::string_view relationship, std::string_view url, std::string_view option) {
      return std::string(relationship) + std::string(url) +
             std::string(url_width - url.size(), ' ') + std::string(option);
    };
    NextStep step = {{"Replace each placeholder receiving URL below with the real one, in the",
                      ".cfg files or by a new run with --set and the key named:"}};
    if (test_server_placeholder) {
      step.rows.push_back(
          row("Tovak test server  ", TEST_SERVER_URL, SetOption(kTestServerUrl, "URL")));
    }
    if (partner_placeholder) {
      step.rows.push_back(row("Rar-Arar           ", PARTNER_URL, SetOption(kPartnerUrl, "URL")));
    }
    steps.push_back(std::move(step));
  }

  if (!facts.oldAs2Name.empty()) {
    // Never removed by the program: it may hold messages received under the old name.
    steps.push_back({{"The AS2 name was " + facts.oldAs2Name + "; its inbox, " + path("inbox") +
                          Platform::kSeparator + facts.oldAs2Name + ",",
                      "is kept: move what it holds, then remove it."}});
  }

  return steps;
}

std::string NextStepsText(const std::vector<NextStep>& steps, const InstallAnswers& answers) {
  std::string text = "Next steps:\n";
  for (size_t i = 0; i < steps.size(); ++i) {
    text += ' ';
    text += std::to_string(i + 1);
    text += ". ";
    for (size_t j = 0; j < steps[i].lines.size(); ++j) {
      if (j > 0) text += kLineIndent;
      text += steps[i].lines[j] + "\n";
    }
    for (const std::string& row : steps[i].rows) text += std::string(kRowIndent) + row + "\n";
  }
  text +=
      "\nThe agent exports your own certificate and key files when it carries out\n"
      "these work orders in " +
      InstallPath(answers, "workorder") + ":\n";
  auto exported = [](std::string_view work_order, const std::string& cert_name) {
    return std::string(kRowIndent) + std::string(work_order) +
           std::string(16 - work_order.size(), ' ') + cert_name + ".cer  " + cert_name + ".prv\n";
  };
  text += exported("exportkeys.wo", answers.testCertName);
  text += exported("exportkeys2.wo", answers.partnerCertName);
  return text;
}
