// A company's print template settings: the bank details its documents print,
// whether to print them, its default terms and a footer note. The company
// file holds at most one row (print_template_settings, keyed by the company's
// id); no row means the company never saved, and the settings are then all
// none with the bank block off.
//
// Saving replaces the whole row: a field sent as null or left out clears the
// stored value, and texts are stored exactly as sent ("" stays "").
//
// Reading needs membership of the company only. Saving changes what every
// printed invoice tells customers to pay into, so it needs COMPANY_SETTINGS
// EDIT (the grant that also guards the business profile and its default
// bank ledger) and writes an audit row naming each changed field with its old
// and new value, the account number shown by its last four characters only.
// The upsert and its audit row stand or fall together.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

// Both the input of a save and the reply of both commands; the time of the
// last save is not part of it.
struct PrintTemplateSettings {
  std::optional<std::string> bank_name;
  std::optional<std::string> bank_account_number;
  std::optional<std::string> bank_ifsc;
  std::optional<std::string> bank_branch;
  bool show_bank_details = false;
  std::optional<std::string> terms_and_conditions;
  std::optional<std::string> footer_note;
  bool operator==(const PrintTemplateSettings&) const = default;
};
KORVA_RECORD(PrintTemplateSettings, FIELD_OPTIONAL(bank_name), FIELD_OPTIONAL(bank_account_number),
             FIELD_OPTIONAL(bank_ifsc), FIELD_OPTIONAL(bank_branch), FIELD(show_bank_details),
             FIELD_OPTIONAL(terms_and_conditions), FIELD_OPTIONAL(footer_note))

// The stored settings, or the defaults when the company never saved; any
// other read failure is Db. Every printable document starts from these.
Result<PrintTemplateSettings> load_print_template_settings(const db::Connection& conn, std::string_view company_id);

// Replaces the stored settings and writes the audit row, on the caller's
// transaction; the settings as read back.
Result<PrintTemplateSettings> save_print_template_settings(const db::Connection& conn, std::string_view company_id,
                                                           PrintTemplateSettings input);

// The audit summary of a save: each changed field with its old and new value.
std::string print_settings_change_summary(const PrintTemplateSettings& before, const PrintTemplateSettings& after);

}  // namespace korva
