// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <memory>

#include "platform/certificate_reader.h"

namespace {

// Every decode and encode below accepts both X.509 and PKCS #7 ASN.1 encodings. The RSA OID is
// kept as text so it can be compared with the algorithm identifiers the decoders return.
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr char kRsaOid[] = szOID_RSA_RSA;

// What CryptDecodeObjectEx allocated, freed with LocalFree.
struct LocalFreer {
  void operator()(void* pointer) const { LocalFree(pointer); }
};
// Results of Decode are owned by this alias, so every early return frees what CryptDecodeObjectEx
// allocated.
template <typename T>
using Decoded = std::unique_ptr<T, LocalFreer>;

// CryptDecodeObjectEx allocates the structure itself. Any decoding failure gives null, which every
// caller takes as a refusal. The reported size is not kept; callers read the result only through
// T.
template <typename T>
Decoded<T> Decode(LPCSTR structure, const BYTE* data, DWORD size) {
  void* decoded = nullptr;
  DWORD decoded_size = 0;
  if (!CryptDecodeObjectEx(kEncoding, structure, data, size, CRYPT_DECODE_ALLOC_FLAG, nullptr,
                           &decoded, &decoded_size)) {
    return nullptr;
  }
  return Decoded<T>(static_cast<T*>(decoded));
}

// Two calls: the first asks only for the UTF-8 byte count, the second fills a string of exactly
// that size, so no terminator is added. Empty input returns at once without calling the system.
std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return "";
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                      nullptr, nullptr);
  return text;
}

// Appends one entry per attribute of every relative distinguished name, in encoded order, as its
// OID and its UTF-8 value. Returns false only when the blob does not decode, and then appends
// nothing.
bool Name(const CERT_NAME_BLOB& blob, std::vector<NameAttribute>* attributes) {
  Decoded<CERT_NAME_INFO> name = Decode<CERT_NAME_INFO>(X509_NAME, blob.pbData, blob.cbData);
  if (!name) return false;
  for (DWORD r = 0; r < name->cRDN; ++r) {
    const CERT_RDN& rdn = name->rgRDN[r];
    for (DWORD a = 0; a < rdn.cRDNAttr; ++a) {
      CERT_RDN_ATTR& attribute = rdn.rgRDNAttr[a];
      // The size with its terminating NUL, then the text.
      const DWORD size = CertRDNValueToStrW(attribute.dwValueType, &attribute.Value, nullptr, 0);
      std::wstring value(size, L'\0');
      CertRDNValueToStrW(attribute.dwValueType, &attribute.Value, value.data(), size);
      // Drops the NUL counted in size: for a value "ab", size is 3 and the string becomes "ab". A
      // size of 0 leaves it empty.
      value.resize(size > 0 ? size - 1 : 0);
      attributes->push_back({attribute.pszObjId, Utf8(value)});
    }
  }
  return true;
}

// Whole seconds since the Unix epoch, rounded toward negative infinity so a time before 1970 falls
// on the earlier second.
int64_t Seconds(const FILETIME& time) {
  // FILETIME counts 100-nanosecond intervals since 1601-01-01.
  constexpr int64_t kUnixEpoch = 116444736000000000;
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  const int64_t since = ticks - kUnixEpoch;
  // For example, since = -1 tick gives -((1 + 9999999) / 10000000) = -1, where plain division
  // would give 0. since = -10000000 gives exactly -1.
  return since >= 0 ? since / 10000000 : -((-since + 9999999) / 10000000);
}

// Little-endian bytes, as the CryptoAPI holds numbers, to big-endian without leading zeros.
std::string BigEndian(const BYTE* little, size_t size) {
  // For example, the stored bytes 01 00 00 00 reverse to 00 00 00 01, and the leading zeros are
  // erased to leave 01. All-zero input gives an empty string.
  std::string bytes(reinterpret_cast<const char*>(little), size);
  std::reverse(bytes.begin(), bytes.end());
  const size_t first = bytes.find_first_not_of('\0');
  bytes.erase(0, first == std::string::npos ? bytes.size() : first);
  return bytes;
}

// The exponent is laid out little-endian so BigEndian can trim it; 65537 (0x10001) comes out as
// the three bytes 01 00 01.
std::string ExponentBytes(DWORD exponent) {
  const BYTE little[4] = {static_cast<BYTE>(exponent), static_cast<BYTE>(exponent >> 8),
                          static_cast<BYTE>(exponent >> 16), static_cast<BYTE>(exponent >> 24)};
  return BigEndian(little, sizeof little);
}

