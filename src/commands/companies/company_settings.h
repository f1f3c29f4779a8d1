// A company's tax, stock and compliance switches and its default invoice bank,
// kept in its master `companies` row.
//
// Each switch is one UPDATE and one audit row in one transaction; the row is
// matched by id alone, so an inactive company's switches can still be set.
// Who may set what (the user's role in the company, EDIT on):
//   TDS, TCS                          TAX_SETTINGS
//   e-Invoice, e-Way Bill             COMPLIANCE_SETTINGS
//   negative stock, default bank      COMPANY_SETTINGS
//
// The default invoice bank must be a ledger whose own group is named exactly
// "Bank Accounts"; the company file is read, never created or migrated, for
// that look-up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/app_state.h"
#include "commands/companies/company_records.h"

namespace korva {

// Master, inside the caller's write transaction, after the gate: the company
// registered, the user's grant in it.
Status set_tds_enabled(const db::Connection& master, std::string_view company_id, bool enabled);
Status set_tcs_enabled(const db::Connection& master, std::string_view company_id, bool enabled);
Status set_allow_negative_stock(const db::Connection& master, std::string_view company_id, bool allow);
Status set_einvoice_settings(const db::Connection& master, std::string_view company_id, bool enabled,
                             const std::optional<Money>& min_turnover_paise);
Status set_eway_bill_settings(const db::Connection& master, std::string_view company_id, bool enabled,
                              const std::optional<Money>& min_value_paise);
// The same; a ledger is refused for a deactivated company. `state` gives the
// data folder only (the master is held).
Result<Company> set_default_bank_ledger(AppState& state, const db::Connection& master, std::string_view company_id,
                                        const std::optional<std::string>& ledger_id);

}  // namespace korva
