#include "flow/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "console/line_input.h"
#include "flow/driver.h"
#include "model/answer_fields.h"
#include "platform/example_answers.h"
#include "platform/usage_words.h"

namespace {

// `path` with the separator of this system's paths, as the transcript shows them.
std::string Shown(std::string_view path) { return Platform::DisplayPath(path); }

// The usage text, with this system's words (usage_words.h).
std::string MakeUsageText() {
  const UsageWords& words = kUsageWords;
  return std::string() +
         "Usage: zarn-setup [OPTION]...\n"
         "\n"
         "Interviews the operator on the console and writes the configuration of the\n"
         "Zarn Agent. Run it in the agent's installation directory, or name that\n"
         "directory with --directory. Answers are read from standard input, one a line.\n" +
         std::string(words.console_keys) +
         "\n"
         "It asks, in this order, and asks again until an answer fits:\n"
         "  AS2 name        printable ASCII, no spaces and none of / \\ ; = < > : \" | ? *;\n"
         "                  not . or .., not beginning with - or ., not a device name\n"
         "                  (CON, NUL, COM1...) nor either partner's own AS2 name\n"
         "  external, internal address\n"
         "                  type 1 (IP address) or 2 (host name), the address, the port\n"
         "  notification address\n"
         "                  type 1 (IP address), 2 (http:// or https:// and a host\n"
         "                  name) or 3 (e-mail address, name@host name)\n"
         "  certificate names for the Tovak test server and for Rar-Arar\n"
         "                  no spaces or slashes, not beginning with -, no .cer or .prv\n"
         "  state code, city and organisation of the certificate to be created\n"
         "                  no spaces, ; or =; the state code is cut to two characters\n"
         "An IP address is four numbers from 0 to 255 joined by dots; a port is a number\n"
         "from 1 to 65535; a host name has letters, digits, - and . only (no port: it is\n"
         "asked next). No answer may be empty or hold a control character such as TAB or\n"
         "ESC, < or >, or anything but UTF-8 text; a byte-order mark at the very start\n"
         "of the input is dropped.\n"
         "\n"
         "It writes:\n"
         "  zarnagent.cfg          the agent's configuration file\n"
         "  SendToTovakServer.cfg  the pairing file for the Tovak test server's operators\n"
         "  " +
         Shown("error/ log/ notice/ pki/ receipt/ inbox/ outbox/ workorder/") +
         "\n"
         "                         the agent's working directories, twelve with those\n"
         "                         below " +
         Shown("inbox/") + " and " + Shown("outbox/") +
         "\n"
         "  " +
         Shown("workorder/*.wo") +
         "         eleven work orders: five test sends, key creation and\n"
         "                         export for each relationship, two outbox starts\n"
         "A later run replaces the files and keeps the directories and their contents.\n"
         "All files are replaced at once or, when any cannot be written, none; a file you\n"
         "edited is kept as NAME.bak (or .bak.1, .bak.2, ...: no backup is overwritten).\n"
         "No symbolic link is followed where a file is written.\n"
         "\n"
         "Options:\n"
         "  -C, --directory=DIR        install into DIR instead of the current directory;\n"
         "                             DIR is made, with its parents, when missing\n"
         "      --answers=FILE         ask nothing: take every answer from FILE (\"-\" for\n"
         "                             standard input), one \"key = value\" a line:\n"
         "                               as2-name, external-address, internal-address,\n"
         "                               notification-address, test-server-certificate,\n"
         "                               partner-certificate, state-code, city,\n"
         "                               organization, and optionally test-server-url,\n"
         "                               partner-url and partner-certificate-file\n"
         "                             (see " +
         std::string(words.manual) + " and its example answer file)\n"
         "      --set KEY=VALUE        ask nothing: change the answer KEY (an answer-file\n"
         "                             key) of the installation; the others are read\n"
         "                             back from it; may be given again, and goes with\n"
         "                             --answers, whose answers it overrides\n"
         "      --test-server-url=URL  the Tovak test server's receiving URL\n"
         "      --partner-url=URL      Rar-Arar's receiving URL (http:// or https://)\n"
         "      --partner-certificate-file=NAME\n"
         "                             the file name of Rar-Arar's certificate in pki,\n"
         "                             extension included (rararar-2026.cer)\n"
         "                             These three come from the option (or --set),\n"
         "                             else the answer file, else the installation's\n"
         "                             files as they are; else the files get\n"
         "                             placeholders. An empty value (--partner-url=,\n"
         "                             partner-url = ) takes one back to its placeholder.\n"
         "      --save-answers=FILE    save the answers of the run in FILE as an answer\n"
         "                             file, for --answers to replay the run\n"
         "      --show-answers         print the installation's answers as an answer\n"
         "                             file; nothing is written\n"
         "  -n, --dry-run              do everything but write: make nothing, not even\n"
         "                             DIR, and list what a run would create, replace\n"
         "                             or leave unchanged (with --save-answers, only\n"
         "                             the answers are saved)\n"
         "      --check                audit the installation, asking nothing, changing\n"
         "                             nothing: one line a finding (missing, modified,\n"
         "                             mixed, leftover, placeholder, certificate-missing,\n"
         "                             writable; certificate-unreadable,\n"
         "                             certificate-expired, certificate-not-yet-valid,\n"
         "                             certificate-expiring, certificate-subject,\n"
         "                             weak-key, key-mismatch, key-exposed), the\n"
         "                             certificates in pki (role, subject, expiry,\n"
         "                             days left), what the agent has yet to make,\n"
         "                             then a summary line\n"
         "      --warn-days=N          with --check: a certificate that expires within\n"
         "                             N days (0 to 3650; 30 by default) is a finding\n"
         "      --diff                 with --dry-run or --check: a unified diff of each\n"
         "                             file that would change or differs\n"
         "      --json                 with --answers, --set, --check or --show-answers:\n"
         "                             print one JSON object instead of the transcript\n" +
         std::string(words.help_options) +
         "print this text and exit\n"
         "      --version              print the version and exit\n"
         "\n"
         "Exit status:\n"
         "  0   configuration complete; --dry-run: nothing would change; --check: no\n"
         "      finding\n"
         "  1   input ended or could not be read before every answer was in; nothing\n"
         "      was written\n"
         "  2   nothing replaced: the directory cannot be written in or (--directory)\n"
         "      made, or a file or directory could not be made (each failure is reported\n"
         "      on standard error); or a file could not be put back after a failed\n"
         "      rename, and the run says the installation is mixed and where each old\n"
         "      file is kept; or --save-answers cannot write its file (nothing is\n"
         "      replaced then)\n"
         "  3   --dry-run: something would change; --check: one finding or more\n"
         "  64  usage error: an unknown option or argument, a refused value, or options\n"
         "      that do not go together (--json with the interview, --diff without\n"
         "      --dry-run or --check, answers with --check or --show-answers)\n"
         "  65  the answer file has faults (each reported as FILE:LINE: key: fault);\n"
         "      nothing was written; --show-answers: a value of the installation cannot\n"
         "      be read back, or its files disagree (each reported the same way);\n"
         "      --check: zarnagent.cfg cannot be read back\n"
         "  66  --show-answers, --check: the directory holds no zarnagent.cfg\n"
         "\n" +
         std::string(words.closing);
}

}  // namespace

