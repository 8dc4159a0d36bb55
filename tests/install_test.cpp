// What an operator installs: `cmake --install` and the Debian package put the program, its
// manual page and its documents in place, the package passes the Debian package checker, the
// Windows ZIP package holds the .exe and the manual as text, the installed program runs, and the
// manual page renders cleanly.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

struct CommandResult {
  int status = -1;  // 127 when the command could not be started.
  std::string out;
  std::string err;
};

// Runs a command from PATH with no input and captures what it printed.
CommandResult RunCommand(const std::vector<std::string>& command) {
  TempDir capture;
  const fs::path out_path = capture.path() / "out";
  const fs::path err_path = capture.path() / "err";
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    alarm(120);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  CommandResult result;
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

const std::string kVersionLine = "zarn-setup " ZARN_SETUP_VERSION "\n";
const fs::path kManPage = fs::path(ZARN_SOURCE_DIR) / "doc" / "zarn-setup.1";

// The installed documents below `root`: the manual page and the changelog are compressed, the
// changelog's newest entry is this version, the copyright file is in place.
void ExpectInstalledDocuments(const fs::path& root) {
  CommandResult page =
      RunCommand({"gzip", "-dc", (root / "share/man/man1/zarn-setup.1.gz").string()});
  EXPECT_EQ(0, page.status) << page.err;
  EXPECT_EQ(ReadFile(kManPage), page.out);
  CommandResult changelog =
      RunCommand({"gzip", "-dc", (root / "share/doc/zarn-setup/changelog.gz").string()});
  EXPECT_EQ(0, changelog.status) << changelog.err;
  EXPECT_TRUE(changelog.out.starts_with("zarn-setup (" ZARN_SETUP_VERSION ") ")) << changelog.out;
  EXPECT_TRUE(fs::is_regular_file(root / "share/doc/zarn-setup/copyright"));
  EXPECT_TRUE(fs::is_regular_file(root / "share/doc/zarn-setup/examples/answers.txt"));
}

TEST(Install, PutsProgramAndManualPageBelowThePrefix) {
  SKIP_FOR_WINDOWS_PROGRAM("the Windows program is installed from its ZIP package");
  TempDir prefix;
  CommandResult install = RunCommand(
      {ZARN_CMAKE_COMMAND, "--install", ZARN_BUILD_DIR, "--prefix", prefix.path().string()});
  ASSERT_EQ(0, install.status) << install.out << install.err;

  CommandResult version =
      RunCommand({(prefix.path() / "bin" / "zarn-setup").string(), "--version"});
  EXPECT_EQ(0, version.status) << version.err;
  EXPECT_EQ(kVersionLine, version.out);
  ExpectInstalledDocuments(prefix.path());
}

TEST(Install, DebianPackageHoldsProgramAndManualPage) {
  SKIP_FOR_WINDOWS_PROGRAM("the Windows program is installed from its ZIP package");
  TempDir out;
  CommandResult pack = RunCommand({ZARN_CPACK_COMMAND, "-G", "DEB", "--config",
                                   ZARN_BUILD_DIR "/CPackConfig.cmake", "-B", out.path().string()});
  ASSERT_EQ(0, pack.status) << pack.out << pack.err;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(out.path())) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty()) << pack.out;
  EXPECT_EQ(0u, deb.filename().string().find("zarn-setup_" ZARN_SETUP_VERSION "_")) << deb;

  CommandResult fields = RunCommand({"dpkg-deb", "--field", deb.string(), "Package", "Version",
                                     "Section", "Maintainer", "Description"});
  ASSERT_EQ(0, fields.status) << fields.err;
  for (std::string field : {"Package: zarn-setup\n", "Version: " ZARN_SETUP_VERSION "\n",
                            "Section: admin\n", "Maintainer: ", "Description: "}) {
    EXPECT_NE(std::string::npos, fields.out.find(field)) << field << " in\n" << fields.out;
  }

  // Unpacked, the package has the program where PATH finds it and the page where man does.
  TempDir root;
  CommandResult unpack = RunCommand({"dpkg-deb", "--extract", deb.string(), root.path().string()});
  ASSERT_EQ(0, unpack.status) << unpack.err;
  CommandResult version = RunCommand({(root.path() / "usr/bin/zarn-setup").string(), "--version"});
  EXPECT_EQ(kVersionLine, version.out) << version.err;
  ExpectInstalledDocuments(root.path() / "usr");

  // Errors and warnings fail; notes and information about this build (a Debug build is not
  // fortified) do not. CI installs the checker; elsewhere its absence skips this part.
  CommandResult lintian = RunCommand(
      {"lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", deb.string()});
  if (lintian.status == 127) GTEST_SKIP() << "lintian is not installed; the package is not checked";
  EXPECT_EQ(0, lintian.status) << lintian.out << lintian.err;
  EXPECT_EQ(std::string::npos, lintian.out.find("E: ")) << lintian.out;
  EXPECT_EQ(std::string::npos, lintian.out.find("W: ")) << lintian.out;
}

