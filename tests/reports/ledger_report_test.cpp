// A large ledger's report of some dates, read from its indexes and kept
// rows, against the same report worked out from the vouchers' and entries'
// own rows: on books where vouchers were cancelled, moved back in time,
// entered out of order, given two lines on the ledger and crowded into one
// month.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "auth/company_gate.h"
#include "reports/ledger_report.h"
#include "support/big_books.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

struct VoucherRow {
  std::string date, created_at, number, type, status;
};

struct EntryRow {
  int64_t rowid = 0;
  std::string voucher_id;
  int64_t line_order = 0;
  int64_t debit = 0, credit = 0;
};

// The report as its definition gives it: the opening and every posted entry
// before FROM, then the posted entries of the dates in the vouchers' order
// (date, time of entry, number, id) and the lines' (line order, as written).
LedgerStatement worked_out(const std::map<std::string, VoucherRow>& vouchers, const std::vector<EntryRow>& entries,
                           int64_t opening, const std::string& from, const std::string& to) {
  int64_t balance = opening;
  std::vector<const EntryRow*> listed;
  for (const EntryRow& e : entries) {
    const VoucherRow& v = vouchers.at(e.voucher_id);
    if (v.status != "POSTED") continue;
    if (v.date < from)
      balance += e.debit - e.credit;
    else if (v.date <= to)
      listed.push_back(&e);
  }
  const auto key = [&](const EntryRow* e) {
    const VoucherRow& v = vouchers.at(e->voucher_id);
    return std::tie(v.date, v.created_at, v.number, e->voucher_id, e->line_order, e->rowid);
  };
  std::ranges::sort(listed, [&](const EntryRow* a, const EntryRow* b) { return key(a) < key(b); });
  LedgerStatement out;
  out.opening_balance_paise = Money(balance);
  for (const EntryRow* e : listed) {
    const VoucherRow& v = vouchers.at(e->voucher_id);
    balance += e->debit - e->credit;
    out.rows.push_back({e->voucher_id, v.date, v.number, v.type, Money(e->debit), Money(e->credit), Money(balance)});
  }
  out.closing_balance_paise = Money(balance);
  return out;
}

