/*
 * Renders installations onto MemoryPlatform's in-memory disk and checks what ReadBackInstall makes
 * of them. A seeded sweep of answer sets drawn from values at the edges of every rule checks that
 * each set reads back to the same fields and renders the same files again. A table of single edits
 * checks the problems, the hand-edited files and the outcome reported. Further tests cover a
 * directory without zarnagent.cfg and a file grown past anything the program writes; each test
 * opens the install directory first, as ReadBackInstall requires.
 */
#include "output/read_back.h"

#include <gtest/gtest.h>

#include <random>

#include "model/answer_fields.h"
#include "output/golden_files.h"
#include "output/render.h"
#include "platform/fake_memory_file_system.h"

namespace {

// The fields read back, for comparing answer sets in one go.
std::vector<std::string> Fields(const InstallAnswers& a) {
  // installDir is left out because the read-back leaves it empty; every other field must survive
  // the round trip.
  return {a.as2Name,
          a.externalAddress,
          a.internalAddress,
          a.notifyAddress,
          a.testCertName,
          a.partnerCertName,
          a.commonName,
          a.stateCode,
          a.city,
          a.organization,
          a.testServerUrl,
          a.partnerUrl,
          a.partnerCertificateFile};
}

// The installation that `answers` give, on an imaginary disk.
void Install(MemoryPlatform& platform, const InstallAnswers& answers) {
  // An ASSERT in a void helper returns only from the helper; the failure is still recorded, but
  // the calling test goes on.
  ASSERT_TRUE(platform.OpenInstallDir().ok());
  // The rendered set is committed with an empty callback, and any reported failure stops the
  // install here.
  ASSERT_TRUE(platform.CommitSet(RenderInstall(answers), [] {}).failures.empty());
}

// Whole units are appended until the text is at least `length` long, then it is cut: Repeat("ab",
// 5) builds "ababab" and returns "ababa".
std::string Repeat(std::string_view unit, size_t length) {
  std::string text;
  while (text.size() < length) text += unit;
  return text.substr(0, length);
}

// Values at the edges of every rule, each one the interview takes; a generated answer set picks
// one of each.
const std::string kLongHost = Repeat("h", 63) + "." + Repeat("h", 63) + "." + Repeat("h", 63) +
                              "." + Repeat("h", 7);  // 199 characters.
// The long names are 199 and 33 bytes, and "x.y-z_9" mixes dot, hyphen, underscore and digit.
const std::vector<std::string> kAs2Names = {"A", "ACME01", Repeat("N", 199), "x.y-z_9",
                                            Repeat("Q", 33)};
// Every address ends in a port and "/"; the long host is 199 characters before ":65535/".
const std::vector<std::string> kAddresses = {"203.0.113.5:4080/", kLongHost + ":65535/",
                                             "1.2.3.4:1/", "agent.example.com:80/"};
const std::vector<std::string> kNotifyAddresses = {
    "http://192.168.1.20:4081/",
    "https://as2.example.com:443/",
    "HTTP://alerts.example:8080/",
    "mailto:ops@example.com",
    "mailto:" + Repeat("o", 150) + "@" + Repeat("m", 48),
    "https://" + Repeat("u", 63) + "." + Repeat("v", 63) + "." + Repeat("w", 57) + ":65535/",
    "http://" + std::string("255.255.255.254") + ":9/",
};
// "a.cer.b" holds ".cer" inside it, which checks that reading
// "-fCpki\{testCertName}.cer</command>" does not stop at the first ".cer"; the other entries add a
// one-letter name, a 199-byte name and one with a two-byte UTF-8 letter.
const std::vector<std::string> kCertNames = {"ACME01-Tovak", "t", Repeat("c", 199),
                                             "Zertifikat-\xC3\xBC", "a.cer.b"};
// State codes of one and two characters, one with a digit; three characters are refused, as a
// table row shows.
const std::vector<std::string> kStateCodes = {"TX", "t", "a1"};
// 199 / 3 * 3 is 198, so the euro signs come as 66 whole three-byte characters and Repeat never
// cuts one in half.
const std::vector<std::string> kSubjectFields = {
    "Dallas", "S\xC3\xA3o-Paulo", Repeat("\xE2\x82\xAC", 199 / 3 * 3), Repeat("z", 199)};
const std::vector<std::string> kTestServerUrls = {
    std::string(TEST_SERVER_URL), "https://tovak.example/as2", "http://10.0.0.1:8080/in?x=1"};
// 7 + 63 + 1 + 63 + 1 + 58 + 6 makes exactly 199 characters.
const std::vector<std::string> kPartnerUrls = {
    std::string(PARTNER_URL), "HTTPS://rar.example/",
    // 199 characters, as an answer file takes.
    "http://" + Repeat("h", 63) + "." + Repeat("h", 63) + "." + Repeat("h", 58) + ":5080/"};
// An empty certificate file name is one of the accepted answers.
const std::vector<std::string> kCertFiles = {"", "rararar-2026.cer", "R.CER", Repeat("f", 199)};

InstallAnswers Generate(std::mt19937& random) {
  // uniform_int_distribution includes both bounds, hence size() - 1 as the top index.
  auto pick = [&random](const std::vector<std::string>& values) {
    return values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(random)];
  };
  InstallAnswers a;
  a.installDir = "/agent";
  a.as2Name = pick(kAs2Names);
  a.externalAddress = pick(kAddresses);
  a.internalAddress = pick(kAddresses);
  a.notifyAddress = pick(kNotifyAddresses);
  a.testCertName = pick(kCertNames);
  // Draws again until the partner's name differs from the test server's.
  do {
    a.partnerCertName = pick(kCertNames);
  } while (a.partnerCertName == a.testCertName);
  // Never the test server's, in any case.
  a.partnerCertName =
      a.partnerCertName.substr(0, std::min<size_t>(197, a.partnerCertName.size())) + "-2";
  a.commonName = a.as2Name;
  a.stateCode = pick(kStateCodes);
  a.city = pick(kSubjectFields);
  a.organization = pick(kSubjectFields);
  a.testServerUrl = pick(kTestServerUrls);
  a.partnerUrl = pick(kPartnerUrls);
  a.partnerCertificateFile = pick(kCertFiles);
  return a;
}

