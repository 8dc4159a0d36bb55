#include "flow/command_line.h"

#include <string>

#include "flow/driver.h"

const std::string_view kUsageText =
    "Usage: zarn-setup [--help | --version]\n"
    "\n"
    "Interviews the operator on the console and writes the configuration of the\n"
    "Zarn Agent. Run it in the agent's installation directory: everything is\n"
    "written into the current directory. Answers are read from standard input,\n"
    "one a line, so a file can give them: zarn-setup < answers.txt\n"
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
    "  error/ log/ notice/ pki/ receipt/ inbox/ outbox/ workorder/\n"
    "                         the agent's working directories, twelve with those\n"
    "                         below inbox/ and outbox/\n"
    "  workorder/*.wo         eleven work orders: five test sends, key creation and\n"
    "                         export for each relationship, two outbox starts\n"
    "A later run replaces the files and keeps the directories and their contents.\n"
    "\n"
    "Options:\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0   configuration complete\n"
    "  1   input ended before the interview was complete; nothing was written\n"
    "  2   configuration incomplete: a file or directory could not be written\n"
    "      (each failure is reported on standard error)\n"
    "  64  usage error: an unknown argument\n"
    "\n"
    "See zarn-setup(1) for every question and its answers.\n";

namespace {

constexpr std::string_view kVersionText = "zarn-setup " ZARN_SETUP_VERSION "\n";

}  // namespace

std::optional<int> HandleArguments(Console& console, std::span<const std::string_view> args) {
  // An unknown argument anywhere wins over --help and --version, so that no mistyped command
  // line exits 0.
  for (std::string_view arg : args) {
    if (arg != "--help" && arg != "--version") {
      console.PrintError("zarn-setup: unknown argument '" + std::string(arg) +
                         "'; try 'zarn-setup --help'\n");
      return kExitUsage;
    }
  }
  if (args.empty()) return std::nullopt;
  console.Print(args.front() == "--help" ? kUsageText : kVersionText);
  return kExitDone;
}
