#include "console/input_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

TEST(IsPortNumber, AcceptsOneTo65535) {
  for (std::string port :
       {"1", "65535", "4080", "80abc", " 4080", "+80", "4294967376", "-4294967216"}) {
    EXPECT_TRUE(IsPortNumber(port)) << "'" << port << "'";
  }
  for (std::string port : {"0", "65536", "-80", "", "abc", "-1", "4294967296", "2147483648"}) {
    EXPECT_FALSE(IsPortNumber(port)) << "'" << port << "'";
  }
}

TEST(ParseDottedQuad, PlacesSegmentsFromLowestByteUp) {
  static const struct {
    std::string text;
    uint32_t value;
  } kRows[] = {
      {"", 0},
      {"10.1.2.3", 0x0302010A},
      {"0.0.0.1", 0x01000000},
      {"1", 0x00000001},
      {"1.", 0x00000001},
      {"1..2", 0x00020001},
      {"1.2.3.4.5", 0x04030201},  // Nothing after the fourth segment counts.
      {"1.2.3.4.5.6.7", 0x04030201},
      {"300.1.1.1", 0x0101012C},  // Segments are ORed unmasked: 300 spills into byte 2.
      {"256", 0x00000100},
      {"-1", 0xFFFFFFFF},
      {"1.-1", 0xFFFFFF01},
      {"1.2.3.-1", 0xFF030201},
      {"1.2.3.256", 0x00030201},  // Shifted out of the top.
      {" 1. 2.+3.4x", 0x04030201},
      {"a.b.c.d", 0},
      {"255.255.255.255", 0xFFFFFFFF},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(row.value, ParseDottedQuad(row.text)) << "'" << row.text << "'";
  }
}

TEST(IsValidIpAddress, RefusesNoneAndAllBits) {
  for (std::string address :
       {"10.1.2.3", "1", "1.2.3.4.5", "300.1.1.1", "0.0.0.1", "0..0.1", "203.0.113.5"}) {
    EXPECT_TRUE(IsValidIpAddress(address)) << "'" << address << "'";
  }
  for (std::string address :
       {"0.0.0.0", "255.255.255.255", "", "abc", "-1", "0", "...", "0.0.0.0.1"}) {
    EXPECT_FALSE(IsValidIpAddress(address)) << "'" << address << "'";
  }
}

}  // namespace
