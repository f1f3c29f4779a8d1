// A Karnataka trading firm's books kept through the commands the screens
// call: a quarter, a whole year closed, the next year closed too, figures
// worked by hand at both costing methods. The trial balance, the balance
// sheet, the profit and loss, the year-end summary and the close must tell
// one story.
//
// What was wrong: the items' opening stock stood in no ledger, so a trading
// firm whose capital includes its stock had a trial balance out by exactly
// the stock, its year-end summary said "NOT BALANCED" and the close was
// refused; and the close carried only the ledgers' result into the reserves,
// leaving the stock gained on a balance-sheet line of no ledger. Now the
// trial balance carries "Opening Stock" (the stock the open part of the books
// began with) and the close carries the year's whole result.
//
// The books, in rupees (GST 5% within Karnataka, rice in bags of 25 kg):
//   opening: Canara Bank 50,000 Dr, Capital 60,000 Cr, 100 bags at 100.00
//   2024-05-10  bought 100 bags at 120.00 from Mysore Mills   12,000 + 600 GST
//   2024-06-15  sold 150 bags at 150.00 to Hubli Stores       22,500 + 1,125 GST
//   2024-09-20  received 23,625 from Hubli Stores
//   2024-10-05  paid 12,600 to Mysore Mills
//   2024-11-12  bought 200 bags at 130.00                     26,000 + 1,300 GST
//   2025-02-10  sold 120 bags at 160.00                       19,200 + 960 GST
//   2025-03-15  paid shop rent 2,000
//   2025-06-20  sold 100 bags at 170.00                       17,000 + 850 GST
// Stock, weighted average (what the statements value by) and FIFO:
//   2024-06-30   50 bags:  5,500.00 (avg 110)        FIFO  6,000.00 (50 at 120)
//   2025-03-31  130 bags: 16,380.00 (31,500 x 130/250) FIFO 16,900.00 (130 at 130)
//   2026-03-31   30 bags:  3,780.00 (16,380 x 30/130)  FIFO  3,900.00 (30 at 130)
#include <gtest/gtest.h>

#include "support/books_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

