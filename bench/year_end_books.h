// Books of V vouchers over five financial years (2020-21 .. 2024-25), written
// by SQL straight into a company file with random UUID ids as the program
// writes them (sequential ids keep every index dense and flatter the
// figures): three entries a voucher over 1,000 parties, two stock movements a
// voucher over 1,000 items, a sales bill on every fourth voucher and a part
// settlement on every eighth, one voucher in 5,000 a draft. Every voucher
// balances and every number is unique, so the year's closing passes its
// checks. Shared by the benchmarks that need a whole book of that shape.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench_support.h"

namespace korva {

// ?1 numbers 0 .. ?1 - 1.
constexpr const char* kYearEndCounted = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) ";

// A random version-4 UUID in the program's spelling, one per row.
#define KORVA_BENCH_UUID                                                                                  \
  "lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2) || '-'" \
  " || substr('89ab', 1 + abs(random()) % 4, 1) || substr(hex(randomblob(2)), 2) || '-'"                 \
  " || hex(randomblob(6)))"
// The UUID given to row number X (in terms of n.i) of an id table (the ledgers', items' and
// vouchers' are drawn first, so the rows that point at them can find them).
// Stock lies in the company's own godown, as the program writes it: rows
// without one would be given it, all at once, by the first opening after.
#define KORVA_BENCH_GODOWN "(SELECT g.id FROM godowns g WHERE g.is_system = 1)"
#define KORVA_BENCH_ID(TABLE, X) "(SELECT t.id FROM " TABLE " t WHERE t.i = " X ")"

inline Status write_year_end_books(const db::Connection& conn, const std::string& company,
                            const std::vector<std::string>& years, int64_t vouchers) {
  TRY_OK(conn.exec_script("PRAGMA foreign_keys = OFF"));
  auto txn = TRY(db::Transaction::begin(conn));
  const std::string counted = kYearEndCounted;
  for (const auto& [table, rows] : {std::pair<std::string, int64_t>{"bench_ledger_ids", 1000},
                                    {"bench_item_ids", 1000},
                                    {"bench_voucher_ids", vouchers}}) {
    TRY_OK(conn.exec_script("CREATE TEMP TABLE " + table + " (i INTEGER PRIMARY KEY, id TEXT NOT NULL)"));
    TRY(conn.execute(counted + "INSERT INTO " + table + " SELECT i, " KORVA_BENCH_UUID " FROM n", {rows}));
  }
  TRY(conn.execute(counted +
                       "INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at)"
                       " SELECT " KORVA_BENCH_ID("bench_ledger_ids", "n.i") ", ?2, printf('Party %05d', i),"
                       " (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'),"
                       " '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n",
                   {int64_t{1000}, company}));
  TRY(conn.execute(counted +
                       "INSERT INTO items (id, company_id, name, unit_id, track_inventory, opening_qty_milli,"
                       " opening_value_paise, status, created_at, updated_at)"
                       " SELECT " KORVA_BENCH_ID("bench_item_ids", "n.i") ", ?2, printf('Item %05d', i),"
                       " (SELECT id FROM units_of_measure WHERE code = 'PCS'), 1, 10000, 50000, 'ACTIVE',"
                       " '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n",
                   {int64_t{1000}, company}));
  // The owner's capital holds the items' opening stock (the opening of the
  // "Opening Stock" ledger, which the items' triggers keep), so the books open
  // balanced and the year's closing passes its trial balance check.
  TRY(conn.execute("INSERT INTO ledgers (id, company_id, name, group_id, opening_balance_paise, opening_balance_type,"
                   " created_at, updated_at)"
                   " SELECT " KORVA_BENCH_UUID ", ?1, 'Owner Capital',"
                   " (SELECT id FROM account_groups WHERE name = 'Capital Account'), opening_balance_paise,"
                   " CASE opening_balance_type WHEN 'DEBIT' THEN 'CREDIT' ELSE 'DEBIT' END,"
                   " '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM ledgers WHERE name = 'Opening Stock'",
                   {company}));
  // Voucher i: dated through five years, in the year of its fifth; every
  // fourth a sale; one in 5,000 a draft.
  TRY(conn.execute(counted +
                       "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                       " voucher_date, status, created_at, updated_at)"
                       " SELECT " KORVA_BENCH_ID("bench_voucher_ids", "n.i") ", ?2,"
                       " CASE i * 5 / ?1 WHEN 0 THEN ?3 WHEN 1 THEN ?4 WHEN 2 THEN ?5 WHEN 3 THEN ?6 ELSE ?7 END,"
                       " CASE WHEN i % 4 = 0 THEN 'SALES' ELSE 'JOURNAL' END, printf('%d', i),"
                       " date('2020-04-01', printf('+%d days', i * 1825 / ?1)),"
                       " CASE WHEN i % 5000 = 7 THEN 'DRAFT' ELSE 'POSTED' END,"
                       " '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n",
                   {vouchers, company, years[0], years[1], years[2], years[3], years[4]}));
  // Three entries: one debit, two credits making it up.
  TRY(conn.execute(counted +
                       "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, line_order)"
                       " SELECT " KORVA_BENCH_UUID ", " KORVA_BENCH_ID("bench_voucher_ids", "n.i / 3") ","
                       " " KORVA_BENCH_ID("bench_ledger_ids", "(n.i / 3 * 7 + n.i % 3 * 131) % 1000") ","
                       " CASE i % 3 WHEN 0 THEN 30000 + (i / 3) % 1000 ELSE 0 END,"
                       " CASE i % 3 WHEN 1 THEN (30000 + (i / 3) % 1000) / 2"
                       "  WHEN 2 THEN 30000 + (i / 3) % 1000 - (30000 + (i / 3) % 1000) / 2 ELSE 0 END,"
                       " i % 3 FROM n",
                   {vouchers * 3}));
  // Two movements: five units in, one out.
  TRY(conn.execute(counted +
                       "INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled,"
                       " movement_date, created_at, godown_id)"
                       " SELECT " KORVA_BENCH_UUID ", " KORVA_BENCH_ID("bench_voucher_ids", "n.i / 2") ","
                       " " KORVA_BENCH_ID("bench_item_ids", "n.i % 1000") ","
                       " CASE i % 2 WHEN 0 THEN 'PURCHASE_IN' ELSE 'SALE_OUT' END,"
                       " CASE i % 2 WHEN 0 THEN 5000 ELSE 1000 END,"
                       " date('2020-04-01', printf('+%d days', i / 2 * 1825 / ?2)), '2020-04-01T00:00:00Z', " KORVA_BENCH_GODOWN
                       " FROM n",
                   {vouchers * 2, vouchers}));
  TRY(conn.execute("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise,"
                   " amount_paise, line_order, godown_id)"
                   " SELECT " KORVA_BENCH_UUID ", voucher_id, item_id, quantity_scaled, 600,"
                   " quantity_scaled * 600 / 1000, 0, godown_id FROM inventory_movements"));
  TRY(conn.execute("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
                   " bill_date, due_date, source_voucher_id, amount_paise, created_at)"
                   " SELECT " KORVA_BENCH_UUID ", ?1, e.ledger_id, 'NEW_REF', v.voucher_number, v.voucher_date,"
                   " v.voucher_date, v.id, e.debit_paise, '2020-04-01T00:00:00Z'"
                   " FROM vouchers v JOIN voucher_entries e ON e.voucher_id = v.id AND e.line_order = 0"
                   " WHERE v.voucher_type = 'SALES'",
                   {company}));
  TRY(conn.execute("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
                   " source_voucher_id, against_bill_id, amount_paise, created_at)"
                   " SELECT " KORVA_BENCH_UUID ", company_id, party_ledger_id, 'AGAINST_REF', bill_reference,"
                   " source_voucher_id, id, amount_paise / 2, created_at FROM bill_allocations"
                   " WHERE reference_type = 'NEW_REF' AND CAST(bill_reference AS INTEGER) % 8 = 0"));
  TRY_OK(conn.exec_script("DROP TABLE bench_ledger_ids; DROP TABLE bench_item_ids; DROP TABLE bench_voucher_ids"));
  TRY_OK(txn.commit());
  TRY_OK(conn.exec_script("ANALYZE"));
  return conn.exec_script("PRAGMA foreign_keys = ON");
}

