// Feeds arbitrary bytes to the whole program as its standard input, in a fresh directory of its
// own, and checks what it leaves behind: nothing at all when the interview was cut short, and
// otherwise exactly the agent's files, each made of whole CR LF lines.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "flow/driver.h"
#include "console/string_console.h"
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& sandbox = Sandbox();
  const fs::path run = sandbox / "run";
  fs::create_directory(run);
  const fs::path home = fs::current_path();
  fs::current_path(run);

  StringConsole console(std::string(reinterpret_cast<const char*>(data), size));
  PosixPlatform platform;
  int status = RunSetup(console, platform);
  fs::current_path(home);

  for (const auto& entry : fs::directory_iterator(sandbox)) {
    if (entry.path() != run) Fail("created outside its directory: " + entry.path().string());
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
