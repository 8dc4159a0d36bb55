#include "platform/usage_words.h"

// What a Windows operator types first to ask a console program how to use it, the keys of the
// Windows console, and the manual shipped as a text file beside the program.
const UsageWords kUsageWords = {
    .help_alias = "/?",
    .help_options = "  -h, --help, /?             ",
    .console_keys =
        "At the console, Ctrl-Z then Enter ends the input and Ctrl-C ends the run;\n"
        "before the last answer, either leaves everything as it was.\n",
    .manual = "zarn-setup.txt",
    .closing =
        "Examples:\n"
        "  zarn-setup --directory C:\\ZarnAgent\n"
        "  zarn-setup --answers site.txt --directory C:\\ZarnAgent --json\n"
        "  zarn-setup --check --directory C:\\ZarnAgent\n"
        "\n"
        "See zarn-setup.txt, beside zarn-setup.exe, for every question and its answers.\n",
};
