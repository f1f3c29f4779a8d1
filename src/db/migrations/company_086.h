// Company migration 86: a ledger's postings of some dates read from indexes
// alone.
//
// A month of a busy ledger (Round Off, a sales ledger: an entry on most
// vouchers) lists each of its entries with its voucher's number, type and
// time of entry. Its entries of the dates came from
// idx_voucher_entries_ledger_posted, but each then read its own row for its
// voucher and line, and its voucher's row through the voucher's id: two
// seeks into wide tables per entry, most of the month's time on a large
// book.
//
// - idx_voucher_entries_ledger_posted also holds each entry's voucher and
//   line order, after the columns it was ordered by before, so every reader
//   of it reads what it read before and the postings read no entry's row.
// - idx_vouchers_id_listing holds, under a voucher's id, what a listing of
//   its entries shows and orders by, so the voucher is one seek of that
//   index instead of its id's index and then its row.
//
// Indexes only: nothing to compare or rebuild.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC086PostingsFromIndexes = R"sql(
DROP INDEX IF EXISTS idx_voucher_entries_ledger_posted;
CREATE INDEX idx_voucher_entries_ledger_posted
  ON voucher_entries(ledger_id, voucher_status, voucher_date, debit_paise, credit_paise, voucher_id, line_order);
CREATE INDEX idx_vouchers_id_listing
  ON vouchers(id, status, voucher_date, created_at, voucher_number, voucher_type);
)sql";

}  // namespace korva::db::migrations
