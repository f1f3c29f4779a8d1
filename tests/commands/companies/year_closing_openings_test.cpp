// Books that stay closed: the opening position a close freezes, one writer of
// "Opening Stock", years that never share a day, a balance sheet that
// balances before the old year is closed, and an opening difference named.
//
// What was wrong: after a close every opening could still be changed (an
// item's opening rate, a ledger's opening, the same through the imports),
// so the closed year's statements moved while its carry did not; making an
// item inactive took its opening stock out of the closed years too; the
// OPENING_BALANCES import and any voucher could write "Opening Stock"; a
// year overlapping a closed one let vouchers into its dates; the balance
// sheet of a year whose predecessor was still open was out by that year's
// result; and an opening position entered without its capital was refused at
// the close with no word of why.
//
// The books, in rupees (goods at GST 0):
//   opening: Capital 1,000.00 Cr; Widget 10 at 100.00 (the items' opening
//   stock, 1,000.00)
//   2024-06-15  sold 2 Widgets at 200.00 to Buyer            400.00
// FY 2024-25: income 400 - opening stock 1,000 + closing stock 800 (8 at
// 100.00) = 200.00 profit. Its close carries Sales 400 Dr, Opening Stock
// 200 Cr (1,000 to 800), Reserves 200 Cr.
#include <gtest/gtest.h>

#include "auth/company_gate.h"
#include "commands/tally/tally_import.h"
#include "commands/tally/tally_voucher_import.h"
#include "support/books_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

constexpr const char* kClosed = "The opening position is closed with FY 2024-25: reopen the years to change it";
constexpr const char* kItemsStock =
    "Opening Stock is the items' opening stock and takes no voucher entries: change it on the items";

