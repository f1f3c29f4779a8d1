// Bill-wise rows of large books written straight into a company file, for the
// plan tests and the benchmarks of the receivables and payables reports: `bills`
// invoices over five years from 2020-04-01 (every fourth a purchase, the rest
// sales), each with its bill due 30 days later, spread over `parties` party
// ledgers; three bills in four have a receipt or payment some days after the
// bill, which settles it in full, or half of it for every third bill. Each
// invoice and settling voucher also posts its party's entry (a sale debits
// the party, a purchase credits it, a receipt credits and a payment debits it
// by the settled amount), so the party ledgers agree with their bills. Each
// table is one INSERT ... SELECT over a counting CTE. Foreign keys are off
// while writing: the vouchers name a financial year that need not exist.
#pragma once

#include <cstdint>
#include <string>

#include "db/sqlite.h"

namespace korva::testing {

struct BigBills {
  int64_t bills = 200000;
  int64_t parties = 1000;
};

inline Status write_big_bills(const db::Connection& conn, const std::string& company_id, const BigBills& b) {
  TRY_OK(conn.exec_script("PRAGMA foreign_keys = OFF"));
  auto txn = TRY(db::Transaction::begin(conn));
  const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
  const std::string bill_date = "date('2020-04-01', printf('+%d days', i % 1826))";
  TRY(conn.execute(counted +
                       "INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
                       " SELECT printf('P%06d', i), ?2, printf('Party %06d', i),"
                       " (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'), 'BOTH',"
                       " '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n",
                   {b.parties, company_id}));
  TRY(conn.execute(counted +
                       "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                       " voucher_date, status, created_at, updated_at)"
                       " SELECT printf('i%09d', i), ?2, 'fy', CASE WHEN i % 4 = 0 THEN 'PURCHASE' ELSE 'SALES' END,"
                       " printf('INV/%09d', i), " + bill_date + ", 'POSTED',"
                       " '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n",
                   {b.bills, company_id}));
  TRY(conn.execute(counted +
                       "INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
                       " bill_date, due_date, source_voucher_id, against_bill_id, amount_paise, created_at)"
                       " SELECT printf('b%09d', i), ?2, printf('P%06d', 1 + i % ?3), 'NEW_REF', printf('INV/%09d', i),"
                       " " + bill_date + ", date(" + bill_date + ", '+30 days'), printf('i%09d', i), NULL,"
                       " 100000 + i % 1000, '2020-04-01T00:00:00Z' FROM n",
                   {b.bills, company_id, b.parties}));
  // The settling vouchers: every bill but one in four, some days after it.
  TRY(conn.execute(counted +
                       "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                       " voucher_date, status, created_at, updated_at)"
                       " SELECT printf('r%09d', i), ?2, 'fy', CASE WHEN i % 4 = 0 THEN 'PAYMENT' ELSE 'RECEIPT' END,"
                       " printf('RCT/%09d', i), date(" + bill_date + ", printf('+%d days', i % 97)), 'POSTED',"
                       " '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n WHERE i % 4 <> 1",
                   {b.bills, company_id}));
  TRY(conn.execute(counted +
                       "INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
                       " bill_date, due_date, source_voucher_id, against_bill_id, amount_paise, created_at)"
                       " SELECT printf('s%09d', i), ?2, printf('P%06d', 1 + i % ?3), 'AGAINST_REF',"
                       " printf('INV/%09d', i), NULL, NULL, printf('r%09d', i), printf('b%09d', i),"
                       " CASE WHEN i % 3 = 0 THEN (100000 + i % 1000) / 2 ELSE 100000 + i % 1000 END,"
                       " '2020-04-01T00:00:00Z' FROM n WHERE i % 4 <> 1",
                   {b.bills, company_id, b.parties}));
  TRY(conn.execute(counted +
                       "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise)"
                       " SELECT printf('e%09d', i), printf('i%09d', i), printf('P%06d', 1 + i % ?2),"
                       " CASE WHEN i % 4 = 0 THEN 0 ELSE 100000 + i % 1000 END,"
                       " CASE WHEN i % 4 = 0 THEN 100000 + i % 1000 ELSE 0 END FROM n",
                   {b.bills, b.parties}));
  TRY(conn.execute(counted +
                       "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise)"
                       " SELECT printf('f%09d', i), printf('r%09d', i), printf('P%06d', 1 + i % ?2), a, 0 FROM"
                       " (SELECT i, CASE WHEN i % 3 = 0 THEN (100000 + i % 1000) / 2 ELSE 100000 + i % 1000 END AS a"
                       " FROM n WHERE i % 4 = 0)",
                   {b.bills, b.parties}));
  TRY(conn.execute(counted +
                       "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise)"
                       " SELECT printf('f%09d', i), printf('r%09d', i), printf('P%06d', 1 + i % ?2), 0, a FROM"
                       " (SELECT i, CASE WHEN i % 3 = 0 THEN (100000 + i % 1000) / 2 ELSE 100000 + i % 1000 END AS a"
                       " FROM n WHERE i % 4 NOT IN (0, 1))",
                   {b.bills, b.parties}));
  TRY_OK(txn.commit());
  return conn.exec_script("PRAGMA foreign_keys = ON");
}

}  // namespace korva::testing
