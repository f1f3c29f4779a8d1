// The open bills of one party: the list the receipt and payment screens pick
// the bills to settle from, and the Team Mode server's outstanding-bills
// reply.
//
// Unlike the ageing report, nothing here is bounded by a date: every bill of
// the party (of whatever voucher type, so a party that both buys and sells
// gets its sales and purchase bills in one list) less every row written
// against it, whatever that row's date or source. Bills with nothing (or
// less) outstanding are left out. The party's opening bill (see
// engine/billing.h) comes first, due on the books' start (today while the
// books have no voucher).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

// Team Mode writes these the value-tree way (codec::encode_value_tree); the
// keys already ascend, so both ways give the same text.
struct PartyOpenBill {
  std::string bill_id;
  std::string bill_reference;
  std::string due_date;
  Money outstanding_paise;
};
KORVA_RECORD(PartyOpenBill, FIELD(bill_id), FIELD(bill_reference), FIELD(due_date), FIELD(outstanding_paise))

// The party's bills through idx_bill_allocations_party_ledger_id, each
// grouped with every row pointing to it (idx_bill_allocations_against_bill_id).
inline constexpr std::string_view kPartyBills =
    "SELECT b.id AS bill_id, b.bill_reference, b.due_date, b.amount_paise,"
    " COALESCE(SUM(s.amount_paise), 0) AS settled_paise"
    " FROM bill_allocations b"
    " LEFT JOIN bill_allocations s ON s.against_bill_id = b.id"
    " WHERE b.reference_type = 'NEW_REF' AND b.party_ledger_id = ?1"
    " GROUP BY b.rowid"
    " ORDER BY b.bill_date, b.rowid";

// A bill of the party with what is settled of it, as read.
struct PartyBill {
  std::string bill_id;
  std::string bill_reference;
  std::string due_date;
  Money amount_paise;
  Money settled_paise;
};
KORVA_RECORD(PartyBill, FIELD(bill_id), FIELD(bill_reference), FIELD(due_date), FIELD(amount_paise),
             FIELD(settled_paise))

// The party's open bills, one at a time as a reply is written: by bill date,
// then in the order the bills were written. An unknown party has no bills.
// An open bill without a due date is the database error (a settled one too,
// when the party is read whole).
//
// Read from the kept open bills (idx_kept_open_bills_party_due) when they are
// the whole answer: when every row of bill_allocations that names the party
// is one the kept sums count (a bill of a sales or purchase voucher, or a
// settlement by a voucher that exists of a bill or opening whose voucher
// exists) and no settlement lacks its voucher. Otherwise (a bill of a voucher
// of another type or of none, a receipt on account, a settlement without a
// voucher) the party's bills are read whole through kPartyBills, as the kept
// bills would not say the same.
class PartyOpenBills {
 public:
  PartyOpenBills(std::vector<PartyOpenBill> openings, db::Rows<PartyBill> bills)
      : openings_(std::move(openings)), bills_(std::move(bills)) {}
  Result<bool> next(PartyOpenBill& row);

 private:
  std::vector<PartyOpenBill> openings_;
  size_t next_opening_ = 0;
  db::Rows<PartyBill> bills_;
  PartyBill bill_;
};

Result<PartyOpenBills> party_open_bills(const db::Connection& conn, std::string_view party_ledger_id);

// The same rows, all of them.
Result<std::vector<PartyOpenBill>> party_outstanding_bills(const db::Connection& conn,
                                                           std::string_view party_ledger_id);

}  // namespace korva
