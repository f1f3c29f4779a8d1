// Large books written straight into a company file, for the plan tests and
// the benchmarks: vouchers over five years from 2020-04-01, each with two
// entries over `ledgers` ledgers and, when asked, one inventory line. Each
// table is one INSERT ... SELECT over a counting CTE, so a million vouchers
// take seconds, not minutes. The rows name ledgers, items and a godown that
// need not exist: the connection used has foreign keys off.
#pragma once

#include <cstdint>
#include <string>

#include "db/sqlite.h"

namespace korva::testing {

struct BigBooks {
  int64_t vouchers = 100000;
  int64_t ledgers = 50;
  bool inventory = false;
};

inline Status write_big_books(const db::Connection& conn, const std::string& company_id, const BigBooks& b) {
  TRY_OK(conn.exec_script("PRAGMA foreign_keys = OFF"));
  auto txn = TRY(db::Transaction::begin(conn));
  const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
  TRY(conn.execute(counted +
                       "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                       " voucher_date, narration, status, created_at, updated_at)"
                       " SELECT printf('v%09d', i), ?2, 'fy', 'JOURNAL', printf('%d', i),"
                       " date('2020-04-01', printf('+%d days', i % 1826)), 'generated', 'POSTED',"
                       " '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n",
                   {b.vouchers, company_id}));
  TRY(conn.execute(counted +
                       "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, line_order)"
                       " SELECT printf('e%09d%d', i / 2, i % 2), printf('v%09d', (i + 1) / 2),"
                       " printf('L%d', i % ?2), (i % 2) * 1000, (1 - i % 2) * 1000, i % 2 FROM n",
                   {b.vouchers * 2, b.ledgers}));
  if (b.inventory)
    TRY(conn.execute(counted +
                         "INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise,"
                         " amount_paise, godown_id) SELECT printf('i%09d', i), printf('v%09d', i), 'item', 1000, 100,"
                         " 100, 'godown' FROM n",
                     {b.vouchers}));
  TRY_OK(txn.commit());
  return conn.exec_script("PRAGMA foreign_keys = ON");
}

}  // namespace korva::testing
