// The day book: every POSTED voucher of a date range, one line per voucher,
// with its party and its amount.
//
// The party is the ledger of the voucher's first entry (lowest line order)
// on a party ledger (CUSTOMER, SUPPLIER or BOTH); failing that, the ledger
// of its first entry of any kind; failing that (no entries), "". The
// year-end carry (voucher_records.h) has no party, and its reference is the
// year it closes ("FY 2024-25"), not the stored id of that year. Both
// amounts carry the sum of the voucher's debits, less the round-off of a
// sales or purchase invoice or a credit note rounded down (its first "Round
// Off" entry), so a document shows the total it was billed or credited at. Without a type the three
// stock-only types (DELIVERY_NOTE, RECEIPT_NOTE, MANUFACTURING_ENTRY) are
// left out; a type given (any text, "" included) picks exactly that type and
// nothing else, so a delivery note can still be asked for. Lines by date,
// then voucher number as text ("…10" before "…9"), then id.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct DayBookRow {
  std::string voucher_id;
  std::string voucher_date;
  std::string voucher_number;
  std::string voucher_type;
  std::string party_ledger_name;
  std::optional<std::string> reference_number;
  Money debit_paise;
  Money credit_paise;
};
KORVA_RECORD(DayBookRow, FIELD(voucher_id), FIELD(voucher_date), FIELD(voucher_number), FIELD(voucher_type),
             FIELD(party_ledger_name), FIELD_OPTIONAL(reference_number), FIELD(debit_paise), FIELD(credit_paise))

// The lines, read one at a time (the financial year's day book is written
// into the reply as it is read). Dates compare as text, both ends included,
// and are not checked.
Result<db::Rows<DayBookRow>> day_book_rows(const db::Connection& conn, std::string_view company_id,
                                           const std::string& from_date, const std::string& to_date,
                                           const std::optional<std::string>& voucher_type);

}  // namespace korva