const std::string& UsageText() {
  static const std::string text = MakeUsageText();
  return text;
}

namespace {

// After the usage text, where the example answer file is installed.
constexpr std::string_view kExampleAnswers = "The example answer file, to copy and fill in:\n  ";

constexpr std::string_view kVersionText = "zarn-setup " ZARN_SETUP_VERSION "\n";

// The values getopt_long returns for options without a short form lie above every character.
enum LongOnly : int {
  kHelp = 256,
  kVersion,
  kAnswers,
  kTestServerUrl,
  kPartnerUrl,
  kPartnerCertificateFile,
  kShowAnswers,
  kSaveAnswers,
  kDiff,
  kJson,
  kCheck,
  kWarnDays,
  kSet,
};
constexpr int kDirectory = 'C';
constexpr int kDryRun = 'n';
constexpr int kShortHelp = 'h';

constexpr option kOptions[] = {
    {"directory", required_argument, nullptr, kDirectory},
    {"answers", required_argument, nullptr, kAnswers},
    {"test-server-url", required_argument, nullptr, kTestServerUrl},
    {"partner-url", required_argument, nullptr, kPartnerUrl},
    {"partner-certificate-file", required_argument, nullptr, kPartnerCertificateFile},
    {"show-answers", no_argument, nullptr, kShowAnswers},
    {"save-answers", required_argument, nullptr, kSaveAnswers},
    {"dry-run", no_argument, nullptr, kDryRun},
    {"diff", no_argument, nullptr, kDiff},
    {"json", no_argument, nullptr, kJson},
    {"check", no_argument, nullptr, kCheck},
    {"warn-days", required_argument, nullptr, kWarnDays},
    {"set", required_argument, nullptr, kSet},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// The leading "-" returns each operand in its place, as the value of kOperand, so that this
// system's word for help (kUsageWords.help_alias) is taken where it stands and none after "--". The
// ":" makes a missing value its own return, and keeps getopt_long quiet: the messages are this
// program's, on its console.
constexpr const char* kShortOptions = "-:C:hn";
constexpr int kOperand = 1;

std::string LongName(int value) {
  for (const option& known : kOptions) {
    if (known.val == value) return std::string("--") + known.name;
  }
  return "";
}

std::string TryHelp(const std::string& what) {
  return "zarn-setup: " + what + "; try 'zarn-setup --help'\n";
}

bool TakesNoValue(int value) {
  for (const option& known : kOptions) {
    if (known.name != nullptr && known.val == value) return known.has_arg == no_argument;
  }
  return false;
}

// Whether `args` hold --json (or a beginning of it) before any "--", as getopt_long would take
// it: read even when the command line is faulty, so that the fault is reported as asked.
bool AsksForJson(std::span<const std::string_view> args) {
  for (std::string_view arg : args) {
    if (arg == "--") break;
    if (arg.size() > 2 && std::string_view("--json").starts_with(arg)) return true;
  }
  return false;
}

std::string UnknownArgument(std::string_view arg) {
  return TryHelp("unknown argument '" + std::string(arg) + "'");
}

// The answer an option gives, under the same name as in an answer file, or nullptr.
const AnswerField* AnswerOf(int option) {
  const AnswerField* field = FindAnswerField(LongName(option).substr(2));
  return field != nullptr && field->optional ? field : nullptr;
}

// Why `value` cannot be the value of the option `value_of`, or nothing.
std::optional<std::string> RefuseValue(int value_of, const std::string& value) {
  // Held to the rule of its answer, as in an answer file; empty, back to its placeholder.
  if (const AnswerField* field = AnswerOf(value_of)) {
    InstallAnswers taken;
    return TakeAnswer(*field, value, taken);
  }
  if (value.empty()) return "The value is empty";
  // KEY=VALUE, the value held to its rule once the key is known, as in an answer file.
  if (value_of == kSet && value.find('=') == std::string::npos) return "Not KEY=VALUE";
  if (value_of == kWarnDays) {
    const bool digits = value.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || value.size() > 4 || std::stoi(value) > kMaxWarnDays) {
      return "Not a number of days from 0 to " + std::to_string(kMaxWarnDays);
    }
  }
  return std::nullopt;
}

// `word` as a shell takes it: as it is when it holds nothing a shell reads otherwise, else
// quoted, in single quotes for a POSIX shell, double quotes for the Windows command line.
std::string ShellWord(std::string_view word) {
  constexpr bool kWindows = Platform::kSeparator == '\\';
  const std::string_view plain = kWindows ? "@%+=:,./\\_-" : "@%+=:,./_-";
  const bool quoted = word.empty() || std::any_of(word.begin(), word.end(), [plain](char c) {
                        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                           (c >= '0' && c <= '9');
                        return !alnum && plain.find(c) == std::string_view::npos;
                      });
  if (!quoted) return std::string(word);
  const char quote = kWindows ? '"' : '\'';
  std::string text(1, quote);
  for (char c : word) {
    if (c != quote) {
      text += c;
    } else {
      text += kWindows ? "\\\"" : "'\\''";
    }
  }
  return text + quote;
}

}  // namespace

