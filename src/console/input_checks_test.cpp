/*
 * Checks DecimalValue against a table of empty and non-numeric text, signs, leading blanks,
 * trailing characters and 32-bit wrap-around.
 */
#include "console/input_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 99999999999 minus 23 times 2^32 (98784247808) leaves 1215752191, which is below 2^31 and so
// stays positive.
TEST(DecimalValue, ReadsTheLeadingNumber) {
  static const struct {
    std::string text;
    int32_t value;
  } kRows[] = {
      {"", 0},
      {"abc", 0},
      {"7", 7},
      {" +7", 7},
      {"-0", 0},
      {"-80", -80},
      {" \t\n\v\f\r12", 12},
      {"2x", 2},
      {"4080/", 4080},
      {"12 34", 12},
      {"+-5", 0},  // One sign only.
      {"- 5", 0},  // The digits must follow the sign.
      {"x5", 0},
      {"0007", 7},
      {"2147483647", 2147483647},
      {"2147483648", INT32_MIN},  // Wraps around at 32 bits.
      {"-2147483648", INT32_MIN},
      {"4294967295", -1},
      {"4294967376", 80},  // 2^32 + 80.
      {"99999999999", 1215752191},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(row.value, DecimalValue(row.text)) << "'" << row.text << "'";
  }
}

}  // namespace