class StayClosed : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    app.exec("UPDATE companies SET state = 'Karnataka', books_beginning_date = '2024-04-01' WHERE id = ?1",
             {company_id});
    fy1 = year("2024-04-01", "2025-03-31", true);
    capital = ok("create_ledger", {{"input", ledger_input("Capital", "Capital Account", 100000, "CREDIT")}})["id"];
    buyer = add_ledger("Buyer");
    exec("UPDATE ledgers SET state = 'Karnataka' WHERE id = ?1", {buyer});
    widget = create_item("Widget", widget_fields())["id"];
  }

  std::string year(const std::string& start, const std::string& end, bool current = false) {
    const std::string id = new_uuid_v4();
    app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
             " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
             {id, company_id, start, end, current ? 1 : 0, now_rfc3339()});
    return id;
  }

  json ledger_input(const std::string& name, const std::string& group, int64_t opening, const std::string& side) {
    return {{"name", name}, {"group_id", group_id(group)}, {"opening_balance_paise", opening},
            {"opening_balance_type", side}};
  }
  json capital_input(int64_t opening, const std::string& side = "CREDIT", const std::string& status = "ACTIVE") {
    json in = ledger_input("Capital", "Capital Account", opening, side);
    in["id"] = capital;
    in["status"] = status;
    return in;
  }

  static json widget_fields(int64_t qty = 10000, int64_t rate = 10000) {
    return {{"gst_rate_basis_points", 0}, {"track_inventory", true}, {"opening_qty_milli", qty},
            {"opening_rate_paise", rate}};
  }
  json widget_input(json extra = json::object()) {
    json in = item_input("Widget", widget_fields());
    in["id"] = widget;
    in.update(extra);
    return in;
  }

  void sell(const std::string& fy, const std::string& date, int64_t qty, int64_t rate) {
    ok("create_sales_invoice", {{"input",
                                 {{"financial_year_id", fy},
                                  {"voucher_date", date},
                                  {"customer_ledger_id", buyer},
                                  {"place_of_supply", "Karnataka"},
                                  {"status", "POSTED"},
                                  {"lines", {{{"item_id", widget}, {"quantity_scaled", qty * 1000},
                                              {"rate_paise", rate}}}}}}});
  }

  json journal(const std::string& fy, const std::string& date, const std::string& debit, const std::string& credit,
               int64_t amount) {
    return {{"voucher_type", "JOURNAL"},
            {"financial_year_id", fy},
            {"voucher_date", date},
            {"entries", {{{"ledger_id", debit}, {"debit_paise", amount}, {"credit_paise", 0}},
                         {{"ledger_id", credit}, {"debit_paise", 0}, {"credit_paise", amount}}}}};
  }

  // The trial balance as [name, debit, credit] rows, then the two totals.
  json tb(const std::string& as_of) {
    const json t = ok("get_trial_balance", {{"asOfDate", as_of}});
    json rows = json::array();
    for (const json& r : t["rows"]) rows.push_back({r["ledger_name"], r["debit_paise"], r["credit_paise"]});
    rows.push_back({"Total", t["total_debit_paise"], t["total_credit_paise"]});
    return rows;
  }
  int64_t profit(const std::string& from, const std::string& to) {
    return ok("get_profit_and_loss", {{"fromDate", from}, {"toDate", to}})["profit_or_loss_paise"];
  }
  json bs(const std::string& as_of, const std::string& from) {
    return ok("get_balance_sheet", {{"asOfDate", as_of}, {"periodFromDate", from}});
  }
  // Every balance-sheet line as [name, amount], side by side, and the totals.
  static json sheet(const json& s) {
    json out = json::object();
    for (const char* side : {"assets", "liabilities", "equity"}) {
      out[side] = json::array();
      for (const json& l : s[side]) out[side].push_back({l["ledger_name"], l["balance_paise"]});
    }
    out["totals"] = {s["total_assets_paise"], s["liabilities_plus_equity_paise"], s["is_balanced"]};
    return out;
  }
  // What a closed year and the next one show.
  json figures() {
    return {tb("2025-03-31"), tb("2025-04-01"), profit("2024-04-01", "2025-03-31"),
            sheet(bs("2025-03-31", "2024-04-01")), sheet(bs("2025-04-01", "2025-04-01"))};
  }
  // The first error of a data import's commit.
  std::string import_error(const std::string& type, const std::string& mapping_csv, json mapping,
                           const std::string& policy = "UPDATE_ALLOWED_FIELDS") {
    const json r = ok("commit_data_import", {{"importType", type}, {"csvContent", mapping_csv}, {"mapping", mapping},
                                             {"duplicatePolicy", policy}});
    EXPECT_EQ(r["failed_count"], 1) << r.dump();
    return r["errors"].empty() ? "" : r["errors"][0]["reason"].get<std::string>();
  }

  std::string fy1, capital, buyer, widget;
};

// ---- 1: a close freezes the opening position ----

