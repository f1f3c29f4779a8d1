// The reply writer: compact JSON, declaration order, exact escapes and floats.
#include "codec/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "codec/record.h"

namespace korva {
namespace {

// Plain digits are used from 0.00001 up to 1e15, exponents at 0.000001 and 1e16. Whole numbers
// keep ".0" so they still read as floats, and infinity and NaN become null because JSON has no
// number for them.
TEST(ReplyWriter, FloatLayout) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {100.0, "100.0"},
      {0.25, "0.25"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1.2345e20, "1.2345e+20"},
      {123.456, "123.456"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_reply_float(c.value), c.text) << c.value;
}

TEST(ReplyWriter, EscapesOnlyWhatJsonNeeds) {
  std::string out;
  JsonWriter::write_escaped(out, std::string("q\"b\\n\nt\tbs\bff\fcr\r\x01\x1b/\x7f\xE2\x82\xB9"));
  EXPECT_EQ(out, "\"q\\\"b\\\\n\\nt\\tbs\\bff\\fcr\\r\\u0001\\u001b/\x7f\xE2\x82\xB9\"");
}

TEST(ReplyWriter, OddBytesAreCopiedNotRefused) {
  std::string out;
  JsonWriter::write_escaped(out, std::string("\xff\xfe", 2));
  EXPECT_EQ(out, "\"\xff\xfe\"");
}

struct Totals {
  int64_t debit_paise = 0;
  int64_t credit_paise = 0;
};
KORVA_RECORD(Totals, FIELD(debit_paise), FIELD(credit_paise))

struct Report {
  std::string name;
  std::optional<std::string> note;
  Totals totals;
  std::vector<int64_t> amounts;
  bool closed = false;
};
// FIELD_FLATTEN writes the two Totals fields at the level of Report, in the place where totals is
// listed; no "totals" key appears in the output.
KORVA_RECORD(Report, FIELD(name), FIELD_OPTIONAL(note), FIELD_FLATTEN(totals), FIELD(amounts), FIELD(closed))

TEST(ReplyWriter, RecordsKeepDeclarationOrderAndEveryKey) {
  Report r{"Zeta", std::nullopt, {-1050, 0}, {}, true};
  EXPECT_EQ(codec::encode_json(r),
            R"({"name":"Zeta","note":null,"debit_paise":-1050,"credit_paise":0,"amounts":[],"closed":true})");
  EXPECT_EQ(codec::encode_json(std::vector<Report>{}), "[]");
  EXPECT_EQ(codec::encode_json(std::optional<Report>{}), "null");
}

TEST(ReplyWriter, ValueTreeSortsKeysAtEveryLevel) {
  Report r{"Zeta", "n", {5, 6}, {3, 1}, false};
  // Flattened fields are sorted in among the others, so credit_paise lands between closed and
  // debit_paise. Array elements keep their order: [3,1] is not sorted.
  EXPECT_EQ(codec::encode_value_tree(r).value(),
            R"({"amounts":[3,1],"closed":false,"credit_paise":6,"debit_paise":5,"name":"Zeta","note":"n"})");
  // Digits before upper case before '_' before lower case.
  EXPECT_EQ(codec::sort_json_keys(R"({"a":1,"_":2,"B":3,"1":4,"x":{"b":1.0,"a":-2}})").value(),
            R"({"1":4,"B":3,"_":2,"a":1,"x":{"a":-2,"b":1.0}})");
}

}  // namespace
}  // namespace korva
