// The strict reader: where it stops and what it says, for the texts we keep
// in files and columns.
#include "codec/strict_json.h"

#include <gtest/gtest.h>

namespace korva::codec {
namespace {

TEST(StrictJson, ErrorsSayWhereReadingStopped) {
  struct Case {
    std::string text;
    // Columns count from 1 and name the offending character: in `{"a" 1}` the `1` is the sixth. An
    // EOF error gives the length of the text read instead, so the empty text reports column 0.
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{}x", "trailing characters at line 1 column 3"},
      {"{\n  \"a\": 1,\n  \"a\": 2\n}", "duplicate field `a` at line 3 column 3"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{1: 2}", "key must be a string at line 1 column 2"},
      {"{\"a\": [1,", "EOF while parsing a value at line 1 column 9"},
      {"{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
      {"\"ab", "EOF while parsing a string at line 1 column 3"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\xC3\x28\"", "invalid unicode code point at line 1 column 2"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"tru", "expected value at line 1 column 1"},
      {std::string(65, '[') + std::string(65, ']'), "recursion limit exceeded at line 1 column 65"},
  };
  for (const auto& c : cases) {
    auto read = parse_strict_json(c.text);
    // ASSERT rather than EXPECT, since the next line reads error(), which has meaning only for a
    // refused text.
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().text(), c.error) << c.text;
  }
}

TEST(StrictJson, ValuesKeepTheirKind) {
  auto read = parse_strict_json(
      R"( {"i": -9223372036854775808, "u": 18446744073709551615, "big": 18446744073709551616, "f": 1.5e1,)"
      R"( "s": "\u0041\ud83d\ude00\/", "raw": "श्री", "n": null, "a": [true, false, {}, []]} )");
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_TRUE((*read)["i"].is_number_integer());
  EXPECT_EQ((*read)["i"].get<int64_t>(), INT64_MIN);
  EXPECT_TRUE((*read)["u"].is_number_unsigned());
  // One more than the largest uint64_t, so no integer kind can hold it and it is read as a float;
  // "u", one less, still fits.
  EXPECT_TRUE((*read)["big"].is_number_float());
  // The spelling decides here, not the value: 1.5e1 equals 15 but stays a float.
  EXPECT_TRUE((*read)["f"].is_number_float());
  EXPECT_EQ((*read)["s"], "A\xF0\x9F\x98\x80/");
  EXPECT_EQ((*read)["raw"], "श्री");
  EXPECT_EQ((*read)["a"].size(), 4u);
}

}  // namespace
}  // namespace korva::codec