TEST_F(StayClosed, ACloseFreezesTheOpeningPositionUntilTheYearsAreReopened) {
  sell(fy1, "2024-06-15", 2, 20000);
  const std::string deposit = ok("create_ledger", {{"input", ledger_input("Deposit", "Current Assets", 5000, "DEBIT")}})["id"];
  ok("update_ledger", {{"input", capital_input(105000)}});
  const std::string fy2 = ok("close_financial_year", {{"fyId", fy1}})["next_fy_id"];

  const json closed = json::parse(R"([
    [["Buyer", 40000, 0], ["Capital", 0, 105000], ["Deposit", 5000, 0], ["Opening Stock", 100000, 0],
     ["Sales", 0, 40000], ["Total", 145000, 145000]],
    [["Buyer", 40000, 0], ["Capital", 0, 105000], ["Deposit", 5000, 0], ["Opening Stock", 80000, 0],
     ["Reserves / Retained Earnings", 0, 20000], ["Total", 125000, 125000]],
    20000,
    {"assets": [["Buyer", 40000], ["Deposit", 5000], ["Closing Stock", 80000]], "liabilities": [],
     "equity": [["Capital", 105000]], "totals": [125000, 125000, true]},
    {"assets": [["Buyer", 40000], ["Deposit", 5000], ["Closing Stock", 80000]], "liabilities": [],
     "equity": [["Capital", 105000], ["Reserves / Retained Earnings", 20000]], "totals": [125000, 125000, true]}
  ])");
  ASSERT_EQ(figures(), closed);

  // Every writer of an opening is refused, each path in its own words.
  struct Case {
    std::string name, command;
    json args;
  };
  const std::vector<Case> refused = {
      {"the item's opening rate", "update_item", {{"input", widget_input({{"opening_rate_paise", 15000}})}}},
      {"the item's opening quantity", "update_item", {{"input", widget_input({{"opening_qty_milli", 12000}})}}},
      {"the item's stock tracking", "update_item", {{"input", widget_input({{"track_inventory", false}})}}},
      {"the item made a service", "update_item", {{"input", widget_input({{"item_type", "SERVICE"}})}}},
      {"a new item with an opening", "create_item", {{"input", item_input("Lamp", widget_fields(1000, 500))}}},
      {"a new ledger with an opening", "create_ledger",
       {{"input", ledger_input("Old Loan", "Loans", 50000, "CREDIT")}}},
      {"a ledger's opening amount", "update_ledger", {{"input", capital_input(120000)}}},
      {"a ledger's opening side", "update_ledger", {{"input", capital_input(105000, "DEBIT")}}},
      {"a ledger with an opening made inactive", "update_ledger",
       {{"input", capital_input(105000, "CREDIT", "INACTIVE")}}},
      {"a ledger with an opening deleted", "delete_ledger", {{"id", deposit}}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(err(c.command, c.args), kClosed);
  }
  // The same through the imports.
  EXPECT_EQ(import_error("OPENING_STOCK", "item,qty,rate\nWidget,10,150\n",
                         {{"item", "item"}, {"opening_qty", "qty"}, {"opening_rate", "rate"}}),
            kClosed);
  EXPECT_EQ(import_error("OPENING_BALANCES", "ledger,amount,side\nCapital,1200,CREDIT\n",
                         {{"ledger", "ledger"}, {"opening_balance", "amount"}, {"dr_cr", "side"}}),
            kClosed);
  EXPECT_EQ(import_error("ITEMS", "name,unit,rate\nWidget,NOS,150\n",
                         {{"name", "name"}, {"unit", "unit"}, {"opening_rate", "rate"}}),
            kClosed);
  EXPECT_EQ(import_error("LEDGERS", "name,group,amount\nCapital,Capital Account,1200\n",
                         {{"name", "name"}, {"group", "group"}, {"opening_balance", "amount"}}),
            kClosed);
  EXPECT_EQ(figures(), closed);

  // What changes no figure still goes: a new name, a new ledger without an
  // opening, the item made inactive (it held its stock in the closed year).
  ok("update_item", {{"input", widget_input({{"name", "Widget (old)"}, {"status", "INACTIVE"}})}});
  ok("create_ledger", {{"input", ledger_input("Old Loan", "Loans", 0, "CREDIT")}});
  EXPECT_EQ(figures(), closed);
  EXPECT_EQ(ok("get_stock_valuation_report", {{"method", "WEIGHTED_AVERAGE"}, {"asOfDate", "2025-04-01"}})[0]
                ["valuation_paise"],
            80000);

  // Reopened from the first year, the openings are the user's again; closing
  // again carries the new figures: 400 - 1,500 + 1,200 (8 at 150.00) = 100.
  ok("reopen_financial_year", {{"fyId", fy1}});
  ok("update_item", {{"input", widget_input({{"opening_rate_paise", 15000}})}});
  ok("update_ledger", {{"input", capital_input(155000)}});
  EXPECT_EQ(profit("2024-04-01", "2025-03-31"), 10000);
  EXPECT_EQ(ok("close_financial_year", {{"fyId", fy1}})["next_fy_id"], fy2);
  EXPECT_EQ(tb("2025-04-01"), json::parse(R"([["Buyer", 40000, 0], ["Capital", 0, 155000], ["Deposit", 5000, 0],
    ["Opening Stock", 120000, 0], ["Reserves / Retained Earnings", 0, 10000], ["Total", 165000, 165000]])"));
  EXPECT_EQ(err("update_item", {{"input", widget_input({{"opening_rate_paise", 10000}})}}), kClosed);
}

