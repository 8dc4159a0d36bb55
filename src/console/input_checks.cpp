/*
 * Parses the leading signed decimal of a string, with 32-bit wrap-around, by adding up the digits
 * in unsigned arithmetic and casting the result back.
 */
#include "console/input_checks.h"

namespace {

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t DecimalValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Unsigned, so that the wrap-around the checks rely on is defined.
  uint32_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  // Negating in unsigned keeps -2147483648 exact: 2147483648 negates to itself, which casts to
  // INT32_MIN.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}
