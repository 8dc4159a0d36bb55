// What an operator installs: `cmake --install` and the Debian package put the program, its
// manual page and its documents in place, the package passes the Debian package checker, the
// Windows ZIP package is one folder of the .exe and its texts for the operator, the installed
// program runs, and the manual page renders cleanly.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <sstream>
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
  EXPECT_EQ(ReadFile(fs::path(ZARN_SOURCE_DIR) / "packaging" / "copyright"),
            ReadFile(root / "share/doc/zarn-setup/copyright"));
  EXPECT_TRUE(fs::is_regular_file(root / "share/doc/zarn-setup/examples/answers.txt"));
  EXPECT_EQ(ReadFile(fs::path(ZARN_SOURCE_DIR) / "doc" / "zarn-setup-report.schema.json"),
            ReadFile(root / "share/zarn-setup/zarn-setup-report.schema.json"));
}

// The installed program's help ends by naming the example answer file where it is installed,
// and that file is there.
void ExpectHelpNamesTheExample(const fs::path& program, const fs::path& example) {
  RunOptions options;
  options.program = program;
  options.args = {"--help"};
  TempDir elsewhere;
  RunResult help = RunProgram(elsewhere.path(), options);
  EXPECT_EQ(0, help.status) << help.err;
  EXPECT_TRUE(help.out.ends_with(
      AsPrinted("\nThe example answer file, to copy and fill in:\n  " + ShownPath(example) + "\n")))
      << help.out;
  EXPECT_TRUE(fs::is_regular_file(example)) << example;
}

// The package's copyright file, in Debian's machine-readable format, carries the licence of
// LICENSE word for word: a paragraph's lines indented by one space, an empty line as " .".
// An installed program carries no symbol table (nor debugging sections) as Debian wants it.
void ExpectStripped(const fs::path& program) {
  CommandResult sections = RunCommand({"readelf", "--section-headers", "--wide", program.string()});
  ASSERT_EQ(0, sections.status) << sections.err;
  EXPECT_EQ(std::string::npos, sections.out.find(" .symtab ")) << program << " is not stripped";
  EXPECT_EQ(std::string::npos, sections.out.find(" .debug_")) << program << " is not stripped";
}

TEST(Install, CopyrightFileCarriesTheLicence) {
  const std::string copyright = ReadFile(fs::path(ZARN_SOURCE_DIR) / "packaging" / "copyright");
  EXPECT_NE(std::string::npos, copyright.find("\nLicense: MIT\n")) << copyright;
  EXPECT_NE(std::string::npos, copyright.find("\nCopyright: 2026 The zarn-setup developers\n"));
  const std::string licence = ReadFile(fs::path(ZARN_SOURCE_DIR) / "LICENSE");
  ASSERT_NE(std::string::npos, licence.find("Copyright (c) 2026 The zarn-setup developers\n"));
  const size_t terms = licence.find("Permission is hereby granted");
  ASSERT_NE(std::string::npos, terms);
  std::string indented;
  std::istringstream lines(licence.substr(terms));
  for (std::string line; std::getline(lines, line);)
    indented += line.empty() ? " .\n" : " " + line + "\n";
  EXPECT_NE(std::string::npos, copyright.find("\nLicense: MIT\n" + indented)) << indented;
}

TEST(Install, PutsProgramAndManualPageBelowThePrefix) {
  SKIP_FOR_WINDOWS_PROGRAM("the Windows program is installed from its ZIP package");
  TempDir prefix;
  CommandResult install = RunCommand(
      {ZARN_CMAKE_COMMAND, "--install", ZARN_BUILD_DIR, "--prefix", prefix.path().string()});
  ASSERT_EQ(0, install.status) << install.out << install.err;

  const fs::path program = prefix.path() / "bin" / "zarn-setup";
  CommandResult version = RunCommand({program.string(), "--version"});
  EXPECT_EQ(0, version.status) << version.err;
  EXPECT_EQ(kVersionLine, version.out);
  ExpectStripped(program);
  ExpectInstalledDocuments(prefix.path());
  ExpectHelpNamesTheExample(program, prefix.path() / "share/doc/zarn-setup/examples/answers.txt");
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
  // The program reads certificates with the system's OpenSSL, which the package must bring.
  CommandResult depends = RunCommand({"dpkg-deb", "--field", deb.string(), "Depends"});
  EXPECT_NE(std::string::npos, depends.out.find("libssl3")) << depends.out;

  // Unpacked, the package has the program where PATH finds it and the page where man does.
  TempDir root;
  CommandResult unpack = RunCommand({"dpkg-deb", "--extract", deb.string(), root.path().string()});
  ASSERT_EQ(0, unpack.status) << unpack.err;
  CommandResult version = RunCommand({(root.path() / "usr/bin/zarn-setup").string(), "--version"});
  EXPECT_EQ(kVersionLine, version.out) << version.err;
  ExpectStripped(root.path() / "usr/bin/zarn-setup");
  ExpectInstalledDocuments(root.path() / "usr");
  ExpectHelpNamesTheExample(root.path() / "usr/bin/zarn-setup",
                            root.path() / "usr/share/doc/zarn-setup/examples/answers.txt");

  // Errors and warnings fail; notes and information about this build (a Debug build is not
  // fortified) do not. CI installs the checker; elsewhere its absence skips this part.
  CommandResult lintian = RunCommand(
      {"lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", deb.string()});
  if (lintian.status == 127) GTEST_SKIP() << "lintian is not installed; the package is not checked";
  EXPECT_EQ(0, lintian.status) << lintian.out << lintian.err;
  EXPECT_EQ(std::string::npos, lintian.out.find("E: ")) << lintian.out;
  EXPECT_EQ(std::string::npos, lintian.out.find("W: ")) << lintian.out;
}