std::string CommandWithoutDryRun(std::span<const std::string_view> args) {
  std::string command = "zarn-setup";
  auto add = [&command](std::string_view word) { command += ' ' + ShellWord(word); };
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      add(arg);
    } else if (arg == "--") {
      options_ended = true;
      add(arg);
    } else if (arg.starts_with("--")) {
      // The option getopt_long took it for: the one it names whole, else the one it begins.
      const size_t equals = arg.find('=');
      const std::string_view name =
          arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2);
      const option* taken = nullptr;
      for (const option& known : kOptions) {
        if (known.name == nullptr || !std::string_view(known.name).starts_with(name)) continue;
        if (taken == nullptr || name == known.name) taken = &known;
      }
      if (taken != nullptr && (taken->val == kDryRun || taken->val == kDiff)) continue;
      add(arg);
      if (taken != nullptr && taken->has_arg == required_argument &&
          equals == std::string_view::npos && i + 1 < args.size()) {
        add(args[++i]);
      }
    } else {
      // Short options run together: -n is left out; -C takes the rest of the word, or the next.
      std::string cluster = "-";
      bool value_next = false;
      for (size_t c = 1; c < arg.size(); ++c) {
        if (arg[c] == kDirectory) {
          cluster += arg.substr(c);
          value_next = c + 1 == arg.size();
          break;
        }
        if (arg[c] != kDryRun) cluster += arg[c];
      }
      if (cluster != "-") add(cluster);
      if (value_next && i + 1 < args.size()) add(args[++i]);
    }
  }
  return command;
}