// Every answer set the interview takes is written and read back to the same answers, which
// render the same files again.
TEST(ReadBackInstall, EveryAnswerSetReadsBackAndReplaysToTheSameFiles) {
  // The fixed seed makes the 400 answer sets the same on every run, so a failure can be
  // reproduced.
  std::mt19937 random(17);
  for (int i = 0; i < 400; ++i) {
    const InstallAnswers a = Generate(random);
    MemoryPlatform platform;
    Install(platform, a);
    const ReadBack read_back = ReadBackInstall(platform);
    // The answer-file text of what was read back is printed with any failure below.
    const std::string text = AnswerFileText(read_back.answers);  // What to show of a failure.
    ASSERT_EQ(ReadBack::Outcome::kRead, read_back.outcome)
        << text << FormatReadBackProblem(read_back.problems.at(0));
    EXPECT_TRUE(read_back.hand_edited.empty()) << text;
    ASSERT_EQ(Fields(a), Fields(read_back.answers)) << text;
    // The read-back leaves installDir empty, so the original's is put back before rendering again;
    // every other field comes from the files.
    InstallAnswers again = read_back.answers;
    again.installDir = a.installDir;
    EXPECT_EQ(FilesOf(RenderInstall(a)), FilesOf(RenderInstall(again))) << text;
  }
}

// Another file left in the directory does not make an installation; without zarnagent.cfg the
// outcome is kNoInstallation.
TEST(ReadBackInstall, SaysWhenThereIsNoInstallation) {
  MemoryPlatform platform;
  ASSERT_TRUE(platform.OpenInstallDir().ok());
  platform.disk().PutFile("SendToTovakServer.cfg", "left over\r\n");
  EXPECT_EQ(ReadBack::Outcome::kNoInstallation, ReadBackInstall(platform).outcome);
}

