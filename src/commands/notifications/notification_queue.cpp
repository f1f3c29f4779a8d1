/*
 * Writes, claims and closes the rows of `notification_jobs`, each change guarded by SQL conditions
 * rather than by state held in memory. A job enters through the enqueue, which lets the
 * idempotency key decide whether it is new. A sender must then win the claim before it delivers,
 * and hands the result to the attempt record, which stores the outcome. The enqueue and the
 * attempt record pass the actor on to the audit writer, which picks the identity for the thread
 * they run on. Error texts are cleaned before they reach a row or an audit entry.
 */
#include "commands/notifications/notification_queue.h"
#include "commands/notifications/register.h"

#include <array>

#include "auth/audit_log.h"
#include "core/ascii.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/app_state.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

constexpr std::string_view kSelectJob = "SELECT * FROM notification_jobs WHERE id = ?1";
// ?13 fills both created_at and updated_at, so a fresh job carries one instant in both.
constexpr std::string_view kInsertJob =
    "INSERT OR IGNORE INTO notification_jobs (id, company_id, event_type, reference_id, voucher_id, party_id, "
    "channel, recipient, status, scheduled_at, payload_json, idempotency_key, created_at, updated_at) VALUES (?1, "
    "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13)";
// The status test sits inside the UPDATE, so checking and taking are one step: of two senders the
// second changes 0 rows.
constexpr std::string_view kClaimJob =
    "UPDATE notification_jobs SET status = 'CLAIMED', claimed_at = ?1, updated_at = ?1 WHERE id = ?2 AND status = "
    "'PENDING'";
// The error columns are overwritten even with null, so a successful retry clears the earlier
// failure, while COALESCE keeps an earlier provider reference when the attempt brings none.
constexpr std::string_view kRecordAttempt =
    "UPDATE notification_jobs SET status = ?1, attempt_count = attempt_count + 1, last_attempt_at = ?2, "
    "last_error_code = ?3, last_error_message = ?4, provider_reference = COALESCE(?5, provider_reference), "
    "updated_at = ?2 WHERE id = ?6";
constexpr std::string_view kPartyContact =
    "SELECT name, phone, email, whatsapp_notifications_enabled, email_notifications_enabled, "
    "payment_reminder_enabled FROM ledgers WHERE id = ?1";
constexpr std::string_view kCompanyName = "SELECT name FROM companies WHERE id = ?1";
// `id` breaks ties of one instant so the order is stable.
constexpr std::string_view kListJobs =
    "SELECT * FROM notification_jobs WHERE company_id = ?1 ORDER BY created_at DESC, id DESC LIMIT 500";

// Counted in decoded characters, not bytes: 240 characters of three bytes each take 720 bytes.
constexpr size_t kMaxStoredMessageChars = 240;
// Entries must be lower case because they are searched in lowered text. They match anywhere, even
// inside a word: "footprint" contains "otp" and hides its whole message.
constexpr std::array<std::string_view, 6> kSecretMarkers = {"authorization", "bearer ",  "password",
                                                            "access_token",  "api_key", "otp"};

// Gives for example "c1:INVOICE_POSTED:v9:EMAIL". The channel is part of the key, so WhatsApp and
// e-mail jobs of one cause can stand side by side.
std::string idempotency_key(const NewNotificationJob& job) {
  std::string key = job.company_id + ":" + job.event_type + ":" + job.reference_id + ":" + job.channel;
  // A bill may be reminded once a day; every other cause once ever.
  if (is_payment_reminder(job.event_type)) key += ":" + job.scheduled_at;
  return key;
}

std::string_view attempt_action(NotificationJobStatus status) {
  switch (status) {
    case NotificationJobStatus::Sent:
      return "NOTIFICATION_SENT";
    case NotificationJobStatus::Failed:
      return "NOTIFICATION_FAILED";
    case NotificationJobStatus::Cancelled:
      return "NOTIFICATION_CANCELLED";
    default:
      return "NOTIFICATION_QUEUED";
  }
}

Result<NotificationJob> read_job(const db::Connection& conn, std::string_view id) {
  return conn.query_one<NotificationJob>(kSelectJob, {id});
}

Result<db::Rows<NotificationJob>> list_notification_jobs(const db::Connection& conn, std::string_view company_id) {
  const db::Value params[] = {company_id};
  return conn.query_rows<NotificationJob>(kListJobs, params);
}

}  // namespace

// A text that names no event decodes to an empty optional, which equals neither value, so it
// counts as no reminder.
bool is_payment_reminder(std::string_view event_type) {
  const std::optional<NotificationEvent> event = codec::enum_from_name<NotificationEvent>(event_type);
  return event == NotificationEvent::PaymentDue || event == NotificationEvent::PaymentOverdue;
}

