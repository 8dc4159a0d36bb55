#include "flow/certificate_file.h"

#include <cstdio>
#include <span>
#include <utility>

#include "model/refused_code_points.h"

namespace {

constexpr char kRsaOid[] = "1.2.840.113549.1.1.1";

// What PEM armour holds: one block between "-----BEGIN <label>-----" and its END line.
struct PemBlock {
  std::string label;
  bool headers = false;            // "Proc-Type: 4,ENCRYPTED" and the like, before the text.
  std::optional<std::string> der;  // Nothing when the text is not whole base64 or has no END.
};

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Whole base64 text, blanks between its lines allowed; padding only at the end.
std::optional<std::string> Base64(std::string_view text) {
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  size_t padding = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = Base64Value(c);
    if (value < 0 || padding > 0) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if (++count == 4) {
      bytes += static_cast<char>(bits >> 16);
      bytes += static_cast<char>(bits >> 8);
      bytes += static_cast<char>(bits);
      bits = 0;
      count = 0;
    }
  }
  if (count == 1 || padding > 2 || (count != 0 && count + padding != 4)) return std::nullopt;
  if (count == 2) bytes += static_cast<char>(bits >> 4);
  if (count == 3) {
    bytes += static_cast<char>(bits >> 10);
    bytes += static_cast<char>(bits >> 2);
  }
  return bytes;
}

bool IsPem(std::string_view bytes) { return bytes.find("-----BEGIN ") != std::string_view::npos; }

// Every block of PEM text, in order; text outside the blocks is passed over.
std::vector<PemBlock> PemBlocks(std::string_view bytes) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  constexpr std::string_view kDashes = "-----";
  std::vector<PemBlock> blocks;
  size_t at = 0;
  while ((at = bytes.find(kBegin, at)) != std::string_view::npos) {
    const size_t label_start = at + kBegin.size();
    const size_t label_end = bytes.find(kDashes, label_start);
    const size_t line_end = bytes.find('\n', label_start);
    if (label_end == std::string_view::npos || label_end > line_end) {
      at = label_start;
      continue;
    }
    PemBlock block;
    block.label = std::string(bytes.substr(label_start, label_end - label_start));
    const std::string end_line = "-----END " + block.label + "-----";
    const size_t body_start = line_end == std::string_view::npos ? bytes.size() : line_end + 1;
    const size_t body_end = bytes.find(end_line, body_start);
    if (body_end == std::string_view::npos) {
      blocks.push_back(std::move(block));
      break;
    }
    std::string_view body = bytes.substr(body_start, body_end - body_start);
    // Headers end at a blank line; a body without one has none.
    const size_t colon = body.find(':');
    if (colon != std::string_view::npos) {
      block.headers = true;
      size_t blank = body.find("\n\n");
      if (blank == std::string_view::npos) {
        blank = body.find("\n\r\n");
        if (blank != std::string_view::npos) ++blank;
      }
      body = blank == std::string_view::npos ? std::string_view() : body.substr(blank + 2);
    }
    block.der = Base64(body);
    blocks.push_back(std::move(block));
    at = body_end + end_line.size();
  }
  return blocks;
}

std::string Hex(std::string_view bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

struct OidName {
  std::string_view oid;
  std::string_view name;
};

constexpr OidName kAttributeNames[] = {
    {"2.5.4.3", "CN"},
    {"2.5.4.6", "C"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "ST"},
    {"2.5.4.9", "street"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.5", "serialNumber"},
    {"2.5.4.4", "SN"},
    {"2.5.4.42", "GN"},
    {"2.5.4.12", "title"},
    {"1.2.840.113549.1.9.1", "emailAddress"},
    {"0.9.2342.19200300.100.1.25", "DC"},
    {"0.9.2342.19200300.100.1.1", "UID"},
};

constexpr OidName kKeyAlgorithms[] = {
    {kRsaOid, "RSA"},
    {"1.2.840.113549.1.1.10", "RSASSA-PSS"},
    {"1.2.840.10045.2.1", "EC"},
    {"1.2.840.10040.4.1", "DSA"},
    {"1.3.101.112", "Ed25519"},
    {"1.3.101.113", "Ed448"},
};

// The size of a key whose size its algorithm or curve fixes.
constexpr struct {
  std::string_view oid;
  int bits;
} kFixedKeyBits[] = {
    {"1.2.840.10045.3.1.7", 256},    // P-256
    {"1.3.132.0.34", 384},           // P-384
    {"1.3.132.0.35", 521},           // P-521
    {"1.3.132.0.10", 256},           // secp256k1
    {"1.3.36.3.3.2.8.1.1.7", 256},   // brainpoolP256r1
    {"1.3.36.3.3.2.8.1.1.11", 384},  // brainpoolP384r1
    {"1.3.36.3.3.2.8.1.1.13", 512},  // brainpoolP512r1
    {"1.3.101.112", 256},            // Ed25519
    {"1.3.101.113", 456},            // Ed448
};

std::string NameOf(std::string_view oid, std::span<const OidName> table) {
  for (const OidName& row : table) {
    if (row.oid == oid) return std::string(row.name);
  }
  return std::string(oid);
}

int BitsOf(const std::string& big_endian) {
  if (big_endian.empty()) return 0;
  int bits = static_cast<int>(big_endian.size() - 1) * 8;
  for (unsigned char top = static_cast<unsigned char>(big_endian[0]); top != 0; top >>= 1) ++bits;
  return bits;
}

int KeyBits(const CertificateFacts& facts) {
  if (!facts.rsa.modulus.empty()) return BitsOf(facts.rsa.modulus);
  for (const auto& row : kFixedKeyBits) {
    if (row.oid == facts.key_parameters || row.oid == facts.key_algorithm) return row.bits;
  }
  return 0;
}

// The length of the UTF-8 sequence at `at` that shows as itself, or 0: as no answer may hold
// one, no character that acts on a terminal or shows as nothing, or as something else.
size_t ShownSequence(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead >= 0x20 && lead < 0x7f) return lead == '\\' ? 0 : 1;
  size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                  : lead >= 0xe0 && lead <= 0xef ? 3
                  : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  uint32_t code = lead & (0x7f >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3f);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool c1 = code < 0xa0;
  if (overlong || c1 || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
  return IsRefusedCodePoint(code) ? 0 : length;
}

}  // namespace

std::string ShowName(const std::vector<NameAttribute>& name) {
  std::string shown;
  for (const NameAttribute& attribute : name) {
    if (!shown.empty()) shown += ", ";
    shown += NameOf(attribute.oid, kAttributeNames) + "=";
    const std::string& value = attribute.value;
    for (size_t at = 0; at < value.size();) {
      if (size_t length = ShownSequence(value, at)) {
        shown.append(value, at, length);
        at += length;
      } else {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(value[at]));
        shown += escaped;
        ++at;
      }
    }
  }
  return shown;
}

