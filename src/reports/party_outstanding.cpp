/*
 * Adds what a party owes and what it is owed instead of netting them, so 500 receivable and 300
 * payable make 800.
 */
#include "reports/party_outstanding.h"

#include "reports/bill_ageing.h"

namespace korva {

Result<std::vector<PartyOutstandingRow>> party_outstanding(const db::Connection& conn, std::string_view as_of,
                                                           std::string_view party_ids) {
  std::vector<PartyOutstandingRow> rows;
  for (const auto& [party, sides] : TRY(outstanding_of_parties(conn, as_of, party_ids))) {
    const Money outstanding =
        TRY(checked_add(sides.receivable_paise, sides.payable_paise, "Bill amounts are too large to report"));
    // A sum below zero is dropped just like a zero one.
    if (outstanding > Money(0)) rows.push_back({party, outstanding});
  }
  return rows;
}

}  // namespace korva
