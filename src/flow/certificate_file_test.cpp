#include "flow/certificate_file.h"

#include <gtest/gtest.h>

namespace {

// What is not a certificate is refused, with a reason that is the same on every system.
TEST(ReadCertificateFile, RefusesWhatIsNoCertificate) {
  static const struct {
    std::string bytes;
    const char* refusal;
  } kRows[] = {
      {"", "the file is empty"},
      {"hello", "not an X.509 certificate in DER or PEM (truncated, damaged or another format)"},
      {std::string("\x30\x82\x01\x00\x30", 5),
       "not an X.509 certificate in DER or PEM (truncated, damaged or another format)"},
      {"-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n",
       "PEM text holding \"PRIVATE KEY\", not \"CERTIFICATE\""},
      {"-----BEGIN CERTIFICATE-----\nMIIB\n",
       "the PEM CERTIFICATE block is cut short or not base64"},
      {"-----BEGIN CERTIFICATE-----\nMI*B\n-----END CERTIFICATE-----\n",
       "the PEM CERTIFICATE block is cut short or not base64"},
      {"-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n",
       "the PEM CERTIFICATE block holds no whole X.509 certificate"},
      {"-----BEGIN CERTIFICATE", "PEM text without a whole block"},
  };
  for (const auto& row : kRows) {
    const CertificateReading reading = ReadCertificateFile(row.bytes);
    EXPECT_FALSE(reading.certificate) << row.bytes;
    EXPECT_EQ(row.refusal, reading.refusal) << row.bytes;
  }
}

TEST(ReadPrivateKeyFile, SaysWhyAKeyIsNotCompared) {
  static const struct {
    std::string bytes;
    const char* not_compared;
  } kRows[] = {
      {"", "the file is empty"},
      {"-----BEGIN ENCRYPTED PRIVATE KEY-----\nMAA=\n-----END ENCRYPTED PRIVATE KEY-----\n",
       "an encrypted private key"},
      {"-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n\nMAA=\n"
       "-----END RSA PRIVATE KEY-----\n",
       "an encrypted private key"},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\nMAA=\n-----END OPENSSH PRIVATE KEY-----\n",
       "a PEM \"OPENSSH PRIVATE KEY\", not a standard unencrypted private key (PKCS#8 or PKCS#1, "
       "DER or PEM)"},
      {"-----BEGIN PRIVATE KEY-----\nMAA=\n-----END PRIVATE KEY-----\n",
       "not a standard unencrypted private key (PKCS#8 or PKCS#1, DER or PEM)"},
      {std::string("\x30\x03\x02\x01\x00", 5),
       "not a standard unencrypted private key (PKCS#8 or PKCS#1, DER or PEM)"},
  };
  for (const auto& row : kRows) {
    const PrivateKeyReading reading = ReadPrivateKeyFile(row.bytes);
    EXPECT_FALSE(reading.rsa) << row.bytes;
    EXPECT_EQ(row.not_compared, reading.not_compared) << row.bytes;
  }
}

// A subject is shown as it is held, but for what would not show as itself on a terminal.
TEST(ShowName, EscapesWhatWouldNotShowAsItself) {
  static const struct {
    std::string value;
    const char* shown;
  } kRows[] = {
      {"Zürich", "L=Zürich"},       {"a\nb", "L=a\\x0Ab"},
      {"\x1b[2J", "L=\\x1B[2J"},    {"back\\slash", "L=back\\x5Cslash"},
      {"\xc2\x9b", "L=\\xC2\\x9B"},                                // The C1 control CSI.
      {"\xff", "L=\\xFF"},          {"\xe2\x82", "L=\\xE2\\x82"},  // Cut short.
      {"\xc0\xaf", "L=\\xC0\\xAF"},                                // Overlong.
      // What would turn the line around, or show as nothing: as no answer may hold them.
      {"a\xe2\x80\xae", "L=a\\xE2\\x80\\xAE"},    // U+202E, right-to-left override.
      {"a\xe2\x80\x8b" "b", "L=a\\xE2\\x80\\x8B" "b"},  // U+200B, zero-width space.
      {"\xe2\x80\xa8", "L=\\xE2\\x80\\xA8"},      // U+2028, line separator.
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(row.shown, ShowName({{"2.5.4.7", row.value}})) << row.value;
  }
  EXPECT_EQ("CN=a, 1.2.3.4=b", ShowName({{"2.5.4.3", "a"}, {"1.2.3.4", "b"}}));
}

TEST(Rfc3339, InUtc) {
  EXPECT_EQ("1970-01-01T00:00:00Z", Rfc3339(0));
  EXPECT_EQ("2000-02-29T23:59:59Z", Rfc3339(951868799));
  EXPECT_EQ("1969-12-31T23:59:59Z", Rfc3339(-1));
  EXPECT_EQ("2106-02-07T06:28:16Z", Rfc3339(4294967296));
}

}  // namespace
