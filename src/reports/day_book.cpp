#include "reports/day_book.h"

#include "engine/voucher_records.h"

namespace korva {

namespace {

// The vouchers come in order from idx_vouchers_status_date; each one's
// party and total are look-ups in the covering
// idx_voucher_entries_voucher_lines. Entries of equal line order are taken
// by insertion, so the party is the same on every run.
//
// The total is the document's own: its debits, less a round-off that lowered
// it (on a sale the "Round Off" debit, on a purchase or a credit note its
// credit), which sits on the party's side and would otherwise be counted into
// the total.
//
// The year-end carry is dated the first day of the year after the one it
// closes, and names that year: "FY 2024-25" for a carry of 1 April 2025,
// "FY 2024" for one of 1 January 2025. It has no party: its lines are every
// income and expense ledger, the opening stock and the reserves.
#define KORVA_CLOSED_YEAR_LABEL                                                                           \
  " 'FY ' || (CAST(strftime('%Y', v.voucher_date) AS INTEGER) - 1)"                                       \
  " || CASE WHEN strftime('%m-%d', v.voucher_date) = '01-01' THEN ''"                                     \
  " ELSE '-' || substr(strftime('%Y', v.voucher_date), 3) END"

#define KORVA_DAY_BOOK(TYPE_CLAUSE)                                                                       \
  "SELECT voucher_id, voucher_date, voucher_number, voucher_type, party_ledger_name, reference_number,"   \
  " total AS debit_paise, total AS credit_paise FROM ("                                                   \
  "SELECT v.id AS voucher_id, v.voucher_date AS voucher_date, v.voucher_number AS voucher_number,"        \
  " v.voucher_type AS voucher_type,"                                                                      \
  " CASE WHEN" KORVA_IS_YEAR_END_CARRY("v.voucher_type") " THEN" KORVA_CLOSED_YEAR_LABEL                  \
  " ELSE v.reference_number END AS reference_number,"                                                     \
  " CASE WHEN" KORVA_IS_YEAR_END_CARRY("v.voucher_type") " THEN '' ELSE COALESCE("                        \
  " (SELECT l.name FROM voucher_entries e JOIN ledgers l ON l.id = e.ledger_id"                           \
  " WHERE e.voucher_id = v.id AND l.party_type IN ('CUSTOMER', 'SUPPLIER', 'BOTH')"                       \
  " ORDER BY e.line_order, e.rowid LIMIT 1),"                                                             \
  " (SELECT l.name FROM voucher_entries e JOIN ledgers l ON l.id = e.ledger_id"                           \
  " WHERE e.voucher_id = v.id ORDER BY e.line_order, e.rowid LIMIT 1),"                                   \
  " '') END AS party_ledger_name,"                                                                        \
  " (SELECT COALESCE(SUM(e.debit_paise), 0) FROM voucher_entries e WHERE e.voucher_id = v.id)"           \
   " - CASE WHEN v.voucher_type IN ('SALES', 'PURCHASE', 'CREDIT_NOTE') THEN COALESCE("                   \
  " (SELECT MAX(CASE v.voucher_type WHEN 'SALES' THEN e.debit_paise - e.credit_paise"                    \
  " ELSE e.credit_paise - e.debit_paise END, 0)"                                                         \
  " FROM voucher_entries e JOIN ledgers l ON l.id = e.ledger_id"                                         \
  " WHERE e.voucher_id = v.id AND lower(l.name) = 'round off' ORDER BY e.line_order, e.rowid LIMIT 1),"  \
  " 0) ELSE 0 END AS total"                                                                              \
  " FROM vouchers v"                                                                                      \
  " WHERE v.status = 'POSTED' AND v.voucher_date BETWEEN ?1 AND ?2" TYPE_CLAUSE                           \
  ") ORDER BY voucher_date, voucher_number, voucher_id"

constexpr std::string_view kEveryType =
    KORVA_DAY_BOOK(" AND v.voucher_type NOT IN ('DELIVERY_NOTE', 'RECEIPT_NOTE', 'MANUFACTURING_ENTRY')");
constexpr std::string_view kOneType = KORVA_DAY_BOOK(" AND v.voucher_type = ?3");
#undef KORVA_DAY_BOOK
#undef KORVA_CLOSED_YEAR_LABEL

}  // namespace

Result<db::Rows<DayBookRow>> day_book_rows(const db::Connection& conn, std::string_view,
                                           const std::string& from_date, const std::string& to_date,
                                           const std::optional<std::string>& voucher_type) {
  if (!voucher_type) {
    const db::Value params[] = {from_date, to_date};
    return conn.query_rows<DayBookRow>(kEveryType, params);
  }
  const db::Value params[] = {from_date, to_date, *voucher_type};
  return conn.query_rows<DayBookRow>(kOneType, params);
}

}  // namespace korva
