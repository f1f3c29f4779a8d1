/*
 * Stores the bank details of ledgers, and lists and marks the reconciliation state of voucher
 * entries. Both ways of marking an entry parse the status text first and end in the same UPDATE.
 * The permission for the bound command depends on the voucher that the entry belongs to, so it is
 * looked up from the entry's id instead of being fixed at registration.
 */
#include "commands/masters/bank_details.h"
#include "commands/masters/register.h"

#include "dispatch/command_binding.h"
#include "auth/access.h"
#include "auth/company_gate.h"

namespace korva {

namespace {

// Shared by the grant look-up and the update, so a missing entry reads the same whichever of them
// finds it.
std::string entry_not_found(std::string_view id) { return "Voucher entry " + std::string(id) + " not found"; }

// Two entries of one voucher on the same ledger keep their line order.
constexpr std::string_view kQueryReconciliation = R"sql(SELECT e.id as entry_id, v.id as voucher_id, v.voucher_number,
       v.voucher_date, v.reference_number, e.debit_paise, e.credit_paise, e.bank_date, e.reconciliation_status
       FROM voucher_entries e JOIN vouchers v ON v.id = e.voucher_id
       WHERE e.ledger_id = ?1 AND e.voucher_status = 'POSTED' AND e.voucher_date BETWEEN ?2 AND ?3
       ORDER BY v.voucher_date, v.voucher_number, e.line_order, e.id)sql";

// The text is matched as it came, with no trimming or case change here, and an unknown status is
// refused before any SQL runs.
Result<ReconciliationStatus> parse_reconciliation_status(std::string_view status) {
  const auto parsed = codec::enum_from_name<ReconciliationStatus>(status);
  if (!parsed) return validation_error("Invalid reconciliation status");
  return *parsed;
}

// Both columns are replaced on every call, so an absent bank date clears one stored earlier.
Status write_entry_reconciliation(const db::Connection& conn, std::string_view entry_id, ReconciliationStatus status,
                                  const std::optional<std::string>& bank_date) {
  const int64_t changed =
      TRY(conn.execute("UPDATE voucher_entries SET reconciliation_status = ?1, bank_date = ?2 WHERE id = ?3",
                       {codec::enum_name(status), bank_date, entry_id}));
  // SQLite counts matched rows even when the values stay the same, so repeating a call succeeds
  // and zero means that no entry has this id.
  if (changed == 0) return not_found_error(entry_not_found(entry_id));
  return {};
}

}  // namespace

Status set_entry_reconciliation(const db::Connection& conn, std::string_view entry_id, std::string_view status,
                                const std::optional<std::string>& bank_date) {
  const ReconciliationStatus parsed = TRY(parse_reconciliation_status(status));
  return write_entry_reconciliation(conn, entry_id, parsed, bank_date);
}

// All four columns are overwritten together; a caller changing only the branch must pass the other
// three as they stand.
Status update_ledger_bank_meta(const db::Connection& conn, std::string_view, const UpdateBankMetaInput& input) {
  const int64_t changed = TRY(conn.execute(
      "UPDATE ledgers SET bank_account_number = ?1, bank_ifsc = ?2, bank_name = ?3, bank_branch = ?4 WHERE id = ?5",
      {input.bank_account_number, input.bank_ifsc, input.bank_name, input.bank_branch, input.ledger_id}));
  if (changed == 0) return not_found_error("Ledger " + input.ledger_id + " not found");
  return {};
}

// Both dates are included, so passing one date twice lists that single day, and a start after the
// end lists nothing. The filter reads the status and date held on the entry, while the order uses
// the voucher's own date, so the two copies must agree.
Result<db::Rows<ReconciliationEntry>> query_reconciliation(const db::Connection& conn, std::string_view,
                                                           const std::string& ledger_id, const std::string& from_date,
                                                           const std::string& to_date) {
  const db::Value params[] = {ledger_id, from_date, to_date};
  return conn.query_rows<ReconciliationEntry>(kQueryReconciliation, params);
}

Result<std::optional<Grant>> entry_edit_grant(const db::Connection& conn, std::string_view entry_id) {
  // The voucher type is the permission module of that voucher's edits.
  const auto voucher_type = TRY(conn.query_opt(
      "SELECT v.voucher_type FROM voucher_entries e JOIN vouchers v ON v.id = e.voucher_id WHERE e.id = ?1",
      {entry_id}, [](const db::Row& r) { return r.text(0); }));
  // An empty result means there is no such entry, which the caller can tell apart from a failed
  // query.
  if (!voucher_type) return std::nullopt;
  // A stored type outside the catalogue is a module no role holds.
  const auto module = module_from_name(*voucher_type);
  if (!module) return validation_error("You do not have permission to EDIT " + *voucher_type + ".");
  return Grant{*module, Action::Edit};
}

// The grant is EDIT on the entry's voucher type, read after the status check.
Result<std::optional<Grant>> reconciliation_grant(const db::Connection& conn, std::string_view,
                                                  const std::string& entry_id, const std::string& status,
                                                  const std::optional<std::string>&) {
  // Only the check matters here and the parsed value is dropped. A bad status on an unknown entry
  // therefore reports the status, not the entry.
  TRY_OK(parse_reconciliation_status(status));
  const std::optional<Grant> grant = TRY(entry_edit_grant(conn, entry_id));
  if (!grant) return not_found_error(entry_not_found(entry_id));
  return grant;
}

Status set_reconciliation(const db::Connection& conn, std::string_view, const std::string& entry_id,
                          const std::string& status, const std::optional<std::string>& bank_date) {
  // Parsed again because the grant step hands back only a grant.
  const ReconciliationStatus parsed = TRY(parse_reconciliation_status(status));
  return write_entry_reconciliation(conn, entry_id, parsed, bank_date);
}

void register_bank_details(Registry& registry) {
  bind_company_command(registry, "update_bank_meta", &update_ledger_bank_meta,
                       {.grant = Grant{Module::Parties, Action::Edit}, .writes = true});
  bind_company_list(registry, "list_reconciliation", &query_reconciliation, {});
  // The fixed options stay empty because the grant varies by entry; reconciliation_grant supplies
  // it and takes the same arguments as the command.
  bind_company_command(registry, "set_reconciliation", &set_reconciliation, {}, &reconciliation_grant);
}

}  // namespace korva
