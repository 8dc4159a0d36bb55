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

// Expired, or expiring within `warn_days` days.
std::optional<CertificateFinding> ExpiryFinding(const Certificate& certificate,
                                                const std::string& path, int64_t now,
                                                int warn_days) {
  const int64_t not_after = certificate.facts.not_after;
  if (now > not_after) {
    return CertificateFinding{path, kCertificateExpired, "expired on " + Rfc3339(not_after)};
  }
  if (not_after - now <= warn_days * kDay) {
    return CertificateFinding{path, kCertificateExpiring,
                              "expires on " + Rfc3339(not_after) + ", in " +
                                  Days(DaysUntil(not_after, now)) + " (warned " + Days(warn_days) +
                                  " ahead)"};
  }
  return std::nullopt;
}

std::optional<CertificateFinding> NotYetValidFinding(const Certificate& certificate,
                                                     const std::string& path, int64_t now) {
  if (now >= certificate.facts.not_before) return std::nullopt;
  return CertificateFinding{path, kCertificateNotYetValid,
                            "not valid before " + Rfc3339(certificate.facts.not_before)};
}

// An RSA key too short, in a certificate the operator places; the agent makes its own.
std::optional<CertificateFinding> WeakKeyFinding(const Certificate& certificate,
                                                 const CertificateFile& file,
                                                 const std::string& path) {
  const bool rsa = certificate.key_algorithm == "RSA" || certificate.key_algorithm == "RSASSA-PSS";
  if (Own(file.role) || !rsa || certificate.key_bits <= 0 || certificate.key_bits >= kMinRsaBits) {
    return std::nullopt;
  }
  return CertificateFinding{path, kWeakKey,
                            "a " + std::to_string(certificate.key_bits) + "-bit RSA key; " +
                                std::to_string(kMinRsaBits) + " bits or more are needed"};
}

// An own certificate whose subject is not the one its addkey work order creates.
std::optional<CertificateFinding> SubjectFinding(const Certificate& certificate,
                                                 const CertificateFile& file,
                                                 const InstallAnswers& answers,
                                                 const std::string& path) {
  for (const OwnPair& pair : kOwnPairs) {
    if (pair.role != file.role) continue;
    const std::vector<NameAttribute> created = CreatedSubject(answers, pair.adds);
    if (SameName(certificate.facts.subject, created)) return std::nullopt;
    return CertificateFinding{path, kCertificateSubject,
                              "the subject is \"" + certificate.subject + "\", not \"" +
                                  ShowName(created) + "\" as " + std::string(pair.adds) +
                                  " creates it"};
  }
  return std::nullopt;
}

// A private key that group or others may read.
std::optional<CertificateFinding> KeyExposedFinding(Platform& platform,
                                                    const CertificateFile& file) {
  if (!platform.InspectInstallEntry({"pki", file.name}).others_may_read) return std::nullopt;
  return CertificateFinding{PkiPath(file.name), kKeyExposed,
                            "group or others may read this private key"};
}

// One file of pki, read.
struct Read {
  std::string name;
  FileReading reading;
  std::optional<CertificateReading> certificate;  // Once its bytes are read as a certificate.
};

// Why the certificate in a file found cannot be read, if it cannot: the file cannot be, or its
// bytes are no certificate. Reads the certificate out of the bytes once.
std::optional<CertificateFinding> UnreadableFinding(const CertificateFile& file, Read& done) {
  std::string why;
  if (done.reading.outcome == FileReading::Outcome::kFailed) {
    why = done.reading.failure.reason();
  } else {
    if (!done.certificate) done.certificate = ReadCertificateFile(done.reading.contents);
    if (done.certificate->certificate) return std::nullopt;
    why = done.certificate->refusal;
  }
  return CertificateFinding{PkiPath(file.name), kCertificateUnreadable, std::move(why)};
}

// Why a private key cannot be compared with the certificate of its pair (`pair`, read as
// `certificate`); nothing when it can.
std::optional<std::string> WhyNotCompared(const PrivateKeyReading& key, const CertificateFile& pair,
                                          const Read& certificate) {
  if (!key.rsa) return key.not_compared;
  if (certificate.reading.outcome == FileReading::Outcome::kMissing) {
    return "its certificate " + pair.name + " is not in pki";
  }
  if (!certificate.certificate || !certificate.certificate->certificate) {
    return "its certificate " + pair.name + " cannot be read";
  }
  if (certificate.certificate->certificate->facts.rsa.modulus.empty()) {
    return "its certificate " + pair.name + " holds no RSA key";
  }
  return std::nullopt;
}

// A private key whose public key is not the one in the certificate of its pair.
std::optional<CertificateFinding> KeyMismatchFinding(const CertificateFile& file,
                                                     const PrivateKeyReading& key,
                                                     const CertificateFile& pair,
                                                     const Read& certificate) {
  if (*key.rsa == certificate.certificate->certificate->facts.rsa) return std::nullopt;
  return CertificateFinding{
      PkiPath(file.name), kKeyMismatch,
      "its public key is not the one in " + pair.name + ": they are not a pair"};
}

