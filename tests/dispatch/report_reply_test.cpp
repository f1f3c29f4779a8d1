// Reports written as their rows are read: a register folded from its
// entries, a statement around its rows (the balances before and after them)
// and a plain list are each byte for byte the reply written whole, and what
// refuses the call still refuses it before any row.
#include <gtest/gtest.h>

#include "auth/audit_log.h"
#include "commands/masters/bank_details.h"
#include "commands/compliance/compliance_records.h"
#include "db/row_source.h"
#include "reports/gst_registers.h"
#include "reports/ledger_report.h"
#include "reports/stock_movement.h"
#include "reports/stock_reports.h"
#include "support/company_file_fixture.h"
#include "support/test_app.h"

namespace korva {
namespace {

using nlohmann::json;
using testing::TestApp;

// Enough rows that each reply passes through its buffer several times.
constexpr int kVouchers = 700;

// A voucher gives no register row when its party side is all on "Round
// Off": the first, every seventh and the last.
bool has_party_line(int i) { return i != 1 && i % 7 != 0; }

std::string voucher_id(int i) {
  std::string digits = std::to_string(i);
  return "V" + std::string(4 - digits.size(), '0') + digits;
}

class ReportReply : public testing::CompanyFileTest {
 protected:
  void SetUp() override {
    CompanyFileTest::SetUp();
    if (HasFatalFailure()) return;
    const auto now = now_rfc3339();
    const auto run = [&](std::string_view sql, db::Params params = {}) {
      auto done = file->execute(sql, params);
      ASSERT_TRUE(done) << sql << ": " << done.error().debug();
    };
    run("INSERT INTO ledgers (id, company_id, name, group_id, party_type, gstin, opening_balance_paise,"
        " opening_balance_type, created_at, updated_at) VALUES"
        " ('CUST', ?1, 'Customer \"One\" ₹', (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'),"
        "  'CUSTOMER', '27AAACR5055K1Z5', 12345, 'DEBIT', ?2, ?2),"
        " ('SALES', ?1, 'Shop Sales', (SELECT id FROM account_groups WHERE name = 'Sales Accounts'), 'NONE',"
        "  NULL, 0, 'DEBIT', ?2, ?2),"
        " ('CGST', ?1, 'Shop Out CGST', (SELECT id FROM account_groups WHERE name = 'Duties & Taxes'), 'NONE',"
        "  NULL, 0, 'DEBIT', ?2, ?2),"
        " ('SGST', ?1, 'Shop Out SGST', (SELECT id FROM account_groups WHERE name = 'Duties & Taxes'), 'NONE',"
        "  NULL, 0, 'DEBIT', ?2, ?2)",
        {company, now});
    run("INSERT OR IGNORE INTO ledgers (id, company_id, name, group_id, created_at, updated_at)"
        " SELECT 'ROUND', ?1, 'Round Off', (SELECT id FROM account_groups WHERE name = 'Indirect Expenses'), ?2, ?2"
        " WHERE NOT EXISTS (SELECT 1 FROM ledgers WHERE name = 'Round Off')",
        {company, now});
    run("INSERT INTO items (id, company_id, name, unit_id, created_at, updated_at)"
        " VALUES ('ITEM', ?1, 'Lamp', (SELECT id FROM units_of_measure LIMIT 1), ?2, ?2)",
        {company, now});
    const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
    // Twenty sales a day from 1 May 2026, so the statement has a balance
    // brought forward into June.
    run(counted +
            "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
            " status, reference_number, created_at, updated_at)"
            " SELECT printf('V%04d', i), ?2, 'fy', 'SALES', printf('S/\"%04d\"', i),"
            " date('2026-05-01', printf('+%d days', i / 20)), 'POSTED',"
            " CASE WHEN i % 2 THEN printf('ref %d', i) END, ?3, ?3 FROM n",
        {kVouchers, company, now});
    run(counted +
            "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, line_order)"
            " SELECT printf('E%04d_%d', i, k.line), printf('V%04d', i), CASE WHEN k.line > 0 THEN k.ledger"
            " WHEN i = 1 OR i % 7 = 0 THEN (SELECT id FROM ledgers WHERE name = 'Round Off') ELSE 'CUST' END,"
            " k.debit * i, k.credit * i, k.line"
            " FROM n, (SELECT 0 AS line, 'PARTY' AS ledger, 118 AS debit, 0 AS credit"
            "          UNION ALL SELECT 1, 'SALES', 0, 100 UNION ALL SELECT 2, 'CGST', 0, 9"
            "          UNION ALL SELECT 3, 'SGST', 0, 9) k",
        {kVouchers});
    run(counted +
            "INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
            " created_at, godown_id) SELECT printf('M%04d', i), printf('V%04d', i), 'ITEM',"
            " CASE WHEN i % 3 THEN 'SALE' ELSE 'PURCHASE' END, 1000 * i,"
            " date('2026-05-01', printf('+%d days', i / 20)), ?2, (SELECT id FROM godowns LIMIT 1) FROM n",
        {kVouchers, now});
  }

