// A company's customer-notification settings: which channel modes are on
// ("DISABLED", "MOCK", "PRODUCTION"), which events go out on which channel,
// how payment reminders are spaced and the quiet hours. One row per company
// in `company_notification_settings`; a company without a row works with
// the defaults (both channels DISABLED, every switch off, at most 3
// reminders), which are never written by reading them.
//
// Invariants kept here:
// - The checks run in a fixed order, each failure leaving the stored row as
//   it was: the company, NOTIFICATION_SETTINGS EDIT, "Invalid WhatsApp mode:
//   <m>", "Invalid Email mode: <m>", the reminder count 0 to 20, the
//   quiet-hours times (present, then HH:MM from 00:00 to 23:59, only while
//   quiet hours are on), then the production readiness of WHATSAPP and then
//   EMAIL when their mode asks for PRODUCTION.
// - The upsert keeps `created_at` and moves `updated_at`; it, its audit row
//   and the read-back make one transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

// How the run of due notifications treats a channel's jobs.
enum class NotificationChannelMode { Disabled, Mock, Production };
KORVA_ENUM_NAMES(NotificationChannelMode, {NotificationChannelMode::Disabled, "DISABLED"},
                 {NotificationChannelMode::Mock, "MOCK"}, {NotificationChannelMode::Production, "PRODUCTION"})

// Both the input of the update and the reply of both commands, keys in this
// order. The modes are plain texts here: the update checks them.
struct CompanyNotificationSettings {
  std::string company_id;
  std::string whatsapp_mode = "DISABLED";
  std::string email_mode = "DISABLED";
  bool invoice_posted_whatsapp = false;
  bool invoice_posted_email = false;
  bool payment_due_whatsapp = false;
  bool payment_due_email = false;
  bool payment_overdue_whatsapp = false;
  bool payment_overdue_email = false;
  bool payment_received_whatsapp = false;
  bool payment_received_email = false;
  bool credit_debit_note_whatsapp = false;
  bool credit_debit_note_email = false;
  std::optional<int64_t> reminder_before_due_days;
  bool reminder_on_due_date = false;
  std::optional<int64_t> reminder_after_due_interval_days;
  int64_t reminder_max_count = 3;
  bool quiet_hours_enabled = false;
  std::optional<std::string> quiet_hours_start;
  std::optional<std::string> quiet_hours_end;
};
KORVA_RECORD(CompanyNotificationSettings, FIELD(company_id), FIELD(whatsapp_mode), FIELD(email_mode),
             FIELD(invoice_posted_whatsapp), FIELD(invoice_posted_email), FIELD(payment_due_whatsapp),
             FIELD(payment_due_email), FIELD(payment_overdue_whatsapp), FIELD(payment_overdue_email),
             FIELD(payment_received_whatsapp), FIELD(payment_received_email), FIELD(credit_debit_note_whatsapp),
             FIELD(credit_debit_note_email), FIELD_OPTIONAL(reminder_before_due_days), FIELD(reminder_on_due_date),
             FIELD_OPTIONAL(reminder_after_due_interval_days), FIELD(reminder_max_count), FIELD(quiet_hours_enabled),
             FIELD_OPTIONAL(quiet_hours_start), FIELD_OPTIONAL(quiet_hours_end))

// The company's stored settings, or the defaults when it has none (nothing
// is written). Any failure of the read, or a row that does not map, is the
// Db error: a broken row must never read as "everything off".
Result<CompanyNotificationSettings> load_notification_settings(const db::Connection& company,
                                                               std::string_view company_id);

}  // namespace korva
