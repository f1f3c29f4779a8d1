/*
 * Keeps the bank details of ledgers and the reconciliation state of voucher entries, both in the
 * company's own database. Each command opens that database first and does its work on the
 * connection it gets. To set a reconciliation, the command finds the required permission from the
 * entry's voucher and then leaves the write to set_entry_reconciliation, which other code can also
 * call on a connection it already holds.
 */
#include "commands/bank_details.h"

#include "dispatch/command_binding.h"
#include "auth/access.h"
#include "auth/company_gate.h"

namespace korva {

namespace {

// The match is exact, letter case included: "reconciled" is refused.
bool is_reconciliation_status(std::string_view s) { return s == "RECONCILED" || s == "UNRECONCILED"; }

std::string entry_not_found(std::string_view id) { return "Voucher entry " + std::string(id) + " not found"; }

}  // namespace

// Checks no permission, so the caller must have done that. The date is written together with the
// status on every call: leaving bank_date out clears a date stored earlier.
Status set_entry_reconciliation(const db::Connection& conn, std::string_view entry_id, std::string_view status,
                                const std::optional<std::string>& bank_date) {
  if (!is_reconciliation_status(status)) return validation_error("Invalid reconciliation status");
  const int64_t changed = TRY(conn.execute(
      "UPDATE voucher_entries SET reconciliation_status = ?1, bank_date = ?2 WHERE id = ?3",
      {status, bank_date, entry_id}));
  // SQLite counts a matched row as changed even when its values stay the same, so 0 means that no
  // entry has this id, and repeating a call with the same values succeeds.
  if (changed == 0) return not_found_error(entry_not_found(entry_id));
  return {};
}

Status update_bank_meta(AppState& state, const std::string& company_id, const UpdateBankMetaInput& input) {
  auto conn = TRY(open_company_db(state, company_id));
  TRY_OK(require_company_permission(state, company_id, Grant{Module::Parties, Action::Edit}));
  // All four columns are written each time, so a caller that changes one of them must send the
  // other three as well.
  const int64_t changed = TRY(conn.execute(
      "UPDATE ledgers SET bank_account_number = ?1, bank_ifsc = ?2, bank_name = ?3, bank_branch = ?4 WHERE id = ?5",
      {input.bank_account_number, input.bank_ifsc, input.bank_name, input.bank_branch, input.ledger_id}));
  if (changed == 0) return not_found_error("Ledger " + input.ledger_id + " not found");
  return {};
}

Result<std::vector<ReconciliationEntry>> list_reconciliation(AppState& state, const std::string& company_id,
                                                             const std::string& ledger_id,
                                                             const std::string& from_date,
                                                             const std::string& to_date) {
  // Both ends of the date range are included: from 2024-04-01 to 2024-04-30 takes vouchers of
  // either day. The dates are compared as text, which follows the calendar for the YYYY-MM-DD
  // form. An unknown ledger or a reversed range gives an empty list, not an error.
  auto conn = TRY(open_company_db(state, company_id));
  // Two entries of one voucher on the same ledger keep their line order.
  return conn.query_all(
      "SELECT e.id as entry_id, v.id as voucher_id, v.voucher_number, v.voucher_date, v.reference_number,"
      " e.debit_paise, e.credit_paise, e.bank_date, e.reconciliation_status"
      " FROM voucher_entries e JOIN vouchers v ON v.id = e.voucher_id"
      " WHERE e.ledger_id = ?1 AND v.status = 'POSTED' AND v.voucher_date BETWEEN ?2 AND ?3"
      " ORDER BY v.voucher_date, v.voucher_number, e.line_order, e.id",
      {ledger_id, from_date, to_date}, [](const db::Row& r) -> Result<ReconciliationEntry> {
        // Columns are read by position, so this order must follow the SELECT list above.
        return ReconciliationEntry{TRY(r.text(0)), TRY(r.text(1)),     TRY(r.text(2)),
                                   TRY(r.text(3)), TRY(r.opt_text(4)), TRY(r.i64(5)),
                                   TRY(r.i64(6)),  TRY(r.opt_text(7)), TRY(r.text(8))};
      });
}

Status set_reconciliation(AppState& state, const std::string& company_id, const std::string& entry_id,
                          const std::string& status, const std::optional<std::string>& bank_date) {
  auto conn = TRY(open_company_db(state, company_id));
  // Tested before the lookup, so a bad status is reported even for an unknown entry.
  // set_entry_reconciliation tests it again for callers that reach it directly.
  if (!is_reconciliation_status(status)) return validation_error("Invalid reconciliation status");
  // The voucher type is the permission module of that voucher's edits.
  const auto voucher_type = TRY(conn.query_opt(
      "SELECT v.voucher_type FROM voucher_entries e JOIN vouchers v ON v.id = e.voucher_id WHERE e.id = ?1",
      {entry_id}, [](const db::Row& r) { return r.text(0); }));
  if (!voucher_type) return not_found_error(entry_not_found(entry_id));
  // A stored type outside the catalogue is a module no role holds.
  const auto module = module_from_name(*voucher_type);
  // Without a module there is no Grant to check, so the refusal is worded here: a stored type FOO
  // gives "You do not have permission to EDIT FOO."
  if (!module) return validation_error("You do not have permission to EDIT " + *voucher_type + ".");
  TRY_OK(require_company_permission(state, company_id, Grant{*module, Action::Edit}));
  return set_entry_reconciliation(conn, entry_id, status, bank_date);
}

void register_bank_details(Registry& registry) {
  bind_command(registry, "update_bank_meta", &update_bank_meta);
  bind_command(registry, "list_reconciliation", &list_reconciliation);
  bind_command(registry, "set_reconciliation", &set_reconciliation);
}

}  // namespace korva
