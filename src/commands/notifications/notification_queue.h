// The notification outbox: customer messages are written as jobs into the
// company's `notification_jobs` and sent later by a command; nothing here
// sends anything.
//
// Invariants kept here:
// - One job per cause: the idempotency key "company:event:reference:channel"
//   (and ":day" for the two reminder events) is UNIQUE and jobs are inserted
//   with INSERT OR IGNORE; a duplicate gives none and writes no audit row.
// - One sender per job: a claim is one conditional UPDATE from "PENDING".
// - Every change of a job writes an audit row (entity "NOTIFICATION", entity
//   id the job's reference) naming the acting identity: the logged-in user
//   on the command thread, the team session's user on the Team Mode
//   server's thread. An enqueue, a reminder cancellation and an attempt
//   record are each one transaction with their audit row and read-back.
// - A stored error message never carries a credential: a text with a marker
//   ("authorization", "bearer ", "password", "access_token", "api_key",
//   "otp", ASCII letters compared case-blind) is stored as "[REDACTED]", any
//   other as its first 240 characters, never cut inside a UTF-8 sequence.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

struct AppState;

// ---- closed sets ----
//
// The jobs table does not hold its columns to these sets, so a stored job
// keeps its texts (a row with another value still lists) and the sender
// decodes them where it decides; what this system writes holds the enum.

// A job's status: PENDING until a sender claims it (CLAIMED), then what its
// attempt came to; SKIPPED_INVALID_RECIPIENT from the start when the party
// has no detail that passes the channel's check. SENDING is never written
// here, but a stored one counts as a live reminder and can be listed.
enum class NotificationJobStatus { Pending, Claimed, Sending, Sent, Failed, Cancelled, SkippedInvalidRecipient };
KORVA_ENUM_NAMES(NotificationJobStatus, {NotificationJobStatus::Pending, "PENDING"},
                 {NotificationJobStatus::Claimed, "CLAIMED"}, {NotificationJobStatus::Sending, "SENDING"},
                 {NotificationJobStatus::Sent, "SENT"}, {NotificationJobStatus::Failed, "FAILED"},
                 {NotificationJobStatus::Cancelled, "CANCELLED"},
                 {NotificationJobStatus::SkippedInvalidRecipient, "SKIPPED_INVALID_RECIPIENT"})

enum class NotificationChannel { Whatsapp, Email };
KORVA_ENUM_NAMES(NotificationChannel, {NotificationChannel::Whatsapp, "WHATSAPP"}, {NotificationChannel::Email, "EMAIL"})

// The causes of a message. The two reminder events are sent while the bill
// is still owed, once a day at most.
enum class NotificationEvent {
  InvoicePosted,
  PaymentDue,
  PaymentOverdue,
  PaymentReceived,
  PartialPaymentReceived,
  AdvancePaymentReceived,
  CreditNotePosted,
  DebitNotePosted
};
KORVA_ENUM_NAMES(NotificationEvent, {NotificationEvent::InvoicePosted, "INVOICE_POSTED"},
                 {NotificationEvent::PaymentDue, "PAYMENT_DUE"}, {NotificationEvent::PaymentOverdue, "PAYMENT_OVERDUE"},
                 {NotificationEvent::PaymentReceived, "PAYMENT_RECEIVED"},
                 {NotificationEvent::PartialPaymentReceived, "PARTIAL_PAYMENT_RECEIVED"},
                 {NotificationEvent::AdvancePaymentReceived, "ADVANCE_PAYMENT_RECEIVED"},
                 {NotificationEvent::CreditNotePosted, "CREDIT_NOTE_POSTED"},
                 {NotificationEvent::DebitNotePosted, "DEBIT_NOTE_POSTED"})

// PAYMENT_DUE or PAYMENT_OVERDUE.
bool is_payment_reminder(std::string_view event_type);

