// Every answer the rules take, in every field, comes back the same from an answer file written
// for it and from the files an installation writes for it: what --show-answers and
// --save-answers write, an answer file and --set take back; what a run writes, a rerun reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interview/answer_file.h"
#include "model/answer_fields.h"
#include "model/answer_rule_cases_for_test.h"
#include "output/read_back.h"
#include "output/render.h"
#include "platform/fake_memory_file_system.h"

namespace {

const std::string kStandard =
    "as2-name = ACME01\n"
    "external-address = 203.0.113.5:4080\n"
    "internal-address = 192.168.1.20:4080\n"
    "notification-address = 192.168.1.20:4081\n"
    "test-server-certificate = ACME01-Test\n"
    "partner-certificate = ACME01-Rararar\n"
    "state-code = TX\n"
    "city = Dallas\n"
    "organization = Acme\n";

// Each answer the rules take, as an answer file gives it, by key: the tables of the rules, with
// a port after each address.
std::vector<std::pair<std::string, std::vector<std::string>>> AcceptedAnswers() {
  auto with_port = [](std::vector<std::string> addresses, std::string_view port) {
    for (std::string& address : addresses) address += ":" + std::string(port);
    return addresses;
  };
  auto joined = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<std::string> addresses = with_port(kIpAddressCases.accepted, "4080");
  addresses = joined(addresses, with_port(kHostNameCases.accepted, "65535"));
  addresses = joined(addresses, with_port({"203.0.113.25"}, kPortCases.accepted.front()));
  // A bare address is an IP address; a host name comes in a URL.
  std::vector<std::string> notify = joined(with_port(kIpAddressCases.accepted, "4081"),
                                           with_port(kNotifyUrlCases.accepted, "443"));
  notify = joined(notify, kEmailCases.accepted);
  return {
      {"as2-name", kAs2NameCases.accepted},
      {"external-address", addresses},
      {"internal-address", addresses},
      {"notification-address", notify},
      {"test-server-certificate", kCertNameCases.accepted},
      {"partner-certificate", kPartnerCertNameCases.accepted},
      {"state-code", kStateCodeAnswerCases.accepted},
      {"city", kSubjectFieldCases.accepted},
      {"organization", kSubjectFieldCases.accepted},
      // Empty: the placeholder.
      {"test-server-url", joined(kReceivingUrlCases.accepted, {""})},
      {"partner-url", joined(kReceivingUrlCases.accepted, {""})},
      {"partner-certificate-file", joined(kPartnerCertFileCases.accepted, {""})},
  };
}

std::vector<std::string> Values(const InstallAnswers& answers) {
  std::vector<std::string> values = {answers.commonName};
  for (const AnswerField& field : AnswerFields()) values.push_back(answers.*field.member);
  return values;
}

TEST(AnswersRoundTrip, EveryAcceptedAnswerComesBackFromTheAnswerFileAndTheFiles) {
  const AnswerFile standard = ReadAnswerFile(kStandard);
  ASSERT_TRUE(standard.problems.empty()) << standard.problems.front().what;
  size_t rows = 0;
  for (const auto& [key, values] : AcceptedAnswers()) {
    const AnswerField* field = FindAnswerField(key);
    ASSERT_NE(nullptr, field) << key;
    for (const std::string& value : values) {
      // An answer file trims the blanks around a value and holds no line break in one.
      if (!ReachesTheRuleAsTyped(value) || (value.empty() && !field->optional)) continue;
      ++rows;
      InstallAnswers a = standard.answers;
      ASSERT_EQ(std::nullopt, TakeAnswer(*field, value, a)) << key << " = " << value;

      const std::string text = AnswerFileText(a);
      const AnswerFile back = ReadAnswerFile(text);
      ASSERT_TRUE(back.problems.empty()) << text << FormatProblem("text", back.problems.front());
      EXPECT_EQ(Values(a), Values(back.answers)) << text;

      a.installDir = "/agent";
      MemoryPlatform platform;
      ASSERT_TRUE(platform.OpenInstallDir().ok());
      ASSERT_TRUE(platform.CommitSet(RenderInstall(a), [] {}).failures.empty());
      const ReadBack read = ReadBackInstall(platform);
      ASSERT_EQ(ReadBack::Outcome::kRead, read.outcome)
          << key << " = " << value << "\n" << FormatReadBackProblem(read.problems.front());
      EXPECT_EQ(Values(a), Values(read.answers)) << key << " = " << value;
      EXPECT_TRUE(read.hand_edited.empty()) << key << " = " << value;
    }
  }
  EXPECT_LT(0u, rows);
}

// What an answer file writes of the standard answers, line for line, and each optional answer
// only where it is not the placeholder.
TEST(AnswersRoundTrip, AnAnswerFileGivesTheOptionalAnswersOnlyWhenSet) {
  InstallAnswers a = ReadAnswerFile(kStandard).answers;
  EXPECT_EQ(kStandard, AnswerFileText(a));
  a.notifyAddress = "mailto:ops@example.com";
  a.partnerUrl = "https://rar.example/";
  a.partnerCertificateFile = "rararar-2026.cer";
  const std::string text = AnswerFileText(a);
  EXPECT_NE(std::string::npos, text.find("\nnotification-address = ops@example.com\n"));
  EXPECT_TRUE(
      text.ends_with("organization = Acme\n"
                     "partner-url = https://rar.example/\n"
                     "partner-certificate-file = rararar-2026.cer\n"))
      << text;
}

}  // namespace