// The public numbers of a key blob (PUBLICKEYBLOB or PRIVATEKEYBLOB: both begin with the
// header, the RSAPUBKEY and the modulus).
bool RsaFromBlob(const BYTE* blob, DWORD size, RsaNumbers* numbers) {
  // The header and the RSAPUBKEY must both fit before either is read.
  if (size < sizeof(BLOBHEADER) + sizeof(RSAPUBKEY)) return false;
  RSAPUBKEY key;
  // Copied out byte by byte, so the struct is read without depending on the alignment of blob.
  std::copy_n(blob + sizeof(BLOBHEADER), sizeof key, reinterpret_cast<BYTE*>(&key));
  // bitlen counts bits: a 2048-bit key needs 256 modulus bytes in what remains of the blob.
  const size_t modulus_size = key.bitlen / 8;
  if (size - sizeof(BLOBHEADER) - sizeof(RSAPUBKEY) < modulus_size) return false;
  numbers->modulus = BigEndian(blob + sizeof(BLOBHEADER) + sizeof(RSAPUBKEY), modulus_size);
  numbers->exponent = ExponentBytes(key.pubexp);
  return true;
}

// Decodes into caller-held memory: the first call asks only for the size, the second fills a
// string of that size. ReadRsaPrivateKey wipes that string afterwards.
bool DecodedSize(LPCSTR structure, const BYTE* data, DWORD size, std::string* decoded) {
  DWORD decoded_size = 0;
  if (!CryptDecodeObjectEx(kEncoding, structure, data, size, 0, nullptr, nullptr, &decoded_size)) {
    return false;
  }
  decoded->assign(decoded_size, '\0');
  return CryptDecodeObjectEx(kEncoding, structure, data, size, 0, nullptr, decoded->data(),
                             &decoded_size) != FALSE;
}

// Hashes with the CNG SHA-256 provider into a 32-byte digest. Each step runs only if the one
// before succeeded, and the hash and provider handles are released on every path.
bool Sha256(std::string_view bytes, std::string* digest) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
    return false;
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  digest->assign(32, '\0');
  bool done = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
  done = done && BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                static_cast<ULONG>(bytes.size()), 0) == 0;
  done = done && BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest->data()), 32, 0) == 0;
  if (hash != nullptr) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return done;
}

// Fills facts from one DER certificate: names, serial, validity, key algorithm and curve, RSA
// numbers for an RSA key, and a SHA-256 of the input. A part that must decode and does not gives
// false, and facts may be partly filled.
bool ReadCertificate(std::string_view der, CertificateFacts* facts) {
  // Sizes above this are refused before the size is narrowed to the DWORD the CryptoAPI takes.
  if (der.empty() || der.size() > 0x7fffffff) return false;
  const BYTE* data = reinterpret_cast<const BYTE*>(der.data());
  const DWORD size = static_cast<DWORD>(der.size());
  // The signed whole, encoded again, tells its own length: bytes after it are refused, as the
  // other build refuses them.
  Decoded<CERT_SIGNED_CONTENT_INFO> signed_content =
      Decode<CERT_SIGNED_CONTENT_INFO>(X509_CERT, data, size);
  if (!signed_content) return false;
  // A null output buffer asks only for the encoded size. A certificate followed by extra bytes
  // encodes shorter than size and is refused.
  DWORD encoded_size = 0;
  if (!CryptEncodeObjectEx(kEncoding, X509_CERT, signed_content.get(), 0, nullptr, nullptr,
                           &encoded_size) ||
      encoded_size != size) {
    return false;
  }
  PCCERT_CONTEXT context = CertCreateCertificateContext(kEncoding, data, size);
  if (context == nullptr) return false;
  // The context is freed on every return below.
  std::unique_ptr<const CERT_CONTEXT, decltype(&CertFreeCertificateContext)> held(
      context, CertFreeCertificateContext);
  const CERT_INFO& info = *context->pCertInfo;
  if (!Name(info.Subject, &facts->subject) || !Name(info.Issuer, &facts->issuer)) return false;
  // CERT_INFO holds the serial little-endian: a value 0x012A is stored as 2A 01 and comes out as
  // 01 2A.
  facts->serial = BigEndian(info.SerialNumber.pbData, info.SerialNumber.cbData);
  facts->not_before = Seconds(info.NotBefore);
  facts->not_after = Seconds(info.NotAfter);
  const CERT_PUBLIC_KEY_INFO& key = info.SubjectPublicKeyInfo;
  facts->key_algorithm = key.Algorithm.pszObjId != nullptr ? key.Algorithm.pszObjId : "";
  if (key.Algorithm.Parameters.cbData > 0 && key.Algorithm.Parameters.pbData[0] == 0x06) {
    // The parameters are an OBJECT IDENTIFIER (0x06): the curve of an elliptic-curve key.
    Decoded<LPSTR> curve = Decode<LPSTR>(X509_OBJECT_IDENTIFIER, key.Algorithm.Parameters.pbData,
                                         key.Algorithm.Parameters.cbData);
    // A curve OID that does not decode leaves key_parameters empty without refusing the
    // certificate.
    if (curve && *curve != nullptr) facts->key_parameters = *curve;
  }
  // Only RSA keys have their numbers read; other algorithms keep only the OID and any curve.
  if (facts->key_algorithm == kRsaOid) {
    std::string blob;
    // A key the system cannot decode is still a certificate, as in the other build.
    if (DecodedSize(RSA_CSP_PUBLICKEYBLOB, key.PublicKey.pbData, key.PublicKey.cbData, &blob)) {
      // The result of RsaFromBlob is ignored: a blob too short for its modulus leaves rsa empty
      // and the certificate still reads.
      RsaFromBlob(reinterpret_cast<const BYTE*>(blob.data()), static_cast<DWORD>(blob.size()),
                  &facts->rsa);
    }
  }
  // The digest covers exactly the input, which the length check has shown to be one certificate
  // with nothing after it.
  return Sha256(der, &facts->sha256);
}

