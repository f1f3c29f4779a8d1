// How values found in arguments are described in decoding errors.
#include "codec/value_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace korva {
namespace {

// The parser stores 5 as unsigned and -5 as signed, yet both must read "integer". A number written
// with an exponent is a float, so 1e3 is shown as 1000.0. Quotes, backslashes and control
// characters in a string come back escaped.
TEST(FoundValue, DescriptionsByJsonKind) {
  struct Case {
    const char* json;
    const char* text;
  } cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"-5", "integer `-5`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"1.5", "floating point `1.5`"},
      {"12.0", "floating point `12.0`"},
      {"1e3", "floating point `1000.0`"},
      {R"("12")", R"(string "12")"},
      {R"("a\"b\\c\td\re\nf")", R"(string "a\"b\\c\td\re\nf")"},
      {"[]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_found_value(nlohmann::json::parse(c.json)), c.text) << c.json;
}

// Plain digits are expected from 0.00001 up to 1e15, with ".0" added to whole numbers. The cases
// at 1e-6 and 1e16 switch to an exponent, without ".0" or a plus sign. Negative zero keeps its
// sign.
TEST(FoundValue, FloatLayout) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},         {-0.0, "-0.0"},       {2.0, "2.0"},           {12.0, "12.0"},
      {1.5, "1.5"},         {120.5, "120.5"},     {0.00001, "0.00001"},   {0.25, "0.25"},
      {1e15, "1000000000000000.0"},               {1e16, "1e16"},         {1e20, "1e20"},
      {1e-6, "1e-6"},       {1.5e-7, "1.5e-7"},   {-1250.5, "-1250.5"},   {1.2345e20, "1.2345e20"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_found_float(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace korva