class TradingFirm : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    app.exec("UPDATE companies SET state = 'Karnataka', books_beginning_date = '2024-04-01' WHERE id = ?1",
             {company_id});
    fy1 = new_uuid_v4();
    app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
             " VALUES (?1, ?2, '2024-04-01', '2025-03-31', 1, ?3)",
             {fy1, company_id, now_rfc3339()});
    bank = ledger("Canara Bank", "Bank Accounts", 5000000, "DEBIT");
    ledger("Capital", "Capital Account", 6000000, "CREDIT");
    rent = ledger("Shop Rent", "Indirect Expenses", 0, "DEBIT");
    mills = add_ledger("Mysore Mills", "Sundry Creditors", "SUPPLIER");
    stores = add_ledger("Hubli Stores", "Sundry Debtors", "CUSTOMER");
    rice = create_item("Rice 25kg", {{"hsn_sac", "1006"},
                                     {"gst_rate_basis_points", 500},
                                     {"track_inventory", true},
                                     {"opening_qty_milli", 100000},
                                     {"opening_rate_paise", 10000}})["id"];
  }

  std::string ledger(const std::string& name, const std::string& group, int64_t opening, const std::string& side) {
    return ok("create_ledger", {{"input",
                                 {{"name", name},
                                  {"group_id", group_id(group)},
                                  {"opening_balance_paise", opening},
                                  {"opening_balance_type", side}}}})["id"];
  }

  void buy(const std::string& fy, const std::string& date, const std::string& number, int64_t bags, int64_t rate) {
    ok("create_purchase_invoice", {{"input",
                                    {{"financial_year_id", fy},
                                     {"voucher_date", date},
                                     {"supplier_ledger_id", mills},
                                     {"place_of_supply", "Karnataka"},
                                     {"supplier_invoice_number", number},
                                     {"supplier_invoice_date", date},
                                     {"status", "POSTED"},
                                     {"lines", {{{"item_id", rice}, {"quantity_scaled", bags * 1000},
                                                 {"rate_paise", rate}}}}}}});
  }

  void sell(const std::string& fy, const std::string& date, int64_t bags, int64_t rate) {
    ok("create_sales_invoice", {{"input",
                                 {{"financial_year_id", fy},
                                  {"voucher_date", date},
                                  {"customer_ledger_id", stores},
                                  {"place_of_supply", "Karnataka"},
                                  {"status", "POSTED"},
                                  {"lines", {{{"item_id", rice}, {"quantity_scaled", bags * 1000},
                                              {"rate_paise", rate}}}}}}});
  }

  // A receipt or payment of `amount` between the bank and another ledger.
  void bank_voucher(const std::string& type, const std::string& date, const std::string& other, int64_t amount) {
    const bool in = type == "RECEIPT";
    ok("create_simple_voucher",
       {{"input",
         {{"voucher_type", type},
          {"financial_year_id", fy1},
          {"voucher_date", date},
          {"entries", {{{"ledger_id", bank}, {"debit_paise", in ? amount : 0}, {"credit_paise", in ? 0 : amount}},
                       {{"ledger_id", other}, {"debit_paise", in ? 0 : amount}, {"credit_paise", in ? amount : 0}}}}}}});
  }

  void first_quarter() {
    buy(fy1, "2024-05-10", "MM/101", 100, 12000);
    sell(fy1, "2024-06-15", 150, 15000);
  }
  void rest_of_the_year() {
    bank_voucher("RECEIPT", "2024-09-20", stores, 2362500);
    bank_voucher("PAYMENT", "2024-10-05", mills, 1260000);
    buy(fy1, "2024-11-12", "MM/188", 200, 13000);
    sell(fy1, "2025-02-10", 120, 16000);
    bank_voucher("PAYMENT", "2025-03-15", rent, 200000);
  }

  // The trial balance as [name, debit, credit] rows, then the two totals.
  json tb(const std::string& as_of) {
    const json t = ok("get_trial_balance", {{"asOfDate", as_of}});
    json rows = json::array();
    for (const json& r : t["rows"]) rows.push_back({r["ledger_name"], r["debit_paise"], r["credit_paise"]});
    EXPECT_EQ(t["total_debit_paise"], t["total_credit_paise"]);
    EXPECT_EQ(t["is_balanced"], true);
    rows.push_back({"Total", t["total_debit_paise"], t["total_credit_paise"]});
    return rows;
  }

  int64_t valuation(const std::string& method, const std::string& as_of) {
    const json rows = ok("get_stock_valuation_report", {{"method", method}, {"asOfDate", as_of}});
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? -1 : rows[0]["valuation_paise"].get<int64_t>();
  }

  json pl(const std::string& from, const std::string& to) {
    const json p = ok("get_profit_and_loss", {{"fromDate", from}, {"toDate", to}});
    return {p["income_paise"], p["expense_paise"], p["opening_stock_paise"], p["closing_stock_paise"],
            p["profit_or_loss_paise"]};
  }

  json bs(const std::string& as_of, const std::string& from) {
    return ok("get_balance_sheet", {{"asOfDate", as_of}, {"periodFromDate", from}});
  }

  // Every balance-sheet line as [name, amount], side by side.
  static json lines(const json& sheet) {
    json out = json::object();
    for (const char* side : {"assets", "liabilities", "equity"}) {
      out[side] = json::array();
      for (const json& l : sheet[side]) out[side].push_back({l["ledger_name"], l["balance_paise"]});
    }
    return out;
  }

  std::string fy1, bank, rent, mills, stores, rice;
};

TEST_F(TradingFirm, OpeningStockBalancesTheTrialBalanceFromTheFirstDay) {
  // The issue's own books: Bank 1,000.00 Dr, Capital 1,100.00 Cr, 10 x 10.00.
  const std::string company = app.add_company({.name = "Small Co", .with_file = true, .owner = owner_id});
  auto call = [&](const std::string& command, json args) {
    args["companyId"] = company;
    return app.ok(command, args);
  };
  auto group = [&](const std::string& name) {
    return *app.company_db(company).query_text("SELECT id FROM account_groups WHERE name = ?1", {name});
  };
  call("create_ledger", {{"input", {{"name", "Bank"}, {"group_id", group("Bank Accounts")},
                                    {"opening_balance_paise", 100000}, {"opening_balance_type", "DEBIT"}}}});
  call("create_ledger", {{"input", {{"name", "Capital"}, {"group_id", group("Capital Account")},
                                    {"opening_balance_paise", 110000}, {"opening_balance_type", "CREDIT"}}}});
  call("create_item", {{"input", {{"name", "Lamp"}, {"unit_id", *app.company_db(company).query_text(
                                                                    "SELECT id FROM units_of_measure WHERE code = 'NOS'")},
                                  {"gst_rate_basis_points", 1800}, {"track_inventory", true},
                                  {"opening_qty_milli", 10000}, {"opening_rate_paise", 1000}}}});
  const json t = call("get_trial_balance", {{"asOfDate", nullptr}});
  json rows = json::array();
  for (const json& r : t["rows"]) rows.push_back({r["ledger_name"], r["group_name"], r["debit_paise"], r["credit_paise"]});
  EXPECT_EQ(rows, json::parse(R"([["Bank","Bank Accounts",100000,0],["Capital","Capital Account",0,110000],)"
                              R"(["Opening Stock","Direct Expenses",10000,0]])"));
  EXPECT_EQ(t["total_debit_paise"], 110000);
  EXPECT_EQ(t["is_balanced"], true);
}

