#include "platform/help_alias.h"

// What a Windows operator types first to ask a console program how to use it.
const std::string_view kHelpAlias = "/?";
