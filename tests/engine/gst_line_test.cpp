// The GST line arithmetic against the worked cases the screens' preview runs
// too (ui/src/shared/gst_line_cases.json): gross, inclusive back-out, tax,
// split, rupee rounding and the inter-state rule; and the engine's stored
// line amount, which must be the taxable value of the same line.
#include "engine/gst_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/voucher_checks.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

const json& cases() {
  static const json table = [] {
    std::ifstream in(std::string(KORVA_SOURCE_DIR) + "/ui/src/shared/gst_line_cases.json");
    EXPECT_TRUE(in.good()) << "case table missing";
    return json::parse(in, nullptr, /*allow_exceptions=*/false);
  }();
  return table;
}

int64_t i(const json& j, const char* key) { return j.at(key).get<int64_t>(); }

GstLineAmounts line_of(const json& c, bool inter_state) {
  auto line = compute_gst_line(Quantity(i(c, "quantity_milli")), Money(i(c, "rate_paise")),
                               Money(i(c, "discount_paise")), c.at("rate_is_inclusive").get<bool>(),
                               Rate(i(c, "gst_rate_basis_points")), inter_state);
  EXPECT_TRUE(line.has_value());
  return line.value_or(GstLineAmounts{});
}

TEST(GstLine, WorkedLineCases) {
  ASSERT_FALSE(cases().is_discarded());
  ASSERT_FALSE(cases()["lines"].empty());
  for (const json& c : cases()["lines"]) {
    const std::string name = c["name"];
    const GstLineAmounts line = line_of(c, c["inter_state"].get<bool>());
    EXPECT_EQ(line.gross.paise(), i(c, "gross_paise")) << name;
    EXPECT_EQ(line.taxable.paise(), i(c, "taxable_paise")) << name;
    EXPECT_EQ(line.gst.paise(), i(c, "gst_paise")) << name;
    EXPECT_EQ(line.split.cgst.paise(), i(c, "cgst_paise")) << name;
    EXPECT_EQ(line.split.sgst.paise(), i(c, "sgst_paise")) << name;
    EXPECT_EQ(line.split.igst.paise(), i(c, "igst_paise")) << name;
  }
}

// The engine recomputes a stored line's amount from the draft; it must be the
// taxable value the builder booked, or the voucher and its lines disagree.
TEST(GstLine, TheEnginesStoredAmountIsTheTaxableValue) {
  for (const json& c : cases()["lines"]) {
    const VoucherInventoryLineDraft draft{"item",
                                          Quantity(i(c, "quantity_milli")),
                                          Money(i(c, "rate_paise")),
                                          Money(i(c, "discount_paise")),
                                          Rate(i(c, "gst_rate_basis_points")),
                                          c["rate_is_inclusive"].get<bool>()};
    auto amount = inventory_line_amount(draft);
    ASSERT_TRUE(amount.has_value()) << c["name"];
    EXPECT_EQ(amount->paise(), i(c, "taxable_paise")) << c["name"];
  }
}

// A line value and its negative differ only in sign, here and in the screens.
TEST(GstLine, LineValuesRoundHalfAPaisaAwayFromZero) {
  ASSERT_FALSE(cases()["line_values"].empty());
  for (const json& c : cases()["line_values"]) {
    auto value = line_gross(Quantity(i(c, "quantity_milli")), Money(i(c, "rate_paise")));
    ASSERT_TRUE(value.has_value()) << c["name"];
    EXPECT_EQ(value->paise(), i(c, "paise")) << c["name"];
  }
}

TEST(GstLine, RupeeRounding) {
  for (const json& c : cases()["rupee_rounding"])
    EXPECT_EQ(round_to_rupee(Money(i(c, "unrounded_paise"))).paise(), i(c, "grand_total_paise")) << c["unrounded_paise"];
  // The largest total cannot round past 64 bits: its last two digits are 07.
  EXPECT_EQ(round_to_rupee(Money(INT64_MAX)).paise(), INT64_MAX - 7);
}

TEST(GstLine, InvoiceTotalsSumTheRoundedLines) {
  for (const json& c : cases()["invoices"]) {
    MoneySum taxable, cgst, sgst, igst;
    for (const json& l : c["lines"]) {
      const GstLineAmounts line = line_of(l, c["inter_state"].get<bool>());
      taxable += line.taxable;
      cgst += line.split.cgst;
      sgst += line.split.sgst;
      igst += line.split.igst;
    }
    MoneySum unrounded = taxable;
    unrounded += *cgst.total("x");
    unrounded += *sgst.total("x");
    unrounded += *igst.total("x");
    const int64_t raw = unrounded.total("x")->paise();
    const int64_t grand = round_to_rupee(Money(raw)).paise();
    EXPECT_EQ(taxable.total("x")->paise(), i(c, "taxable_paise")) << c["name"];
    EXPECT_EQ(cgst.total("x")->paise(), i(c, "cgst_paise")) << c["name"];
    EXPECT_EQ(sgst.total("x")->paise(), i(c, "sgst_paise")) << c["name"];
    EXPECT_EQ(igst.total("x")->paise(), i(c, "igst_paise")) << c["name"];
    EXPECT_EQ(grand, i(c, "grand_total_paise")) << c["name"];
    EXPECT_EQ(grand > raw ? grand - raw : 0, i(c, "round_off_credit_paise")) << c["name"];
    EXPECT_EQ(raw > grand ? raw - grand : 0, i(c, "round_off_debit_paise")) << c["name"];
  }
}

TEST(GstLine, InterStateTrimsUnicodeSpaceAndFoldsOnlyAsciiCase) {
  for (const json& c : cases()["inter_state"])
    EXPECT_EQ(is_inter_state(c["company_state"].get<std::string>(), c["place_of_supply"].get<std::string>()),
              c["inter_state"].get<bool>())
        << c["company_state"] << " / " << c["place_of_supply"];
}

TEST(GstLine, ProductsAreFormedIn128Bits) {
  // 1e12 paise of taxable value at 18%: the product passes 64 bits on the way.
  EXPECT_EQ(*line_gst(Money(INT64_MAX / 2), Rate(1800)), Money(static_cast<int64_t>(
                                                             (static_cast<__int128>(INT64_MAX / 2) * 1800 + 5000) / 10000)));
  EXPECT_EQ(inclusive_taxable(Money(INT64_MAX), Rate(1800)).paise(),
            static_cast<int64_t>((static_cast<__int128>(INT64_MAX) * 10000 + 5900) / 11800));
  EXPECT_EQ(line_gst(Money(INT64_MAX), Rate(20000)).error().message(), "Line amount is too large");
}

}  // namespace
}  // namespace korva::testing