struct NotificationJob {
  std::string id;
  std::string company_id;
  std::string event_type;
  std::string reference_id;
  std::optional<std::string> voucher_id;
  std::optional<std::string> party_id;
  std::string channel;
  std::optional<std::string> recipient;
  std::string status;
  std::string scheduled_at;
  int64_t attempt_count = 0;
  std::optional<std::string> last_attempt_at;
  std::optional<std::string> provider_reference;
  std::optional<std::string> last_error_code;
  std::optional<std::string> last_error_message;
  std::string created_at;
  std::string updated_at;
};
KORVA_RECORD(NotificationJob, FIELD(id), FIELD(company_id), FIELD(event_type), FIELD(reference_id),
             FIELD_OPTIONAL(voucher_id), FIELD_OPTIONAL(party_id), FIELD(channel), FIELD_OPTIONAL(recipient),
             FIELD(status), FIELD(scheduled_at), FIELD(attempt_count), FIELD_OPTIONAL(last_attempt_at),
             FIELD_OPTIONAL(provider_reference), FIELD_OPTIONAL(last_error_code),
             FIELD_OPTIONAL(last_error_message), FIELD(created_at), FIELD(updated_at))

// A customer's contact details and own consent switches, from `ledgers`.
struct PartyContact {
  std::string name;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  bool whatsapp_notifications_enabled = true;
  bool email_notifications_enabled = true;
  bool payment_reminder_enabled = true;
};
KORVA_RECORD(PartyContact, FIELD(name), FIELD_OPTIONAL(phone), FIELD_OPTIONAL(email),
             FIELD(whatsapp_notifications_enabled), FIELD(email_notifications_enabled),
             FIELD(payment_reminder_enabled))

// Who acts, and how the master database is reached, on the thread that
// works on the queue: the application state and its logged-in user on the
// command thread; the master file's path and the team session's user on the
// Team Mode server's thread, which holds no application state.
struct NotificationActor {
  AppState* state = nullptr;
  std::filesystem::path master_path;
  std::optional<std::string> team_user;

  static NotificationActor command_thread(AppState& state) { return {&state, {}, std::nullopt}; }
  static NotificationActor team_thread(std::filesystem::path master_path, std::optional<std::string> user_name) {
    return {nullptr, std::move(master_path), std::move(user_name)};
  }
};

// One audit row of a job on `conn`, naming the actor.
Status write_notification_audit(const NotificationActor& actor, const db::Connection& conn,
                                std::string_view company_id, std::string_view entity_id, std::string_view action,
                                std::string_view summary);

// The company's name from the master database; the empty text when it
// cannot be read (the messages are still made).
std::string load_company_name(const NotificationActor& actor, std::string_view company_id);

// The ledger's contact; a ledger that does not exist is the Db error.
Result<PartyContact> load_party_contact(const db::Connection& company, std::string_view ledger_id);

struct NewNotificationJob {
  std::string company_id;
  std::string event_type;
  std::string reference_id;
  std::optional<std::string> voucher_id;
  std::optional<std::string> party_id;
  std::string channel;
  std::optional<std::string> recipient;
  std::string scheduled_at;
  NotificationJobStatus status = NotificationJobStatus::Pending;  // SKIPPED_INVALID_RECIPIENT without a recipient
  std::string payload_json;
};

// The job as inserted, or none when its cause already has a job.
Result<std::optional<NotificationJob>> enqueue_notification_job(const NotificationActor& actor,
                                                                 const db::Connection& company,
                                                                 const NewNotificationJob& job);

// The job as "CLAIMED", or none when it was not "PENDING" (another sender won).
Result<std::optional<NotificationJob>> claim_notification_job(const db::Connection& company, std::string_view job_id);

struct NotificationAttempt {
  NotificationJobStatus status = NotificationJobStatus::Sent;
  std::optional<std::string> error_code;
  std::optional<std::string> error_message;
  std::optional<std::string> provider_reference;  // none keeps the earlier one
};

// Records one attempt and returns the job as stored after it.
Result<NotificationJob> record_notification_attempt(const NotificationActor& actor, const db::Connection& company,
                                                    const NotificationJob& job, const NotificationAttempt& attempt);

// What an attempt's error message is stored as.
std::string stored_error_message(std::string_view message);

}  // namespace korva
