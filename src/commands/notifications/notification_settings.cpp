/*
 * Reads and saves one company's notification settings as a single row. A save replaces the
 * settings as a whole: the input is checked first, a channel asking for PRODUCTION must then pass
 * its readiness check, and only after that does a transaction write the row, log the change and
 * read it back. A company without a row gets the defaults, built in memory. The save answers
 * through the same loader that serves the read command, so both replies have the same form.
 */
#include "commands/notifications/notification_settings.h"
#include "commands/notifications/register.h"

#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "commands/notifications/notification_providers.h"
#include "core/timestamp.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// The upsert's ON CONFLICT(company_id) needs that column to be unique, so this finds one row or
// none.
constexpr std::string_view kSelectSettings = "SELECT * FROM company_notification_settings WHERE company_id = ?1";

// Every column but the company and `created_at` is replaced; `created_at`
// keeps the first save's time.
constexpr std::string_view kUpsertSettings =
    "INSERT INTO company_notification_settings (company_id, whatsapp_mode, email_mode, invoice_posted_whatsapp, "
    "invoice_posted_email, payment_due_whatsapp, payment_due_email, payment_overdue_whatsapp, payment_overdue_email, "
    "payment_received_whatsapp, payment_received_email, credit_debit_note_whatsapp, credit_debit_note_email, "
    "reminder_before_due_days, reminder_on_due_date, reminder_after_due_interval_days, reminder_max_count, "
    "quiet_hours_enabled, quiet_hours_start, quiet_hours_end, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, "
    "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?21) "
    "ON CONFLICT(company_id) DO UPDATE SET whatsapp_mode = excluded.whatsapp_mode, email_mode = excluded.email_mode, "
    "invoice_posted_whatsapp = excluded.invoice_posted_whatsapp, invoice_posted_email = "
    "excluded.invoice_posted_email, payment_due_whatsapp = excluded.payment_due_whatsapp, payment_due_email = "
    "excluded.payment_due_email, payment_overdue_whatsapp = excluded.payment_overdue_whatsapp, "
    "payment_overdue_email = excluded.payment_overdue_email, payment_received_whatsapp = "
    "excluded.payment_received_whatsapp, payment_received_email = excluded.payment_received_email, "
    "credit_debit_note_whatsapp = excluded.credit_debit_note_whatsapp, credit_debit_note_email = "
    "excluded.credit_debit_note_email, reminder_before_due_days = excluded.reminder_before_due_days, "
    "reminder_on_due_date = excluded.reminder_on_due_date, reminder_after_due_interval_days = "
    "excluded.reminder_after_due_interval_days, reminder_max_count = excluded.reminder_max_count, "
    "quiet_hours_enabled = excluded.quiet_hours_enabled, quiet_hours_start = excluded.quiet_hours_start, "
    "quiet_hours_end = excluded.quiet_hours_end, updated_at = excluded.updated_at";

// The error text in check_settings spells this limit out as 20, so the two must change together.
constexpr int64_t kMaxReminderCount = 20;

// Compares with the ASCII digits directly, so no locale plays a part and a byte of a multi-byte
// character is simply not a digit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exactly "HH:MM" from 00:00 to 23:59. The run compares the clock's "%H:%M"
// with these texts byte for byte, so any other form ("7:00") would make the
// wrong minutes quiet.
bool is_clock_time(const std::optional<std::string>& text) {
  // The size test must come first: it makes the indexes 0 to 4 below valid. A missing time fails
  // here too.
  if (!text || text->size() != 5) return false;
  const std::string& t = *text;
  // The digits are established before the arithmetic below, which would give meaningless hours for
  // other characters.
  if (!is_digit(t[0]) || !is_digit(t[1]) || t[2] != ':' || !is_digit(t[3]) || !is_digit(t[4])) return false;
  // The hour is compared as a number, while for the minute the tens digit is enough. "23:59" gives
  // 23 and '5' and passes, "24:00" gives 24 and fails, and "12:60" fails because '6' is above '5'.
  return (t[0] - '0') * 10 + (t[1] - '0') <= 23 && t[3] <= '5';
}