std::string Rfc3339(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // The civil date of a day count since 1970-01-01, proleptic Gregorian.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t day_of_era = z - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;
  const int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  const int64_t year = year_of_era + era * 400 + (month <= 2);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  return text;
}

CertificateReading ReadCertificateFile(std::string_view bytes) {
  CertificateReading reading;
  if (bytes.empty()) {
    reading.refusal = "the file is empty";
    return reading;
  }
  std::string der(bytes);
  if (IsPem(bytes)) {
    const std::vector<PemBlock> blocks = PemBlocks(bytes);
    const PemBlock* found = nullptr;
    for (const PemBlock& block : blocks) {
      if (block.label == "CERTIFICATE") {
        found = &block;
        break;
      }
    }
    if (found == nullptr) {
      reading.refusal =
          blocks.empty() ? "PEM text without a whole block"
                         : "PEM text holding \"" + blocks.front().label + "\", not \"CERTIFICATE\"";
      return reading;
    }
    if (!found->der) {
      reading.refusal = "the PEM CERTIFICATE block is cut short or not base64";
      return reading;
    }
    der = *found->der;
  }
  CertificateFacts facts;
  if (!ReadCertificateDer(der, &facts)) {
    reading.refusal = IsPem(bytes) ? "the PEM CERTIFICATE block holds no whole X.509 certificate"
                                   : "not an X.509 certificate in DER or PEM (truncated, damaged "
                                     "or another format)";
    return reading;
  }
  Certificate certificate;
  certificate.subject = ShowName(facts.subject);
  certificate.issuer = ShowName(facts.issuer);
  certificate.serial = facts.serial.empty() ? "00" : Hex(facts.serial, true);
  certificate.key_algorithm = NameOf(facts.key_algorithm, kKeyAlgorithms);
  certificate.key_bits = KeyBits(facts);
  certificate.sha256 = Hex(facts.sha256, false);
  certificate.facts = std::move(facts);
  reading.certificate = std::move(certificate);
  return reading;
}

PrivateKeyReading ReadPrivateKeyFile(std::string_view bytes) {
  constexpr std::string_view kNotStandard =
      "not a standard unencrypted private key (PKCS#8 or PKCS#1, DER or PEM)";
  constexpr std::string_view kEncrypted = "an encrypted private key";
  PrivateKeyReading reading;
  if (bytes.empty()) {
    reading.not_compared = "the file is empty";
    return reading;
  }
  std::vector<std::pair<std::string, PrivateKeyForm>> tries;  // DER, in the forms it may have.
  if (IsPem(bytes)) {
    const PemBlock* found = nullptr;
    const std::vector<PemBlock> blocks = PemBlocks(bytes);
    for (const PemBlock& block : blocks) {
      if (block.label.ends_with("PRIVATE KEY")) {
        found = &block;
        break;
      }
    }
    if (found == nullptr || !found->der) {
      reading.not_compared = std::string(kNotStandard);
    } else if (found->label == "ENCRYPTED PRIVATE KEY" ||
               (found->label == "RSA PRIVATE KEY" && found->headers)) {
      reading.not_compared = std::string(kEncrypted);
    } else if (found->label == "PRIVATE KEY") {
      tries.emplace_back(*found->der, PrivateKeyForm::kPkcs8);
    } else if (found->label == "RSA PRIVATE KEY") {
      tries.emplace_back(*found->der, PrivateKeyForm::kPkcs1);
    } else {
      reading.not_compared = "a PEM \"" + found->label + "\", " + std::string(kNotStandard);
    }
  } else {
    tries.emplace_back(std::string(bytes), PrivateKeyForm::kPkcs8);
    tries.emplace_back(std::string(bytes), PrivateKeyForm::kPkcs1);
  }
  for (const auto& [der, form] : tries) {
    PrivateKeyFacts facts;
    if (!ReadPrivateKeyDer(der, form, &facts)) continue;
    if (facts.algorithm != kRsaOid) {
      reading.not_compared = "a key of algorithm " + NameOf(facts.algorithm, kKeyAlgorithms) +
                             "; only RSA keys are compared";
    } else if (facts.rsa.modulus.empty()) {
      break;
    } else {
      reading.rsa = facts.rsa;
    }
    return reading;
  }
  if (reading.not_compared.empty()) reading.not_compared = std::string(kNotStandard);
  return reading;
}