// Unpacked anywhere, the ZIP package's program runs; the manual is there as plain text.
TEST(Install, WindowsZipPackageHoldsProgramManualAndExamples) {
  if (!ProgramIsWindows()) GTEST_SKIP() << "the ZIP package is the Windows program's";
  TempDir out;
  CommandResult pack = RunCommand({ZARN_CPACK_COMMAND, "-G", "ZIP", "--config", ZARN_PACKAGE_CONFIG,
                                   "-B", out.path().string()});
  ASSERT_EQ(0, pack.status) << pack.out << pack.err;
  const fs::path zip = out.path() / ("zarn-setup-" ZARN_SETUP_VERSION "-win64.zip");
  ASSERT_TRUE(fs::is_regular_file(zip)) << pack.out;

  TempDir root;
  CommandResult unpack = RunCommand({ZARN_CMAKE_COMMAND, "-E", "chdir", root.path().string(),
                                     ZARN_CMAKE_COMMAND, "-E", "tar", "xf", zip.string()});
  ASSERT_EQ(0, unpack.status) << unpack.err;
  EXPECT_EQ((std::vector<std::string>{"README.md", "examples/", "examples/answers.txt",
                                      "zarn-setup.exe", "zarn-setup.txt"}),
            ListTree(root.path()));
  EXPECT_EQ(ReadFile(fs::path(ZARN_SOURCE_DIR) / "examples" / "answers.txt"),
            ReadFile(root.path() / "examples" / "answers.txt"));

  // Plain text for Notepad: CR LF line ends, no backspaces or escape sequences left by the
  // typesetter, the same example answers as the page.
  const std::string manual = ReadFile(root.path() / "zarn-setup.txt");
  EXPECT_NE(std::string::npos, manual.find("zarn-setup\r\n")) << manual.substr(0, 200);
  EXPECT_EQ(std::string::npos, manual.find('\b'));
  EXPECT_EQ(std::string::npos, manual.find('\x1b'));
  size_t bare_line_feeds = 0;
  for (size_t i = 0; i < manual.size(); ++i) {
    if (manual[i] == '\n' && (i == 0 || manual[i - 1] != '\r')) ++bare_line_feeds;
  }
  EXPECT_EQ(0u, bare_line_feeds);

  RunOptions options;
  options.program = root.path() / "zarn-setup.exe";
  options.args = {"--version"};
  RunResult version = RunProgram(root.path(), options);
  EXPECT_EQ(0, version.status) << version.err;
  EXPECT_EQ(AsPrinted(kVersionLine), version.out);
}

TEST(ManualPage, RendersWithoutWarningsAndMatchesTheProgram) {
  CommandResult render = RunCommand({"groff", "-man", "-ww", "-Tutf8", "-P-cbu", kManPage});
  ASSERT_NE(127, render.status)
      << "groff is not installed; the manual page cannot be checked (install groff-base)";
  EXPECT_EQ(0, render.status);
  EXPECT_EQ("", render.err) << "groff warned about " << kManPage;

  // The page carries the version that the program reports, and shows the example answer file
  // line for line.
  const std::string page = ReadFile(kManPage);
  const std::string version = kVersionLine.substr(0, kVersionLine.size() - 1);
  EXPECT_NE(std::string::npos, page.find(".TH ZARN-SETUP 1 ")) << page.substr(0, 80);
  EXPECT_NE(std::string::npos, page.substr(0, page.find('\n')).find('"' + version + '"'))
      << "the .TH line should name \"" << version << "\"";
  std::string answers = ReadFile(fs::path(ZARN_SOURCE_DIR) / "examples" / "answers.txt");
  std::string shown;
  for (char c : answers) shown += c == '-' ? std::string("\\-") : std::string(1, c);
  EXPECT_NE(std::string::npos, page.find(".nf\n" + shown + ".fi\n"))
      << "the manual page's example differs from examples/answers.txt";
}

}  // namespace
