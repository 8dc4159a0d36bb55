#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The system's cryptography library, for reading certificates and private keys: OpenSSL on
// Linux (openssl_certificate_reader.cpp), the CryptoAPI on Windows
// (windows_certificate_reader.cpp). Both take DER only and give raw facts; what the facts mean,
// and every word said about them, is decided once above this seam so that both builds say the
// same of the same bytes.

/// One attribute of a distinguished name, in the order the certificate holds them.
struct NameAttribute {
  std::string oid;    // Dotted: "2.5.4.3".
  std::string value;  // As UTF-8.
};

/// An RSA public key: both numbers big-endian, without leading zero bytes.
struct RsaNumbers {
  std::string modulus;
  std::string exponent;
  bool operator==(const RsaNumbers&) const = default;
};

/// What a certificate holds, as read.
struct CertificateFacts {
  std::vector<NameAttribute> subject;
  std::vector<NameAttribute> issuer;
  std::string serial;      // Big-endian bytes of the serial number, without leading zero bytes.
  int64_t not_before = 0;  // Seconds since 1970-01-01T00:00:00Z.
  int64_t not_after = 0;
  std::string key_algorithm;   // Dotted OID of the public key's algorithm.
  std::string key_parameters;  // Dotted OID of an elliptic curve; empty for other keys.
  RsaNumbers rsa;              // For an RSA key; empty for other keys.
  std::string sha256;          // The 32 bytes of the digest of the DER.
};

/// Reads `der` as one X.509 certificate in DER, nothing before or after it. False when the
/// library refuses it (truncated, damaged, another structure, bytes after it).
bool ReadCertificateDer(std::string_view der, CertificateFacts* facts);

/// The two standard unencrypted forms of a private key.
enum class PrivateKeyForm {
  kPkcs8,  // PrivateKeyInfo, of any algorithm.
  kPkcs1,  // RSAPrivateKey.
};

/// What a private key holds, as read: its algorithm, and for RSA its public numbers.
struct PrivateKeyFacts {
  std::string algorithm;  // Dotted OID.
  RsaNumbers rsa;         // For an RSA key; empty for other keys.
};

/// Reads `der` as a private key in `form`, nothing before or after it. False when the library
/// refuses it. Never keeps or copies the private numbers beyond the call.
bool ReadPrivateKeyDer(std::string_view der, PrivateKeyForm form, PrivateKeyFacts* facts);
