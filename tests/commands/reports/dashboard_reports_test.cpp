// The dashboard, MIS, profitability and marketplace commands through the
// dispatcher on one small set of books: the records in field order, the
// dashboard's steps (which read the from-date and which only the to-date),
// the summary's value-tree form beside its reply form, the MIS columns (tax
// is the party total less the named ledger, freight and round-off land in
// it), exact ledger names, the margin's truncation and refusals, the method
// checked after the revenue, the marketplace's distinct vouchers per source,
// and who may run them.
#include "commands/reports/dashboard_reports.h"

#include <gtest/gtest.h>

#include <climits>

#include "engine/engine_fixture.h"
#include "reports/dashboard_summary.h"
#include "reports/mis_reports.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

constexpr const char* kMethodText = "Valuation method must be one of: FIFO, WEIGHTED_AVERAGE";

// The books, whole year 2024-25:
//   S1 SALES 2024-05-10  Asha Dr 11800 / Sales Cr 10000 / Output IGST Cr 1800, sells 2 Pen; bill 11800
//   P1 PURCHASE 05-12    Purchase Dr 4000 / Input IGST Dr 720 / Bharat Cr 4720; bill 4720
//   R1 RECEIPT 06-05     Cash Dr 5000 / Asha Cr 5000, settles 5000 of S1's bill
//   S2 SALES 06-15       Asha Dr 5100 / Sales Cr 5000 / Round Off Cr 100
//   S3 SALES 06-20       Cash Dr 2000 / Sales Cr 2000 (a cash sale: no party line)
//   S4 SALES 06-21 DRAFT Asha Dr 9999 / Sales Cr 9999
//   N1 CREDIT_NOTE 06-25 Sales Dr 1000 / Asha Cr 1000
//   J1 JOURNAL 07-01     Asha Dr 4000 / Web Sales Cr 4000 (a ledger of a group under Sales Accounts)
// Asha owes her ledger balance, 149.00: S1's open 68.00 less N1's 10.00,
// and S2 (planted without a bill) and J1 as amounts on account.
// Ledgers: HDFC (Bank Accounts, opening 100000 Dr), Branch (a group under
// Bank Accounts, opening 50000 Dr). Items: Pen, 10 units worth 5000 at
// opening, reorder level 20 units; Ink, 1 unit adjusted in without a line.
class DashboardReports : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    asha = add_ledger("Asha Stores", "Sundry Debtors", "CUSTOMER");
    bharat = add_ledger("Bharat Supplies", "Sundry Creditors", "SUPPLIER");
    const std::string output_gst = ledger_id("Output IGST");
    const std::string input_gst = ledger_id("Input IGST");
    const std::string round_off = ledger_id("Round Off");
    const std::string purchase = ledger_id("Purchase");
    exec("UPDATE ledgers SET opening_balance_paise = 100000, opening_balance_type = 'DEBIT' WHERE id = ?1",
         {add_ledger("HDFC", "Bank Accounts", "NONE")});
    sub_group("Branch Banks", "Bank Accounts", "ASSET");
    exec("UPDATE ledgers SET opening_balance_paise = 50000, opening_balance_type = 'DEBIT' WHERE id = ?1",
         {add_ledger("Branch", "Branch Banks", "NONE")});
    sub_group("Online Sales", "Sales Accounts", "INCOME");
    const std::string web = add_ledger("Web Sales", "Online Sales", "NONE");

    s1 = posted("SALES", "S1", "2024-05-10", {{asha, 11800, 0}, {sales, 0, 10000}, {output_gst, 0, 1800}});
    p1 = posted("PURCHASE", "P1", "2024-05-12", {{purchase, 4000, 0}, {input_gst, 720, 0}, {bharat, 0, 4720}});
    const std::string r1 = posted("RECEIPT", "R1", "2024-06-05", {{cash, 5000, 0}, {asha, 0, 5000}});
    s2 = posted("SALES", "S2", "2024-06-15", {{asha, 5100, 0}, {sales, 0, 5000}, {round_off, 0, 100}});
    s3 = posted("SALES", "S3", "2024-06-20", {{cash, 2000, 0}, {sales, 0, 2000}});
    s4 = posted("SALES", "S4", "2024-06-21", {{asha, 9999, 0}, {sales, 0, 9999}}, "DRAFT");
    posted("CREDIT_NOTE", "N1", "2024-06-25", {{sales, 1000, 0}, {asha, 0, 1000}});
    posted("JOURNAL", "J1", "2024-07-01", {{asha, 4000, 0}, {web, 0, 4000}});

    const std::string bill = new_ref(asha, s1, "2024-05-10", 11800);
    new_ref(bharat, p1, "2024-05-12", 4720);
    exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
         " source_voucher_id, against_bill_id, amount_paise, created_at)"
         " VALUES (?1, ?2, ?3, 'AGAINST_REF', 'S1', ?4, ?5, 5000, ?6)",
         {new_uuid_v4(), company_id, asha, r1, bill, now_rfc3339()});

    exec("UPDATE items SET opening_qty_milli = 10000, opening_value_paise = 5000, reorder_level_milli = 20000"
         " WHERE id = ?1",
         {pen});
    movement(s1, pen, "SALE_OUT", 2000, "2024-05-10");
    const std::string ink = add_item("Ink");
    movement(posted("STOCK_JOURNAL", "SJ1", "2024-05-20", {}), ink, "ADJUSTMENT_IN", 1000, "2024-05-20");
  }

  struct Line {
    std::string ledger;
    int64_t debit, credit;
  };
  std::string posted(const std::string& type, const std::string& number, const std::string& date,
                     const std::vector<Line>& lines, const std::string& status = "POSTED") {
    const std::string v = add_voucher(type, number, date, status);
    int order = 0;
    for (const Line& l : lines) add_entry(v, l.ledger, l.debit, l.credit, std::nullopt, order++);
    return v;
  }

  void sub_group(const std::string& name, const std::string& parent, const std::string& nature) {
    exec("INSERT INTO account_groups (id, company_id, name, nature, parent_id, created_at)"
         " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
         {new_uuid_v4(), company_id, name, nature, group_id(parent), now_rfc3339()});
  }

  std::string new_ref(const std::string& party, const std::string& voucher, const std::string& date, int64_t amount) {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
         " due_date, source_voucher_id, amount_paise, created_at) VALUES (?1, ?2, ?3, 'NEW_REF', ?4, ?5, ?5, ?4, ?6, ?7)",
         {id, company_id, party, voucher, date, amount, now_rfc3339()});
    return id;
  }

  void movement(const std::string& voucher, const std::string& item, const std::string& type, int64_t qty,
                const std::string& date) {
    exec("INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
         " created_at, godown_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
         {new_uuid_v4(), voucher, item, type, qty, date, now_rfc3339(), main_godown});
  }

  // A marketplace record of `source` pointing to `voucher`.
  void marketplace_record(const std::string& source, const std::optional<std::string>& voucher) {
    if (session.empty()) {
      session = new_uuid_v4();
      exec("INSERT INTO ecommerce_import_sessions (id, company_id, source, file_label, content_hash, imported_at)"
           " VALUES (?1, ?2, 'AMAZON', 'orders.csv', 'hash', ?3)",
           {session, company_id, now_rfc3339()});
    }
    exec("INSERT INTO ecommerce_normalized_records (id, company_id, import_session_id, source, record_type,"
         " order_reference, order_date, external_sku, quantity_scaled, taxable_value_paise, posted_voucher_id,"
         " created_at) VALUES (?1, ?2, ?3, ?4, 'ORDER', 'o', '2024-05-10', 'sku', 1000, 100, ?5, ?6)",
         {new_uuid_v4(), company_id, session, source, voucher, now_rfc3339()});
  }

  json period(const std::string& from, const std::string& to) { return {{"fromDate", from}, {"toDate", to}}; }
  std::string body(std::string_view command, json args) {
    Reply r = app.call(command, with_company(std::move(args)));
    EXPECT_TRUE(r.ok) << r.body;
    return r.body;
  }

  std::string asha, bharat, s1, p1, s2, s3, s4, session;
};

