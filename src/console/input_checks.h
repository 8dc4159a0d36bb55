#pragma once

#include <cstdint>
#include <string_view>

/// The leading decimal number of `text`: white space and one sign may come first, and the
/// digits run up to the first non-digit ('2x' gives 2). The value wraps around at 32 bits, so
/// the digits of 2^32 + 80 give 80. No digits give 0. Only for the menu choices, which are
/// never written anywhere; an answer that is written is held to a rule of its own.
int32_t DecimalValue(std::string_view text);
