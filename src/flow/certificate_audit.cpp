#include "flow/certificate_audit.h"

#include <algorithm>
#include <optional>

#include "model/trading_identities.h"
#include "output/template_text.h"
#include "output/work_orders.h"

namespace {

constexpr int64_t kDay = 86400;
// Larger than any certificate or key file; the reading stops there.
constexpr size_t kMaxCertificateFile = 64 * 1024;

constexpr std::string_view kNotInPki = "named by zarnagent.cfg, not in pki";
constexpr std::string_view kPending = "pending";
constexpr std::string_view kNotCompared = "not-compared";

// The work orders that create each own key pair, and export it.
struct OwnPair {
  CertificateRole role;
  std::string_view adds;
  std::string_view exports;
};
constexpr OwnPair kOwnPairs[] = {
    {CertificateRole::kOwnTest, "addkeys.wo", "exportkeys.wo"},
    {CertificateRole::kOwnPartner, "addkeys2.wo", "exportkeys2.wo"},
};

// The agent's names of subject fields in an addkey command, and their attributes.
constexpr struct {
  std::string_view field;
  std::string_view oid;
} kSubjectFields[] = {
    {"C", "2.5.4.6"}, {"S", "2.5.4.8"}, {"L", "2.5.4.7"}, {"O", "2.5.4.10"}, {"CN", "2.5.4.3"},
};

bool Own(CertificateRole role) {
  return role == CertificateRole::kOwnTest || role == CertificateRole::kOwnPartner;
}

// The subject that the addkey command of `work_order` creates for `answers`: the last argument
// of the command as the work order is written, "C=US;S=TX;...;CN=name".
std::vector<NameAttribute> CreatedSubject(const InstallAnswers& answers,
                                          std::string_view work_order) {
  constexpr std::string_view kCommandEnd = "</command>";
  std::vector<NameAttribute> subject;
  const TemplateValues values = AnswerValues(answers);
  for (const FileTemplate& file : WorkOrderTemplates()) {
    if (file.path.back() != work_order) continue;
    const std::string text = file.Render(values);
    const size_t end = text.find(kCommandEnd);
    const size_t start = text.rfind(' ', end) + 1;
    std::string_view fields(text.data() + start, end - start);
    while (!fields.empty()) {
      const size_t semicolon = std::min(fields.find(';'), fields.size());
      const std::string_view field = fields.substr(0, semicolon);
      const size_t equals = field.find('=');
      for (const auto& known : kSubjectFields) {
        if (field.substr(0, equals) == known.field) {
          subject.push_back({std::string(known.oid), std::string(field.substr(equals + 1))});
        }
      }
      fields.remove_prefix(std::min(semicolon + 1, fields.size()));
    }
  }
  return subject;
}

// The same attributes with the same values, in any order.
bool SameName(std::vector<NameAttribute> a, std::vector<NameAttribute> b) {
  auto order = [](const NameAttribute& x, const NameAttribute& y) {
    return std::tie(x.oid, x.value) < std::tie(y.oid, y.value);
  };
  std::sort(a.begin(), a.end(), order);
  std::sort(b.begin(), b.end(), order);
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const NameAttribute& x, const NameAttribute& y) {
                      return x.oid == y.oid && x.value == y.value;
                    });
}

// Whole days from `now` to `then`, rounded down: a certificate that expires in 36 hours has one
// day left, one that expired an hour ago -1.
int64_t DaysUntil(int64_t then, int64_t now) {
  const int64_t seconds = then - now;
  return seconds >= 0 ? seconds / kDay : -((-seconds + kDay - 1) / kDay);
}

std::string Days(int64_t days) { return std::to_string(days) + (days == 1 ? " day" : " days"); }

std::string PkiPath(const std::string& name) { return "pki/" + name; }

RunReport::Certificate Inventory(const Certificate& certificate, const CertificateFile& file,
                                 int64_t now) {
  RunReport::Certificate entry;
  entry.path = PkiPath(file.name);
  entry.role = std::string(RoleName(file.role));
  entry.subject = certificate.subject;
  entry.issuer = certificate.issuer;
  entry.serial = certificate.serial;
  entry.not_before = Rfc3339(certificate.facts.not_before);
  entry.not_after = Rfc3339(certificate.facts.not_after);
  entry.days_left = DaysUntil(certificate.facts.not_after, now);
  entry.key_algorithm = certificate.key_algorithm;
  entry.key_bits = certificate.key_bits;
  entry.sha256 = certificate.sha256;
  return entry;
}

}  // namespace