// The "Opening Stock" ledger's opening is the items' opening stock, kept as
// the items change, whoever writes them; it cannot be edited away.
TEST_F(TradingFirm, TheOpeningStockFollowsTheItems) {
  const std::string stock = ledger_id("Opening Stock");
  auto opening = [&] { return count("SELECT opening_balance_paise FROM ledgers WHERE id = ?1", {stock}); };
  EXPECT_EQ(opening(), 1000000);  // 100 bags at 100.00
  json rice_input = item_input("Rice 25kg", {{"hsn_sac", "1006"}, {"gst_rate_basis_points", 500},
                                             {"track_inventory", true}, {"opening_qty_milli", 120000},
                                             {"opening_rate_paise", 10000}});
  rice_input["id"] = rice;
  ok("update_item", {{"input", rice_input}});
  EXPECT_EQ(opening(), 1200000);
  const std::string oil = create_item("Oil tin", {{"track_inventory", true}, {"opening_qty_milli", 10000},
                                                  {"opening_rate_paise", 25050}})["id"];
  create_item("Packing", {{"item_type", "SERVICE"}, {"opening_qty_milli", 0}});
  EXPECT_EQ(opening(), 1450500);
  // An inactive item still held its opening stock; an item no longer
  // tracked is no stock the statements value; a price written straight into
  // the file by an import is followed too.
  rice_input["status"] = "INACTIVE";
  ok("update_item", {{"input", rice_input}});
  EXPECT_EQ(opening(), 1450500);
  rice_input["track_inventory"] = false;
  ok("update_item", {{"input", rice_input}});
  EXPECT_EQ(opening(), 250500);
  exec("UPDATE items SET opening_value_paise = 30000 WHERE id = ?1", {oil});
  EXPECT_EQ(opening(), 30000);
  exec("DELETE FROM items WHERE id = ?1", {oil});
  EXPECT_EQ(opening(), 0);

  // The ledger keeps its opening, name, group and status.
  json edit = {{"id", stock}, {"name", "Opening Stock"}, {"group_id", group_id("Direct Expenses")},
               {"party_type", "NONE"}, {"opening_balance_paise", 500}, {"opening_balance_type", "DEBIT"}};
  EXPECT_EQ(err("update_ledger", {{"input", edit}}), "Opening Stock is the items' opening stock: change it on the items");
  edit["opening_balance_paise"] = 0;
  edit["status"] = "INACTIVE";
  EXPECT_EQ(err("update_ledger", {{"input", edit}}), "Opening Stock is the items' opening stock: change it on the items");
  edit["status"] = "ACTIVE";
  ok("update_ledger", {{"input", edit}});  // as it is: allowed
  EXPECT_EQ(err("delete_ledger", {{"id", stock}}), "System ledgers cannot be deleted");
}

