// A bank ledger's account details, and the reconciliation status of ledger
// lines (voucher entries).
//
// A RECONCILED entry keeps the voucher engine from editing or cancelling its
// voucher, so changing the status needs the same right as editing a voucher
// of that type. The details and the status are stored as sent: no format
// check of an IFSC, account number or bank date.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/app_state.h"
#include "codec/record.h"
#include "core/money.h"
#include "db/permission_catalogue.h"
#include "db/sqlite.h"

namespace korva {

// The reconciliation status of a voucher entry.
enum class ReconciliationStatus { Reconciled, Unreconciled };
KORVA_ENUM_NAMES(ReconciliationStatus, {ReconciliationStatus::Reconciled, "RECONCILED"},
                 {ReconciliationStatus::Unreconciled, "UNRECONCILED"})

struct UpdateBankMetaInput {
  std::string ledger_id;
  std::optional<std::string> bank_account_number;
  std::optional<std::string> bank_ifsc;
  std::optional<std::string> bank_name;
  std::optional<std::string> bank_branch;
};
KORVA_RECORD(UpdateBankMetaInput, FIELD(ledger_id), FIELD_DEFAULT_NONE(bank_account_number, ONE_LINE),
             FIELD_DEFAULT_NONE(bank_ifsc, ONE_LINE), FIELD_DEFAULT_NONE(bank_name, ONE_LINE),
             FIELD_DEFAULT_NONE(bank_branch, ONE_LINE))

struct ReconciliationEntry {
  std::string entry_id;
  std::string voucher_id;
  std::string voucher_number;
  std::string voucher_date;
  std::optional<std::string> reference_number;
  Money debit_paise;
  Money credit_paise;
  std::optional<std::string> bank_date;
  std::string reconciliation_status;
};
KORVA_RECORD(ReconciliationEntry, FIELD(entry_id), FIELD(voucher_id), FIELD(voucher_number), FIELD(voucher_date),
             FIELD_OPTIONAL(reference_number), FIELD(debit_paise), FIELD(credit_paise), FIELD_OPTIONAL(bank_date),
             FIELD(reconciliation_status))

// ---- shared operations (caller's connection, no transaction) ----
//
// update_bank_meta (PARTIES EDIT, in one write transaction) and
// list_reconciliation (any member) bind these.

// Overwrites all four columns: a value left out clears its column. NotFound
// "Ledger <id> not found".
Status update_ledger_bank_meta(const db::Connection& conn, std::string_view company_id,
                               const UpdateBankMetaInput& input);

// The ledger's entries in POSTED vouchers dated from..to (both included,
// compared as text), whatever their status, by date, then voucher number;
// read one at a time as the reply is written.
Result<db::Rows<ReconciliationEntry>> query_reconciliation(const db::Connection& conn, std::string_view company_id,
                                                           const std::string& ledger_id, const std::string& from_date,
                                                           const std::string& to_date);

// ---- commands ----

// Needs EDIT on the module of the entry's voucher type. Refusals, in order:
// "Invalid reconciliation status", "Voucher entry <id> not found", the
// permission text.
Status set_reconciliation(const db::Connection& conn, std::string_view company_id, const std::string& entry_id,
                          const std::string& status, const std::optional<std::string>& bank_date);

// ---- operation for other features (caller's connection, no transaction) ----

// The status must be exactly "RECONCILED" or "UNRECONCILED"; the bank date is
// stored as given (none clears it). Checks no permission: the bank statement
// matching calls it for a match the user confirmed.
Status set_entry_reconciliation(const db::Connection& conn, std::string_view entry_id, std::string_view status,
                                const std::optional<std::string>& bank_date);

// EDIT on the module of the entry's voucher type: the right that changing the
// entry's reconciliation needs. None when no entry has the id.
Result<std::optional<Grant>> entry_edit_grant(const db::Connection& conn, std::string_view entry_id);

}  // namespace korva