std::string_view RoleName(CertificateRole role) {
  switch (role) {
    case CertificateRole::kTestServer:
      return "test-server";
    case CertificateRole::kPartner:
      return "partner";
    case CertificateRole::kOwnTest:
      return "own-test";
    case CertificateRole::kOwnPartner:
      break;
  }
  return "own-partner";
}

std::vector<CertificateFile> CertificateFiles(const InstallAnswers& answers) {
  std::vector<CertificateFile> files = {
      {answers.testCertName + ".cer", CertificateRole::kOwnTest, false, kOwnPairs[0].exports},
      {answers.testCertName + ".prv", CertificateRole::kOwnTest, true, kOwnPairs[0].exports},
      {std::string(TEST_SERVER_AS2_ID) + ".cer", CertificateRole::kTestServer, false, {}},
      {answers.partnerCertName + ".cer", CertificateRole::kOwnPartner, false, kOwnPairs[1].exports},
      {answers.partnerCertName + ".prv", CertificateRole::kOwnPartner, true, kOwnPairs[1].exports},
  };
  if (!answers.partnerCertificateFile.empty()) {
    files.push_back({answers.partnerCertificateFile, CertificateRole::kPartner, false, {}});
  }
  return files;
}

std::vector<CertificateFinding> JudgeCertificate(const Certificate& certificate,
                                                 const CertificateFile& file,
                                                 const InstallAnswers& answers, int64_t now,
                                                 int warn_days) {
  std::vector<CertificateFinding> findings;
  const std::string path = PkiPath(file.name);
  const CertificateFacts& facts = certificate.facts;
  if (now > facts.not_after) {
    findings.push_back({path, kCertificateExpired, "expired on " + Rfc3339(facts.not_after)});
  } else if (facts.not_after - now <= warn_days * kDay) {
    findings.push_back({path, kCertificateExpiring,
                        "expires on " + Rfc3339(facts.not_after) + ", in " +
                            Days(DaysUntil(facts.not_after, now)) + " (warned " + Days(warn_days) +
                            " ahead)"});
  }
  if (now < facts.not_before) {
    findings.push_back(
        {path, kCertificateNotYetValid, "not valid before " + Rfc3339(facts.not_before)});
  }
  const bool rsa = certificate.key_algorithm == "RSA" || certificate.key_algorithm == "RSASSA-PSS";
  if (!Own(file.role) && rsa && certificate.key_bits > 0 && certificate.key_bits < kMinRsaBits) {
    findings.push_back({path, kWeakKey,
                        "a " + std::to_string(certificate.key_bits) + "-bit RSA key; " +
                            std::to_string(kMinRsaBits) + " bits or more are needed"});
  }
  for (const OwnPair& pair : kOwnPairs) {
    if (pair.role != file.role) continue;
    const std::vector<NameAttribute> created = CreatedSubject(answers, pair.adds);
    if (!SameName(facts.subject, created)) {
      findings.push_back({path, kCertificateSubject,
                          "the subject is \"" + certificate.subject + "\", not \"" +
                              ShowName(created) + "\" as " + std::string(pair.adds) +
                              " creates it"});
    }
  }
  return findings;
}

