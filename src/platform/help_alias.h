#pragma once

#include <string_view>

/// A further word that asks for the usage text, as this system's own tools take it ("/?" on
/// Windows); empty where there is none.
extern const std::string_view kHelpAlias;
