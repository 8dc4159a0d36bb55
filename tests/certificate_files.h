#pragma once

#include <ctime>
#include <filesystem>
#include <string>

// Certificates and keys made at test time with the openssl command, dated from the moment they
// are made, never from a fixed day.

/// Whether the openssl command runs here; a test that needs it skips without it.
bool HaveOpenssl();

/// An RSA key of `bits` made once for the whole test program, as PKCS#8 PEM; "a" and "b" name
/// two different keys of the same size.
const std::filesystem::path& TestKey(int bits, char which = 'a');

struct CertificateRequest {
  std::filesystem::path key;  // Signs itself with this key.
  std::string subject;        // "/C=US/ST=TX/L=Dallas/O=Tovak/CN=TovakTest"
  std::time_t not_before;     // Seconds since 1970.
  std::time_t not_after;
  bool der = false;  // Else PEM.
};

/// Makes the self-signed certificate `request` describes at `out`.
void MakeCertificate(const CertificateRequest& request, const std::filesystem::path& out);

/// Writes `key` (PKCS#8 PEM) at `out` in another form: "pkcs8-der", "pkcs1-pem", "pkcs1-der",
/// "encrypted" (PKCS#8, PEM), and makes it readable by its owner alone.
void WriteKey(const std::filesystem::path& key, const std::string& form,
              const std::filesystem::path& out);

/// The subjects that the work orders of the standard answers create.
inline const std::string kOwnTestSubject = "/C=US/ST=TX/L=Dallas/O=Tovak/CN=TovakTest";
inline const std::string kOwnPartnerSubject = "/C=US/ST=TX/L=Dallas/O=Acme/CN=ACME01";

/// Fills `pki` as a ready installation of the standard answers has it, the partner's certificate
/// file named "rararar.cer": each certificate valid for a year and holding a 2048-bit key, each
/// own certificate beside its private key, readable by its owner alone.
void WriteReadyPki(const std::filesystem::path& pki);