// Decodes a PKCS #1 key into a CryptoAPI private-key blob and keeps only the modulus and exponent.
// The blob, which holds the private parts, is zeroed whether or not reading succeeded.
bool ReadRsaPrivateKey(const BYTE* data, DWORD size, RsaNumbers* numbers) {
  std::string blob;
  if (!DecodedSize(PKCS_RSA_PRIVATE_KEY, data, size, &blob)) return false;
  const bool read = RsaFromBlob(reinterpret_cast<const BYTE*>(blob.data()),
                                static_cast<DWORD>(blob.size()), numbers);
  SecureZeroMemory(blob.data(), blob.size());
  return read;
}

bool ReadPrivateKey(std::string_view der, PrivateKeyForm form, PrivateKeyFacts* facts) {
  if (der.empty() || der.size() > 0x7fffffff) return false;
  const BYTE* data = reinterpret_cast<const BYTE*>(der.data());
  const DWORD size = static_cast<DWORD>(der.size());
  // PKCS #1 carries no algorithm identifier, so the algorithm is set to RSA.
  if (form == PrivateKeyForm::kPkcs1) {
    facts->algorithm = kRsaOid;
    return ReadRsaPrivateKey(data, size, &facts->rsa);
  }
  // Not every CryptoAPI has a decoder for the whole of a PrivateKeyInfo (Wine's has none), so its
  // parts are decoded one by one: the version, the algorithm (whose first part is its OID) and
  // the key as an OCTET STRING; attributes may follow.
  Decoded<CRYPT_SEQUENCE_OF_ANY> parts =
      Decode<CRYPT_SEQUENCE_OF_ANY>(X509_SEQUENCE_OF_ANY, data, size);
  // The version, algorithm and key come first, followed by at most two further parts; any other
  // count is refused.
  if (!parts || parts->cValue < 3 || parts->cValue > 5) return false;
  const CRYPT_DER_BLOB* part = parts->rgValue;
  Decoded<int> version = Decode<int>(X509_INTEGER, part[0].pbData, part[0].cbData);
  if (!version || (*version != 0 && *version != 1)) return false;
  Decoded<CRYPT_SEQUENCE_OF_ANY> algorithm =
      Decode<CRYPT_SEQUENCE_OF_ANY>(X509_SEQUENCE_OF_ANY, part[1].pbData, part[1].cbData);
  // The algorithm sequence needs at least its OID; any parameters after it are not read.
  if (!algorithm || algorithm->cValue < 1) return false;
  Decoded<LPSTR> oid = Decode<LPSTR>(X509_OBJECT_IDENTIFIER, algorithm->rgValue[0].pbData,
                                     algorithm->rgValue[0].cbData);
  if (!oid || *oid == nullptr) return false;
  facts->algorithm = *oid;
  Decoded<CRYPT_DATA_BLOB> key =
      Decode<CRYPT_DATA_BLOB>(X509_OCTET_STRING, part[2].pbData, part[2].cbData);
  // A non-RSA key is accepted once its octet string decodes, with only the algorithm filled.
  if (!key) return false;
  bool read = true;
  if (facts->algorithm == kRsaOid) read = ReadRsaPrivateKey(key->pbData, key->cbData, &facts->rsa);
  // The decoded key and the key's encoding as part[2] holds it are both wiped before the decoded
  // buffers are freed, even when reading failed.
  SecureZeroMemory(key->pbData, key->cbData);
  SecureZeroMemory(part[2].pbData, part[2].cbData);
  return read;
}

}  // namespace

// Facts are reset before reading and again on failure, so a false return never leaves facts from
// this certificate or an earlier one.
bool ReadCertificateDer(std::string_view der, CertificateFacts* facts) {
  *facts = CertificateFacts();
  const bool read = ReadCertificate(der, facts);
  if (!read) *facts = CertificateFacts();
  return read;
}

// Resets facts in the same way as ReadCertificateDer, for private keys.
bool ReadPrivateKeyDer(std::string_view der, PrivateKeyForm form, PrivateKeyFacts* facts) {
  *facts = PrivateKeyFacts();
  const bool read = ReadPrivateKey(der, form, facts);
  if (!read) *facts = PrivateKeyFacts();
  return read;
}
