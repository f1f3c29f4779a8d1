/*
 * Tables of texts for two parsers that turn decimal text into 64-bit integers, amounts in
 * hundredths and quantities in thousandths. Both tables go through run(), which takes the parser
 * as a function pointer and so holds the two to the same checks. A row demands either an exact
 * value or the exact error text.
 */
#include "core/decimal.h"

#include <gtest/gtest.h>

#include <variant>

namespace korva {
namespace {

struct Case {
  const char* name;
  std::string input;
  // The alternative a row holds decides the outcome it demands: int64_t for success, a string for
  // refusal.
  std::variant<int64_t, std::string> expected;  // value, or the error text
};

void run(const std::vector<Case>& cases, std::expected<int64_t, std::string> (*parse)(std::string_view)) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parse(c.input);
    if (auto* value = std::get_if<int64_t>(&c.expected)) {
      // ASSERT leaves run() when the outcome is of the wrong kind, so *got is read only when there
      // is a value; the rows after it are then not tried.
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, *value);
    } else {
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_EQ(got.error(), std::get<std::string>(c.expected));
    }
  }
}

TEST(ParseAmountPaise, CasesTable) {
  // Errors quote the input as it stands after trimming, so each row adds the rest and the closing
  // quote.
  const std::string bad = "invalid decimal amount: '";
  // The first character alone settles the sign, and more signs may follow: "+-5" is 500 but "--5"
  // is -500. The limit applies to the scaled result: 92233720368547758.07 is exactly the largest
  // int64_t, and one paisa more is refused. The same holds below zero, although int64_t itself
  // reaches one further there. Trimming takes Unicode white space, but only ASCII digits count as
  // digits.
  run({
          {"whole", "12", int64_t{1200}},
          {"spaces around", " 12 ", int64_t{1200}},
          {"one decimal", "12.5", int64_t{1250}},
          {"extra decimals are cut, not rounded", "12.349", int64_t{1234}},
          {"no integer part", ".5", int64_t{50}},
          {"no fraction part", "5.", int64_t{500}},
          {"negative", "-3.75", int64_t{-375}},
          {"negative fraction only", "-.5", int64_t{-50}},
          {"double minus", "--5", int64_t{-500}},
          {"minus plus", "-+5", int64_t{-500}},
          {"plus minus: the first character decides", "+-5", int64_t{500}},
          {"minus zero", "-0", int64_t{0}},
          {"below a paisa", "0.001", int64_t{0}},
          {"leading zeros are no overflow", "0000000000000000000000012.50", int64_t{1250}},
          {"tab, no-break space, ideographic space", "\t\u00A012\u3000", int64_t{1200}},
          {"line separator and en quad", "\u2028\u20005\u2029", int64_t{500}},
          {"largest value", "92233720368547758.07", int64_t{9223372036854775807}},
          {"largest negative that fits", "-92233720368547758.07", int64_t{-9223372036854775807}},
          {"empty", "", std::string("amount is empty")},
          {"white space only", " \t\n\u00A0", std::string("amount is empty")},
          {"minus alone", "-", bad + "-'"},
          {"point alone", ".", bad + ".'"},
          {"two points", "1.2.3", bad + "1.2.3'"},
          {"thousands comma", "1,000", bad + "1,000'"},
          {"inner space, quoted after trimming", " 1 000 ", bad + "1 000'"},
          {"exponent", "5e3", bad + "5e3'"},
          {"Devanagari digits", "\u0967\u0968", bad + "\u0967\u0968'"},
          {"Arabic-Indic digits", "\u0661\u0662", bad + "\u0661\u0662'"},
          {"minus sign U+2212", "\u22125", bad + "\u22125'"},
          {"byte order mark is not white space", "\uFEFF5", bad + "\uFEFF5'"},
          {"zero-width space is not white space", "5\u200B", bad + "5\u200B'"},
          {"one paisa too many", "92233720368547758.08", bad + "92233720368547758.08'"},
          {"negative beyond the range", "-92233720368547758.08", bad + "-92233720368547758.08'"},
          {"integer part beyond 64 bits", "99999999999999999999", bad + "99999999999999999999'"},
          {"invalid UTF-8 stays invalid", "5\xFF", bad + "5\xFF'"},
      },
      &parse_amount_paise);
}

TEST(ParseQuantityMilli, CasesTable) {
  // The same rules with three decimals kept: "1.2345" gives 1234, and the limit moves to
  // 9223372036854775.807.
  run({
          {"whole", "2", int64_t{2000}},
          {"one decimal", "2.5", int64_t{2500}},
          {"extra decimals are cut", "1.2345", int64_t{1234}},
          {"below a thousandth", "0.0005", int64_t{0}},
          {"negative", "-0.25", int64_t{-250}},
          {"largest value", "9223372036854775.807", int64_t{9223372036854775807}},
          {"one thousandth too many", "9223372036854775.808", std::string("invalid decimal quantity: '9223372036854775.808'")},
          {"empty", "", std::string("quantity is empty")},
          {"letters", "abc", std::string("invalid decimal quantity: 'abc'")},
      },
      &parse_quantity_milli);
}

}  // namespace
}  // namespace korva
