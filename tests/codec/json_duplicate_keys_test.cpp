#include "codec/json_duplicate_keys.h"

#include <gtest/gtest.h>

namespace korva::codec {
namespace {

TEST(JsonDuplicateKeys, TheFirstKeyNamedTwiceInOneObjectIsFound) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {R"({"input":{"narration":"a","narration":"b"}})", "narration"},
      {R"({"a":1,"b":{"a":2},"c":[{"a":3},{"a":4}]})", std::nullopt},  // one per object
      {R"([{"x":1,"y":2,"y":3,"x":4}])", "y"},
      {R"({"a\u0062":1,"ab":2})", "ab"},  // the same key after unescaping
      {R"({"a":1,"b")", std::nullopt},     // not JSON: the parser's to refuse
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(first_duplicate_key(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace korva::codec