TEST(LedgerReport, ALargeLedgersDatesAreItsPostedEntriesInOrderWhateverWasMovedOrCancelled) {
  TestApp app;
  const std::string owner = app.log_in_new_owner();
  const std::string company = app.add_company({.name = "Moved Books", .with_file = true, .owner = owner});
  {
    auto raw = db::Connection::open_configured(app.company_file(company), db::kOpenReadWrite);
    ASSERT_TRUE(raw);
    ASSERT_TRUE(write_big_books(*raw, company, {.vouchers = 12000, .ledgers = 10}));
    ASSERT_TRUE(raw->execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9)"
        " INSERT INTO ledgers (id, company_id, name, group_id, opening_balance_paise, opening_balance_type,"
        " created_at, updated_at) SELECT printf('L%d', i), ?1, printf('Generated %d', i),"
        " (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'), 50000, 'DEBIT', 'x', 'x' FROM n",
        {company}));
    // L0 takes three ledgers' entries (thousands, some vouchers with two
    // lines on it); the amounts, times of entry and numbers vary; some
    // vouchers are cancelled and some moved back across a month's end.
    ASSERT_TRUE(raw->exec_script(
        "UPDATE voucher_entries SET ledger_id = 'L0' WHERE ledger_id IN ('L1', 'L2');"
        "UPDATE voucher_entries SET debit_paise = debit_paise * (1 + rowid % 7),"
        " credit_paise = credit_paise * (1 + rowid % 5);"
        "UPDATE vouchers SET created_at = printf('2020-04-01T00:00:%02dZ', (rowid * 37) % 60),"
        " voucher_number = printf('N%05d', (rowid * 7919) % 12007);"
        "UPDATE vouchers SET status = 'CANCELLED' WHERE rowid % 11 = 0;"
        "UPDATE vouchers SET voucher_date = date(voucher_date, '-45 days') WHERE rowid % 13 = 0;"
        // A quarter of the vouchers in June 2022: L0 is in about a third of
        // that month's vouchers, which is read by putting its entries and
        // the month's vouchers together, not by a seek per entry.
        "UPDATE vouchers SET voucher_date = printf('2022-06-%02d', 1 + rowid % 30) WHERE rowid % 4 = 1;"));
  }
  auto conn = open_company_db(app.state(), company);
  ASSERT_TRUE(conn) << conn.error().debug();

  std::map<std::string, VoucherRow> vouchers;
  auto voucher_rows = conn->query_all(
      "SELECT id, voucher_date, created_at, voucher_number, voucher_type, status FROM vouchers", {},
      [](const db::Row& r) -> Result<std::pair<std::string, VoucherRow>> {
        return std::pair{TRY(r.text(0)), VoucherRow{TRY(r.text(1)), TRY(r.text(2)), TRY(r.text(3)), TRY(r.text(4)),
                                                    TRY(r.text(5))}};
      });
  ASSERT_TRUE(voucher_rows);
  for (auto& [id, v] : *voucher_rows) vouchers.emplace(id, v);
  auto entries = conn->query_all(
      "SELECT rowid, voucher_id, line_order, debit_paise, credit_paise FROM voucher_entries WHERE ledger_id = 'L0'", {},
      [](const db::Row& r) -> Result<EntryRow> {
        return EntryRow{TRY(r.i64(0)), TRY(r.text(1)), TRY(r.i64(2)), TRY(r.i64(3)), TRY(r.i64(4))};
      });
  ASSERT_TRUE(entries);
  ASSERT_GT(entries->size(), 5000u);

  const std::pair<const char*, const char*> ranges[] = {
      {"2022-05-01", "2022-05-31"},  // a month
      {"2021-02-15", "2021-03-20"},  // from inside a month, over a month's end
      {"2023-01-01", "2023-01-01"},  // one day
      {"2020-04-01", "2025-03-31"},  // every date
      {"2022-06-01", "2022-06-30"},  // the crowded month
      {"2022-05-20", "2022-07-10"},  // into it, through it and out of it
      {"2022-06-10", "2022-06-10"},  // one day of it
      {"2024-12-15", "9999-12-31"},  // over a year's end to the last date there is
      {"2030-01-01", "2030-12-31"},  // no postings
  };
  for (const auto& [from, to] : ranges) {
    SCOPED_TRACE(std::string(from) + " to " + to);
    auto report = ledger_statement(*conn, company, "L0", from, to);
    ASSERT_TRUE(report) << report.error().debug();
    const LedgerStatement want = worked_out(vouchers, *entries, 50000, from, to);
    EXPECT_EQ(report->opening_balance_paise, want.opening_balance_paise);
    EXPECT_EQ(report->closing_balance_paise, want.closing_balance_paise);
    ASSERT_EQ(report->rows.size(), want.rows.size());
    for (size_t i = 0; i < want.rows.size(); ++i) {
      const LedgerStatementRow& got = report->rows[i];
      const LedgerStatementRow& row = want.rows[i];
      ASSERT_EQ(std::tie(got.voucher_id, got.voucher_date, got.voucher_number, got.particulars, got.debit_paise,
                         got.credit_paise, got.running_balance_paise),
                std::tie(row.voucher_id, row.voucher_date, row.voucher_number, row.particulars, row.debit_paise,
                         row.credit_paise, row.running_balance_paise))
          << "row " << i;
    }
    // The same through the dispatcher, as the screen asks: the reply is
    // written as its rows are read, after the call has handed its
    // connection on.
    const nlohmann::json reply =
        app.ok("get_ledger_report", {{"companyId", company}, {"ledgerId", "L0"}, {"fromDate", from}, {"toDate", to}});
    EXPECT_EQ(reply["opening_balance_paise"], want.opening_balance_paise.paise());
    EXPECT_EQ(reply["closing_balance_paise"], want.closing_balance_paise.paise());
    ASSERT_EQ(reply["rows"].size(), want.rows.size());
    for (size_t i = 0; i < want.rows.size(); ++i)
      ASSERT_EQ(std::tuple(reply["rows"][i]["voucher_id"].get<std::string>(),
                           reply["rows"][i]["running_balance_paise"].get<int64_t>()),
                std::tuple(want.rows[i].voucher_id, want.rows[i].running_balance_paise.paise()))
          << "row " << i;
  }
}

}  // namespace
}  // namespace korva::testing
