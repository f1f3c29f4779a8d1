// Stock adjustments: raising or lowering one item's stock in one godown
// (optionally one batch) by a positive quantity, with a reason, without
// touching the accounts. An adjustment is a posted "STOCK_JOURNAL" voucher
// ("STJ/…") with exactly one movement ("ADJUSTMENT_IN" or "ADJUSTMENT_OUT")
// and no ledger entry or inventory line, so it passes the engine's year,
// lock-date and negative-stock checks and its one transaction like any
// voucher.
//
// create_stock_adjustment, refusals in order:
//   the binding's gate ("Company <id> not found", "Authentication
//   required.", "You do not have access to this company.", the company
//   file's opening, "You do not have permission to CREATE ITEMS."), then in
//   its transaction "Financial year not found";
//   "Adjustment quantity must be positive", "Reason is required" (blank after
//   trimming), "Mode must be INCREASE or DECREASE" (exact text), "Godown not
//   found", "Batch not found", "Batch does not belong to this item"; then
//   the engine's ("Cannot post a voucher into a closed financial year", the
//   date checks, "Item <id> not found", "Insufficient stock for …" for a
//   decrease unless the company allows negative stock). The reason is
//   stored as the narration as given. A posted adjustment is undone by a
//   correcting adjustment.
#pragma once

#include <string>
#include <string_view>

#include "commands/inventory/stock_inputs.h"
#include "core/app_error.h"
#include "db/app_state.h"
#include "engine/voucher_engine.h"
#include "engine/voucher_records.h"

namespace korva {

// Where the stock postings book, read from the master file under one hold of
// its mutex once the binding's gate (ITEMS CREATE) has let the caller in: the
// year belongs to the company (its dates and closed flag), and the company's
// allow-negative-stock switch (a failed read counts as off).
Result<PostingScope> stock_posting_scope(AppState& state, std::string_view company_id,
                                         std::string_view financial_year_id);

Result<Voucher> create_stock_adjustment(AppState& state, const db::Connection& conn, std::string_view company_id,
                                        NewStockAdjustmentInput input);

}  // namespace korva
