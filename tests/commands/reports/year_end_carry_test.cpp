// The year-end carry read by the reports of the following year, through the
// commands the screens call: a trader's year with a sale, its freight and a
// purchase, closed; then the next year before any voucher.
//
// What was wrong: the P&L screen of the new year read "Revenue
// -₹1,45,775.00 · Gross Profit -₹1,45,775.00" while its income and net profit
// were 0, because the gross profit summed every voucher on the sales ledgers,
// the carry that empties them into the reserves included; and the Day Book
// listed the carry as "Opening · Party Freight Outward · Reference <the
// closed year's id>". The carry is no trade of any period, and the Day Book
// shows it as the carry of the year it closes, with no party, and opens it.
#include <gtest/gtest.h>

#include "engine/engine_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

class YearEndCarry : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    app.exec("UPDATE companies SET state = 'Karnataka' WHERE id = ?1", {company_id});
    freight = add_ledger("Freight Outward", "Indirect Incomes", "NONE");
    stores = add_ledger("Hubli Stores", "Sundry Debtors", "CUSTOMER");
    mills = add_ledger("Mysore Mills", "Sundry Creditors", "SUPPLIER");
    rice = create_item("Rice 25kg", {{"hsn_sac", "1006"}, {"gst_rate_basis_points", 500}})["id"];

    // Bought 100 bags at 100.00 + 5%; sold 80 at 150.00 + 5%, with 500.00
    // freight charged without GST.
    ok("create_purchase_invoice", {{"input",
                                    {{"financial_year_id", year_id},
                                     {"voucher_date", "2024-05-10"},
                                     {"supplier_ledger_id", mills},
                                     {"place_of_supply", "Karnataka"},
                                     {"supplier_invoice_number", "MM/101"},
                                     {"supplier_invoice_date", "2024-05-10"},
                                     {"status", "POSTED"},
                                     {"lines", {{{"item_id", rice}, {"quantity_scaled", 100000},
                                                 {"rate_paise", 10000}}}}}}});
    ok("create_sales_invoice", {{"input",
                                 {{"financial_year_id", year_id},
                                  {"voucher_date", "2024-06-15"},
                                  {"customer_ledger_id", stores},
                                  {"place_of_supply", "Karnataka"},
                                  {"status", "POSTED"},
                                  {"lines", {{{"item_id", rice}, {"quantity_scaled", 80000}, {"rate_paise", 15000}}}},
                                  {"freight", {{"amount_paise", 50000}, {"ledger_id", freight}}}}}});
    ok("close_financial_year", {{"fyId", year_id}});
    carry = *text("SELECT id FROM vouchers WHERE voucher_type = 'OPENING'");
  }

  json range(const std::string& from, const std::string& to) { return {{"fromDate", from}, {"toDate", to}}; }

  std::string freight, stores, mills, rice, carry;
};

TEST_F(YearEndCarry, NoFigureOfTheNextYearsTradeCountsIt) {
  // The carry moved the year's 12,000 of sales and 500 of freight income.
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_entries WHERE voucher_id = ?1", {carry}), 4);
  const json next = range("2025-04-01", "2026-03-31");

  const json pl = ok("get_profit_and_loss", next);
  EXPECT_EQ(pl["income_paise"], 0);
  EXPECT_EQ(pl["expense_paise"], 0);
  EXPECT_EQ(pl["profit_or_loss_paise"], 0);
  for (const char* method : {"WEIGHTED_AVERAGE", "FIFO"}) {
    json args = next;
    args["method"] = method;
    const json gross = ok("get_profitability_report", args);
    EXPECT_EQ(gross["revenue_paise"], 0) << method;
    EXPECT_EQ(gross["gross_profit_paise"], 0) << method;
    EXPECT_EQ(gross["gross_margin_basis_points"], 0) << method;
  }
  EXPECT_EQ(ok("get_sales_mis", next), json::array());
  EXPECT_EQ(ok("get_purchase_mis", next), json::array());
  const json dashboard = ok("get_dashboard_summary", next);
  EXPECT_EQ(dashboard["total_sales_paise"], 0);
  EXPECT_EQ(dashboard["total_purchases_paise"], 0);
  const json gstr1 = ok("get_gstr1_working", next);
  EXPECT_EQ(gstr1["b2b"].size() + gstr1["b2c"].size() + gstr1["hsn_summary"].size(), 0u);
  const json gstr3b = ok("get_gstr3b_working", next);
  EXPECT_EQ(gstr3b["outward_intrastate_taxable_paise"], 0);
  EXPECT_EQ(gstr3b["outward_non_taxable_paise"], 0);
  EXPECT_EQ(ok("get_gst_sales_register", next), json::array());

  // The closed year reads as it did: 12,000.00 of revenue, 500.00 of freight
  // income beside it.
  const json closed = range("2024-04-01", "2025-03-31");
  json args = closed;
  args["method"] = "WEIGHTED_AVERAGE";
  EXPECT_EQ(ok("get_profitability_report", args)["revenue_paise"], 1200000);
  EXPECT_EQ(ok("get_profit_and_loss", closed)["income_paise"], 1250000);
  // Over both years the carry still counts nowhere.
  args = range("2024-04-01", "2026-03-31");
  args["method"] = "WEIGHTED_AVERAGE";
  EXPECT_EQ(ok("get_profitability_report", args)["revenue_paise"], 1200000);
}

TEST_F(YearEndCarry, TheDayBookShowsTheCarryOfTheClosedYearWithoutAPartyAndOpensIt) {
  json args = range("2024-04-01", "2026-03-31");
  args["voucherType"] = nullptr;
  const json rows = ok("get_day_book", args);
  ASSERT_EQ(rows.size(), 3u);
  // The documents keep their parties and references.
  EXPECT_EQ(rows[1]["party_ledger_name"], "Hubli Stores");
  EXPECT_EQ(rows[1]["reference_number"], nullptr);
  const json& row = rows[2];
  EXPECT_EQ(row["voucher_id"], carry);
  EXPECT_EQ(row["voucher_date"], "2025-04-01");
  EXPECT_EQ(row["voucher_type"], "OPENING");
  EXPECT_EQ(row["party_ledger_name"], "");
  EXPECT_EQ(row["reference_number"], "FY 2024-25");
  // Sales 12,000.00 and freight 500.00 debited; purchase 10,000.00 and the
  // reserves credited.
  EXPECT_EQ(row["debit_paise"], 1250000);
  EXPECT_EQ(row["credit_paise"], 1250000);
  // Asked for by its type, it reads the same.
  args["voucherType"] = "OPENING";
  EXPECT_EQ(ok("get_day_book", args), json::array({row}));

  // A year of the calendar is named by its one year.
  exec("UPDATE vouchers SET voucher_date = '2025-01-01' WHERE id = ?1", {carry});
  EXPECT_EQ(ok("get_day_book", args)[0]["reference_number"], "FY 2024");

  // The Day Book's row opens in the print centre as what it is.
  const json printed = ok("get_printable_document", {{"voucherId", carry}, {"partyLedgerId", nullptr}});
  EXPECT_EQ(printed["voucher_type"], "OPENING");
  EXPECT_EQ(printed["document_title"], "Year-end Carry");
}

}  // namespace
}  // namespace korva::testing
