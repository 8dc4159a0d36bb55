#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flow/certificate_file.h"
#include "flow/run_report.h"
#include "model/install_answers.h"
#include "platform/platform.h"

/// The finding kinds of the certificate and key files, as the report names them.
inline constexpr std::string_view kCertificateMissing = "certificate-missing";
inline constexpr std::string_view kCertificateUnreadable = "certificate-unreadable";
inline constexpr std::string_view kCertificateExpired = "certificate-expired";
inline constexpr std::string_view kCertificateNotYetValid = "certificate-not-yet-valid";
inline constexpr std::string_view kCertificateExpiring = "certificate-expiring";
inline constexpr std::string_view kCertificateSubject = "certificate-subject";
inline constexpr std::string_view kWeakKey = "weak-key";
inline constexpr std::string_view kKeyMismatch = "key-mismatch";
inline constexpr std::string_view kKeyExposed = "key-exposed";

/// The fewest bits of an RSA key in a certificate the operator places.
inline constexpr int kMinRsaBits = 2048;

/// What a certificate or key file is to the installation.
enum class CertificateRole {
  kTestServer,  // TOVAKAS2TEST.cer: the operator places it.
  kPartner,     // Rar-Arar's certificate file: the operator places it.
  kOwnTest,     // The operator's own pair for the test server: the agent makes it.
  kOwnPartner,  // The operator's own pair for Rar-Arar: the agent makes it.
};

/// The name the report gives `role`: "test-server", "partner", "own-test", "own-partner".
std::string_view RoleName(CertificateRole role);

/// One file of pki that zarnagent.cfg names, in one role.
struct CertificateFile {
  std::string name;  // In pki.
  CertificateRole role;
  bool key = false;  // A .prv: the private key of the role's certificate.
  /// The work order that makes it, for the agent's own files; else empty.
  std::string_view made_by;
};

/// Every certificate and key file that zarnagent.cfg names, in the order checked: the own pair
/// for the test server, the test server's certificate, the own pair for Rar-Arar, Rar-Arar's
/// certificate once it is named.
std::vector<CertificateFile> CertificateFiles(const InstallAnswers& answers);

/// A finding of the audit, before it is worded as a line.
struct CertificateFinding {
  std::string path;  // As EntryPath gives it: "pki/TOVAKAS2TEST.cer".
  std::string_view kind;
  std::string what;
};

/// What the certificate of `file`, read, is found to be at `now` (seconds since 1970):
/// expired, not yet valid, expiring within `warn_days` days, a weak key where the operator
/// places it, a subject other than the one the agent's own work order creates.
std::vector<CertificateFinding> JudgeCertificate(const Certificate& certificate,
                                                 const CertificateFile& file,
                                                 const InstallAnswers& answers, int64_t now,
                                                 int warn_days);

/// What the audit says of the certificate and key files.
struct CertificateAudit {
  std::vector<CertificateFinding> findings;
  std::vector<RunReport::Note> notes;
  std::vector<RunReport::Certificate> certificates;  // One a file and role read.
};

/// Reads each file of CertificateFiles through the installation directory (no link followed)
/// and judges it at `now`. Never says anything of a private key but whether its public key is
/// the certificate's, and who may read it.
CertificateAudit AuditCertificates(Platform& platform, const InstallAnswers& answers, int64_t now,
                                   int warn_days);

/// The lines the transcript prints for the certificates read and the notes, each section under
/// its heading and after an empty line; empty when there is neither.
std::string CertificateInventoryText(const std::vector<RunReport::Certificate>& certificates,
                                     const std::vector<RunReport::Note>& notes);
