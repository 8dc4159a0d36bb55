#include "platform/help_alias.h"

// POSIX tools take -h and --help only.
const std::string_view kHelpAlias = {};