// A set `state` decides the path; without it the row is written under `team_user`.
Status write_notification_audit(const NotificationActor& actor, const db::Connection& conn,
                                std::string_view company_id, std::string_view entity_id, std::string_view action,
                                std::string_view summary) {
  if (actor.state) return write_audit_log(conn, company_id, "NOTIFICATION", entity_id, action, summary);
  return write_audit_log_as(conn, actor.team_user, company_id, "NOTIFICATION", entity_id, action, summary);
}

// The inner lambda catches the early return of TRY, so a master file that cannot be opened becomes
// a failed result here and ends as the empty name.
std::string load_company_name(const NotificationActor& actor, std::string_view company_id) {
  auto read = [&](const db::Connection& master) { return master.query_text(kCompanyName, {company_id}); };
  Result<std::string> name = [&]() -> Result<std::string> {
    if (actor.state) return with_master(*actor.state, read);
    const db::Connection master = TRY(db::Connection::open_configured(actor.master_path, db::kOpenReadOnly));
    return read(master);
  }();
  return name ? std::move(*name) : std::string();
}

Result<PartyContact> load_party_contact(const db::Connection& company, std::string_view ledger_id) {
  return company.query_one<PartyContact>(kPartyContact, {ledger_id});
}

// Insert, audit row and read-back share one transaction: if the audit row fails, the job does not
// stay either.
Result<std::optional<NotificationJob>> enqueue_notification_job(const NotificationActor& actor,
                                                                 const db::Connection& company,
                                                                 const NewNotificationJob& job) {
  const std::string id = new_uuid_v4();
  const std::string now = now_rfc3339();
  return db::in_transaction(company, [&]() -> Result<std::optional<NotificationJob>> {
    const int64_t inserted =
        TRY(company.execute(kInsertJob, {id, job.company_id, job.event_type, job.reference_id, job.voucher_id,
                                         job.party_id, job.channel, job.recipient, codec::enum_name(job.status),
                                         job.scheduled_at,
                                         job.payload_json, idempotency_key(job), now}));
    // Must come before the read-back: an ignored insert leaves no row under the new id, and no
    // audit row is due.
    if (inserted == 0) return std::nullopt;
    TRY_OK(write_notification_audit(actor, company, job.company_id, job.reference_id, "NOTIFICATION_QUEUED",
                                    job.event_type + " via " + job.channel));
    return std::optional(TRY(read_job(company, id)));
  });
}

// No row changed also covers an id that does not exist, so a caller cannot tell that from a lost
// claim.
Result<std::optional<NotificationJob>> claim_notification_job(const db::Connection& company, std::string_view job_id) {
  const std::string now = now_rfc3339();
  if (TRY(company.execute(kClaimJob, {now, job_id})) == 0) return std::nullopt;
  return std::optional(TRY(read_job(company, job_id)));
}

// The lowered copy serves the search alone; the text that is kept has its original letter case.
std::string stored_error_message(std::string_view message) {
  const std::string lowered = ascii_lower(message);
  for (std::string_view marker : kSecretMarkers)
    if (lowered.find(marker) != std::string::npos) return "[REDACTED]";
  size_t end = 0;
  // `end` counts bytes and `chars` counts characters. With 239 ASCII characters followed by a
  // three-byte one, `end` goes from 239 to 242 and the loop stops after the complete character.
  for (size_t chars = 0; end < message.size() && chars < kMaxStoredMessageChars; ++chars) {
    size_t length = 1;
    (void)decode_utf8_at(message, end, length);
    end += length;
  }
  return std::string(message.substr(0, end));
}

Result<NotificationJob> record_notification_attempt(const NotificationActor& actor, const db::Connection& company,
                                                    const NotificationJob& job, const NotificationAttempt& attempt) {
  const std::string now = now_rfc3339();
  std::optional<std::string> message;
  // Cleaned once before the transaction, because the same text goes into both the job row and the
  // audit summary.
  if (attempt.error_message) message = stored_error_message(*attempt.error_message);
  return db::in_transaction(company, [&]() -> Result<NotificationJob> {
    const std::string_view status = codec::enum_name(attempt.status);
    TRY(company.execute(kRecordAttempt, {status, now, attempt.error_code, message, attempt.provider_reference,
                                         job.id}));
    // The summary is the cleaned error, or the status name such as "SENT" when the attempt had
    // none.
    TRY_OK(write_notification_audit(actor, company, job.company_id, job.reference_id, attempt_action(attempt.status),
                                    message ? *message : status));
    return read_job(company, job.id);
  });
}

// Listing is the one command bound here and needs the View grant; claiming and recording are
// reached through the sending commands.
void register_notification_queue(Registry& registry) {
  bind_company_list(registry, "list_notification_jobs", &list_notification_jobs,
                    {.grant = Grant{Module::Notifications, Action::View}});
}

}  // namespace korva
