#include "reports/party_bills.h"

#include "core/timestamp.h"
#include "db/row_source.h"
#include "engine/billing.h"

namespace korva {

namespace {

// Whether the kept open bills answer for party ?1 (see PartyOpenBills): the
// party's rows (idx_bill_allocations_party_ledger_id, counted in the index)
// are as many as the kept rows counted for it, and no settlement lacks its
// voucher (idx_bill_allocations_source_voucher_id, none in books the engine
// wrote).
constexpr std::string_view kKeptCoverParty =
    "SELECT (SELECT COUNT(*) FROM bill_allocations WHERE party_ledger_id = ?1)"
    " = (SELECT COALESCE(SUM(row_count), 0) FROM kept_party_billed WHERE party_ledger_id = ?1)"
    " AND NOT EXISTS (SELECT 1 FROM bill_allocations WHERE source_voucher_id IS NULL AND against_bill_id IS NOT NULL)";

// The party's kept open bills (idx_kept_open_bills_party_due) in kPartyBills'
// order, with kPartyBills' columns.
constexpr std::string_view kKeptOpenBillsOfParty =
    "SELECT bill_id, bill_reference, due_date, amount_paise, settled_paise FROM kept_open_bills"
    " WHERE party_ledger_id = ?1 AND amount_paise > settled_paise ORDER BY bill_date, bill_rowid";

constexpr std::string_view kPartyBillTooLarge = "Bill amounts are too large to report";

}  // namespace

Result<bool> PartyOpenBills::next(PartyOpenBill& row) {
  // The opening bills first, then the bills read with something outstanding.
  if (next_opening_ < openings_.size()) {
    row = std::move(openings_[next_opening_++]);
    return true;
  }
  while (TRY(bills_.next(bill_))) {
    const Money outstanding = TRY(checked_sub(bill_.amount_paise, bill_.settled_paise, kPartyBillTooLarge));
    if (outstanding <= Money(0)) continue;
    row = {std::move(bill_.bill_id), std::move(bill_.bill_reference), std::move(bill_.due_date), outstanding};
    return true;
  }
  return false;
}

Result<PartyOpenBills> party_open_bills(const db::Connection& conn, std::string_view party_ledger_id) {
  std::vector<PartyOpenBill> openings;
  // The opening bill is dated the books' start, so it is the oldest; it falls
  // due after the party's credit days.
  if (const auto bill = TRY(party_opening_bill(conn, party_ledger_id))) {
    const std::string books_start = TRY(books_start_date(conn, local_today()));
    const auto parts = TRY(opening_bill_parts(conn, party_ledger_id, std::nullopt));
    for (const OpeningBillPart& part : parts) {
      const Money outstanding = TRY(checked_sub(part.amount_paise, part.settled_paise, kPartyBillTooLarge));
      if (outstanding > Money(0))
        openings.push_back({part.id, part.bill_reference, opening_bill_due_date(part, books_start), outstanding});
    }
    const Money outstanding = TRY(checked_sub(bill->amount_paise, bill->settled_paise, kPartyBillTooLarge));
    if (parts.empty() && outstanding > Money(0))
      openings.push_back({std::string(party_ledger_id), std::string(kOpeningBillReference),
                          opening_bill_due_date(books_start, bill->credit_days), outstanding});
  }
  const bool kept = TRY(conn.query_bool(kKeptCoverParty, {party_ledger_id}));
  const db::Value params[] = {party_ledger_id};
  return PartyOpenBills(std::move(openings),
                        TRY(conn.query_rows<PartyBill>(kept ? kKeptOpenBillsOfParty : kPartyBills, params)));
}

Result<std::vector<PartyOpenBill>> party_outstanding_bills(const db::Connection& conn,
                                                           std::string_view party_ledger_id) {
  PartyOpenBills bills = TRY(party_open_bills(conn, party_ledger_id));
  return read_all_rows(bills);
}

}  // namespace korva
