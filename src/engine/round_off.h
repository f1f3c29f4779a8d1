// An invoice's rounding to the rupee and the entry that books the difference.
//
// A sales or purchase invoice is owed to the nearest rupee (round_to_rupee,
// gst_line.h); the paise given up or added go to the "Round Off" system
// ledger with the description "Invoice round off". A credit note is rounded
// as the invoices are; a debit note is not.
#pragma once

#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"
#include "engine/gst_entries.h"
#include "engine/voucher_records.h"

namespace korva {

struct RoundedTotal {
  Money unrounded;    // taxable + CGST + SGST + IGST + untaxed
  Money grand_total;  // to the nearest rupee
};

// `untaxed` is what the invoice charges besides its taxable value and tax (a
// freight charged without GST). Refused "Voucher total is too large" outside
// 64 bits.
Result<RoundedTotal> round_invoice_total(const GstTotals& totals, Money untaxed);

// "Round Off" with "Invoice round off" when the total was rounded: a rounding
// down lies on the party's side (it lowers what the party's entry carries), a
// rounding up on the other. NotFound "System ledger 'Round Off' not found".
Status add_round_off_entry(const db::Connection& conn, std::vector<VoucherEntryDraft>& entries,
                           const RoundedTotal& total, EntrySide party_side);

}  // namespace korva
