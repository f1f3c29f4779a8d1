// Reading a voucher back, and the inserts of its rows.
//
// The engine is the only writer of vouchers, voucher_entries,
// voucher_inventory_lines and inventory_movements (bank reconciliation,
// cancelling and the Team Mode narration edit change single columns). The
// inserts here run on the caller's connection inside the engine's
// transaction; creation uses them now, and editing a posted voucher will
// delete a voucher's lines and write them again through the same function.
#pragma once

#include <string>
#include <string_view>

#include "core/app_error.h"
#include "db/sqlite.h"
#include "engine/voucher_checks.h"
#include "engine/voucher_records.h"

namespace korva {

// The voucher with its lines: entries and inventory lines by line order,
// movements in the order they were inserted. An unknown id is the Db error
// (callers give it their own not-found text where they need one); an entry
// whose ledger row is gone drops out.
Result<Voucher> load_voucher(const db::Connection& conn, std::string_view voucher_id);

// The rows of a voucher's lines, as written.
struct VoucherLines {
  std::vector<VoucherEntry> entries;
  std::vector<VoucherInventoryLine> inventory_lines;
  std::vector<InventoryMovement> movements;
};

// Builds the rows of the draft's entries, inventory lines and movements, each
// list in draft order with positions from 0: every line gets a new id, every
// entry its ledger's current name, every inventory line its computed amount,
// every line or movement without a godown the company's system godown, and
// every movement the voucher's date. The ledgers' names come from the
// voucher's read of its masters (voucher_checks.h). Reads only.
Result<VoucherLines> build_voucher_lines(const db::Connection& conn, std::string_view company_id,
                                         const VoucherDraft& draft, const VoucherMasters& masters);

// The voucher whose row the lines go under, with the status and date its row
// holds: each line is written with its copies of them.
struct LinesOwner {
  std::string_view voucher_id;
  VoucherStatus status;
  std::string_view voucher_date;
};

// Inserts built lines under a voucher whose row exists; movements are stamped
// with `created_at`.
Status insert_voucher_lines(const db::Connection& conn, const LinesOwner& owner, const VoucherLines& lines,
                            std::string_view created_at);

}  // namespace korva