TEST_F(TradingFirm, AQuarterAgreesAtEveryStatement) {
  first_quarter();
  // Stock at the quarter's end: 50 bags.
  EXPECT_EQ(valuation("WEIGHTED_AVERAGE", "2024-06-30"), 550000);
  EXPECT_EQ(valuation("FIFO", "2024-06-30"), 600000);

  EXPECT_EQ(tb("2024-06-30"), json::parse(R"([
    ["Canara Bank", 5000000, 0], ["Capital", 0, 6000000], ["Hubli Stores", 2362500, 0],
    ["Input CGST", 30000, 0], ["Input SGST", 30000, 0], ["Mysore Mills", 0, 1260000],
    ["Opening Stock", 1000000, 0], ["Output CGST", 0, 56250], ["Output SGST", 0, 56250],
    ["Purchase", 1200000, 0], ["Sales", 0, 2250000], ["Total", 9622500, 9622500]])"));
  // 22,500 - 12,000 - 10,000 opening + 5,500 closing = 6,000 profit.
  EXPECT_EQ(pl("2024-04-01", "2024-06-30"), json::array({2250000, 1200000, 1000000, 550000, 600000}));
  const json sheet = bs("2024-06-30", "2024-04-01");
  EXPECT_EQ(lines(sheet), json::parse(R"({
    "assets": [["Canara Bank", 5000000], ["Hubli Stores", 2362500], ["Closing Stock", 550000]],
    "liabilities": [["Input CGST", -30000], ["Input SGST", -30000], ["Mysore Mills", 1260000],
                    ["Output CGST", 56250], ["Output SGST", 56250]],
    "equity": [["Capital", 6000000]]})"));
  EXPECT_EQ(sheet["total_assets_paise"], 7912500);
  EXPECT_EQ(sheet["current_period_result_paise"], 600000);
  EXPECT_EQ(sheet["liabilities_plus_equity_paise"], 7912500);
  EXPECT_EQ(sheet["is_balanced"], true);
}

