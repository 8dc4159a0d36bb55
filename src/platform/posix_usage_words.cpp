#include "platform/usage_words.h"

// POSIX tools take -h and --help only, and their manual is a manual page.
const UsageWords kUsageWords = {
    .help_alias = {},
    .help_options = "  -h, --help                 ",
    .console_keys = {},
    .manual = "zarn-setup(1)",
    .closing = "See zarn-setup(1) for every question and its answers.\n",
};