ojson mis_row(const char* period, int64_t taxable, int64_t tax, int64_t total, int64_t count) {
  return {{"period", period}, {"taxable_paise", taxable}, {"tax_paise", tax}, {"total_paise", total},
          {"voucher_count", count}};
}

// ---- the dashboard summary ----

TEST_F(DashboardReports, SummaryOfTheYearInFieldOrder) {
  const ojson expected = {{"period_from", "2024-04-01"},
                          {"period_to", "2025-03-31"},
                          {"total_sales_paise", 17000},
                          {"total_purchases_paise", 4000},
                          {"receivables_paise", 14900},
                          {"payables_paise", 4720},
                          {"cash_and_bank_paise", 107000},
                          {"stock_value_paise", 4000},
                          {"stock_value_has_estimates", true},
                          {"low_stock_item_count", 1},
                          {"stock_value_items_being_completed", 0}};
  EXPECT_EQ(body("get_dashboard_summary", period("2024-04-01", "2025-03-31")), expected.dump());
}

TEST_F(DashboardReports, OnlyTurnoverReadsTheFromDate) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    int64_t sales, purchases, receivables, cash_and_bank;
  };
  const Case cases[] = {
      {"June", "2024-06-01", "2024-06-30", 7000, 0, 10900, 107000},
      // Before the receipt: S1's bill still whole, no cash yet.
      {"from after to", "2025-01-01", "2024-05-31", 0, 0, 11800, 100000},
      {"a malformed date", "someday", "2025-03-31", 0, 0, 14900, 107000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json s = ok("get_dashboard_summary", period(c.from, c.to));
    EXPECT_EQ(s["period_from"], c.from);
    EXPECT_EQ(s["period_to"], c.to);
    EXPECT_EQ(s["total_sales_paise"], c.sales);
    EXPECT_EQ(s["total_purchases_paise"], c.purchases);
    EXPECT_EQ(s["receivables_paise"], c.receivables);
    EXPECT_EQ(s["payables_paise"], 4720);
    EXPECT_EQ(s["cash_and_bank_paise"], c.cash_and_bank);
    EXPECT_EQ(s["low_stock_item_count"], 1);  // no date bounds it
  }
}