TEST_F(TradingFirm, AYearAndTheNextCloseCarryingTheWholeResult) {
  first_quarter();
  rest_of_the_year();
  EXPECT_EQ(valuation("WEIGHTED_AVERAGE", "2025-03-31"), 1638000);
  EXPECT_EQ(valuation("FIFO", "2025-03-31"), 1690000);

  const json year_end = json::parse(R"([
    ["Canara Bank", 5902500, 0], ["Capital", 0, 6000000], ["Hubli Stores", 2016000, 0],
    ["Input CGST", 95000, 0], ["Input SGST", 95000, 0], ["Mysore Mills", 0, 2730000],
    ["Opening Stock", 1000000, 0], ["Output CGST", 0, 104250], ["Output SGST", 0, 104250],
    ["Purchase", 3800000, 0], ["Sales", 0, 4170000], ["Shop Rent", 200000, 0], ["Total", 13108500, 13108500]])");
  EXPECT_EQ(tb("2025-03-31"), year_end);
  // 41,700 - 40,000 - 10,000 opening + 16,380 closing = 8,080: the ledgers
  // made 1,700 and the stock gained 6,380.
  const json year_pl = pl("2024-04-01", "2025-03-31");
  EXPECT_EQ(year_pl, json::array({4170000, 4000000, 1000000, 1638000, 808000}));
  const json year_bs = bs("2025-03-31", "2024-04-01");
  EXPECT_EQ(year_bs["is_balanced"], true);
  EXPECT_EQ(year_bs["current_period_result_paise"], 808000);

  // The year-end summary judges what the close judges.
  EXPECT_EQ(ok("get_year_end_summary", {{"fyId", fy1}}),
            json::parse(R"({"fy_id":")" + fy1 + R"(","is_balanced":true,"total_debit_paise":13108500,)"
                        R"("total_credit_paise":13108500,"receivables_paise":2016000,"payables_paise":2730000,)"
                        R"("stock_value_paise":1638000,"draft_voucher_count":0,"high_severity_issue_count":0,)"
                        R"("opening_stock_paise":1000000,"opening_debit_paise":5000000,"opening_credit_paise":6000000,)"
                        R"("opening_difference_paise":0})"));

  const json closed = ok("close_financial_year", {{"fyId", fy1}});
  EXPECT_EQ(closed["warnings"], json::array());
  const std::string fy2 = closed["next_fy_id"];
  // The carry: income and expense to zero, the opening stock on to the
  // closing stock, the whole result to the reserves.
  json entries = json::array();
  auto read = company_db().query_all(
      "SELECT l.name, e.debit_paise, e.credit_paise FROM voucher_entries e JOIN vouchers v ON v.id = e.voucher_id"
      " JOIN ledgers l ON l.id = e.ledger_id WHERE v.voucher_type = 'OPENING' AND v.financial_year_id = ?1"
      " ORDER BY l.name",
      {fy2}, [](const db::Row& r) -> Result<json> { return json{TRY(r.text(0)), TRY(r.i64(1)), TRY(r.i64(2))}; });
  ASSERT_TRUE(read.has_value());
  for (json& e : *read) entries.push_back(std::move(e));
  EXPECT_EQ(entries, json::parse(R"([["Opening Stock", 638000, 0], ["Purchase", 0, 3800000],
    ["Reserves / Retained Earnings", 0, 808000], ["Sales", 4170000, 0], ["Shop Rent", 0, 200000]])"));

  // The next year opens with the closing stock and balances on its first day,
  // its balance sheet with no line that no ledger holds but the stock's own.
  const json next_opening = json::parse(R"([
    ["Canara Bank", 5902500, 0], ["Capital", 0, 6000000], ["Hubli Stores", 2016000, 0],
    ["Input CGST", 95000, 0], ["Input SGST", 95000, 0], ["Mysore Mills", 0, 2730000],
    ["Opening Stock", 1638000, 0], ["Output CGST", 0, 104250], ["Output SGST", 0, 104250],
    ["Reserves / Retained Earnings", 0, 808000], ["Total", 9746500, 9746500]])");
  EXPECT_EQ(tb("2025-04-01"), next_opening);
  const json first_day = bs("2025-04-01", "2025-04-01");
  EXPECT_EQ(lines(first_day)["equity"], json::parse(R"([["Capital", 6000000], ["Reserves / Retained Earnings", 808000]])"));
  EXPECT_EQ(lines(first_day)["assets"],
            json::parse(R"([["Canara Bank", 5902500], ["Hubli Stores", 2016000], ["Closing Stock", 1638000]])"));
  EXPECT_EQ(first_day["current_period_result_paise"], 0);
  EXPECT_EQ(first_day["total_assets_paise"], 9556500);
  EXPECT_EQ(first_day["is_balanced"], true);
  // The closed year's statements do not move.
  EXPECT_EQ(tb("2025-03-31"), year_end);
  EXPECT_EQ(pl("2024-04-01", "2025-03-31"), year_pl);
  EXPECT_EQ(bs("2025-03-31", "2024-04-01"), year_bs);

  // The next year: 100 bags sold; 17,000 - 16,380 opening + 3,780 closing = 4,400.
  sell(fy2, "2025-06-20", 100, 17000);
  EXPECT_EQ(valuation("WEIGHTED_AVERAGE", "2026-03-31"), 378000);
  EXPECT_EQ(valuation("FIFO", "2026-03-31"), 390000);
  EXPECT_EQ(pl("2025-04-01", "2026-03-31"), json::array({1700000, 0, 1638000, 378000, 440000}));
  EXPECT_EQ(bs("2026-03-31", "2025-04-01")["is_balanced"], true);
  const json summary = ok("get_year_end_summary", {{"fyId", fy2}});
  EXPECT_EQ(summary["is_balanced"], true);
  EXPECT_EQ(summary["total_debit_paise"], 11531500);
  EXPECT_EQ(summary["stock_value_paise"], 378000);

  const std::string fy3 = ok("close_financial_year", {{"fyId", fy2}})["next_fy_id"];
  const json after_two = json::parse(R"([
    ["Canara Bank", 5902500, 0], ["Capital", 0, 6000000], ["Hubli Stores", 3801000, 0],
    ["Input CGST", 95000, 0], ["Input SGST", 95000, 0], ["Mysore Mills", 0, 2730000],
    ["Opening Stock", 378000, 0], ["Output CGST", 0, 146750], ["Output SGST", 0, 146750],
    ["Reserves / Retained Earnings", 0, 1248000], ["Total", 10271500, 10271500]])");
  EXPECT_EQ(tb("2026-04-01"), after_two);
  EXPECT_EQ(bs("2026-04-01", "2026-04-01")["is_balanced"], true);
  EXPECT_EQ(ok("get_year_end_summary", {{"fyId", fy3}})["is_balanced"], true);

  // Reopening the second year undoes its carry alone.
  ok("reopen_financial_year", {{"fyId", fy2}});
  const json reopened = tb("2026-04-01");
  EXPECT_EQ(reopened[6], json::parse(R"(["Opening Stock", 1638000, 0])"));
  EXPECT_EQ(reopened[9], json::parse(R"(["Reserves / Retained Earnings", 0, 808000])"));
  EXPECT_EQ(reopened[10], json::parse(R"(["Sales", 0, 1700000])"));
  EXPECT_EQ(reopened.back(), json::parse(R"(["Total", 11531500, 11531500])"));
  EXPECT_EQ(bs("2026-04-01", "2025-04-01")["is_balanced"], true);
  // And closes again as before.
  ok("close_financial_year", {{"fyId", fy2}});
  EXPECT_EQ(tb("2026-04-01"), after_two);
}

}  // namespace
}  // namespace korva::testing
