// The entries a document's builder generates on system ledgers: its GST
// ("Output"/"Input" CGST, SGST, IGST) and any other system ledger it books
// by name ("Sales", "Purchase"). Which side each takes and where it stands
// among the document's entries is the builder's; how an entry on a system
// ledger is made is decided here once.
//
// Refusals: NotFound "System ledger '<name>' not found", looked up only when
// the entry is made.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"
#include "engine/voucher_records.h"

namespace korva {

enum class EntrySide { Debit, Credit };

EntrySide other_side(EntrySide side);

// An entry of `amount` on `side`, 0 on the other.
VoucherEntryDraft side_entry(std::string ledger_id, EntrySide side, Money amount,
                             std::optional<std::string> description = std::nullopt);

// The id of the system ledger of that name; any failure (no row or a storage
// error) is NotFound "System ledger '<name>' not found".
Result<std::string> system_ledger_id(const db::Connection& conn, std::string_view name);

// The checked GST of a document: its taxable value and each tax.
struct GstTotals {
  Money taxable, cgst, sgst, igst;
};

// An entry on a system ledger; nothing (and no lookup) when `amount` is 0 or less.
Status add_system_ledger_entry(const db::Connection& conn, std::vector<VoucherEntryDraft>& entries,
                               std::string_view name, EntrySide side, Money amount);

// "<prefix> CGST", "<prefix> SGST", "<prefix> IGST" in that order, each only
// when its amount is above 0: "Output" for sales, "Input" for purchases.
Status add_gst_entries(const db::Connection& conn, std::vector<VoucherEntryDraft>& entries, std::string_view prefix,
                       EntrySide side, const GstTotals& taxes);

}  // namespace korva
