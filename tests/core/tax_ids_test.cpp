#include "core/tax_ids.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

TEST(TaxIds, GstinShape) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"27AAPFU0939F1ZV", true},     // Maharashtra
      {"29ABCDE1234F1Z5", true},     {"07aapfu0939f1zv", true},  // either case
      {"  27AAPFU0939F1ZV \t", true},  // trimmed before the check
      {"27AAPFU0939F1zV", true},     {"99ZZZZZ9999Z9Z9", true},  // no state-code range, no check digit
      {"27AAPFU0939F1YV", false},    // 14th must be Z
      {"2AAAPFU0939F1ZV", false},    {"27AAPF00939F1ZV", false}, {"27AAPFU093XF1ZV", false},
      {"27AAPFU09391ZZV", false},    // 12th must be a letter
      {"27AAPFU0939F-ZV", false},    {"27AAPFU0939F1Z", false},  {"27AAPFU0939F1ZVX", false},
      {"", false},                   {"27AAPFU 0939F1ZV", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_gstin(c.text), c.valid) << c.text;
}

TEST(TaxIds, PanShape) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"AAPFU0939F", true}, {"abcde1234f", true}, {" ABCDE1234F ", true}, {"ABCD01234F", false},
      {"ABCDE12345", false}, {"ABCDE1234", false}, {"ABCDE1234FF", false}, {"", false}, {"ABCDÉ1234F", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_pan(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace korva