  // A command's reply, streamed and whole, is `expected` exactly (a null
  // `args`: a command without the company's id).
  struct Case {
    std::string command;
    json args;
    std::string expected;
  };
  void expect_each_whole(const std::vector<Case>& cases);

  Reply streamed(const std::string& command, json args) {
    if (args.is_null())
      args = json::object();
    else
      args["companyId"] = company;
    return *dispatch_invoke_streamed(command_registry(), ManagedState{&app.state(), nullptr}, command,
                                     Payload::object(std::move(args)));
  }
};

// The reply written whole: the report read in full, then encoded.
template <class T>
std::string whole(const Result<T>& report) {
  EXPECT_TRUE(report) << report.error().debug();
  return report ? codec::encode_json(*report) : std::string();
}

std::string whole_rows(Result<db::Rows<ReconciliationEntry>> rows) {
  EXPECT_TRUE(rows) << rows.error().debug();
  if (!rows) return {};
  auto all = read_all_rows(*rows);
  return whole(all);
}

// Batches with expiry dates, every other one with movements, every fifth
// inactive and every seventh without a date (neither listed); e-Way Bills
// written three to a second, so the id orders the ties; and master audit
// rows, as many.
void add_batches_bills_and_audit_rows(TestApp& app, const db::Connection& file, const std::string& company) {
  const auto now = now_rfc3339();
  const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
  const auto run = [&](std::string_view sql, db::Params params) {
    auto done = file.execute(sql, params);
    ASSERT_TRUE(done) << sql << ": " << done.error().debug();
  };
  run(counted +
          "INSERT INTO item_batches (id, company_id, item_id, batch_number, expiry_date, opening_qty_milli, status,"
          " created_at) SELECT printf('B%04d', i), ?2, 'ITEM', printf('L/\"%04d\"', i),"
          " CASE WHEN i % 7 THEN date('2026-05-01', printf('+%d days', i)) END, 10 * i,"
          " CASE WHEN i % 5 THEN 'ACTIVE' ELSE 'INACTIVE' END, ?3 FROM n",
      {kVouchers, company, now});
  run("UPDATE inventory_movements SET batch_id = 'B' || substr(voucher_id, 2)"
      " WHERE CAST(substr(voucher_id, 2) AS INTEGER) % 2 = 0",
      {});
  run(counted +
          "INSERT INTO eway_bill_records (id, company_id, source_voucher_id, provider, eway_bill_number, ship_to,"
          " distance_km, generated_at, status, is_test, created_at)"
          " SELECT printf('W%04d', (i * 7919) % 1000), ?2, printf('V%04d', i), 'MOCK', printf('EWB \"%012d\"', i),"
          " CASE WHEN i % 2 THEN 'Pune ₹' END, CASE WHEN i % 3 THEN i END, ?3, 'GENERATED', 1,"
          " printf('2026-06-01T10:%02d:%02dZ', (i / 3) / 60, (i / 3) % 60) FROM n",
      {kVouchers, company, now});
  app.exec(counted +
               "INSERT INTO audit_log (id, company_id, entity_type, entity_id, action, summary, created_at,"
               " performed_by) SELECT printf('A%04d', (i * 7919) % 1000), ?2, 'USER', NULL, 'UPDATED',"
               " printf('summary \"%d\" ₹', i), printf('2026-06-01T10:%02d:%02dZ', (i / 3) / 60, (i / 3) % 60),"
               " 'owner' FROM n",
           {kVouchers, company});
}

// Sends each piece to the text, counting them.
struct Pieces final : ByteSink {
  std::string text;
  int count = 0;
  bool write(std::string_view bytes) override {
    text += bytes;
    ++count;
    return true;
  }
};

TEST_F(ReportReply, EachReportIsTheWholeReportByteForByte) {
  const std::string june = "2026-06-01", july = "2026-07-31";
  const std::vector<Case> cases = {
      {"get_ledger_report",
       {{"ledgerId", "CUST"}, {"fromDate", june}, {"toDate", july}},
       whole(ledger_statement(*file, company, "CUST", june, july))},
      {"get_ledger_report",
       {{"ledgerId", "CUST"}, {"fromDate", "2026-04-01"}, {"toDate", july}},
       whole(ledger_statement(*file, company, "CUST", "2026-04-01", july))},
      // No rows: the closing balance is the one brought forward.
      {"get_ledger_report",
       {{"ledgerId", "CUST"}, {"fromDate", "2030-01-01"}, {"toDate", "2030-12-31"}},
       whole(ledger_statement(*file, company, "CUST", "2030-01-01", "2030-12-31"))},
      {"get_gst_sales_register",
       {{"fromDate", "2026-04-01"}, {"toDate", "2027-03-31"}},
       whole(gst_register_rows(*file, kGstSales, "2026-04-01", "2027-03-31"))},
      {"get_gst_debit_notes", {{"fromDate", "2026-04-01"}, {"toDate", "2027-03-31"}}, "[]"},
      {"get_stock_movement_report",
       {{"itemId", "ITEM"}, {"godownId", nullptr}, {"batchId", nullptr}, {"fromDate", june}, {"toDate", nullptr}},
       whole(stock_movement_rows(*file, "ITEM", std::nullopt, std::nullopt, june, std::nullopt))},
      {"list_reconciliation",
       {{"ledgerId", "CUST"}, {"fromDate", "2026-04-01"}, {"toDate", "2027-03-31"}},
       whole_rows(query_reconciliation(*file, company, "CUST", "2026-04-01", "2027-03-31"))},
  };
  expect_each_whole(cases);
}

// The lists whose own gates open their files (the e-Way Bills', the master
// audit log's on a connection of its own) and a report folded from its
// batches' movements.
TEST_F(ReportReply, EachOwnGatedListAndTheExpiryReportIsTheWholeByteForByte) {
  add_batches_bills_and_audit_rows(app, *file, company);
  auto master = db::Connection::open_configured(app.state().paths.master_db, db::kOpenReadOnly);
  ASSERT_TRUE(master) << master.error().debug();
  const std::vector<Case> cases = {
      {"list_eway_bills", json::object(),
       whole(file->query_all<EwayBillRecord>("SELECT * FROM eway_bill_records ORDER BY created_at DESC, id DESC"))},
      {"list_master_audit_log", nullptr, whole(list_audit_log(*master))},
      {"get_expiry_report", {{"asOfDate", "2026-09-01"}}, whole(expiry_rows(*file, "2026-09-01"))},
  };
  ASSERT_NE(cases[0].expected.find("\"EWB \\\"000000000700\\\"\""), std::string::npos);
  ASSERT_NE(cases[2].expected.find("\"bucket\":\"EXPIRED\""), std::string::npos);
  ASSERT_NE(cases[2].expected.find("\"bucket\":\"OK\""), std::string::npos);
  expect_each_whole(cases);
}

void ReportReply::expect_each_whole(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    Reply reply = streamed(c.command, c.args);
    ASSERT_TRUE(reply.ok) << reply.body;
    ASSERT_TRUE(reply.streams());
    Pieces sink;
    ASSERT_TRUE((*reply.writer)(sink));
    EXPECT_EQ(sink.text, c.expected);
    // Sent on as it is written, never held whole.
    EXPECT_GE(sink.count, static_cast<int>(c.expected.size() / (128 * 1024)) + 1);
    json args = c.args.is_null() ? json::object() : c.args;
    if (!c.args.is_null()) args["companyId"] = company;
    EXPECT_EQ(app.call(c.command, args).body, c.expected);
  }
}

// The figures a streamed statement carries beside its rows are the ones of
// the whole rows: the opening before the first, each running balance, and
// the closing after the last.
TEST_F(ReportReply, AStatementsBalancesAroundItsRowsAreTheRowsOwn) {
  const json s = json::parse(
      app.call("get_ledger_report",
               {{"companyId", company}, {"ledgerId", "CUST"}, {"fromDate", "2026-06-01"}, {"toDate", "2026-07-31"}})
          .body);
  // May holds days 0..30 of the sales (i / 20 < 31): i from 1 to 619.
  int64_t balance = 12345;
  size_t in_range = 0;
  for (int i = 1; i <= kVouchers; ++i)
    if (has_party_line(i) && i < 620)
      balance += 118 * i;
    else if (has_party_line(i))
      ++in_range;
  EXPECT_EQ(s["opening_balance_paise"], balance);
  ASSERT_EQ(s["rows"].size(), in_range);
  for (const json& row : s["rows"]) {
    balance += row["debit_paise"].get<int64_t>();
    EXPECT_EQ(row["running_balance_paise"], balance);
  }
  EXPECT_EQ(s["closing_balance_paise"], balance);
  EXPECT_TRUE(
      app.call("get_ledger_report",
               {{"companyId", company}, {"ledgerId", "CUST"}, {"fromDate", "2026-06-01"}, {"toDate", "2026-07-31"}})
          .body.starts_with("{\"opening_balance_paise\":"));
}

// A register's rows are folded from its entries: every voucher with a party
// line gives one row, in order, and one without (first, between, last) none.
TEST_F(ReportReply, ARegisterGivesOneRowPerVoucherWithAPartyLine) {
  const json rows = json::parse(
      app.call("get_gst_sales_register", {{"companyId", company}, {"fromDate", "2026-04-01"}, {"toDate", "2027-03-31"}})
          .body);
  std::vector<std::string> expected;
  for (int i = 1; i <= kVouchers; ++i)
    if (has_party_line(i)) expected.push_back(voucher_id(i));
  std::vector<std::string> ids;
  for (const json& row : rows) ids.push_back(row["voucher_id"]);
  EXPECT_EQ(ids, expected);
  const json& last = rows.back();
  EXPECT_EQ(last["taxable_paise"], 100 * 699);
  EXPECT_EQ(last["cgst_paise"], 9 * 699);
  EXPECT_EQ(last["total_paise"], 118 * 699);
  EXPECT_EQ(last["party_name"], "Customer \"One\" ₹");
}

// What refuses the call does so before any row: the reply is a refusal,
// never a body cut short.
TEST_F(ReportReply, RefusalsComeBeforeAnyRow) {
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"get_ledger_report",
       {{"ledgerId", "nope"}, {"fromDate", "2026-04-01"}, {"toDate", "2027-03-31"}},
       "Ledger nope not found"},
      {"get_gst_sales_register",
       {{"fromDate", "2026-04-01"}},
       "invalid args `toDate` for command `get_gst_sales_register`: command get_gst_sales_register missing "
       "required key toDate"},
      {"list_reconciliation",
       {{"ledgerId", "CUST"}, {"fromDate", "2026-04-01"}, {"toDate", 5}},
       "invalid args `toDate` for command `list_reconciliation`: invalid type: integer `5`, expected a string"},
      {"get_expiry_report", {{"asOfDate", "someday"}}, "Invalid date"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const Reply reply = streamed(c.command, c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_FALSE(reply.streams());
    EXPECT_EQ(reply.body, Reply::failure(c.error).body);
  }
  // A first register row whose totals overflow is refused whole; the same on
  // the last row cuts the reply (and a caller in this process gets the error).
  for (const std::string voucher : {"V0002", "V0699"}) {
    SCOPED_TRACE(voucher);
    ASSERT_TRUE(file->execute("UPDATE voucher_entries SET ledger_id = 'CGST', credit_paise = 9223372036854775807"
                              " WHERE voucher_id = ?1 AND line_order IN (2, 3)",
                              {voucher}));
    Reply reply = streamed("get_gst_sales_register", {{"fromDate", "2026-04-01"}, {"toDate", "2027-03-31"}});
    EXPECT_EQ(reply.streams(), voucher == "V0699");
    EXPECT_EQ(settle_reply(std::move(reply)).body, Reply::failure("GST register totals are too large to report").body);
    ASSERT_TRUE(file->execute("UPDATE voucher_entries SET ledger_id = CASE line_order WHEN 2 THEN 'CGST' ELSE 'SGST'"
                              " END, credit_paise = 9 * CAST(substr(voucher_id, 2) AS INTEGER)"
                              " WHERE voucher_id = ?1 AND line_order IN (2, 3)",
                              {voucher}));
  }
  // So is an expiry date that is not a date, on the first batch listed and
  // on the last.
  add_batches_bills_and_audit_rows(app, *file, company);
  for (const std::string batch : {"0001", "0699"}) {
    SCOPED_TRACE(batch);
    ASSERT_TRUE(file->execute("UPDATE item_batches SET expiry_date = 'soon' WHERE id = ?1", {"B" + batch}));
    Reply reply = streamed("get_expiry_report", {{"asOfDate", "2026-09-01"}});
    EXPECT_EQ(reply.streams(), batch == "0699");
    EXPECT_EQ(settle_reply(std::move(reply)).body,
              Reply::failure("Invalid expiry date on batch L/\"" + batch + "\"").body);
    ASSERT_TRUE(file->execute("UPDATE item_batches SET expiry_date = '2026-06-01' WHERE id = ?1", {"B" + batch}));
  }
}

}  // namespace
}  // namespace korva
