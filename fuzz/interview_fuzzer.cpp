// Feeds arbitrary bytes to the whole program as its standard input, in a fresh directory of its
// own, and checks what it leaves behind: nothing at all when the interview was cut short, and
// otherwise exactly the agent's files, each made of whole CR LF lines, each line splitting into
// the arguments, tags and subject fields of the same line written for a plain answer set: no
// answer may add or remove an argument or a command.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "console/string_console.h"
#include "flow/driver.h"
#include "platform/posix_platform.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "FINDING: %s\n", what.c_str());
  std::abort();
}

// Where the runs happen: a private directory on a memory file system when there is one, so
// the writer's syncs cost little.
const fs::path& Sandbox() {
  static const fs::path sandbox = [] {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string name = (base / "zarn-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) Fail("cannot make the sandbox");
    return fs::path(name);
  }();
  return sandbox;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts the lines of a command file; every line must end with CR LF, and no other CR, LF or
// NUL may stand anywhere.
size_t CommandFileLines(const fs::path& path) {
  std::string text = Read(path);
  size_t lines = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\0') Fail("NUL byte in " + path.string());
    if (c == '\n') Fail("bare line feed in " + path.string());
    if (c == '\r') {
      if (i + 1 == text.size() || text[i + 1] != '\n') Fail("bare CR in " + path.string());
      ++lines;
      ++i;
    }
  }
  if (!text.empty() && text.back() != '\n') Fail("unended last line in " + path.string());
  return lines;
}

void ExpectLines(const fs::path& path, size_t expected) {
  size_t lines = CommandFileLines(path);
  if (lines != expected) {
    Fail(path.string() + " has " + std::to_string(lines) + " lines, not " +
         std::to_string(expected));
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

size_t Count(std::string_view text, char c) {
  size_t count = 0;
  for (char x : text) count += x == c;
  return count;
}

// The arguments of a line, split at runs of blanks.
std::vector<std::string_view> Arguments(std::string_view line) {
  constexpr std::string_view kBlanks = " \t";
  std::vector<std::string_view> arguments;
  for (size_t start = line.find_first_not_of(kBlanks); start != std::string_view::npos;) {
    size_t end = line.find_first_of(kBlanks, start);
    arguments.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    start = end == std::string_view::npos ? end : line.find_first_not_of(kBlanks, end);
  }
  return arguments;
}

// Whether `line` is made as `reference` is: as many arguments, as many tag marks, and every
// certificate subject ("C=US;S=..;CN=..") of the reference split into as many fields.
bool SameShape(std::string_view line, std::string_view reference) {
  std::vector<std::string_view> arguments = Arguments(line);
  std::vector<std::string_view> expected = Arguments(reference);
  if (arguments.size() != expected.size()) return false;
  if (Count(line, '<') != Count(reference, '<') || Count(line, '>') != Count(reference, '>')) {
    return false;
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    if (!expected[i].starts_with("C=US;")) continue;
    if (Count(arguments[i], ';') != Count(expected[i], ';') ||
        Count(arguments[i], '=') != Count(expected[i], '=')) {
      return false;
    }
  }
  return true;
}

int RunIn(const fs::path& dir, StringConsole* console) {
  fs::create_directory(dir);
  const fs::path home = fs::current_path();
  fs::current_path(dir);
  PosixPlatform platform;
  int status = RunSetup(*console, platform);
  fs::current_path(home);
  return status;
}

// The files a plain answer set gives, against which every complete run's lines are held.
const fs::path& Reference() {
  static const fs::path reference = [] {
    fs::path dir = Sandbox() / "reference";
    StringConsole console(
        "ACME01\n1\n203.0.113.5\n4080\n1\n192.168.1.20\n4080\n1\n192.168.1.20\n4081\n"
        "ACME01-Tovak\nACME01-Rararar\nTX\nDallas\nAcme\n");
    if (RunIn(dir, &console) != kExitDone) Fail("the reference run failed");
    return dir;
  }();
  return reference;
}

void ExpectShapes(const fs::path& run, const fs::path& file) {
  const std::string name = file.string();
  std::vector<std::string> lines = Lines(Read(run / file));
  std::vector<std::string> reference = Lines(Read(Reference() / file));
  if (lines.size() != reference.size()) Fail(name + ": not as many lines as the reference");
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!SameShape(lines[i], reference[i])) {
      Fail(name + " line " + std::to_string(i + 1) + " is split otherwise than \"" + reference[i] +
           "\": \"" + lines[i] + "\"");
    }
  }
}

void CheckCompleteRun(const fs::path& run) {
  static const std::set<std::string> kFixed = {"zarnagent.cfg",
                                               "SendToTovakServer.cfg",
                                               "error",
                                               "log",
                                               "notice",
                                               "pki",
                                               "receipt",
                                               "inbox",
                                               "inbox/08925485US00",
                                               "outbox",
                                               "outbox/tovak",
                                               "outbox/08925485US00",
                                               "workorder",
                                               "workorder/test1.wo",
                                               "workorder/test2.wo",
                                               "workorder/test3.wo",
                                               "workorder/test4.wo",
                                               "workorder/test5.wo",
                                               "workorder/addkeys.wo",
                                               "workorder/exportkeys.wo",
                                               "workorder/addkeys2.wo",
                                               "workorder/exportkeys2.wo",
                                               "workorder/tovak.wo",
                                               "workorder/rararar.wo"};
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(run)) {
    found.insert(fs::relative(entry.path(), run).string());
  }
  for (const std::string& name : kFixed) {
    if (!found.count(name)) Fail("missing " + name);
    found.erase(name);
  }
  // The one entry left may be the operator's own inbox, directly below "inbox".
  if (found.size() > 1) Fail("unexpected entry " + *found.begin());
  if (found.size() == 1) {
    fs::path own = *found.begin();
    if (own.parent_path() != "inbox" || !fs::is_directory(run / own)) {
      Fail("unexpected entry " + own.string());
    }
  }

  ExpectLines(run / "zarnagent.cfg", 35);
  ExpectLines(run / "SendToTovakServer.cfg", 10);
  for (const auto& entry : fs::directory_iterator(run / "workorder")) {
    std::string name = entry.path().filename().string();
    ExpectLines(entry.path(), name == "tovak.wo" || name == "rararar.wo" ? 6 : 7);
  }
  ExpectShapes(run, "zarnagent.cfg");
  ExpectShapes(run, "SendToTovakServer.cfg");
  for (const auto& entry : fs::directory_iterator(run / "workorder")) {
    ExpectShapes(run, fs::path("workorder") / entry.path().filename());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& sandbox = Sandbox();
  const fs::path& reference = Reference();
  const fs::path run = sandbox / "run";
  StringConsole console(std::string(reinterpret_cast<const char*>(data), size));
  int status = RunIn(run, &console);

  for (const auto& entry : fs::directory_iterator(sandbox)) {
    if (entry.path() != run && entry.path() != reference) {
      Fail("created outside its directory: " + entry.path().string());
    }
  }
  if (status == kExitInputEnded) {
    if (!fs::is_empty(run)) Fail("input ended, yet something was created");
  } else if (status == kExitDone) {
    CheckCompleteRun(run);
  } else {
    Fail("exit status " + std::to_string(status) + ": " + console.errors());
  }
  fs::remove_all(run);
  return 0;
}
