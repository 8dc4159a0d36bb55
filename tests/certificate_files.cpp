/*
 * Makes test certificates and RSA keys by running the openssl command through the shell, where any
 * failing step throws. Each key is made once for each (bits, which) pair in a scratch directory,
 * and every later call reuses it. MakeCertificate builds a throwaway CA directory, writes a
 * signing request, self-signs it with explicit start and end dates, and then converts the result
 * to the wanted encoding. WriteKey re-encodes a key, and WriteReadyPki combines both into a full
 * pki directory dated from now.
 */
#include "certificate_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <stdexcept>

#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

// Runs a shell command quietly; a failure ends the test program, whose fixtures would be wrong.
void Shell(const std::string& command) {
  // The command's output is discarded, so the exception message carries only the command text.
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("failed: " + command);
  }
}

// Single quotes keep a path with spaces as one shell word.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

const fs::path& Scratch() {
  // Created on first use and kept for the rest of the program, so a key made here stays at its
  // path for every later test.
  static TempDir dir;
  return dir.path();
}

std::string OpensslTime(std::time_t seconds) {
  std::tm tm{};
  // Converts to UTC to match the trailing Z; for example, 0 becomes 19700101000000Z.
  gmtime_r(&seconds, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &tm);
  return text;
}

// `openssl ca` sets any dates; its configuration takes every subject as given.
constexpr char kCaConfig[] =
    "[ca]\ndefault_ca = d\n[d]\ndatabase = index.txt\nnew_certs_dir = .\ndefault_md = sha256\n"
    "policy = p\nunique_subject = no\nrand_serial = yes\n[p]\ncountryName = optional\n"
    "stateOrProvinceName = optional\nlocalityName = optional\norganizationName = optional\n"
    "commonName = optional\n";

}  // namespace

bool HaveOpenssl() { return std::system("openssl version >/dev/null 2>&1") == 0; }

const fs::path& TestKey(int bits, char which) {
  static std::map<std::pair<int, char>, fs::path> keys;
  // For a new pair, operator[] inserts an empty path, which marks the key as not yet generated;
  // the returned reference stays valid because map nodes never move.
  fs::path& key = keys[{bits, which}];
  if (key.empty()) {
    key = Scratch() / ("key-" + std::to_string(bits) + which + ".pem");
    Shell("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits) +
          " -out " + Quoted(key));
  }
  return key;
}

void MakeCertificate(const CertificateRequest& request, const fs::path& out) {
  // A fresh CA directory per call means its index.txt database starts empty each time.
  TempDir ca;
  WriteFile(ca.path() / "ca.cnf", kCaConfig);
  WriteFile(ca.path() / "index.txt", "");
  // The commands run inside the CA directory because the configuration names index.txt and
  // new_certs_dir relative to it.
  const std::string in_ca = "cd " + Quoted(ca.path()) + " && ";
  Shell(in_ca + "openssl req -new -key " + Quoted(request.key) + " -subj '" + request.subject +
        "' -out r.csr");
  // -selfsign signs with the request's own key, and -preserveDN keeps the subject fields in the
  // order given.
  Shell(in_ca + "openssl ca -batch -config ca.cnf -selfsign -preserveDN -notext -keyfile " +
        Quoted(request.key) + " -in r.csr -out c.pem -startdate " +
        OpensslTime(request.not_before) + " -enddate " + OpensslTime(request.not_after));
  Shell("openssl x509 -in " + Quoted(ca.path() / "c.pem") + " -outform " +
        (request.der ? "DER" : "PEM") + " -out " + Quoted(out));
}

void WriteKey(const fs::path& key, const std::string& form, const fs::path& out) {
  if (form == "pkcs8-pem") {
    fs::copy_file(key, out, fs::copy_options::overwrite_existing);
  } else if (form == "pkcs8-der") {
    Shell("openssl pkcs8 -topk8 -nocrypt -in " + Quoted(key) + " -outform DER -out " + Quoted(out));
  } else if (form == "pkcs1-pem") {
    Shell("openssl rsa -traditional -in " + Quoted(key) + " -out " + Quoted(out));
  } else if (form == "pkcs1-der") {
    Shell("openssl rsa -traditional -in " + Quoted(key) + " -outform DER -out " + Quoted(out));
  } else if (form == "encrypted") {
    Shell("openssl pkcs8 -topk8 -v2 aes-128-cbc -passout pass:secret -in " + Quoted(key) +
          " -out " + Quoted(out));
  } else {
    throw std::invalid_argument("no such key form: " + form);
  }
  // Applies to every key form, leaving the output readable and writable by its owner only.
  chmod(out.c_str(), 0600);
}

void WriteReadyPki(const fs::path& pki) {
  const std::time_t now = std::time(nullptr);
  // A year, less an hour: 364 whole days left however long the test takes.
  const std::time_t year = now + 365 * 86400 - 3600;
  fs::create_directories(pki);
  // Starting an hour back makes the certificate already valid at once.
  MakeCertificate({TestKey(2048), kOwnTestSubject, now - 3600, year}, pki / "ACME01-Tovak.cer");
  WriteKey(TestKey(2048), "pkcs8-pem", pki / "ACME01-Tovak.prv");
  MakeCertificate({TestKey(2048, 'b'), kOwnPartnerSubject, now - 3600, year},
                  pki / "ACME01-Rararar.cer");
  WriteKey(TestKey(2048, 'b'), "pkcs8-pem", pki / "ACME01-Rararar.prv");
  // The Tovak certificate reuses key "a" and the partner's reuses key "b".
  MakeCertificate({TestKey(2048), "/O=Tovak/CN=TOVAKAS2TEST", now - 3600, year},
                  pki / "TOVAKAS2TEST.cer");
  MakeCertificate({TestKey(2048, 'b'), "/O=Rar-Arar/CN=08925485US00", now - 3600, year},
                  pki / "rararar.cer");
}