namespace {

// A set of the options of kOptions, by their values, one bit each.
class OptionSet {
 public:
  constexpr OptionSet() = default;
  constexpr OptionSet(std::initializer_list<int> values) {
    for (int value : values) Add(value);
  }
  constexpr void Add(int value) { bits_ |= Bit(value); }
  constexpr bool Has(int value) const { return (bits_ & Bit(value)) != 0; }
  constexpr bool HasAnyOf(OptionSet others) const { return (bits_ & others.bits_) != 0; }

 private:
  // The option's place in kOptions; nothing for a value that names none.
  static constexpr uint32_t Bit(int value) {
    for (size_t i = 0; i < std::size(kOptions); ++i) {
      if (kOptions[i].name != nullptr && kOptions[i].val == value) return uint32_t{1} << i;
    }
    return 0;
  }
  uint32_t bits_ = 0;
  static_assert(std::size(kOptions) <= 32, "one bit an option");
};

// What the arguments give, as getopt_long reads them.
struct Given {
  OptionSet options;                 // -h and this system's word for help are --help.
  int firstOfHelpAndVersion = 0;     // kHelp or kVersion, whichever came first; 0 for neither.
  CommandLine values;                // The values and switches, where the command line keeps them.
  std::optional<std::string> fault;  // The usage error that stopped the scan.
};

// Keeps in `values` what the option `found` gives: its value (held to its rule) or its switch.
// Returns the usage error of a refused value.
std::optional<std::string> TakeOption(int found, const char* value_given, CommandLine& values) {
  switch (found) {
    case kDryRun:
      values.dryRun = true;
      return std::nullopt;
    case kDiff:
      values.diff = true;
      return std::nullopt;
    case kJson:
      values.json = true;
      return std::nullopt;
  }
  if (TakesNoValue(found)) return std::nullopt;
  std::string value = value_given;
  if (std::optional<std::string> why = RefuseValue(found, value)) {
    if (const AnswerField* field = AnswerOf(found)) {
      values.refusedAnswer = CommandLine::Refused{std::string(field->key), *why};
    }
    return TryHelp(LongName(found) + ": " + *why);
  }
  if (const AnswerField* field = AnswerOf(found)) {
    auto& options = values.answerOptions;
    auto same = std::find_if(options.begin(), options.end(),
                             [field](const auto& option) { return option.first == field->key; });
    if (same != options.end()) options.erase(same);
    options.emplace_back(field->key, value);
    return std::nullopt;
  }
  switch (found) {
    case kDirectory:
      values.directory = value;
      break;
    case kAnswers:
      values.answersFile = value;
      break;
    case kSaveAnswers:
      values.saveAnswers = value;
      break;
    case kSet:
      values.sets.push_back(value);
      break;
    case kWarnDays:
      values.warnDays = std::stoi(value);
      break;
  }
  return std::nullopt;
}

// Reads `args` with getopt_long, up to the first fault: an unknown option, an operand, a
// missing or refused value.
Given ScanArguments(std::span<const std::string_view> args) {
  // getopt_long wants a writable, C-style argument vector, and reorders it.
  std::vector<std::string> storage = {"zarn-setup"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  Given given;
  opterr = 0;
  optind = 0;  // Starts the scan afresh, whatever an earlier parse left.
  for (;;) {
    int found = getopt_long(argc, argv.data(), kShortOptions, kOptions, nullptr);
    if (found == -1) break;
    switch (found) {
      case '?':
        // An unknown short option is named by its letter; anything else (an unknown or
        // ambiguous long option, a value given to one that takes none) by its whole argument,
        // which getopt_long has stepped past.
        given.fault = optopt > 0 && optopt < kHelp
                          ? UnknownArgument(std::string("-") + static_cast<char>(optopt))
                          : UnknownArgument(argv[optind - 1]);
        return given;
      case ':':
        // MinGW-w64's getopt_long says this too of a value given to an option that takes none.
        given.fault = TakesNoValue(optopt)
                          ? UnknownArgument(argv[optind - 1])
                          : TryHelp("option '" + LongName(optopt) + "' needs a value");
        return given;
      case kOperand:
        if (kUsageWords.help_alias.empty() || optarg != kUsageWords.help_alias) {
          given.fault = UnknownArgument(optarg);
          return given;
        }
        found = kHelp;
        break;
      case kShortHelp:
        found = kHelp;
        break;
    }
    if ((found == kHelp || found == kVersion) && given.firstOfHelpAndVersion == 0) {
      given.firstOfHelpAndVersion = found;
    }
    given.options.Add(found);
    given.fault = TakeOption(found, optarg, given.values);
    if (given.fault) return given;
  }
  if (optind < argc) given.fault = UnknownArgument(argv[optind]);
  return given;
}

// Options that do not go together. A command line that breaks a row is a usage error with the
// row's message, the first row it breaks winning; --help and --version win over a row unless it
// says otherwise.
struct Conflict {
  int option;  // The row holds when this option is given.
  enum Kind {
    kNotWith,  // None of `others` may be given beside it.
    kNeeds,    // One of `others` at least must be given beside it.
  } kind;
  OptionSet others;
  bool overHelp;  // Reported even next to --help or --version.
  std::string_view message;
};
constexpr Conflict kConflicts[] = {
    // --show-answers writes nothing: what would be written has no place beside it.
    {kShowAnswers, Conflict::kNotWith,
     {kAnswers, kSaveAnswers, kTestServerUrl, kPartnerUrl, kPartnerCertificateFile, kDryRun, kSet},
     true, "--show-answers takes no other option but --directory and --json"},
    // It reads the installation as it is.
    {kCheck, Conflict::kNotWith,
     {kAnswers, kSaveAnswers, kDryRun, kTestServerUrl, kPartnerUrl, kPartnerCertificateFile,
      kShowAnswers, kSet},
     false, "--check takes no answers and changes nothing"},
    {kDiff, Conflict::kNeeds, {kDryRun, kCheck}, false, "--diff needs --dry-run or --check"},
    {kWarnDays, Conflict::kNeeds, {kCheck}, false, "--warn-days needs --check"},
    // A report for programs has no room for a dialogue with a person.
    {kJson, Conflict::kNeeds, {kAnswers, kSet, kCheck, kShowAnswers}, false,
     "--json needs --answers, --set, --check or --show-answers: the interview is a dialogue"},
};

// The usage error of the first row of kConflicts that `given` breaks, if any.
std::optional<std::string> FirstConflict(const Given& given) {
  const bool help_or_version = given.firstOfHelpAndVersion != 0;
  for (const Conflict& row : kConflicts) {
    if (!given.options.Has(row.option) || (help_or_version && !row.overHelp)) continue;
    const bool beside = given.options.HasAnyOf(row.others);
    if (row.kind == Conflict::kNotWith ? beside : !beside) return TryHelp(std::string(row.message));
  }
  return std::nullopt;
}

// What a command line without faults asks for: the first of --help and --version, else the
// audit, else the answers shown, else installing.
CommandLine::Action ChosenAction(const Given& given) {
  if (given.firstOfHelpAndVersion == kHelp) return CommandLine::Action::kHelp;
  if (given.firstOfHelpAndVersion == kVersion) return CommandLine::Action::kVersion;
  if (given.options.Has(kCheck)) return CommandLine::Action::kCheck;
  if (given.options.Has(kShowAnswers)) return CommandLine::Action::kShowAnswers;
  return CommandLine::Action::kRun;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> args) {
  Given given = ScanArguments(args);
  CommandLine result = std::move(given.values);
  if (std::optional<std::string> fault = given.fault ? given.fault : FirstConflict(given)) {
    result.action = CommandLine::Action::kUsageError;
    result.usageError = std::move(*fault);
    result.json = AsksForJson(args);
    return result;
  }
  result.action = ChosenAction(given);
  if (result.action == CommandLine::Action::kRun && result.dryRun) {
    result.applyCommand = CommandWithoutDryRun(args);
  }
  return result;
}

std::optional<int> AnswerWithoutInstalling(Console& console, const CommandLine& command_line) {
  switch (command_line.action) {
    case CommandLine::Action::kRun:
    case CommandLine::Action::kShowAnswers:
    case CommandLine::Action::kCheck:
      return std::nullopt;
    case CommandLine::Action::kHelp:
      console.Print(UsageText());
      if (std::optional<std::string> example = InstalledExampleAnswers()) {
        console.Print(std::string(kExampleAnswers) + *example + "\n");
      }
      return kExitDone;
    case CommandLine::Action::kVersion:
      console.Print(kVersionText);
      return kExitDone;
    case CommandLine::Action::kUsageError:
      console.PrintError(command_line.usageError);
      return kExitUsage;
  }
  return kExitUsage;
}
