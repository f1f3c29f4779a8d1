#include "reports/party_bills.h"

#include "core/timestamp.h"
#include "engine/billing.h"

namespace korva {

namespace {

struct PartyBill {
  std::string bill_id;
  std::string bill_reference;
  std::string due_date;
  Money amount_paise;
  Money settled_paise;
};
KORVA_RECORD(PartyBill, FIELD(bill_id), FIELD(bill_reference), FIELD(due_date), FIELD(amount_paise),
             FIELD(settled_paise))

}  // namespace

Result<std::vector<PartyOpenBill>> party_outstanding_bills(const db::Connection& conn,
                                                           std::string_view party_ledger_id) {
  const auto bills = TRY(conn.query_all<PartyBill>(kPartyBills, {party_ledger_id}));
  std::vector<PartyOpenBill> open;
  // The opening bill is dated the books' start, so it is the oldest.
  if (const auto opening = TRY(party_opening_bill(conn, party_ledger_id))) {
    const Money outstanding =
        TRY(checked_sub(opening->amount_paise, opening->settled_paise, "Bill amounts are too large to report"));
    if (outstanding > Money(0))
      open.push_back({std::string(party_ledger_id), std::string(kOpeningBillReference),
                      TRY(books_start_date(conn, local_today())), outstanding});
  }
  for (const PartyBill& b : bills) {
    const Money outstanding = TRY(checked_sub(b.amount_paise, b.settled_paise, "Bill amounts are too large to report"));
    if (outstanding > Money(0)) open.push_back({b.bill_id, b.bill_reference, b.due_date, outstanding});
  }
  return open;
}

}  // namespace korva
