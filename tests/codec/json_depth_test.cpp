/*
 * Checks that json_nesting_within accepts up to 64 open levels, counting arrays and objects but
 * not brackets inside strings.
 */
#include "codec/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The outer object is a level too, so the text is depth + 1 deep: nested(63) has 64 levels and
// passes, nested(64) has 65 and fails.
std::string nested(size_t depth) { return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}"; }

TEST(JsonNesting, CountsArraysAndObjectsOutsideStrings) {
  struct Case {
    std::string name, text;
    bool within;
  };
  const Case cases[] = {
      {"flat object", R"({"a":1,"b":"x"})", true},
      {"at the limit", nested(63), true},
      {"one past the limit", nested(64), false},
      {"eleven thousand deep", nested(11000), false},
      {"brackets inside a string", "{\"a\":\"" + std::string(200, '[') + "\"}", true},
      {"an escaped quote keeps the string open", "{\"a\":\"\\\"" + std::string(200, '{') + "\"}", true},
      {"closing brackets without openers", std::string(500, ']'), true},
  };
  for (const Case& c : cases) EXPECT_EQ(korva::codec::json_nesting_within(c.text), c.within) << c.name;
}

}  // namespace
