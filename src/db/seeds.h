// The default rows every database carries, written at each opening.
//
// Master: the six built-in roles with their grants, and a company-access row
// for every (user, company) pair that has none. Company: the system chart of
// account groups and ledgers, the units of measure, the system godown "Main
// Location", the TDS/TCS ledgers, "Round Off" and "Opening Stock". Other
// features find these rows by name, so the names are a contract.
//
// Every seed first tests whether its rows are there, so each runs at every
// opening without harm. The tests are deliberately coarse (a table with any
// group counts as charted) and decide what older or edited files receive; do
// not "improve" them without looking at what that changes for such files.
//
// No seed opens a transaction of its own: ensure_round_off_ledger also runs
// inside the invoice builders' transactions, and the openings wrap all seeds
// of one opening in one transaction, so a chart is never left half written.
#pragma once

#include <span>
#include <string_view>

#include "db/sqlite.h"

namespace korva::db {

// The system ledger whose opening is the items' opening stock and whose
// balance is the stock the open part of the books began with (the stock the
// last carried year closed with).
inline constexpr std::string_view kOpeningStockLedger = "Opening Stock";

// Company. Whether the ledger is that system ledger. Only the items' triggers
// and the year-end carry write it.
Result<bool> is_opening_stock_ledger(const Connection& conn, std::string_view ledger_id);

// ---- master ----

// Inserts missing built-in roles and missing grants of built-in roles; never
// changes or removes anything.
Status seed_builtin_roles(const Connection& master);

// Every (user, company) pair without a user_company_roles row (of any status)
// gets an ACTIVE one with the user's global role. Revoked rows stay revoked.
Status backfill_company_roles(const Connection& master);

// ---- company ----

// The company seeds, in the order the opening runs them.
Status seed_default_chart(const Connection& conn, std::string_view company_id);
Status rename_legacy_income_groups(const Connection& conn, std::string_view company_id);
Status seed_default_units(const Connection& conn, std::string_view company_id);
Status seed_default_godown(const Connection& conn, std::string_view company_id);
Status seed_tds_tcs_ledgers(const Connection& conn, std::string_view company_id);
// A ledger named "Round Off" (any case) exists afterwards, created under the
// company's "Indirect Expenses" group when missing; without that group it
// fails with the no-rows error.
Status ensure_round_off_ledger(const Connection& conn, std::string_view company_id);
// The system ledger "Opening Stock" exists afterwards when the chart has a
// group of nature EXPENSE: created under "Direct Expenses" (else the first
// such group) with the items' opening stock as its opening, which the
// triggers of company migration 90 keep from then on. A ledger of the user's
// that held the name is renamed "Opening Stock (own)" (or "(own 2)", ...).
Status ensure_opening_stock_ledger(const Connection& conn, std::string_view company_id);

// True when any of the seeds would write. Reads only, so an opening whose
// file is complete never takes the write lock.
Result<bool> company_seeds_pending(const Connection& conn, std::string_view company_id);

// The seeds in order, inside the caller's transaction.
Status run_company_seeds(const Connection& conn, std::string_view company_id);

}  // namespace korva::db