// The lock date freezes the opening position once it reaches the books'
// first day, with its own text.
TEST_F(StayClosed, ALockDateOnTheBooksFirstDayFreezesTheOpeningPositionToo) {
  const std::string locked =
      "The opening position is locked by the accounting lock date (2024-04-01): an Owner/Admin must move or clear "
      "the lock date first";
  ok("set_accounting_lock_date", {{"lockDate", "2024-04-01"}});
  EXPECT_EQ(err("update_item", {{"input", widget_input({{"opening_rate_paise", 15000}})}}), locked);
  EXPECT_EQ(err("update_ledger", {{"input", capital_input(90000)}}), locked);
  // The day before the books begin locks no opening.
  ok("set_accounting_lock_date", {{"lockDate", "2024-03-31"}});
  ok("update_item", {{"input", widget_input({{"opening_rate_paise", 15000}})}});
  ok("update_ledger", {{"input", capital_input(150000)}});
}

// An item without an opening whose stock moved in a closed year keeps being
// stock; one whose stock moved only after it may stop.
TEST_F(StayClosed, AnItemWhoseStockAClosedYearHoldsKeepsItsTypeAndTracking) {
  sell(fy1, "2024-06-15", 2, 20000);
  const std::string gadget = create_item("Gadget", {{"gst_rate_basis_points", 0}, {"track_inventory", true}})["id"];
  ok("create_stock_adjustment", {{"input",
                                  {{"financial_year_id", fy1},
                                   {"voucher_date", "2024-07-01"},
                                   {"item_id", gadget},
                                   {"quantity_scaled", 5000},
                                   {"mode", "INCREASE"},
                                   {"reason", "Found in the store"}}}});
  const std::string spare = create_item("Spare", {{"gst_rate_basis_points", 0}, {"track_inventory", true}})["id"];
  ok("close_financial_year", {{"fyId", fy1}});
  json untracked = item_input("Gadget", {{"gst_rate_basis_points", 0}, {"track_inventory", false}});
  untracked["id"] = gadget;
  EXPECT_EQ(err("update_item", {{"input", untracked}}),
            "Gadget's stock counts in FY 2024-25, which is closed: reopen the years to change its type or stock "
            "tracking");
  json service = item_input("Spare", {{"item_type", "SERVICE"}, {"gst_rate_basis_points", 0}});
  service["id"] = spare;
  ok("update_item", {{"input", service}});
}

// ---- 2: only the items and the carry write "Opening Stock" ----

