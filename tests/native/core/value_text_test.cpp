// The mismatch texts the pages see: numbers and texts written the way their JSON reader
// writes them, so a refused float or a text with quotes reads the same as it did there.
#include <gtest/gtest.h>

#include "main/args.hpp"

namespace pebblo::testing {
namespace {

TEST(DescribeValue, WritesFloatsPlainWhileSmallAndScientificBeyond) {
  struct {
    const char* json;
    const char* text;
  } cases[] = {
      {"180.5", "floating point `180.5`"},
      {"200.0", "floating point `200.0`"},
      {"-0.0", "floating point `-0.0`"},
      {"0.1", "floating point `0.1`"},
      {"0.0001", "floating point `0.0001`"},
      {"0.00001", "floating point `0.00001`"},
      {"0.000001", "floating point `1e-6`"},
      {"1.5e-7", "floating point `1.5e-7`"},
      {"1e15", "floating point `1000000000000000.0`"},
      {"1e16", "floating point `1e16`"},
      {"123456789.125", "floating point `123456789.125`"},
      {"18446744073709551616", "floating point `1.8446744073709552e19`"},
      {"-2.5e300", "floating point `-2.5e300`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_value(json::parse(c.json)), c.text) << c.json;
}

TEST(DescribeValue, QuotesTextsWithEscapes) {
  struct {
    json value;
    const char* text;
  } cases[] = {
      {"200", R"(string "200")"},
      {"say \"hi\"\\", R"(string "say \"hi\"\\")"},
      {"a\nb\tc\r", R"(string "a\nb\tc\r")"},
      {std::string("\x01\x7f", 2), R"(string "\u{1}\u{7f}")"},
      {"宠物", R"(string "宠物")"},
      {"it's", R"(string "it's")"},
      {nullptr, "null"},
      {json::object(), "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_value(c.value), c.text) << c.value.dump();
}

}  // namespace
}  // namespace pebblo::testing
