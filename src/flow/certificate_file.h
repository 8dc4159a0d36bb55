#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/certificate_reader.h"

/// A certificate file read: its facts and the few values every report shows of them, the same
/// on every system.
struct Certificate {
  CertificateFacts facts;
  std::string subject;        // "C=US, ST=TX, L=Dallas, O=Tovak, CN=TovakTest", in the order held.
  std::string issuer;         // Likewise.
  std::string serial;         // Upper-case hexadecimal, without separators.
  std::string key_algorithm;  // "RSA", "EC", "Ed25519", ..., else the dotted OID.
  int key_bits = 0;           // 0 when it cannot be told.
  std::string sha256;         // Lower-case hexadecimal.
};

/// A certificate file, X.509 in DER or PEM (the first CERTIFICATE block), or why it is none: the
/// reason, in words that are the same on every system.
struct CertificateReading {
  std::optional<Certificate> certificate;
  std::string refusal;
};
CertificateReading ReadCertificateFile(std::string_view bytes);

/// A private key file: the public numbers of a standard unencrypted RSA key (PKCS#8 or PKCS#1, DER
/// or PEM), or why it cannot be compared with a certificate.
struct PrivateKeyReading {
  std::optional<RsaNumbers> rsa;
  std::string not_compared;  // When rsa is empty: why ("an encrypted private key", ...).
};
PrivateKeyReading ReadPrivateKeyFile(std::string_view bytes);

/// A distinguished name as the reports show it: "ATTR=value" in the order held, ", " between,
/// each attribute by its short name ("CN", "ST", ...) or its dotted OID, and each byte that would
/// not show as itself (a control character, bytes that are not UTF-8) as "\xHH".
std::string ShowName(const std::vector<NameAttribute>& name);

/// `seconds` since 1970 as RFC 3339 in UTC: "2026-05-01T12:00:00Z".
std::string Rfc3339(int64_t seconds);