TEST_F(StayClosed, OnlyTheItemsAndTheCarryWriteOpeningStock) {
  const std::string stock = ledger_id("Opening Stock");
  const std::string cash = ledger_id("Cash");
  const json before = tb("2025-03-31");
  ASSERT_EQ(before, json::parse(R"([["Capital", 0, 100000], ["Opening Stock", 100000, 0], ["Total", 100000, 100000]])"));

  // The OPENING_BALANCES row fails, naming the items' own import.
  EXPECT_EQ(import_error("OPENING_BALANCES", "ledger,amount,side\nOpening Stock,250,CREDIT\n",
                         {{"ledger", "ledger"}, {"opening_balance", "amount"}, {"dr_cr", "side"}}, "CREATE_ONLY"),
            "Opening Stock is the items' opening stock: import it as the items' OPENING_STOCK");

  // No voucher takes an entry there, on any voucher path.
  EXPECT_EQ(err("create_simple_voucher", {{"input", journal(fy1, "2024-05-01", stock, capital, 10000)}}), kItemsStock);
  json payment = journal(fy1, "2024-05-01", stock, cash, 10000);
  payment["voucher_type"] = "PAYMENT";
  EXPECT_EQ(err("create_simple_voucher", {{"input", payment}}), kItemsStock);
  json receipt = journal(fy1, "2024-05-01", cash, stock, 10000);
  receipt["voucher_type"] = "RECEIPT";
  EXPECT_EQ(err("create_simple_voucher", {{"input", receipt}}), kItemsStock);
  // An edit of a journal that brings it in.
  const std::string j = ok("create_simple_voucher", {{"input", journal(fy1, "2024-05-01", buyer, capital, 10000)}})["id"];
  EXPECT_EQ(err("update_simple_voucher", {{"id", j}, {"input", journal(fy1, "2024-05-01", stock, capital, 10000)}}),
            kItemsStock);
  ok("cancel_voucher", {{"id", j}});
  // The voucher CSV import.
  const json csv = ok("commit_voucher_import",
                      {{"financialYearId", fy1},
                       {"csvContent",
                        "voucher_type,voucher_number,date,ledger,debit,credit\n"
                        "JOURNAL,J-9,2024-05-02,Opening Stock,100,\nJOURNAL,J-9,2024-05-02,Capital,,100\n"}});
  ASSERT_EQ(csv["errors"].size(), 1u) << csv.dump();
  EXPECT_NE(csv["errors"][0]["reason"].get<std::string>().find(kItemsStock), std::string::npos) << csv.dump();
  // The Tally voucher import: a file's "Opening Stock" is the file's own
  // ledger ("Opening Stock (own)" here), never the items' system ledger, so
  // a voucher naming it without that ledger in the books is skipped.
  TallyData data;
  TallyVoucher v;
  v.voucher_type = VoucherType::Journal;
  v.tally_voucher_type = "Journal";
  v.voucher_number = "T-1";
  v.voucher_date = "2024-05-03";
  v.ledger_entries = {{"Opening Stock", Money(10000), Money(0)}, {"Capital", Money(0), Money(10000)}};
  data.vouchers.push_back(v);
  auto conn = open_company_db(app.state(), company_id);
  ASSERT_TRUE(conn.has_value());
  const auto summary =
      execute_tally_import(*conn, company_id, data, "SKIP", {}, TallyVoucherTarget{{{fy1, "2024-04-01", "2025-03-31", false}}, std::nullopt});
  ASSERT_TRUE(summary.has_value()) << summary.error().debug();
  EXPECT_EQ(summary->vouchers_created, 0);
  ASSERT_EQ(summary->warnings.size(), 1u);
  EXPECT_NE(summary->warnings[0].find("'Opening Stock' not found"), std::string::npos) << summary->warnings[0];

  EXPECT_EQ(tb("2025-03-31"), before);
  EXPECT_EQ(count("SELECT opening_balance_paise FROM ledgers WHERE id = ?1", {stock}), 100000);
}

