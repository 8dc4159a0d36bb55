#pragma once

// Test support for the output steps: the standard answer set as the driver hands it to them, and
// the golden files written by hand for it.

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/install_answers.h"
#include "platform/platform.h"

/// The answers of the standard answer set, as the interview stores them.
inline InstallAnswers StandardFields() {
  InstallAnswers answers;
  answers.installDir = "/agent";
  answers.as2Name = "ACME01";
  answers.externalAddress = "203.0.113.5:4080/";
  answers.internalAddress = "192.168.1.20:4080/";
  answers.notifyAddress = "http://192.168.1.20:4081/";
  answers.testCertName = "ACME01-Tovak";
  answers.partnerCertName = "ACME01-Rararar";
  answers.commonName = "ACME01";
  answers.stateCode = "TX";
  answers.city = "Dallas";
  answers.organization = "Acme";
  return answers;
}

/// A golden file for the standard answer set, byte for byte ("workorder/test1.wo").
inline std::string ReadGolden(const std::string& name) {
  const std::string path = std::string(ZARN_FIXTURES_DIR) + "/standard/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing golden file " + path);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

/// The lines of a stored file without their CR LF; text after the last CR LF, if any, is a last
/// line of its own.
inline std::vector<std::string> StoredLines(const std::string& contents) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = contents.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(contents.substr(start, end - start));
  }
  if (start < contents.size()) lines.push_back(contents.substr(start));
  return lines;
}

/// `path`, written with "/", as this platform shows it.
inline std::string Native(std::string path) {
  for (char& c : path) c = c == '/' ? Platform::kSeparator : c;
  return path;
}

/// The files of `set`, by the path messages show.
inline std::map<std::string, std::string> FilesOf(const InstallSet& set) {
  std::map<std::string, std::string> files;
  for (const InstallEntry& entry : set.entries) {
    if (entry.kind == InstallEntry::Kind::kFile)
      files[Platform::DisplayPath(entry.path)] = entry.contents;
  }
  return files;
}

/// Every entry of `set` in order, "mkdir <path>" or "write <path>".
inline std::vector<std::string> OperationsOf(const InstallSet& set) {
  std::vector<std::string> operations;
  for (const InstallEntry& entry : set.entries) {
    operations.push_back((entry.kind == InstallEntry::Kind::kDirectory ? "mkdir " : "write ") +
                         Platform::DisplayPath(entry.path));
  }
  return operations;
}