// `text` with every line feed after a carriage return, as Notepad wants it.
std::string WithCrLf(const std::string& text) {
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

// Unpacked anywhere, the ZIP package is one folder named after it, with the program, a README
// for the operator, the manual as plain text, the example answers and the licence, all text with
// CR LF line ends; the README's trial run works from there.
TEST(Install, WindowsZipPackageIsOneFolderOfProgramAndTexts) {
  if (!ProgramIsWindows()) {
    GTEST_SKIP() << "the ZIP package is built by the Windows build only (the windows preset)";
  }
  TempDir out;
  CommandResult pack = RunCommand({ZARN_CPACK_COMMAND, "-G", "ZIP", "--config", ZARN_PACKAGE_CONFIG,
                                   "-B", out.path().string()});
  ASSERT_EQ(0, pack.status) << pack.out << pack.err;
  const std::string name = "zarn-setup-" ZARN_SETUP_VERSION "-win64";
  const fs::path zip = out.path() / (name + ".zip");
  ASSERT_TRUE(fs::is_regular_file(zip)) << pack.out;

  TempDir root;
  CommandResult unpack = RunCommand({ZARN_CMAKE_COMMAND, "-E", "chdir", root.path().string(),
                                     ZARN_CMAKE_COMMAND, "-E", "tar", "xf", zip.string()});
  ASSERT_EQ(0, unpack.status) << unpack.err;
  EXPECT_EQ((std::vector<std::string>{name + "/", name + "/LICENSE.txt", name + "/README.txt",
                                      name + "/examples/", name + "/examples/answers.txt",
                                      name + "/zarn-setup-report.schema.json",
                                      name + "/zarn-setup.exe", name + "/zarn-setup.txt"}),
            ListTree(root.path()));
  const fs::path folder = root.path() / name;

  const fs::path source(ZARN_SOURCE_DIR);
  EXPECT_EQ(WithCrLf(ReadFile(source / "examples" / "answers.txt")),
            ReadFile(folder / "examples" / "answers.txt"));
  EXPECT_EQ(WithCrLf(ReadFile(source / "LICENSE")), ReadFile(folder / "LICENSE.txt"));
  EXPECT_EQ(ReadFile(source / "doc" / "zarn-setup-report.schema.json"),
            ReadFile(folder / "zarn-setup-report.schema.json"));
  EXPECT_EQ(WithCrLf(ReadFile(source / "packaging" / "README-windows.txt")),
            ReadFile(folder / "README.txt"));

  // Plain text for Notepad: CR LF line ends, no backspaces or escape sequences left by the
  // typesetter.
  const std::string manual = ReadFile(folder / "zarn-setup.txt");
  EXPECT_NE(std::string::npos, manual.find("zarn-setup\r\n")) << manual.substr(0, 200);
  EXPECT_TRUE(manual.starts_with("NAME\r\n")) << "no running head: " << manual.substr(0, 80);
  EXPECT_NE(std::string::npos, manual.find("--check -C C:\\ZarnAgent"));
  EXPECT_EQ(std::string::npos, manual.find("/opt/zarnagent"));
  EXPECT_EQ(std::string::npos, manual.find('\b'));
  EXPECT_EQ(std::string::npos, manual.find('\x1b'));
  for (const char* text : {"README.txt", "LICENSE.txt", "zarn-setup.txt", "examples/answers.txt"}) {
    const std::string contents = ReadFile(folder / text);
    EXPECT_FALSE(contents.empty()) << text;
    EXPECT_TRUE(contents.ends_with("\r\n")) << text;
    size_t bare_line_feeds = 0;
    for (size_t i = 0; i < contents.size(); ++i) {
      if (contents[i] == '\n' && (i == 0 || contents[i - 1] != '\r')) ++bare_line_feeds;
    }
    EXPECT_EQ(0u, bare_line_feeds) << text;
  }

  // The README's trial: the program, started in the folder, takes the example answers as they
  // are unpacked and writes the whole set into a folder of its own.
  RunOptions options;
  options.program = folder / "zarn-setup.exe";
  options.args = {"--answers", "examples\\answers.txt", "--directory", "try-agent"};
  RunResult trial = RunProgram(folder, options);
  EXPECT_EQ(0, trial.status) << trial.out << trial.err;
  EXPECT_TRUE(fs::is_regular_file(folder / "try-agent" / "zarnagent.cfg")) << trial.out;
  EXPECT_TRUE(fs::is_regular_file(folder / "try-agent" / "workorder" / "rararar.wo"));

  ExpectHelpNamesTheExample(folder / "zarn-setup.exe", folder / "examples" / "answers.txt");

  options.args = {"--version"};
  RunResult version = RunProgram(folder, options);
  EXPECT_EQ(0, version.status) << version.err;
  EXPECT_EQ(AsPrinted(kVersionLine), version.out);
}

TEST(ManualPage, RendersWithoutWarningsAndMatchesTheProgram) {
  CommandResult render = RunCommand({"groff", "-man", "-ww", "-Tutf8", "-P-cbu", kManPage});
  if (render.status == 127) {
    GTEST_SKIP() << "groff is not installed; the manual page is not checked (install groff-base)";
  }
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

// The page rendered for Windows (the register "windows" set, as the Windows build renders the
// manual it ships) is that system's manual: its paths, keys, lock and installer, and nothing of
// what only POSIX systems have; the manual page itself speaks of none of that.
TEST(ManualPage, RendersAsTheManualOfTheWindowsProgram) {
  CommandResult windows =
      RunCommand({"groff", "-man", "-ww", "-rwindows=1", "-Tutf8", "-P-cbu", kManPage});
  if (windows.status == 127) {
    GTEST_SKIP() << "groff is not installed; the manual is not checked (install groff-base)";
  }
  EXPECT_EQ(0, windows.status);
  EXPECT_EQ("", windows.err) << "groff warned about " << kManPage << " for Windows";
  CommandResult posix = RunCommand({"groff", "-man", "-Tutf8", "-P-cbu", kManPage});
  ASSERT_EQ(0, posix.status);

  static const struct {
    const char* words;
    bool in_windows;
    bool in_posix;
  } kRows[] = {
      {"zarn-setup -C C:\\ZarnAgent --answers answers.txt ^", true, false},
      {"zarn-setup --check -C C:\\ZarnAgent", true, false},
      {"msiexec /i zarn-setup-version-x64.msi /qn", true, false},
      {"-h | --help | /?", true, false},
      {"Ctrl-Z then Enter", true, false},
      {"(65001)", true, false},
      {"Press Enter to close this window.", true, false},
      {"tried again for", true, false},
      {"%ERRORLEVEL%", true, false},
      {"/opt/zarnagent", false, true},
      {"umask", false, true},
      {"belongs to root", false, true},
      {"Every signal", false, true},
      {"owner and group", false, true},
      {"a write lock on", false, true},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(row.in_windows, windows.out.find(row.words) != std::string::npos) << row.words;
    EXPECT_EQ(row.in_posix, posix.out.find(row.words) != std::string::npos) << row.words;
  }
}

// --help and the manual page name the same options, so that neither gains one the other lacks.
TEST(ManualPage, NamesTheOptionsOfTheHelpText) {
  RunOptions options;
  options.args = {"--help"};
  TempDir dir;
  RunResult help = RunProgram(dir.path(), options);
  ASSERT_EQ(0, help.status);
  auto long_options = [](const std::string& text) {
    static const std::regex kLongOption("--[a-z][a-z-]*[a-z]");
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), kLongOption), end; it != end; ++it) {
      names.insert(it->str());
    }
    return names;
  };
  // The page writes each "-" of an option as "\-".
  std::string page = ReadFile(kManPage);
  for (size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at)) {
    page.erase(at, 1);
  }
  const std::set<std::string> in_help = long_options(help.out);
  EXPECT_EQ(15u, in_help.size());
  EXPECT_EQ(in_help, long_options(page));
}

}  // namespace