// A Tally masters file read after a close: the seeded Cash ledger would take
// the file's opening, and an item a negative one, both behind the items' and
// ledgers' own checks. Each is left out with a word on the result.
TEST_F(StayClosed, ATallyMastersFileLeavesAFinalOpeningPositionAsItIs) {
  sell(fy1, "2024-06-15", 2, 20000);
  ok("close_financial_year", {{"fyId", fy1}});
  const json before = figures();

  TallyData data;
  TallyLedger cash;
  cash.name = "Cash";
  cash.parent = "Cash-in-Hand";
  cash.opening_balance_paise = Money(-50000);
  data.ledgers.push_back(cash);
  TallyStockItem lamp;
  lamp.name = "Lamp";
  lamp.unit = "NOS";
  lamp.opening_qty_milli = Quantity(-2000);
  lamp.opening_rate_paise = Money(5000);
  data.items.push_back(lamp);
  auto conn = open_company_db(app.state(), company_id);
  ASSERT_TRUE(conn.has_value());
  const auto summary = execute_tally_import(*conn, company_id, data, "SKIP", {}, std::nullopt);
  ASSERT_TRUE(summary.has_value()) << summary.error().debug();
  const json warnings = summary->warnings;
  EXPECT_NE(warnings.dump().find("'Cash' already exists with another opening balance"), std::string::npos)
      << warnings.dump();
  EXPECT_NE(warnings.dump().find(std::string("opening not imported: ") + kClosed), std::string::npos)
      << warnings.dump();
  EXPECT_EQ(figures(), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE opening_qty_milli <> 0 AND name = 'Lamp'"), 0);
}

// ---- 3: years never overlap ----

TEST_F(StayClosed, YearsNeverOverlapAndNoVoucherEntersAClosedYearsDates) {
  const std::string overlap =
      "These dates overlap FY 2024-25 (01-04-2024 to 31-03-2025): a day can belong to one financial year only";
  auto input = [&](const std::string& start, const std::string& end) {
    return json{{"input", {{"company_id", company_id}, {"start_date", start}, {"end_date", end}}}};
  };
  for (const auto& [start, end] : std::vector<std::pair<std::string, std::string>>{
           {"2024-10-01", "2025-09-30"}, {"2024-04-01", "2025-03-31"}, {"2023-04-01", "2024-04-01"},
           {"2024-06-01", "2024-06-30"}, {"2023-01-01", "2026-12-31"}}) {
    SCOPED_TRACE(start + " to " + end);
    EXPECT_EQ(app.err("create_financial_year", input(start, end)), overlap);
  }
  app.ok("create_financial_year", input("2025-04-01", "2026-03-31"));
  app.ok("create_financial_year", input("2023-04-01", "2024-03-31"));

  // A year overlapping another, kept from before overlaps were refused: no
  // voucher posted through it is dated inside the closed year.
  sell(fy1, "2024-06-15", 2, 20000);
  const std::string legacy = year("2024-10-01", "2025-09-30");
  const std::string early = ok("create_simple_voucher", {{"input", journal(legacy, "2025-01-15", buyer, capital, 100)}})["id"];
  ok("close_financial_year", {{"fyId", fy1}});
  ASSERT_EQ(profit("2024-04-01", "2025-03-31"), 20000);
  const std::string refusal = "Voucher date falls in FY 2024-25, which is closed";
  EXPECT_EQ(err("create_sales_invoice", {{"input",
                                          {{"financial_year_id", legacy},
                                           {"voucher_date", "2025-02-01"},
                                           {"customer_ledger_id", buyer},
                                           {"place_of_supply", "Karnataka"},
                                           {"status", "POSTED"},
                                           {"lines", {{{"item_id", widget}, {"quantity_scaled", 1000},
                                                       {"rate_paise", 5000}}}}}}}),
            refusal);
  EXPECT_EQ(err("update_simple_voucher", {{"id", early}, {"input", journal(legacy, "2025-01-15", buyer, capital, 200)}}),
            refusal);
  EXPECT_EQ(err("cancel_voucher", {{"id", early}}), refusal);
  EXPECT_EQ(profit("2024-04-01", "2025-03-31"), 20000);
  // After the closed year's end it posts.
  ok("create_simple_voucher", {{"input", journal(legacy, "2025-04-10", buyer, capital, 100)}});
}

// ---- 4: the balance sheet balances while the old year is still open ----

TEST_F(StayClosed, TheBalanceSheetBalancesWhileTheOldYearIsOpenAndTheCloseMovesItsLine) {
  sell(fy1, "2024-06-15", 2, 20000);
  // FY 2025-26, FY 2024-25 not closed: its 200.00 (400 of sales, the stock
  // 1,000 down to 800) stands on one equity line.
  const json open = json::parse(R"({
    "assets": [["Buyer", 40000], ["Closing Stock", 80000]], "liabilities": [],
    "equity": [["Capital", 100000], ["Profit & Loss brought forward", 20000]], "totals": [120000, 120000, true]})");
  EXPECT_EQ(sheet(bs("2025-04-30", "2025-04-01")), open);
  // A period within the year brings forward the part of the year before it.
  const json quarter = sheet(bs("2025-03-31", "2025-01-01"));
  EXPECT_EQ(quarter["equity"], json::parse(R"([["Capital", 100000], ["Profit & Loss brought forward", 20000]])"));
  EXPECT_EQ(quarter["totals"], json::parse("[120000, 120000, true]"));

  // The close moves the line into the reserves; no total changes.
  ok("close_financial_year", {{"fyId", fy1}});
  json closed = open;
  closed["equity"] = json::parse(R"([["Capital", 100000], ["Reserves / Retained Earnings", 20000]])");
  EXPECT_EQ(sheet(bs("2025-04-30", "2025-04-01")), closed);
}

