// Feeds arbitrary bytes to the reader of an installation as its thirteen files, and checks that
// no value it gives is one the answer rules refuse: whatever another account wrote into the
// files, a rerun takes from them only what an operator could have answered. An installation read
// back whole and unedited must be the one its answers write, byte for byte.
//
// The input is the thirteen files in the order they are written, separated by kSeparator; a file
// that is the single byte kMissingMark is not there, and missing trailing files are the standard
// installation's. The seeds in fuzz/read_back_corpus are installations so cut.
//
// What follows the thirteen files, if anything, is a certificate file and then a key file, put
// in pki in every place the installation names one; the certificate audit reads them as the
// system's library does, and nothing it says may hold a byte that would not show as itself.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "flow/certificate_audit.h"
#include "flow/run_report.h"
#include "interview/answer_file.h"
#include "model/answer_rules.h"
#include "output/read_back.h"
#include "output/render.h"
#include "platform/fake_memory_file_system.h"

namespace {

constexpr std::string_view kSeparator = "\n=====\n";
constexpr std::string_view kMissingMark = "-";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "FINDING: %s\n", what.c_str());
  std::abort();
}

InstallAnswers StandardAnswers() {
  InstallAnswers answers;
  answers.as2Name = "ACME01";
  answers.externalAddress = "203.0.113.5:4080/";
  answers.internalAddress = "192.168.1.20:4080/";
  answers.notifyAddress = "http://192.168.1.20:4081/";
  answers.testCertName = "ACME01-Tovak";
  answers.partnerCertName = "ACME01-Rararar";
  answers.commonName = "ACME01";
  answers.stateCode = "TX";
  answers.city = "Dallas";
  answers.organization = "Acme";
  return answers;
}

// Every answer the read-back gave must be one an answer file takes: its text (which leaves out
// the answers that were not read) holds no refused value.
void CheckAccepted(const ReadBack& read_back) {
  const std::string given = AnswerFileText(read_back.answers);
  for (const AnswerFileProblem& problem : ReadAnswerFile(given).problems) {
    if (problem.what.starts_with("Missing")) continue;
    Fail("read back a refused value: " + FormatProblem("answers", problem) + given);
  }
}

// Said on a terminal as it is: nothing that the terminal rule would show otherwise (a control
// character, a byte that is no UTF-8, a character that shows as nothing or turns the line).
void CheckShown(const std::string& text) {
  if (ShownOnTerminal(text) != text) Fail("not shown as itself: " + text);
}

void AuditCertificateFiles(MemoryPlatform& platform, const InstallAnswers& answers,
                           std::string_view rest) {
  const size_t end = rest.find(kSeparator);
  const std::string certificate(rest.substr(0, end));
  const std::string key(end == std::string_view::npos ? "" : rest.substr(end + kSeparator.size()));
  for (const CertificateFile& file : CertificateFiles(answers)) {
    platform.disk().PutFile("pki/" + file.name, file.key ? key : certificate);
  }
  const CertificateAudit audit = AuditCertificates(platform, answers, 1'900'000'000, 30);
  for (const CertificateFinding& finding : audit.findings) CheckShown(finding.what);
  for (const RunReport::Note& note : audit.notes) CheckShown(note.message);
  for (const RunReport::Certificate& read : audit.certificates) {
    CheckShown(read.subject);
    CheckShown(read.issuer);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The files on the file system in memory behind the seam, read through the real platform.
  MemoryPlatform platform;
  if (!platform.OpenInstallDirToRead().ok()) Fail("open");
  const InstallSet standard = RenderInstall(StandardAnswers());
  size_t file_index = 0;
  for (const InstallEntry& entry : standard.entries) {
    if (entry.kind != InstallEntry::Kind::kFile) continue;
    std::string_view contents = entry.contents;
    if (file_index++ == 0 || !input.empty()) {
      const size_t end = input.find(kSeparator);
      contents = input.substr(0, end);
      input.remove_prefix(end == std::string_view::npos ? input.size() : end + kSeparator.size());
    }
    if (contents != kMissingMark) platform.disk().PutFile(EntryPath(entry.path), std::string(contents));
  }

  const ReadBack read_back = ReadBackInstall(platform);
  // The certificates go into pki, which the read-back does not look at.
  if (!input.empty()) AuditCertificateFiles(platform, StandardAnswers(), input);
  if (read_back.outcome == ReadBack::Outcome::kNoInstallation) {
    if (platform.disk().Exists("zarnagent.cfg")) Fail("an installation not seen");
    return 0;
  }
  CheckAccepted(read_back);
  if (read_back.outcome == ReadBack::Outcome::kRead && read_back.hand_edited.empty()) {
    for (const InstallEntry& entry : RenderInstall(read_back.answers).entries) {
      if (entry.kind != InstallEntry::Kind::kFile) continue;
      if (platform.disk().File(EntryPath(entry.path)) != entry.contents) {
        Fail("read back whole, but writes another " + Platform::DisplayPath(entry.path));
      }
    }
  }
  return 0;
}
