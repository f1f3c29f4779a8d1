/*
 * Loads and saves the one row of print settings a company has, and words each save for the audit
 * log. A save reads the stored settings, upserts the row, reads it again and compares the two
 * readings, so the log describes what the table held before and after, not what the caller sent.
 * All of this runs on the caller's connection, and a failed step returns at once without the ones
 * after it.
 */
#include "commands/printing/print_template_settings.h"
#include "commands/printing/register.h"

#include "auth/audit_log.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// One statement, so two saves never mix: the later one wins whole.
constexpr std::string_view kUpsertSettings =
    "INSERT INTO print_template_settings (company_id, bank_name, bank_account_number, bank_ifsc, bank_branch,"
    " show_bank_details, terms_and_conditions, footer_note, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
    " ON CONFLICT(company_id) DO UPDATE SET"
    " bank_name = excluded.bank_name, bank_account_number = excluded.bank_account_number,"
    " bank_ifsc = excluded.bank_ifsc, bank_branch = excluded.bank_branch,"
    " show_bank_details = excluded.show_bank_details, terms_and_conditions = excluded.terms_and_conditions,"
    " footer_note = excluded.footer_note, updated_at = excluded.updated_at";

// An account number in the audit log shows only its last four characters
// (whole characters, so a multi-byte one is never cut).
std::string masked_account_number(std::string_view number) {
  size_t start = number.size();
  // Each round steps back one byte, then over UTF-8 continuation bytes (10xxxxxx) to the start of
  // the character. "123456789" gives "****6789"; a number of four characters or fewer stays whole
  // behind the stars, so "12" gives "****12".
  for (int kept = 0; kept < 4 && start > 0; ++kept) {
    --start;
    while (start > 0 && (static_cast<unsigned char>(number[start]) & 0xC0) == 0x80) --start;
  }
  return "****" + std::string(number.substr(start));
}

// Quotes set a stored text apart from a missing one: null gives (none), while an empty text gives
// ''.
std::string shown(const std::optional<std::string>& value, bool mask = false) {
  if (!value) return "(none)";
  return "'" + (mask ? masked_account_number(*value) : *value) + "'";
}

void note_change(std::string& out, std::string_view field, const std::string& before, const std::string& after) {
  // The first change brings the colon, so the list can be joined straight onto the headline:
  // "updated: bank_name (none) -> 'A'; footer_note 'x' -> (none)".
  out += out.empty() ? ": " : "; ";
  out += std::string(field) + " " + before + " -> " + after;
}

}  // namespace

Result<PrintTemplateSettings> load_print_template_settings(const db::Connection& conn, std::string_view company_id) {
  auto row = TRY(conn.query_opt<PrintTemplateSettings>(
      "SELECT bank_name, bank_account_number, bank_ifsc, bank_branch, show_bank_details, terms_and_conditions, "
      "footer_note FROM print_template_settings WHERE company_id = ?1",
      {company_id}));
  // A first save relies on this too: its "before" is the defaults, so each text it sets is logged
  // as coming from (none).
  return row ? std::move(*row) : PrintTemplateSettings{};
}

std::string print_settings_change_summary(const PrintTemplateSettings& before, const PrintTemplateSettings& after) {
  std::string changes;
  // Compared on the stored values, so two account numbers that end alike
  // still count as a change.
  const auto field = [&](std::string_view name, const std::optional<std::string>& a,
                         const std::optional<std::string>& b, bool mask = false) {
    // Null and "" are unequal here, so going from one to the other is logged.
    if (a != b) note_change(changes, name, shown(a, mask), shown(b, mask));
  };
  field("bank_name", before.bank_name, after.bank_name);
  // "11115678" changed to "22225678" is logged as '****5678' -> '****5678'.
  field("bank_account_number", before.bank_account_number, after.bank_account_number, true);
  field("bank_ifsc", before.bank_ifsc, after.bank_ifsc);
  field("bank_branch", before.bank_branch, after.bank_branch);
  if (before.show_bank_details != after.show_bank_details)
    note_change(changes, "show_bank_details", before.show_bank_details ? "true" : "false",
                after.show_bank_details ? "true" : "false");
  field("terms_and_conditions", before.terms_and_conditions, after.terms_and_conditions);
  field("footer_note", before.footer_note, after.footer_note);
  if (changes.empty()) return "Print template settings saved without changes";
  return "Print template settings updated" + changes;
}

Result<PrintTemplateSettings> save_print_template_settings(const db::Connection& conn, std::string_view company_id,
                                                           PrintTemplateSettings input) {
  // Must come before the upsert, which overwrites the old values.
  const PrintTemplateSettings before = TRY(load_print_template_settings(conn, company_id));
  // The values bind by position to ?1 to ?9, so their order must match the column list in
  // kUpsertSettings.
  TRY(conn.execute(kUpsertSettings, {company_id, input.bank_name, input.bank_account_number, input.bank_ifsc,
                                     input.bank_branch, input.show_bank_details, input.terms_and_conditions,
                                     input.footer_note, now_rfc3339()}));
  const PrintTemplateSettings after = TRY(load_print_template_settings(conn, company_id));
  // Written even when nothing changed, with the "without changes" text.
  TRY_OK(write_audit_log(conn, company_id, "PRINT_TEMPLATE_SETTINGS", company_id, "UPDATED",
                         print_settings_change_summary(before, after)));
  return after;
}

void register_print_template_settings(Registry& registry) {
  bind_company_command(registry, "get_print_template_settings", &load_print_template_settings, {});
  bind_company_command(registry, "set_print_template_settings", &save_print_template_settings,
                       {.grant = Grant{Module::CompanySettings, Action::Edit}, .writes = true});
}

}  // namespace korva
