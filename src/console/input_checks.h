#pragma once

#include <cstdint>
#include <string_view>

// Checks that the address questions share. Each looks at a trimmed answer line; what is
// stored afterwards is always that line, never a number turned back into text.

/// The leading decimal number of `text`: white space and one sign may come first, and the
/// digits run up to the first non-digit ('2x' gives 2). The value wraps around at 32 bits, so
/// the digits of 2^32 + 80 give 80. No digits give 0.
int32_t DecimalValue(std::string_view text);

/// True when DecimalValue(text) lies in 1 to 65535 ('80abc' passes).
bool IsPortNumber(std::string_view text);

/// Up to four "."-separated segments, each read with DecimalValue and placed by its 32-bit
/// pattern: the first segment in the lowest byte, the fourth shifted left by 24. Segments are
/// neither range-checked nor masked, missing ones count as 0 and anything after the fourth is
/// ignored.
uint32_t ParseDottedQuad(std::string_view text);

/// True unless ParseDottedQuad(text) is 0 or has every bit set.
bool IsValidIpAddress(std::string_view text);