CertificateAudit AuditCertificates(Platform& platform, const InstallAnswers& answers, int64_t now,
                                   int warn_days) {
  CertificateAudit audit;
  const std::vector<CertificateFile> files = CertificateFiles(answers);
  // Each file is read once, whatever roles it plays; a key is compared with the certificate of
  // its role, which comes before it.
  struct Read {
    std::string name;
    FileReading reading;
    std::optional<CertificateReading> certificate;
  };
  std::vector<Read> reads;
  reads.reserve(files.size());  // The references handed out stay valid.
  auto read = [&](const std::string& name) -> Read& {
    for (Read& done : reads) {
      if (done.name == name) return done;
    }
    reads.push_back({name, platform.ReadInstallFile({"pki", name}, kMaxCertificateFile), {}});
    return reads.back();
  };
  auto said = [&](const std::string& path, std::string_view kind) {
    return std::any_of(
        audit.findings.begin(), audit.findings.end(),
        [&](const CertificateFinding& f) { return f.path == path && f.kind == kind; });
  };
  auto find = [&](const std::string& path, std::string_view kind, std::string what) {
    // A file in two roles is said once of what it is in both.
    if (!said(path, kind)) audit.findings.push_back({path, kind, std::move(what)});
  };

  for (const CertificateFile& file : files) {
    const std::string path = PkiPath(file.name);
    Read& done = read(file.name);
    switch (done.reading.outcome) {
      case FileReading::Outcome::kMissing: {
        // The operator's file is missing in any role the operator places it in.
        const bool placed = std::any_of(files.begin(), files.end(), [&](const CertificateFile& f) {
          return f.name == file.name && f.made_by.empty();
        });
        if (placed) {
          find(path, kCertificateMissing, std::string(kNotInPki));
        } else {
          const std::string message =
              "made by the agent when it carries out " + std::string(file.made_by);
          const bool noted = std::any_of(audit.notes.begin(), audit.notes.end(),
                                         [&](const RunReport::Note& n) { return n.path == path; });
          if (!noted) {
            audit.notes.push_back({path, std::string(kPending),
                                   path + ": " + std::string(kPending) + ": " + message});
          }
        }
        continue;
      }
      case FileReading::Outcome::kFailed:
        if (file.key) {
          audit.notes.push_back(
              {path, std::string(kNotCompared),
               path + ": " + std::string(kNotCompared) + ": " + done.reading.failure.reason()});
        } else {
          find(path, kCertificateUnreadable, done.reading.failure.reason());
        }
        break;
      case FileReading::Outcome::kRead:
        break;
    }
    if (file.key) {
      if (platform.InspectInstallEntry({"pki", file.name}).others_may_read) {
        find(path, kKeyExposed, "group or others may read this private key");
      }
      if (done.reading.outcome != FileReading::Outcome::kRead) continue;
      const PrivateKeyReading key = ReadPrivateKeyFile(done.reading.contents);
      // Its certificate: the .cer of the same role, read just before.
      const CertificateFile& pair =
          *std::find_if(files.begin(), files.end(),
                        [&](const CertificateFile& f) { return f.role == file.role && !f.key; });
      const Read& certificate_read = read(pair.name);
      std::string not_compared;
      if (!key.rsa) {
        not_compared = key.not_compared;
      } else if (certificate_read.reading.outcome == FileReading::Outcome::kMissing) {
        not_compared = "its certificate " + pair.name + " is not in pki";
      } else if (!certificate_read.certificate || !certificate_read.certificate->certificate) {
        not_compared = "its certificate " + pair.name + " cannot be read";
      } else if (certificate_read.certificate->certificate->facts.rsa.modulus.empty()) {
        not_compared = "its certificate " + pair.name + " holds no RSA key";
      } else if (!(*key.rsa == certificate_read.certificate->certificate->facts.rsa)) {
        find(path, kKeyMismatch,
             "its public key is not the one in " + pair.name + ": they are not a pair");
      }
      if (!not_compared.empty()) {
        audit.notes.push_back({path, std::string(kNotCompared),
                               path + ": " + std::string(kNotCompared) + ": " + not_compared});
      }
      continue;
    }
    if (done.reading.outcome != FileReading::Outcome::kRead) continue;
    if (!done.certificate) done.certificate = ReadCertificateFile(done.reading.contents);
    if (!done.certificate->certificate) {
      find(path, kCertificateUnreadable, done.certificate->refusal);
      continue;
    }
    const Certificate& certificate = *done.certificate->certificate;
    audit.certificates.push_back(Inventory(certificate, file, now));
    for (CertificateFinding& finding :
         JudgeCertificate(certificate, file, answers, now, warn_days)) {
      find(finding.path, finding.kind, std::move(finding.what));
    }
  }
  return audit;
}

std::string CertificateInventoryText(const std::vector<RunReport::Certificate>& certificates,
                                     const std::vector<RunReport::Note>& notes) {
  std::string text;
  if (!certificates.empty()) {
    text += "\nCertificates:\n";
    for (const RunReport::Certificate& c : certificates) {
      text += "  " + c.path + " (" + c.role + "): " + c.subject + "; " +
              (c.days_left < 0 ? "expired " + c.not_after
                               : "expires " + c.not_after + ", " + Days(c.days_left) + " left") +
              "\n";
    }
  }
  if (!notes.empty()) {
    text += "\nNot findings:\n";
    for (const RunReport::Note& note : notes) text += "  " + note.message + "\n";
  }
  return text;
}