// ---- 5: an opening difference is named ----

TEST_F(StayClosed, AnOpeningDifferenceIsNamedInTheTrialBalanceTheSummaryAndTheClose) {
  sell(fy1, "2024-06-15", 2, 20000);
  // A newcomer's capital that leaves the stock out.
  ok("update_ledger", {{"input", capital_input(0)}});
  const json t = ok("get_trial_balance", {{"asOfDate", "2025-03-31"}});
  EXPECT_EQ(t["total_debit_paise"], 140000);
  EXPECT_EQ(t["total_credit_paise"], 40000);
  const json opening = {t["opening_stock_paise"], t["opening_debit_paise"], t["opening_credit_paise"],
                        t["opening_difference_paise"]};
  EXPECT_EQ(opening, json::parse("[100000, 0, 0, 100000]"));
  const json summary = ok("get_year_end_summary", {{"fyId", fy1}});
  EXPECT_EQ((json{summary["opening_stock_paise"], summary["opening_debit_paise"], summary["opening_credit_paise"],
                  summary["opening_difference_paise"]}),
            opening);
  const std::string unbalanced = "Cannot close: trial balance is not balanced as of the financial year end date: ";
  EXPECT_EQ(err("close_financial_year", {{"fyId", fy1}}),
            unbalanced + "the opening balances differ by ₹1,000.00 Dr (the items' opening stock ₹1,000.00, the "
                         "ledgers' openings ₹0.00 Dr / ₹0.00 Cr): enter the capital that includes the opening stock");

  // A capital of 600.00 leaves 400.00; one of 1,500.00 is 500.00 over.
  ok("update_ledger", {{"input", capital_input(60000)}});
  EXPECT_EQ(err("close_financial_year", {{"fyId", fy1}}),
            unbalanced + "the opening balances differ by ₹400.00 Dr (the items' opening stock ₹1,000.00, the "
                         "ledgers' openings ₹0.00 Dr / ₹600.00 Cr): enter the capital that includes the opening stock");
  ok("update_ledger", {{"input", capital_input(150000)}});
  EXPECT_EQ(err("close_financial_year", {{"fyId", fy1}}),
            unbalanced + "the opening balances differ by ₹500.00 Cr (the items' opening stock ₹1,000.00, the "
                         "ledgers' openings ₹0.00 Dr / ₹1,500.00 Cr): enter the items' opening stock, or the debit "
                         "openings the capital stands for");

  // With the capital that includes the stock there is none, and the year closes.
  ok("update_ledger", {{"input", capital_input(100000)}});
  EXPECT_EQ(ok("get_trial_balance", {{"asOfDate", "2025-03-31"}})["opening_difference_paise"], 0);
  ok("close_financial_year", {{"fyId", fy1}});
}

}  // namespace
}  // namespace korva::testing