// Audits the files of CertificateFiles one by one, each read once whatever roles it plays.
class Auditor {
 public:
  Auditor(Platform& platform, const InstallAnswers& answers, int64_t now, int warn_days)
      : platform_(platform),
        answers_(answers),
        now_(now),
        warn_days_(warn_days),
        files_(CertificateFiles(answers)) {
    reads_.reserve(files_.size());  // The references handed out stay valid.
  }

  CertificateAudit Run() {
    for (const CertificateFile& file : files_) {
      Read& done = ReadOnce(file.name);
      if (done.reading.outcome == FileReading::Outcome::kMissing) {
        AuditMissing(file);
      } else if (file.key) {
        AuditKey(file, done);
      } else {
        AuditCertificate(file, done);
      }
    }
    return std::move(audit_);
  }

 private:
  Read& ReadOnce(const std::string& name) {
    for (Read& done : reads_) {
      if (done.name == name) return done;
    }
    reads_.push_back({name, platform_.ReadInstallFile({"pki", name}, kMaxCertificateFile), {}});
    return reads_.back();
  }

  void Find(std::optional<CertificateFinding> finding) {
    if (!finding) return;
    // A file in two roles is said once of what it is in both.
    const bool said = std::any_of(audit_.findings.begin(), audit_.findings.end(),
                                  [&](const CertificateFinding& f) {
                                    return f.path == finding->path && f.kind == finding->kind;
                                  });
    if (!said) audit_.findings.push_back(std::move(*finding));
  }

  void Note(const std::string& path, std::string_view kind, const std::string& what) {
    audit_.notes.push_back(
        {path, std::string(kind),
         Platform::DisplayPath(path) + ": " + std::string(kind) + ": " + what});
  }

  // The operator's file is missing in any role the operator places it in; the agent's own is
  // pending until the agent makes it.
  void AuditMissing(const CertificateFile& file) {
    const std::string path = PkiPath(file.name);
    const bool placed = std::any_of(files_.begin(), files_.end(), [&](const CertificateFile& f) {
      return f.name == file.name && f.made_by.empty();
    });
    if (placed) return Find(CertificateFinding{path, kCertificateMissing, std::string(kNotInPki)});
    const bool noted = std::any_of(audit_.notes.begin(), audit_.notes.end(),
                                   [&](const RunReport::Note& n) { return n.path == path; });
    if (!noted) {
      Note(path, kPending, "made by the agent when it carries out " + std::string(file.made_by));
    }
  }

  // Never says anything of a private key but whether its public key is its certificate's, and
  // who may read it.
  void AuditKey(const CertificateFile& file, const Read& done) {
    const std::string path = PkiPath(file.name);
    if (done.reading.outcome == FileReading::Outcome::kFailed) {
      Note(path, kNotCompared, done.reading.failure.reason());
    }
    Find(KeyExposedFinding(platform_, file));
    if (done.reading.outcome != FileReading::Outcome::kRead) return;
    const PrivateKeyReading key = ReadPrivateKeyFile(done.reading.contents);
    // Its certificate: the .cer of the same role, read just before.
    const CertificateFile& pair =
        *std::find_if(files_.begin(), files_.end(),
                      [&](const CertificateFile& f) { return f.role == file.role && !f.key; });
    const Read& certificate = ReadOnce(pair.name);
    if (std::optional<std::string> why = WhyNotCompared(key, pair, certificate)) {
      Note(path, kNotCompared, *why);
    } else {
      Find(KeyMismatchFinding(file, key, pair, certificate));
    }
  }

  void AuditCertificate(const CertificateFile& file, Read& done) {
    if (std::optional<CertificateFinding> unreadable = UnreadableFinding(file, done)) {
      return Find(std::move(unreadable));
    }
    const Certificate& certificate = *done.certificate->certificate;
    audit_.certificates.push_back(Inventory(certificate, file, now_));
    for (CertificateFinding& finding :
         JudgeCertificate(certificate, file, answers_, now_, warn_days_)) {
      Find(std::move(finding));
    }
  }

  Platform& platform_;
  const InstallAnswers& answers_;
  const int64_t now_;
  const int warn_days_;
  const std::vector<CertificateFile> files_;
  std::vector<Read> reads_;
  CertificateAudit audit_;
};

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
  const std::string path = PkiPath(file.name);
  std::vector<CertificateFinding> findings;
  for (const std::optional<CertificateFinding>& finding : {
           ExpiryFinding(certificate, path, now, warn_days),
           NotYetValidFinding(certificate, path, now),
           WeakKeyFinding(certificate, file, path),
           SubjectFinding(certificate, file, answers, path),
       }) {
    if (finding) findings.push_back(*finding);
  }
  return findings;
}

CertificateAudit AuditCertificates(Platform& platform, const InstallAnswers& answers, int64_t now,
                                   int warn_days) {
  return Auditor(platform, answers, now, warn_days).Run();
}

std::string CertificateInventoryText(const std::vector<RunReport::Certificate>& certificates,
                                     const std::vector<RunReport::Note>& notes) {
  std::string text;
  if (!certificates.empty()) {
    text += "\nCertificates:\n";
    for (const RunReport::Certificate& c : certificates) {
      text += "  " + Platform::DisplayPath(c.path) + " (" + c.role + "): " + c.subject + "; " +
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