struct YearEndBooks : BenchCompany {
  std::vector<std::string> years;  // 2020-21 .. 2024-25

  explicit YearEndBooks(int64_t vouchers) : BenchCompany("Bench Traders", 2020) {
    if (company.empty()) return;
    years.push_back(nlohmann::json::parse(call("list_financial_years", {{"companyId", company}}).body)[0]["id"]);
    for (int y = 2021; y <= 2024; ++y) {
      Reply made = call("create_financial_year",
                        {{"input",
                          {{"company_id", company},
                           {"start_date", std::to_string(y) + "-04-01"},
                           {"end_date", std::to_string(y + 1) + "-03-31"},
                           {"set_current", y == 2024}}}});
      if (!made.ok) {
        failure = made.body;
        return;
      }
      years.push_back(nlohmann::json::parse(made.body)["id"]);
    }
    auto raw = company_file();
    if (!raw) return;
    if (auto written = write_year_end_books(*raw, company, years, vouchers); !written) {
      failure = written.error().debug();
      return;
    }
    failure.clear();
  }
  nlohmann::json last_year() { return {{"companyId", company}, {"fyId", years.back()}}; }

  // Puts the years back as they were before a closing of the last year.
  bool undo_close() {
    if (!call("reopen_financial_year", last_year()).ok) return false;
    if (!call("set_current_financial_year", {{"companyId", company}, {"id", years.back()}}).ok) return false;
    auto m = app.app->master.lock();
    return m->execute("DELETE FROM financial_years WHERE company_id = ?1 AND start_date = '2025-04-01'", {company})
        .has_value();
  }
};

#undef KORVA_BENCH_UUID
#undef KORVA_BENCH_ID
#undef KORVA_BENCH_GODOWN

}  // namespace korva
