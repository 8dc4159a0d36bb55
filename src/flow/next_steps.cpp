#include "flow/next_steps.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "output/trading_identities.h"
#include "platform/platform.h"

std::string NextSteps(const InstallAnswers& answers) {
  auto path = [&dir = answers.installDir](const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == Platform::kSeparator ? dir + name : dir + Platform::kSeparator + name;
  };
  const std::string pki = path("pki");
  const std::string test_cert = answers.testCertName;
  const std::string partner_cert = answers.partnerCertName;

  std::vector<std::string> steps = {
      "Place these certificate and key files in " + pki + ":\n" + "      " + test_cert + ".cer  " +
          test_cert + ".prv  " + std::string(TEST_SERVER_AS2_ID) + ".cer\n" + "      " +
          partner_cert + ".cer  " + partner_cert + ".prv\n",
      "Send " + path("SendToTovakServer.cfg") + " to the Tovak test server's operators.\n",
      "In " + path("zarnagent.cfg") + ", replace PutRarararCertNameHere with the file\n" +
          "    name of Rar-Arar's certificate, and place that file in " + pki + " too.\n",
  };
  const bool test_server_placeholder = answers.testServerUrl == TEST_SERVER_URL;
  const bool partner_placeholder = answers.partnerUrl == PARTNER_URL;
  // Only the placeholders are listed: a URL given on the command line is the real one.
  if (test_server_placeholder || partner_placeholder) {
    constexpr size_t url_width = std::max(TEST_SERVER_URL.size(), PARTNER_URL.size()) + 2;
    auto row = [](std::string_view relationship, std::string_view url, std::string_view option) {
      return "      " + std::string(relationship) + std::string(url) +
             std::string(url_width - url.size(), ' ') + std::string(option) + "\n";
    };
    std::string step =
        "Replace each placeholder receiving URL below with the real one, in the\n"
        "    .cfg files or by a new run with the option named:\n";
    if (test_server_placeholder) {
      step += row("Tovak test server  ", TEST_SERVER_URL, "--test-server-url");
    }
    if (partner_placeholder) step += row("Rar-Arar           ", PARTNER_URL, "--partner-url");
    steps.push_back(step);
  }

  std::string text = "Next steps:\n";
  for (size_t i = 0; i < steps.size(); ++i) {
    text += ' ';
    text += std::to_string(i + 1);
    text += ". " + steps[i];
  }
  return text;
}
