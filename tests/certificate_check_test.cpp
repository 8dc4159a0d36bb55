// --check reads every certificate and key file in pki: a table of spoiled files, each found by
// its kind, run the same against the Linux and the Windows program; the inventory of the
// certificates, in the transcript and the JSON.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>

#include "answers.h"
#include "certificate_files.h"
#include "program_runner.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Seconds in a day: every validity time below is a std::time_t offset from `now`.
constexpr std::time_t kDay = 86400;

// A ready installation of the standard answers in base/agent, the partner's certificate file
// named `partner_file`.
fs::path InstallReady(const fs::path& base, const std::string& partner_file = "rararar.cer") {
  // The install runs from an answer file, so no typed input is needed, and it names the partner's
  // certificate file. WriteReadyPki then fills pki with the files each row starts from.
  WriteFile(base / "answers.txt", kStandardAnswerFile);
  RunOptions options;
  options.args = {"--answers",
                  "answers.txt",
                  "-C",
                  "agent",
                  "--test-server-url",
                  "https://tovak.example/as2",
                  "--partner-url",
                  "https://rar.example/as2",
                  "--partner-certificate-file",
                  partner_file};
  // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function returning
  // void.
  EXPECT_EQ(0, RunProgram(base, options).status);
  WriteReadyPki(base / "agent" / "pki");
  return base / "agent";
}

// The extra arguments go after "-C agent", so each test can add its options to the same base
// command line.
json CheckJson(const fs::path& base, std::vector<std::string> more_args = {}) {
  RunOptions options;
  options.args = {"--check", "--json", "-C", "agent"};
  options.args.insert(options.args.end(), more_args.begin(), more_args.end());
  RunResult run = RunProgram(base, options);
  EXPECT_EQ("", run.err);
  // A run whose output is not JSON makes json::parse throw, which fails the test. The report's own
  // "status" must equal the process exit status.
  json report = json::parse(run.out);
  EXPECT_EQ(run.status, report["status"]);
  return report;
}

// "path: kind" of each finding, in order.
std::vector<std::string> Kinds(const json& report) {
  std::vector<std::string> kinds;
  for (const json& finding : report["findings"]) {
    kinds.push_back(std::string(finding["path"]) + ": " + std::string(finding["kind"]));
  }
  return kinds;
}

std::vector<std::string> Messages(const json& report) {
  std::vector<std::string> messages;
  // Each message is the finding's full text, path first, as FindingsSayWhatIsWrong compares it.
  for (const json& finding : report["findings"]) messages.push_back(finding["message"]);
  return messages;
}

