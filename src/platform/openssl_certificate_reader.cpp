/*
 * Reads a DER certificate or private key with OpenSSL into plain fact structs: name attributes as
 * OID and UTF-8 pairs, serial, validity in Unix seconds, algorithm OIDs, RSA numbers and the
 * certificate's SHA-256. The exported functions reset the facts, run a reader, clear OpenSSL's
 * error queue and reset the facts again on failure, so a half-filled struct is never returned.
 * Input must be consumed exactly: trailing bytes fail the read.
 */
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>

#include "platform/certificate_reader.h"

namespace {

// Lets unique_ptr free an OpenSSL object with the free function given as a template argument, so
// every early return releases it.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* pointer) const { Free(pointer); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Pkcs8Ptr =
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, Deleter<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// Dotted numeric form of the OID (the 1 asks for numbers, never a short name); empty when it
// cannot be written or would not fit the 128-byte buffer, as OBJ_obj2txt returns the full length
// even when it truncates.
std::string Oid(const ASN1_OBJECT* object) {
  char text[128];
  const int length = OBJ_obj2txt(text, sizeof text, object, 1);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof text) return "";
  return std::string(text, static_cast<size_t>(length));
}

// Appends each name entry, in the certificate's order, as its OID and UTF-8 value; fails at the
// first value that cannot be converted, with earlier entries already appended.
bool Name(const X509_NAME* name, std::vector<NameAttribute>* attributes) {
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    if (length < 0) return false;
    attributes->push_back(
        {Oid(X509_NAME_ENTRY_get_object(entry)),
         std::string(reinterpret_cast<char*>(utf8), static_cast<size_t>(length))});
    OPENSSL_free(utf8);
  }
  return true;
}

// Days from 1970-01-01 to the civil date, proleptic Gregorian.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from March so the leap day falls last; 1970-01-01 gives year 1969, era 4,
  // year_of_era 369, day_of_year 306, day_of_era 135080, and 4*146097+135080-719468 = 0.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

// Seconds since 1970 in UTC, with no time zone applied; tm_year counts from 1900 and tm_mon from
// 0, hence the offsets below.
bool Seconds(const ASN1_TIME* time, int64_t* seconds) {
  std::tm tm{};
  if (ASN1_TIME_to_tm(time, &tm) != 1) return false;
  *seconds = DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                           static_cast<unsigned>(tm.tm_mday)) *
                 86400 +
             tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  return true;
}

// Unsigned magnitude, most significant byte first, with no leading zero byte; zero yields an empty
// string.
std::string BigEndian(const BIGNUM* number) {
  std::string bytes(static_cast<size_t>(BN_num_bytes(number)), '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
  return bytes;
}

// The public numbers of an RSA key; nothing for another algorithm.
RsaNumbers Rsa(const EVP_PKEY* key) {
  RsaNumbers numbers;
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) return numbers;
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
      EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) == 1) {
    numbers = {BigEndian(n), BigEndian(e)};
  }
  // Each successful get_bn_param hands over a copy to free; BN_free ignores null, so this also
  // holds when only the first read succeeded.
  BN_free(n);
  BN_free(e);
  return numbers;
}

std::string StripLeadingZeros(std::string bytes) {
  const size_t first = bytes.find_first_not_of('\0');
  bytes.erase(0, first == std::string::npos ? bytes.size() : first);
  return bytes;
}

bool ReadCertificate(std::string_view der, CertificateFacts* facts) {
  const unsigned char* next = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* end = next + der.size();
  // d2i_X509 advances `next` past what it parsed; bytes left over fail the read.
  X509Ptr certificate(d2i_X509(nullptr, &next, static_cast<long>(der.size())));
  if (!certificate || next != end) return false;
  const X509* x509 = certificate.get();
  if (!Name(X509_get_subject_name(x509), &facts->subject) ||
      !Name(X509_get_issuer_name(x509), &facts->issuer)) {
    return false;
  }
  // The serial's content bytes with leading zeros dropped, such as the pad DER puts before a
  // positive integer whose top bit is set.
  const ASN1_INTEGER* serial = X509_get0_serialNumber(x509);
  facts->serial =
      StripLeadingZeros(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)),
                                    static_cast<size_t>(ASN1_STRING_length(serial))));
  if (!Seconds(X509_get0_notBefore(x509), &facts->not_before) ||
      !Seconds(X509_get0_notAfter(x509), &facts->not_after)) {
    return false;
  }
  const X509_PUBKEY* public_key = X509_get_X509_PUBKEY(x509);
  ASN1_OBJECT* algorithm = nullptr;
  X509_ALGOR* parameters = nullptr;
  if (X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, &parameters, public_key) != 1) {
    return false;
  }
  facts->key_algorithm = Oid(algorithm);
  int type = 0;
  const void* value = nullptr;
  // A named-curve key's parameter is an OID; any other parameter type leaves key_parameters
  // untouched.
  X509_ALGOR_get0(nullptr, &type, &value, parameters);
  if (type == V_ASN1_OBJECT) facts->key_parameters = Oid(static_cast<const ASN1_OBJECT*>(value));
  // A key the library cannot decode (an unknown algorithm) is still a certificate.
  if (const EVP_PKEY* key = X509_get0_pubkey(x509)) facts->rsa = Rsa(key);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (EVP_Digest(der.data(), der.size(), digest, &digest_size, EVP_sha256(), nullptr) != 1) {
    return false;
  }
  facts->sha256.assign(reinterpret_cast<char*>(digest), digest_size);
  return true;
}

bool ReadPrivateKey(std::string_view der, PrivateKeyForm form, PrivateKeyFacts* facts) {
  const unsigned char* next = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* end = next + der.size();
  const long size = static_cast<long>(der.size());
  KeyPtr key;
  if (form == PrivateKeyForm::kPkcs8) {
    Pkcs8Ptr info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &next, size));
    if (!info || next != end) return false;
    const ASN1_OBJECT* algorithm = nullptr;
    if (PKCS8_pkey_get0(&algorithm, nullptr, nullptr, nullptr, info.get()) != 1) return false;
    facts->algorithm = Oid(algorithm);
    key.reset(EVP_PKCS82PKEY(info.get()));
    // A key of an algorithm the library does not know is still a PKCS#8 key.
    if (key) facts->rsa = Rsa(key.get());
    return true;
  }
  // Traditional form: only an RSA key is accepted, and its algorithm is reported as rsaEncryption,
  // the OID a PKCS#8 RSA key carries.
  key.reset(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &next, size));
  if (!key || next != end || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return false;
  facts->algorithm = Oid(OBJ_nid2obj(NID_rsaEncryption));
  facts->rsa = Rsa(key.get());
  return true;
}

}  // namespace

bool ReadCertificateDer(std::string_view der, CertificateFacts* facts) {
  *facts = CertificateFacts();
  const bool read = ReadCertificate(der, facts);
  // The library's reasons stay unsaid: the caller words the refusal, the same on every system.
  ERR_clear_error();
  if (!read) *facts = CertificateFacts();
  return read;
}

bool ReadPrivateKeyDer(std::string_view der, PrivateKeyForm form, PrivateKeyFacts* facts) {
  *facts = PrivateKeyFacts();
  const bool read = ReadPrivateKey(der, form, facts);
  ERR_clear_error();
  if (!read) *facts = PrivateKeyFacts();
  return read;
}