// Looks at the input alone and needs no database, so it can run before a transaction is opened. It
// returns at the first failure, so the caller sees one message at a time.
Status check_settings(const CompanyNotificationSettings& s) {
  // The conversion serves only as a test here: a text that names no mode yields nothing. What gets
  // stored later is the text itself, not the enum.
  if (!codec::enum_from_name<NotificationChannelMode>(s.whatsapp_mode))
    return validation_error("Invalid WhatsApp mode: " + s.whatsapp_mode);
  if (!codec::enum_from_name<NotificationChannelMode>(s.email_mode))
    return validation_error("Invalid Email mode: " + s.email_mode);
  if (s.reminder_max_count < 0 || s.reminder_max_count > kMaxReminderCount)
    return validation_error(
        "Maximum reminder count must be between 0 and 20 \u2014 do not spam customers indefinitely");
  // While quiet hours are off, the two times are not looked at and are stored as they came, so a
  // half-filled window does not block a save. When they are on, the order of the times is not
  // compared: "22:00" to "07:00" passes as a window across midnight.
  if (s.quiet_hours_enabled) {
    if (!s.quiet_hours_start || !s.quiet_hours_end)
      return validation_error("Quiet hours start and end time are required when quiet hours are enabled");
    if (!is_clock_time(s.quiet_hours_start) || !is_clock_time(s.quiet_hours_end))
      return validation_error("Quiet hours start and end must be times from 00:00 to 23:59 (HH:MM)");
  }
  return {};
}

Result<CompanyNotificationSettings> update_notification_settings(const db::Connection& conn,
                                                                 std::string_view company_id,
                                                                 const CompanyNotificationSettings& input) {
  TRY_OK(check_settings(input));
  // Both modes are known names by now, so these comparisons only pick out PRODUCTION. The
  // readiness checks run ahead of the transaction, so a refusal has no write to undo. When both
  // channels would be refused, the WhatsApp error is the one returned.
  if (codec::enum_from_name<NotificationChannelMode>(input.whatsapp_mode) == NotificationChannelMode::Production)
    TRY_OK(check_production_provider_ready(conn, company_id, "WHATSAPP"));
  if (codec::enum_from_name<NotificationChannelMode>(input.email_mode) == NotificationChannelMode::Production)
    TRY_OK(check_production_provider_ready(conn, company_id, "EMAIL"));
  // A failing step leaves the lambda early with its error, so the settings never change without
  // their audit row.
  return db::in_transaction(conn, [&]() -> Result<CompanyNotificationSettings> {
    const CompanyNotificationSettings& s = input;
    // The position in this array is the parameter number in kUpsertSettings, so a new column must
    // be added at the same place in both. The time comes last as ?21 and fills both created_at and
    // updated_at, which makes them equal on a first save.
    const db::Value values[] = {s.company_id,
                                s.whatsapp_mode,
                                s.email_mode,
                                s.invoice_posted_whatsapp,
                                s.invoice_posted_email,
                                s.payment_due_whatsapp,
                                s.payment_due_email,
                                s.payment_overdue_whatsapp,
                                s.payment_overdue_email,
                                s.payment_received_whatsapp,
                                s.payment_received_email,
                                s.credit_debit_note_whatsapp,
                                s.credit_debit_note_email,
                                s.reminder_before_due_days,
                                s.reminder_on_due_date,
                                s.reminder_after_due_interval_days,
                                s.reminder_max_count,
                                s.quiet_hours_enabled,
                                s.quiet_hours_start,
                                s.quiet_hours_end,
                                now_rfc3339()};
    TRY(conn.execute(kUpsertSettings, values));
    TRY_OK(write_audit_log(conn, company_id, "NOTIFICATION_SETTINGS", company_id, "NOTIFICATION_SETTINGS_UPDATED",
                           "Notification settings updated"));
    // Answers what the table now holds rather than echoing the input, still inside the
    // transaction, so another writer's save cannot slip in between.
    return load_notification_settings(conn, company_id);
  });
}

}  // namespace

Result<CompanyNotificationSettings> load_notification_settings(const db::Connection& company,
                                                               std::string_view company_id) {
  // A failed read returns here with its error, so only a successful look-up that finds no row can
  // reach the defaults below.
  auto row = TRY(company.query_opt<CompanyNotificationSettings>(kSelectSettings, {company_id}));
  if (row) return std::move(*row);
  // The values come from the member initialisers in the struct, so changing one there changes what
  // companies without a row work with.
  CompanyNotificationSettings defaults;
  defaults.company_id = std::string(company_id);
  return defaults;
}

void register_notification_settings(Registry& registry) {
  bind_company_command(registry, "get_notification_settings", &load_notification_settings,
                       {.grant = Grant{Module::NotificationSettings, Action::View}});
  // The update makes its write, its audit row and its read-back one
  // transaction after its checks.
  bind_company_input_command(registry, "update_notification_settings", &update_notification_settings,
                             {.grant = Grant{Module::NotificationSettings, Action::Edit}});
}

}  // namespace korva