// Each fault in a ready pki, and what --check finds of it; a fault that is not a finding leaves
// a note instead.
TEST(CertificateCheck, FindsEachFaultOfTheFilesByKind) {
  if (!HaveOpenssl()) GTEST_SKIP() << "the openssl command is not installed";
  const std::time_t now = std::time(nullptr);
  // Each row spoils a freshly written ready pki and lists the findings expected, as "path: kind",
  // in report order. A row marked posix_only is left out against the Windows program.
  static const struct {
    const char* what;
    std::function<void(const fs::path& pki, std::time_t now)> spoil;
    std::vector<std::string> findings;  // "path: kind"
    std::string note;                   // The one note expected, or none.
    bool posix_only = false;
  } kRows[] = {
      {"a ready pki", [](const fs::path&, std::time_t) {}, {}, ""},
      {"DER certificate, PKCS#1 key in DER",
       [](const fs::path& pki, std::time_t now) {
         // Certificate and key are both made from TestKey(2048), so they stay a pair; only their
         // encodings change, and nothing is expected to be found.
         MakeCertificate({TestKey(2048), kOwnTestSubject, now - kDay, now + 90 * kDay, true},
                         pki / "ACME01-Tovak.cer");
         WriteKey(TestKey(2048), "pkcs1-der", pki / "ACME01-Tovak.prv");
       },
       {},
       ""},
      {"PKCS#8 key in DER, PKCS#1 key in PEM",
       [](const fs::path& pki, std::time_t) {
         WriteKey(TestKey(2048), "pkcs8-der", pki / "ACME01-Tovak.prv");
         // No finding is expected, so each key must still match its certificate in the ready pki:
         // the 2048-bit key for Tovak, the 'b' key for Rararar.
         WriteKey(TestKey(2048, 'b'), "pkcs1-pem", pki / "ACME01-Rararar.prv");
       },
       {},
       ""},
      {"expired",
       [](const fs::path& pki, std::time_t now) {
         // Validity ended 35 days ago.
         MakeCertificate({TestKey(2048), "/CN=TOVAKAS2TEST", now - 400 * kDay, now - 35 * kDay},
                         pki / "TOVAKAS2TEST.cer");
       },
       {"pki/TOVAKAS2TEST.cer: certificate-expired"},
       ""},
      {"not yet valid",
       [](const fs::path& pki, std::time_t now) {
         // Validity begins two days from now, so the certificate is not yet valid even though its
         // end is far off.
         MakeCertificate({TestKey(2048, 'b'), "/CN=08925485US00", now + 2 * kDay, now + 400 * kDay},
                         pki / "rararar.cer");
       },
       {"pki/rararar.cer: certificate-not-yet-valid"},
       ""},
      {"expires within 30 days",
       [](const fs::path& pki, std::time_t now) {
         // The edge of the default 30-day warning: exactly 30 days left is warned.
         MakeCertificate({TestKey(2048), "/CN=TOVAKAS2TEST", now - kDay, now + 30 * kDay},
                         pki / "TOVAKAS2TEST.cer");
       },
       {"pki/TOVAKAS2TEST.cer: certificate-expiring"},
       ""},
      {"expires just after 30 days",
       [](const fs::path& pki, std::time_t now) {
         // One hour more than 30 days is not warned, which fixes the boundary from the other side.
         MakeCertificate({TestKey(2048), "/CN=TOVAKAS2TEST", now - kDay, now + 30 * kDay + 3600},
                         pki / "TOVAKAS2TEST.cer");
       },
       {},
       ""},
      {"own certificate of another organisation",
       [](const fs::path& pki, std::time_t now) {
         // O=Other differs from the organisation answered (Acme), so the subject is reported.
         MakeCertificate(
             {TestKey(2048, 'b'), "/C=US/ST=TX/L=Dallas/O=Other/CN=ACME01", now, now + 90 * kDay},
             pki / "ACME01-Rararar.cer");
       },
       {"pki/ACME01-Rararar.cer: certificate-subject"},
       ""},
      {"own subject in another order",
       [](const fs::path& pki, std::time_t now) {
         // The same fields in reverse order give no finding, so field order is not compared.
         MakeCertificate(
             {TestKey(2048), "/CN=TovakTest/O=Tovak/L=Dallas/ST=TX/C=US", now, now + 90 * kDay},
             pki / "ACME01-Tovak.cer");
       },
       {},
       ""},
      {"weak key placed by the operator; the agent's own 1024 bits are fine",
       [](const fs::path& pki, std::time_t now) {
         // Only the operator-placed partner certificate is weak-key. The agent's own 1024-bit
         // certificate and key stay silent and still match each other.
         MakeCertificate({TestKey(1024), "/CN=08925485US00", now, now + 90 * kDay},
                         pki / "rararar.cer");
         MakeCertificate({TestKey(1024), kOwnTestSubject, now, now + 90 * kDay},
                         pki / "ACME01-Tovak.cer");
         WriteKey(TestKey(1024), "pkcs8-pem", pki / "ACME01-Tovak.prv");
       },
       {"pki/rararar.cer: weak-key"},
       ""},
      {"key of another pair",
       [](const fs::path& pki, std::time_t) {
         // The 'b' key against the certificate made from the 2048-bit key: not a pair.
         WriteKey(TestKey(2048, 'b'), "pkcs8-pem", pki / "ACME01-Tovak.prv");
       },
       {"pki/ACME01-Tovak.prv: key-mismatch"},
       ""},
      {"key others may read",
       [](const fs::path& pki, std::time_t) { chmod((pki / "ACME01-Rararar.prv").c_str(), 0644); },
       {"pki/ACME01-Rararar.prv: key-exposed"},
       ""},
      {"key the group may read",
       [](const fs::path& pki, std::time_t) { chmod((pki / "ACME01-Rararar.prv").c_str(), 0640); },
       {"pki/ACME01-Rararar.prv: key-exposed"},
       "",
       true},
      {"empty certificate",
       [](const fs::path& pki, std::time_t) { WriteFile(pki / "TOVAKAS2TEST.cer", ""); },
       {"pki/TOVAKAS2TEST.cer: certificate-unreadable"},
       ""},
      {"truncated DER certificate",
       [](const fs::path& pki, std::time_t now) {
         MakeCertificate({TestKey(2048), "/CN=TOVAKAS2TEST", now, now + kDay, true},
                         pki / "TOVAKAS2TEST.cer");
         const std::string der = ReadFile(pki / "TOVAKAS2TEST.cer");
         WriteFile(pki / "TOVAKAS2TEST.cer", der.substr(0, der.size() / 2));
       },
       {"pki/TOVAKAS2TEST.cer: certificate-unreadable"},
       ""},
      {"a private key in place of a certificate",
       [](const fs::path& pki, std::time_t) {
         // TestKey gives a key file's path; copying it over rararar.cer leaves a readable file
         // that holds no certificate.
         fs::copy_file(TestKey(2048), pki / "rararar.cer", fs::copy_options::overwrite_existing);
       },
       {"pki/rararar.cer: certificate-unreadable"},
       ""},
      {"own certificate unreadable: its key is not compared",
       [](const fs::path& pki, std::time_t) { WriteFile(pki / "ACME01-Tovak.cer", ""); },
       {"pki/ACME01-Tovak.cer: certificate-unreadable"},
       "pki/ACME01-Tovak.prv: not-compared: its certificate ACME01-Tovak.cer cannot be read"},
      {"encrypted key",
       [](const fs::path& pki, std::time_t) {
         WriteKey(TestKey(2048), "encrypted", pki / "ACME01-Tovak.prv");
       },
       {},
       "pki/ACME01-Tovak.prv: not-compared: an encrypted private key"},
      {"key in no known form",
       [](const fs::path& pki, std::time_t) {
         WriteFile(pki / "ACME01-Rararar.prv", "agent key store v2\n\x01\x02");
         // Mode 0600 keeps key-exposed out of it, so the unknown form is the only thing reported.
         chmod((pki / "ACME01-Rararar.prv").c_str(), 0600);
       },
       {},
       "pki/ACME01-Rararar.prv: not-compared: not a standard unencrypted private key (PKCS#8 or "
       "PKCS#1, DER or PEM)"},
  };
  TempDir base;
  // One install serves every row. Each row removes pki and rewrites it first, so no spoil carries
  // over into the next row.
  const fs::path agent = InstallReady(base.path());
  std::string skipped;
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    if (row.posix_only && ProgramIsWindows()) {
      // Skipped rows are only gathered here; the rest still run, and the skip is declared once at
      // the end.
      skipped += std::string(skipped.empty() ? "" : ", ") + row.what;
      continue;
    }
    fs::remove_all(agent / "pki");
    WriteReadyPki(agent / "pki");
    row.spoil(agent / "pki", now);
    json report = CheckJson(base.path());
    EXPECT_EQ(row.findings, Kinds(report)) << report["findings"];
    // Any finding gives exit status 3; notes alone leave it at 0.
    EXPECT_EQ(row.findings.empty() ? 0 : 3, report["status"]);
    if (row.note.empty()) {
      EXPECT_EQ(json::array(), report["notes"]);
    } else {
      ASSERT_EQ(1u, report["notes"].size()) << report["notes"];
      // Its path as the system shows paths, as a finding's.
      const std::string path = row.note.substr(0, row.note.find(": "));
      EXPECT_EQ(ShownRelative(path) + row.note.substr(path.size()),
                report["notes"][0]["message"]);
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "POSIX permissions under Windows, not run: " << skipped;
}

// What the findings say, word for word where the words do not depend on the day.
TEST(CertificateCheck, FindingsSayWhatIsWrong) {
  if (!HaveOpenssl()) GTEST_SKIP() << "the openssl command is not installed";
  TempDir base;
  const fs::path agent = InstallReady(base.path());
  const fs::path pki = agent / "pki";
  const std::time_t now = std::time(nullptr);
  // Five faults at once, one of each kind the messages test: a weak partner key, another
  // organisation's subject, an expiry within a day, a key of another pair and an empty
  // certificate.
  MakeCertificate({TestKey(1024), "/CN=08925485US00", now, now + 90 * kDay}, pki / "rararar.cer");
  MakeCertificate(
      {TestKey(2048, 'b'), "/C=US/ST=TX/L=Dallas/O=Other/CN=ACME01", now, now + kDay - 60},
      pki / "ACME01-Rararar.cer");
  WriteKey(TestKey(2048), "pkcs8-pem", pki / "ACME01-Rararar.prv");
  WriteFile(pki / "TOVAKAS2TEST.cer", "");
  const std::vector<std::string> messages = Messages(CheckJson(base.path()));
  // The messages follow the report's order, which is not alphabetical by path.
  ASSERT_EQ(5u, messages.size()) << testing::PrintToString(messages);
  EXPECT_EQ(ShownRelative("pki/TOVAKAS2TEST.cer") + ": certificate-unreadable: the file is empty",
            messages[0]);
  EXPECT_TRUE(messages[1].starts_with(ShownRelative("pki/ACME01-Rararar.cer") +
                                      ": certificate-expiring: expires on "))
      << messages[1];
  EXPECT_TRUE(messages[1].ends_with(", in 0 days (warned 30 days ahead)")) << messages[1];
  EXPECT_EQ(
      ShownRelative("pki/ACME01-Rararar.cer") +
          ": certificate-subject: the subject is \"C=US, ST=TX, L=Dallas, "
          "O=Other, CN=ACME01\", not \"C=US, ST=TX, L=Dallas, O=Acme, CN=ACME01\" as addkeys2.wo "
          "creates it",
      messages[2]);
  EXPECT_EQ(ShownRelative("pki/ACME01-Rararar.prv") +
                ": key-mismatch: its public key is not the one in "
                "ACME01-Rararar.cer: they are not a pair",
            messages[3]);
  EXPECT_EQ(ShownRelative("pki/rararar.cer") +
                ": weak-key: a 1024-bit RSA key; 2048 bits or more are needed",
            messages[4]);
}

// --warn-days moves the warning, and its value is checked.
TEST(CertificateCheck, WarnDaysMovesTheWarning) {
  if (!HaveOpenssl()) GTEST_SKIP() << "the openssl command is not installed";
  TempDir base;
  const fs::path agent = InstallReady(base.path());
  const std::time_t now = std::time(nullptr);
  // Ending 60 days and an hour from now: unwarned by the default of 30 and by 60, and warned only
  // from 61.
  MakeCertificate({TestKey(2048), "/CN=TOVAKAS2TEST", now - kDay, now + 60 * kDay + 3600},
                  agent / "pki" / "TOVAKAS2TEST.cer");
  EXPECT_EQ(std::vector<std::string>(), Kinds(CheckJson(base.path())));
  EXPECT_EQ(std::vector<std::string>(), Kinds(CheckJson(base.path(), {"--warn-days", "60"})));
  EXPECT_EQ(std::vector<std::string>{"pki/TOVAKAS2TEST.cer: certificate-expiring"},
            Kinds(CheckJson(base.path(), {"--warn-days=61"})));

  static const struct {
    std::vector<std::string> args;
    const char* error;
  } kRefused[] = {
      {{"--check", "--warn-days", "-1"}, "--warn-days: Not a number of days from 0 to 3650"},
      {{"--check", "--warn-days", "3651"}, "--warn-days: Not a number of days from 0 to 3650"},
      {{"--check", "--warn-days", "30d"}, "--warn-days: Not a number of days from 0 to 3650"},
      {{"--warn-days", "30", "--answers", "x"}, "--warn-days needs --check"},
  };
  // Each refused value ends the run with status 64 and a pointer to --help, before anything is
  // checked.
  for (const auto& row : kRefused) {
    RunOptions options;
    options.args = row.args;
    RunResult run = RunProgram(base.path(), options);
    EXPECT_EQ(64, run.status) << row.error;
    EXPECT_EQ(AsPrinted("zarn-setup: " + std::string(row.error) + "; try 'zarn-setup --help'\n"),
              run.err);
  }
}

// The inventory: every certificate with what a fleet needs to know of it, once for each role
// it plays, in the JSON as in the transcript.
TEST(CertificateCheck, InventoryListsEachCertificateInEachRole) {
  if (!HaveOpenssl()) GTEST_SKIP() << "the openssl command is not installed";
  TempDir base;
  // Rar-Arar's certificate file is the test server's: one file, two roles.
  const fs::path agent = InstallReady(base.path(), "TOVAKAS2TEST.cer");
  const std::time_t now = std::time(nullptr);
  // A 1024-bit key and an end a minute short of 20 days: weak-key and certificate-expiring, with
  // 19 whole days left.
  MakeCertificate({TestKey(1024), "/O=Tovak/CN=TOVAKAS2TEST", now - kDay, now + 20 * kDay - 60},
                  agent / "pki" / "TOVAKAS2TEST.cer");
  json report = CheckJson(base.path());
  // Said once of the file, though it plays two roles.
  EXPECT_EQ(std::vector<std::string>(
                {"pki/TOVAKAS2TEST.cer: certificate-expiring", "pki/TOVAKAS2TEST.cer: weak-key"}),
            Kinds(report));
  std::vector<std::string> roles;
  for (const json& certificate : report["certificates"]) {
    roles.push_back(std::string(certificate["path"]) + " " + std::string(certificate["role"]));
  }
  EXPECT_EQ(std::vector<std::string>(
                {"pki/ACME01-Tovak.cer own-test", "pki/TOVAKAS2TEST.cer test-server",
                 "pki/ACME01-Rararar.cer own-partner", "pki/TOVAKAS2TEST.cer partner"}),
            roles);
  // Index 1 is the test-server entry, following the role order checked just above.
  const json& test_server = report["certificates"][1];
  EXPECT_EQ("O=Tovak, CN=TOVAKAS2TEST", test_server["subject"]);
  EXPECT_EQ(test_server["subject"], test_server["issuer"]);
  EXPECT_EQ(19, test_server["days_left"]);
  EXPECT_EQ("RSA", test_server["key_algorithm"]);
  EXPECT_EQ(1024, test_server["key_bits"]);
  const std::string not_after = test_server["not_after"];
  // The form YYYY-MM-DDTHH:MM:SSZ: 20 characters, with 'T' at index 10 and 'Z' last.
  ASSERT_EQ(20u, not_after.size()) << not_after;
  EXPECT_EQ('T', not_after[10]);
  EXPECT_EQ('Z', not_after.back());
  // The serial and digest as openssl says them.
  const std::string serial = test_server["serial"];
  EXPECT_FALSE(serial.empty());
  EXPECT_EQ(std::string::npos, serial.find_first_not_of("0123456789ABCDEF")) << serial;
  const std::string sha256 = test_server["sha256"];
  EXPECT_EQ(64u, sha256.size());
  const fs::path der = base.path() / "cert.der";
  // The digest is taken over the DER encoding, so the file is converted first; "dgst -r" prints
  // the hex digest first, hence the 64-character prefix compared.
  ASSERT_EQ(0, std::system(("openssl x509 -in '" + (agent / "pki" / "TOVAKAS2TEST.cer").string() +
                            "' -outform DER -out '" + der.string() + "'")
                               .c_str()));
  const fs::path digest = base.path() / "digest";
  std::system(
      ("openssl dgst -sha256 -r '" + der.string() + "' > '" + digest.string() + "'").c_str());
  EXPECT_EQ(sha256, ReadFile(digest).substr(0, 64));
  // With only the role changed, the partner entry must equal the test-server entry: both roles
  // report the same facts of the one file.
  json partner = report["certificates"][3];
  partner["role"] = "test-server";
  EXPECT_EQ(test_server, partner);

  RunOptions options;
  options.args = {"--check", "-C", "agent"};
  RunResult transcript = RunProgram(base.path(), options);
  // The transcript gives the same inventory facts on one line per certificate and role, using the
  // JSON's not_after.
  EXPECT_NE(std::string::npos,
            transcript.out.find(AsPrinted("\n  " + ShownRelative("pki/TOVAKAS2TEST.cer") +
                                          " (test-server): O=Tovak, "
                                          "CN=TOVAKAS2TEST; expires " +
                                          not_after + ", 19 days left\n")))
      << transcript.out;
}

}  // namespace
