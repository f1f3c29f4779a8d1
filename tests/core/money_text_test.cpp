// Money as text against the cases the screens' formatters run too
// (ui/src/shared/money_text_cases.json, amount_in_words_cases.json), then the
// 64-bit ends only the core can hold.
#include "core/money_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

namespace korva {
namespace {

using json = nlohmann::json;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

json shared_table(const char* file) {
  std::ifstream in(std::string(KORVA_SOURCE_DIR) + "/ui/src/shared/" + file);
  EXPECT_TRUE(in.good()) << file << " missing";
  return json::parse(in, nullptr, /*allow_exceptions=*/false);
}

TEST(MoneyText, SharedCases) {
  const json table = shared_table("money_text_cases.json");
  ASSERT_FALSE(table.is_discarded());
  ASSERT_FALSE(table["cases"].empty());
  for (const json& c : table["cases"]) {
    const Money amount(c["paise"].get<int64_t>());
    EXPECT_EQ(format_paise_plain(amount), c["plain"].get<std::string>()) << c["name"];
    EXPECT_EQ(format_rupees(amount), c["rupees"].get<std::string>()) << c["name"];
    EXPECT_EQ(format_paise_shortest(amount), c["shortest"].get<std::string>()) << c["name"];
  }
}

TEST(MoneyText, TheLargestAmounts) {
  EXPECT_EQ(format_paise_plain(Money(kMax)), "92233720368547758.07");
  EXPECT_EQ(format_paise_plain(Money(kMin)), "-92233720368547758.08");
  EXPECT_EQ(format_paise_shortest(Money(kMin)), "-92233720368547758.08");
  EXPECT_EQ(format_paise_shortest(Money(999999999999999)), "9999999999999.99");
  EXPECT_EQ(format_paise_shortest(Money(kMin + 8)), "-92233720368547758");
  EXPECT_EQ(format_rupees(Money(kMax)), "₹92,23,37,20,36,85,47,758.07");
  EXPECT_EQ(format_rupees(Money(kMin)), "-₹92,23,37,20,36,85,47,758.08");
}

// A crore count of 2,000 or more once read "Twenty Hundred Crore", and from
// 10,000 crore read past the table of tens.
TEST(MoneyText, AmountInWordsSharedCasesAndTheLargestAmounts) {
  const json table = shared_table("amount_in_words_cases.json");
  ASSERT_FALSE(table.is_discarded());
  ASSERT_FALSE(table["cases"].empty());
  for (const json& c : table["cases"])
    EXPECT_EQ(amount_in_words(Money(c["paise"].get<int64_t>())), c["words"].get<std::string>()) << c["name"];
  const std::string largest =
      "Nine Hundred Twenty Two Crore Thirty Three Lakh Seventy Two Thousand Thirty Six Crore Eighty Five Lakh Forty "
      "Seven Thousand Seven Hundred Fifty Eight Rupees and ";
  EXPECT_EQ(amount_in_words(Money(kMax)), largest + "Seven Paise Only");
  EXPECT_EQ(amount_in_words(Money(kMin)), "Minus " + largest + "Eight Paise Only");
}

TEST(MoneyText, QuantitiesWithThreeDecimals) {
  EXPECT_EQ(format_milli_plain(Quantity(1250)), "1.250");
  EXPECT_EQ(format_milli_plain(Quantity(-5)), "-0.005");
  EXPECT_EQ(format_milli_plain(Quantity(0)), "0.000");
  EXPECT_EQ(format_milli_plain(Quantity(kMin)), "-9223372036854775.808");
}

}  // namespace
}  // namespace korva
