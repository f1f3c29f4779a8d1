// The bill rows of a Tally voucher's party entry carried into the party's
// bills, inside the voucher's own posting (its post-save hook), so that the
// party's open bills follow its ledger as Tally's do.
//
// A row is read by its kind and the bill it names:
//   - New Ref: an invoice (a sale debiting its customer, a purchase crediting
//     its supplier) opens the bill by its name and credit period; a receipt
//     or payment records an advance; any other voucher, which opens no bill
//     here, records the amount on account and says so.
//   - Agst Ref: the party's open bills of that name (its named opening bill,
//     then its bills oldest first; the opening as a whole when it is made of
//     no named bills and the name is none its vouchers gave). On the other
//     side than the row they are settled, up to what is open of them. On the
//     same side the row adds to that bill: an invoice opens a further bill of
//     the name, due when the bill is. A name the party holds nothing open
//     under: an invoice applies the party's advance where it has one (its
//     balance on the other side, or what its receipts, payments and notes
//     left on account there, which bills of the invoice's side may hide),
//     as an invoice entered here does: its own bill is opened for that much
//     more and settled by it; else it opens the named bill and says so; any other
//     voucher records the amount on account and says so.
//   - Advance, On Account: a receipt or payment records the amount unmatched;
//     on an invoice they are part of its own bill.
// Whatever the rows leave of the entry's amount is an invoice's own bill (by
// its default name), or is recorded on account. Rows that do not fit the
// entry (another side, no kind Tally writes, more than the entry) are left
// out and told. So every party's open bills, with what it holds unmatched,
// come to its ledger.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "db/sqlite.h"
#include "engine/voucher_records.h"
#include "exchange/tally_xml_reader.h"

namespace korva {

struct TallyPartyEntry {
  std::string ledger_id;
  const TallyLedgerEntry* entry = nullptr;  // its amount and bill rows as the file gives them
};

// Carries the rows of `party` for the posted voucher `h` of `type`; `voucher`
// names it in the warnings, which go to `warnings`. `default_bill` is the
// name an invoice's own bill takes.
Status carry_tally_bill_rows(const db::Connection& conn, std::string_view company_id, VoucherType type,
                             const VoucherHeader& h, const TallyPartyEntry& party, const std::string& voucher,
                             const std::string& default_bill, std::vector<std::string>& warnings);

}  // namespace korva
