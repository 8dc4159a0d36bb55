#include "flow/certificate_audit.h"

#include <gtest/gtest.h>

#include "flow/certificate_file.h"

namespace {

constexpr int64_t kNow = 1'900'000'000;  // Any moment: every date below is relative to it.
constexpr int64_t kDay = 86400;

InstallAnswers Answers() {
  InstallAnswers answers;
  answers.as2Name = "ACME01";
  answers.commonName = "ACME01";
  answers.testCertName = "ACME01-Tovak";
  answers.partnerCertName = "ACME01-Rararar";
  answers.stateCode = "TX";
  answers.city = "Zürich";
  answers.organization = "Acme";
  return answers;
}

Certificate Valid(int64_t not_before, int64_t not_after,
                  std::vector<NameAttribute> subject = {{"2.5.4.3", "TOVAKAS2TEST"}}) {
  Certificate certificate;
  certificate.facts.not_before = not_before;
  certificate.facts.not_after = not_after;
  certificate.facts.subject = std::move(subject);
  certificate.subject = ShowName(certificate.facts.subject);
  certificate.key_algorithm = "RSA";
  certificate.key_bits = 2048;
  return certificate;
}

std::vector<std::string> Kinds(const std::vector<CertificateFinding>& findings) {
  std::vector<std::string> kinds;
  for (const CertificateFinding& finding : findings) kinds.emplace_back(finding.kind);
  return kinds;
}

// Validity is judged to the second: a certificate is valid from not_before to not_after, both
// included, and expiring from warn_days before not_after on.
TEST(JudgeCertificate, DatesToTheSecond) {
  const CertificateFile server = {"TOVAKAS2TEST.cer", CertificateRole::kTestServer, false, {}};
  static const struct {
    int64_t not_before;
    int64_t not_after;
    int warn_days;
    std::vector<std::string> kinds;
  } kRows[] = {
      {kNow - kDay, kNow + 30 * kDay + 1, 30, {}},
      {kNow - kDay, kNow + 30 * kDay, 30, {"certificate-expiring"}},
      {kNow - kDay, kNow + 30 * kDay, 29, {}},
      {kNow - kDay, kNow, 30, {"certificate-expiring"}},
      {kNow - kDay, kNow - 1, 30, {"certificate-expired"}},
      {kNow - kDay, kNow + 1, 0, {}},
      {kNow, kNow + 400 * kDay, 30, {}},
      {kNow + 1, kNow + 400 * kDay, 30, {"certificate-not-yet-valid"}},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(row.kinds, Kinds(JudgeCertificate(Valid(row.not_before, row.not_after), server,
                                                Answers(), kNow, row.warn_days)))
        << row.not_before - kNow << " " << row.not_after - kNow << " " << row.warn_days;
  }
}

// The own certificates hold the subject their addkey work order creates, in any order; only the
// certificates the operator places must have 2048-bit RSA keys.
TEST(JudgeCertificate, SubjectsAndKeySizesByRole) {
  const std::vector<NameAttribute> partner_subject = {{"2.5.4.6", "US"},
                                                      {"2.5.4.8", "TX"},
                                                      {"2.5.4.7", "Zürich"},
                                                      {"2.5.4.10", "Acme"},
                                                      {"2.5.4.3", "ACME01"}};
  const CertificateFile own_partner = {"ACME01-Rararar.cer", CertificateRole::kOwnPartner, false,
                                       "exportkeys2.wo"};
  const CertificateFile own_test = {"ACME01-Tovak.cer", CertificateRole::kOwnTest, false,
                                    "exportkeys.wo"};
  const CertificateFile partner = {"rararar.cer", CertificateRole::kPartner, false, {}};
  Certificate good = Valid(kNow, kNow + 400 * kDay, partner_subject);
  EXPECT_EQ(std::vector<std::string>(),
            Kinds(JudgeCertificate(good, own_partner, Answers(), kNow, 30)));
  std::vector<NameAttribute> reordered(partner_subject.rbegin(), partner_subject.rend());
  EXPECT_EQ(std::vector<std::string>(),
            Kinds(JudgeCertificate(Valid(kNow, kNow + 400 * kDay, reordered), own_partner,
                                   Answers(), kNow, 30)));
  // The test relationship's subject is fixed, whatever the answers.
  const std::vector<std::string> wrong = {"certificate-subject"};
  EXPECT_EQ(wrong, Kinds(JudgeCertificate(good, own_test, Answers(), kNow, 30)));
  for (auto spoil : {+[](std::vector<NameAttribute>& s) { s.pop_back(); },
                     +[](std::vector<NameAttribute>& s) {
                       s.push_back({"2.5.4.11", "IT"});
                     },
                     +[](std::vector<NameAttribute>& s) { s[2].value = "Zurich"; }}) {
    std::vector<NameAttribute> subject = partner_subject;
    spoil(subject);
    EXPECT_EQ(wrong, Kinds(JudgeCertificate(Valid(kNow, kNow + 400 * kDay, subject), own_partner,
                                            Answers(), kNow, 30)))
        << ShowName(subject);
  }

  Certificate weak = good;
  weak.key_bits = 1024;
  EXPECT_EQ(std::vector<std::string>(),
            Kinds(JudgeCertificate(weak, own_partner, Answers(), kNow, 30)));
  EXPECT_EQ(std::vector<std::string>{"weak-key"},
            Kinds(JudgeCertificate(weak, partner, Answers(), kNow, 30)));
  weak.key_algorithm = "EC";
  weak.key_bits = 256;
  EXPECT_EQ(std::vector<std::string>(),
            Kinds(JudgeCertificate(weak, partner, Answers(), kNow, 30)));
}

}  // namespace
