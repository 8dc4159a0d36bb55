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
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

bool IsPortNumber(std::string_view text) {
  int32_t port = DecimalValue(text);
  return port >= 1 && port <= 65535;
}

uint32_t ParseDottedQuad(std::string_view text) {
  uint32_t address = 0;
  size_t position = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    size_t end = text.find('.', position);
    if (end == std::string_view::npos) end = text.size();
    address |= static_cast<uint32_t>(DecimalValue(text.substr(position, end - position))) << shift;
    if (end == text.size()) break;
    position = end + 1;
  }
  return address;
}

bool IsValidIpAddress(std::string_view text) {
  uint32_t address = ParseDottedQuad(text);
  return address != 0 && address != UINT32_MAX;
}