// One change to the standard installation each, and what the read-back makes of it.
TEST(ReadBackInstall, ReportsRefusedValuesAndFilesThatDisagree) {
  // An empty `from` means the file is removed rather than edited.
  struct Edit {
    std::string file;
    std::string from;
    std::string to;
  };
  const std::string kSameCertificate =
      "Each relationship needs its own certificate: the Tovak certificate name is not allowed "
      "here, in any letter case\n";
  const struct {
    const char* what;
    std::vector<Edit> edits;
    std::vector<std::string> problems;  // As FormatReadBackProblem prints them.
    std::vector<std::string> hand_edited;
  } kRows[] = {
      {"an operator's comment",
       {{"zarnagent.cfg", "#\tstart services", "# mine\r\n#\tstart services"}},
       {},
       {"zarnagent.cfg"}},
      {"another AS2 name in a work order",
       {{"workorder/test1.wo", "http ACME01 ", "http ACME02 "}},
       {"workorder/test1.wo:5: as2-name: \"ACME02\" here, but \"ACME01\" in zarnagent.cfg:13\n"},
       {"workorder/test1.wo"}},
      {"another test-server URL in the pairing file",
       {{"SendToTovakServer.cfg", "http://192.0.2.10:4080/", "http://192.0.2.11:4080/"}},
       {"SendToTovakServer.cfg:5: test-server-url: \"http://192.0.2.11:4080/\" here, but "
        "\"http://192.0.2.10:4080/\" in zarnagent.cfg:13\n"},
       {"SendToTovakServer.cfg"}},
      {"another certificate name in the export work order",
       {{"workorder/exportkeys2.wo", "O ACME01-Rararar.cer", "O Other.cer"}},
       {"workorder/exportkeys2.wo:5: partner-certificate: \"Other\" here, but "
        "\"ACME01-Rararar\" in zarnagent.cfg:27\n"},
       {"workorder/exportkeys2.wo"}},
      {"a refused notification address",
       {{"zarnagent.cfg", "http://192.168.1.20:4081/", "ftp://x/"}},
       {"zarnagent.cfg:13: notification-address: No \":\" and port before the final \"/\"\n"},
       {"zarnagent.cfg"}},
      {"an e-mail address written with another case of mailto:",
       {{"zarnagent.cfg", "http://192.168.1.20:4081/", "MAILTO:ops@example.com"}},
       {"zarnagent.cfg:13: notification-address: Neither an http:// or https:// URL nor a "
        "mailto: address\n"},
       {"zarnagent.cfg"}},
      {"the partner's certificate named as the test server's",
       {{"zarnagent.cfg", "ACME01-Rararar", "acme01-tovak"},
        {"workorder/exportkeys2.wo", "ACME01-Rararar", "acme01-tovak"}},
       // Said once, where it is first read.
       {"zarnagent.cfg:27: partner-certificate: " + kSameCertificate},
       {"zarnagent.cfg", "workorder/exportkeys2.wo"}},
      {"a state code of three characters",
       {{"workorder/addkeys2.wo", "S=TX;", "S=TXA;"}},
       {"workorder/addkeys2.wo:5: state-code: Longer than 2 characters\n"},
       {"workorder/addkeys2.wo"}},
      {"a missing work order",
       {{"workorder/test3.wo", "", ""}},
       {"workorder/test3.wo:0: file: Missing\n"},
       {}},
  };
  // Each row starts from a fresh standard installation, so edits never add up across rows.
  for (const auto& row : kRows) {
    MemoryPlatform platform;
    Install(platform, StandardFields());
    for (const Edit& edit : row.edits) {
      if (edit.from.empty()) {
        platform.disk().Remove(edit.file);
        continue;
      }
      // Every occurrence is replaced, and the search resumes after the inserted text: "#
      // mine\r\n#\tstart services" contains its own `from`, and searching again from `at` would
      // find and replace it without end.
      std::string& contents = platform.disk().File(edit.file);
      for (size_t at = contents.find(edit.from); at != std::string::npos;
           at = contents.find(edit.from, at + edit.to.size())) {
        contents.replace(at, edit.from.size(), edit.to);
      }
    }
    const ReadBack read_back = ReadBackInstall(platform);
    std::vector<std::string> problems;
    for (const ReadBackProblem& problem : read_back.problems) {
      problems.push_back(FormatReadBackProblem(problem));
    }
    // Problems are compared as formatted text, in the order reported.
    EXPECT_EQ(row.problems, problems) << row.what;
    EXPECT_EQ(row.hand_edited, read_back.hand_edited) << row.what;
    // Hand-edited files alone leave the outcome kRead, as the operator's-comment row shows; only
    // problems make it kFaulty.
    EXPECT_EQ(row.problems.empty() ? ReadBack::Outcome::kRead : ReadBack::Outcome::kFaulty,
              read_back.outcome)
        << row.what;
  }
}

TEST(ReadBackInstall, TakesNoFileLargerThanAnyItWrites) {
  MemoryPlatform platform;
  Install(platform, StandardFields());
  // Appends 1 << 20 = 1048576 bytes, larger than any file the program writes; the file is refused,
  // reported first and listed as hand-edited.
  platform.disk().File("zarnagent.cfg") += std::string(1 << 20, '#');
  const ReadBack read_back = ReadBackInstall(platform);
  EXPECT_EQ(ReadBack::Outcome::kFaulty, read_back.outcome);
  ASSERT_FALSE(read_back.problems.empty());
  EXPECT_EQ("zarnagent.cfg", read_back.problems[0].file);
  EXPECT_EQ(std::vector<std::string>{"zarnagent.cfg"}, read_back.hand_edited);
}

}  // namespace