TEST_F(DashboardReports, SummaryValueTreeGolden) {
  // The Team Mode company summary: the reply's keys and JSON types, keys in
  // ascending byte order.
  auto summary = compute_dashboard_summary(conn, "2024-04-01", "2025-03-31");
  ASSERT_TRUE(summary) << summary.error().debug();
  EXPECT_EQ(value_tree(*summary),
            R"({"cash_and_bank_paise":107000,"low_stock_item_count":1,"payables_paise":4720,)"
            R"("period_from":"2024-04-01","period_to":"2025-03-31","receivables_paise":14900,)"
            R"("stock_value_has_estimates":true,"stock_value_items_being_completed":0,"stock_value_paise":4000,)"
            R"("total_purchases_paise":4000,)"
            R"("total_sales_paise":17000})");
  EXPECT_EQ(json::parse(*value_tree(*summary)),
            json::parse(body("get_dashboard_summary", period("2024-04-01", "2025-03-31"))));
}

TEST_F(DashboardReports, ABooklessCompanyFollowsItsOpeningsAlone) {
  const std::string other = app.add_company({.name = "Empty Co", .with_file = true, .owner = owner_id});
  const json args = {{"companyId", other}, {"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}};
  const json s = app.ok("get_dashboard_summary", args);
  EXPECT_EQ(s["total_sales_paise"], 0);
  EXPECT_EQ(s["receivables_paise"], 0);
  EXPECT_EQ(s["stock_value_paise"], 0);
  EXPECT_EQ(s["stock_value_has_estimates"], false);
  EXPECT_EQ(app.ok("get_sales_mis", args), json::array());
  EXPECT_EQ(app.ok("get_marketplace_sales_summary", args), json::array());
  json p = args;
  p["method"] = "FIFO";
  const json profit = app.ok("get_profitability_report", p);
  EXPECT_EQ(profit["revenue_paise"], 0);
  EXPECT_EQ(profit["gross_margin_basis_points"], 0);
}

// ---- MIS ----

TEST_F(DashboardReports, MisTaxIsThePartyTotalLessTheNamedLedger) {
  // June: S2 puts its round-off into tax; S3 has no party line, so its
  // taxable amount enters tax with a minus sign. The draft S4 is not there.
  EXPECT_EQ(body("get_sales_mis", period("2024-04-01", "2025-03-31")),
            ojson({mis_row("2024-05", 10000, 1800, 11800, 1), mis_row("2024-06", 7000, -1900, 5100, 2)}).dump());
  EXPECT_EQ(body("get_purchase_mis", period("2024-04-01", "2025-03-31")),
            ojson({mis_row("2024-05", 4000, 720, 4720, 1)}).dump());
  EXPECT_EQ(ok("get_sales_mis", period("2024-06-16", "2024-06-30")),
            json::parse(ojson({mis_row("2024-06", 2000, -2000, 0, 1)}).dump()));
  EXPECT_EQ(ok("get_sales_mis", period("2024-07-01", "2024-06-01")), json::array());
}

TEST_F(DashboardReports, TurnoverAndMisMatchTheLedgerNameExactly) {
  // Renamed in lower case, "sales" no longer counts as the Sales ledger;
  // revenue still counts it, by its group.
  exec("UPDATE ledgers SET name = 'sales' WHERE id = ?1", {sales});
  const json year = period("2024-04-01", "2025-03-31");
  EXPECT_EQ(ok("get_dashboard_summary", year)["total_sales_paise"], 0);
  EXPECT_EQ(ok("get_sales_mis", year)[0]["taxable_paise"], 0);
  json p = year;
  p["method"] = "FIFO";
  EXPECT_EQ(ok("get_profitability_report", p)["revenue_paise"], 20000);
}

// ---- profitability ----

TEST_F(DashboardReports, ProfitabilityInFieldOrder) {
  // Revenue: Sales 17000 less the credit note's 1000, and Web Sales 4000 under
  // a group below Sales Accounts. COGS: 2 of 10 opening Pens worth 5000.
  for (const std::string method : {"FIFO", "WEIGHTED_AVERAGE"}) {
    SCOPED_TRACE(method);
    const ojson expected = {{"from_date", "2024-04-01"},      {"to_date", "2025-03-31"},
                            {"method", method},               {"revenue_paise", 20000},
                            {"cogs_paise", 1000},             {"gross_profit_paise", 19000},
                            {"gross_margin_basis_points", 9500}, {"has_estimated_cogs", false},
                            {"has_negative_stock_movements", false}};
    EXPECT_EQ(body("get_profitability_report",
                   {{"method", method}, {"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}}),
              expected.dump());
  }
}

TEST(GrossMargin, TruncatesTowardZeroAndRefusesBeyond64Bits) {
  struct Case {
    int64_t profit, revenue;
    std::optional<int64_t> margin;  // none: refused
  };
  const Case cases[] = {
      {100, 300, 3333},   {-100, 300, -3333}, {-1, 3, -3333},         {200, 300, 6666},
      {100, 0, 0},        {100, -300, 0},     {0, 300, 0},            {INT64_MAX, INT64_MAX, 10000},
      {INT64_MAX, 1, std::nullopt},           {INT64_MIN, 1, std::nullopt}, {INT64_MAX, 10000, INT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.profit) + " / " + std::to_string(c.revenue));
    const auto m = gross_margin_basis_points(Money(c.profit), Money(c.revenue));
    if (c.margin) {
      ASSERT_TRUE(m) << m.error().debug();
      EXPECT_EQ(*m, *c.margin);
    } else {
      ASSERT_FALSE(m);
      EXPECT_EQ(m.error().message(), "Gross margin is too large to report");
    }
  }
}

TEST_F(DashboardReports, TheMethodIsCheckedAfterTheRevenue) {
  for (const char* method : {"fifo", "Weighted_Average", ""}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(err("get_profitability_report", {{"method", method}, {"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}}),
              kMethodText);
  }
  // A revenue that SQLite cannot sum fails first, whatever the method.
  posted("JOURNAL", "BIG", "2024-08-01", {{asha, 0, INT64_MAX}, {sales, 0, INT64_MAX}});
  EXPECT_EQ(err("get_profitability_report", {{"method", "fifo"}, {"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}}),
            "The totals are too large to report");
}

// ---- marketplace ----

TEST_F(DashboardReports, MarketplaceCountsDistinctPostedVouchersPerSource) {
  marketplace_record("FLIPKART", s1);
  marketplace_record("AMAZON", s1);   // under both sources
  marketplace_record("AMAZON", s1);   // twice by one source: once
  marketplace_record("AMAZON", s2);
  marketplace_record("AMAZON", s4);   // a draft
  marketplace_record("AMAZON", std::nullopt);
  marketplace_record("MEESHO", posted("SALES", "E1", "2024-08-01", {}));  // no entries: no total, not counted
  marketplace_record("SHOPIFY", p1);  // every type counts: its credits
  const ojson expected = {{{"source", "AMAZON"}, {"order_count", 2}, {"total_paise", 11800 + 5100}},
                          {{"source", "FLIPKART"}, {"order_count", 1}, {"total_paise", 11800}},
                          {{"source", "SHOPIFY"}, {"order_count", 1}, {"total_paise", 4720}}};
  EXPECT_EQ(body("get_marketplace_sales_summary", period("2024-04-01", "2025-03-31")), expected.dump());
  EXPECT_EQ(ok("get_marketplace_sales_summary", period("2024-06-01", "2024-06-30")),
            json::parse(ojson({{{"source", "AMAZON"}, {"order_count", 1}, {"total_paise", 5100}}}).dump()));
}

// ---- access ----

TEST_F(DashboardReports, ProfitabilityNeedsProfitAndLossView) {
  expect_permission_refusals({{"get_profitability_report", "PROFIT_LOSS", "VIEW", Scope::Company,
                               company_args({{"method", "FIFO"}, {"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}})}},
                             company_with_file);
}

TEST_F(DashboardReports, TheOtherFiguresNeedCompanyAccessOnly) {
  log_in_new_user("sam", "SALES_USER");
  const json year = period("2024-04-01", "2025-03-31");
  for (const char* command : {"get_dashboard_summary", "get_sales_mis", "get_purchase_mis",
                              "get_marketplace_sales_summary"}) {
    SCOPED_TRACE(command);
    EXPECT_TRUE(app.call(command, with_company(year)).ok);
  }
  app.log_in(app.add_user({.username = "outsider", .role = "ACCOUNTANT"}));
  EXPECT_EQ(err("get_dashboard_summary", year), "You do not have access to this company.");
  EXPECT_EQ(app.err("get_sales_mis", {{"companyId", "nope"}, {"fromDate", "x"}, {"toDate", "y"}}),
            "Company nope not found");
}

}  // namespace
}  // namespace korva::testing
