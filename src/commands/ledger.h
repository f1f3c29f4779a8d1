// Ledgers and parties: reading, listing, creating, changing and deleting.
//
// Invariants kept here:
// - a ledger name is unique in the company whatever its status, ignoring
//   ASCII case (the probe, backed by the table's UNIQUE rule);
// - a GSTIN is used by at most one ACTIVE ledger (the probe alone: no
//   constraint), compared as sent, untrimmed, ignoring ASCII case;
// - a system ledger keeps its name and group (other features look it up by
//   name, and the seeds re-create a missing one by name) and is never deleted;
// - the company's default invoice bank ledger is not deleted while it is the
//   default (the setting lives in the master database, out of reach of the
//   company file's foreign keys).
//
// The shared operations run on the caller's connection and begin no
// transaction: the importers call them inside their own. The commands wrap
// each write and its audit row in one transaction.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/app_state.h"
#include "commands/ledger_records.h"
#include "db/sqlite.h"

namespace korva {

// ---- commands ----

// Needs only company access.
Result<std::vector<Ledger>> list_ledgers(AppState& state, const std::string& company_id, const LedgerFilter& filter);
// Needs PARTIES CREATE; a customer may also be added with SALES CREATE and a
// supplier with PURCHASE CREATE (the quick-add dialogs of the voucher screens).
Result<Ledger> create_ledger(AppState& state, const std::string& company_id, const NewLedgerInput& input);
// Needs PARTIES EDIT.
Result<Ledger> update_ledger(AppState& state, const std::string& company_id, const UpdateLedgerInput& input);
// Needs PARTIES CANCEL. Refusals, in order: "Ledger <id> not found",
// "System ledgers cannot be deleted", the posted-transactions message, the
// default-bank message; a row elsewhere that still refers to the ledger makes
// the delete fail on its foreign key (the Db error). No audit row.
Status delete_ledger(AppState& state, const std::string& company_id, const std::string& id);

// ---- reading (caller's connection) ----

// The company's ledgers passing the filter, ordered by name ignoring ASCII
// case. `search` is trimmed of Unicode white space and matched anywhere in
// the name with %, _ and \ taken literally; the other fields match exactly.
Result<std::vector<Ledger>> query_ledgers(const db::Connection& conn, std::string_view company_id,
                                          const LedgerFilter& filter);
// One ledger with its group's name; a missing row is the Db error (callers
// load only what they have just written).
Result<Ledger> load_ledger(const db::Connection& conn, std::string_view ledger_id);
// A row of "l.*" plus group_name, read by column name.
Result<Ledger> ledger_from_row(const db::Row& row);

// The matching key of a name: split at runs of Unicode white space, joined
// with single spaces, then lower-cased the full Unicode way. Never fails.
std::string normalize_ledger_name(std::string_view name);

// ---- writing (caller's connection, no transaction) ----

// The field checks of both writes, in order: "Ledger name is required",
// "Invalid party type", "Invalid opening balance type", "Opening balance
// cannot be negative", "Invalid GSTIN format" (only when GST-registered).
Status validate_ledger_input(const NewLedgerInput& input);
// A ledger of that name (any status, ASCII case ignored), other than `exclude_id`.
Result<bool> ledger_name_conflict(const db::Connection& conn, std::string_view company_id, std::string_view name,
                                  const std::optional<std::string>& exclude_id);
// An ACTIVE ledger carrying that GSTIN (ASCII case ignored), other than `exclude_id`.
Result<bool> ledger_gstin_taken(const db::Connection& conn, std::string_view company_id, std::string_view gstin,
                                const std::optional<std::string>& exclude_id);

// Checks, inserts, writes the audit row and reads the new ledger back.
Result<Ledger> create_ledger_record(const db::Connection& conn, std::string_view company_id,
                                    const NewLedgerInput& input);
// Checks, writes every field, writes the audit row (INACTIVATED when the new
// status is INACTIVE, else UPDATED) and reads the ledger back. An unknown id
// is reported only after every check has passed.
Result<Ledger> update_ledger_record(const db::Connection& conn, std::string_view company_id,
                                    const UpdateLedgerInput& input);

class Registry;
void register_ledger(Registry& registry);

}  // namespace korva
