/*
 * Turns due notification jobs into provider calls and records what came of them. A run first
 * queues today's payment reminders, then frees claims left behind, lists the due jobs, and claims
 * them one at a time before rendering and sending. A manual retry puts a FAILED job back to
 * PENDING and takes the same claim and send path. Before sending, the job is checked against the
 * current books, so a paid bill or a voucher no longer posted cancels its message. The providers
 * built here are mocks that deliver nothing and answer with a reference computed from the message;
 * any other channel mode is refused with an error.
 */
#include "commands/notifications/notification_sending.h"
#include "commands/notifications/register.h"

#include <chrono>
#include <ctime>

#include <nlohmann/json.hpp>

#include "commands/notifications/notification_hooks.h"
#include "commands/notifications/notification_settings.h"
#include "commands/notifications/notification_templates.h"
#include "core/date.h"
#include "core/fnv1a.h"
#include "core/money_text.h"
#include "core/timestamp.h"
#include "db/app_state.h"
#include "dispatch/command_binding.h"
#include "reports/bill_ageing.h"

namespace korva {

namespace {

// The mocks' start, so their digits never coincide with other features'.
constexpr uint64_t kMockReferenceStart = 0x14650fb0739d0383ULL;
// A claim older than this counts as abandoned, for instance when the program ended between claim
// and record.
constexpr auto kStaleClaim = std::chrono::minutes(15);

// SUM over no rows is NULL and would make the difference NULL, hence COALESCE. A bill of 100000
// paise with allocations of 30000 and 20000 against it gives 50000. An unknown bill gives no row.
constexpr std::string_view kBillStillOwed =
    "SELECT amount_paise - COALESCE((SELECT SUM(amount_paise) FROM bill_allocations WHERE against_bill_id = ?1), 0) "
    "FROM bill_allocations WHERE id = ?1";
constexpr std::string_view kVoucherStatus = "SELECT status FROM vouchers WHERE id = ?1";
// Read separately because NotificationJob has no payload field.
constexpr std::string_view kPayload = "SELECT payload_json FROM notification_jobs WHERE id = ?1";
// Counts both reminder events and both channels together, so one day's WhatsApp and e-mail
// reminders count as two. Failed, cancelled and skipped jobs use up nothing.
constexpr std::string_view kCountReminders =
    "SELECT COUNT(*) FROM notification_jobs WHERE company_id = ?1 AND reference_id = ?2 AND event_type IN "
    "('PAYMENT_DUE', 'PAYMENT_OVERDUE') AND status IN ('SENT', 'PENDING', 'SENDING', 'CLAIMED')";
// claimed_at is compared as text, which orders correctly as long as both sides are written in the
// same RFC 3339 form.
constexpr std::string_view kReleaseStaleClaims =
    "UPDATE notification_jobs SET status = 'PENDING', claimed_at = NULL, updated_at = ?1 WHERE company_id = ?2 AND "
    "status = 'CLAIMED' AND claimed_at < ?3";
// A bare day is due from that local day on, an instant from that instant.
constexpr std::string_view kDueJobs =
    "SELECT id FROM notification_jobs WHERE company_id = ?1 AND status = 'PENDING' AND ((length(scheduled_at) > 10 "
    "AND scheduled_at <= ?2) OR (length(scheduled_at) = 10 AND scheduled_at <= ?3)) ORDER BY scheduled_at";
// Puts a claimed job back without touching attempt_count, since nothing was tried.
constexpr std::string_view kDefer =
    "UPDATE notification_jobs SET status = 'PENDING', claimed_at = NULL, updated_at = ?1 WHERE id = ?2 AND status = "
    "'CLAIMED'";
// The company is part of the condition, so a job id of another company is not found.
constexpr std::string_view kRetrySelect = "SELECT * FROM notification_jobs WHERE id = ?1 AND company_id = ?2";
constexpr std::string_view kSelectJob = "SELECT * FROM notification_jobs WHERE id = ?1";
// The attempt count and last error stay as they are until the new attempt is recorded.
constexpr std::string_view kRetryUpdate =
    "UPDATE notification_jobs SET status = 'PENDING', updated_at = ?1 WHERE id = ?2";

// Equal texts give equal references, so a repeated mock send can be recognised by its result.
ProviderSendReceipt mock_receipt(std::string_view prefix, std::string_view text) {
  return {std::string(prefix) + mock_reference_hash(text), true};
}

class MockWhatsAppProvider final : public WhatsAppProvider {
 public:
  Result<ProviderSendReceipt> send_text(std::string_view recipient, std::string_view text) const override {
    return mock_receipt("TEST-WA-", std::string(recipient) + ":" + std::string(text));
  }
  // The unnamed argument does not enter the reference: the same recipient and file name give the
  // same one whatever it holds.
  Result<ProviderSendReceipt> send_document(std::string_view recipient, std::string_view,
                                            std::string_view file_name) const override {
    return mock_receipt("TEST-WA-DOC-", std::string(recipient) + ":" + std::string(file_name));
  }
  Result<std::string> delivery_status(std::string_view) const override { return std::string("DELIVERED"); }
};

class MockEmailProvider final : public EmailProvider {
 public:
  Result<ProviderSendReceipt> send_email(std::string_view recipient, std::string_view subject,
                                         std::string_view body) const override {
    return mock_receipt("TEST-EMAIL-",
                        std::string(recipient) + ":" + std::string(subject) + ":" + std::string(body));
  }
  // The size of the document enters the reference, not its content.
  Result<ProviderSendReceipt> send_email_document(std::string_view recipient, std::string_view subject,
                                                  std::string_view body, std::string_view file_name,
                                                  std::string_view bytes) const override {
    return mock_receipt("TEST-EMAIL-DOC-", std::string(recipient) + ":" + std::string(subject) + ":" +
                                               std::string(body) + ":" + std::string(file_name) + ":" +
                                               std::to_string(bytes.size()));
  }
};

// The local time of day of the (possibly fixed) clock, "HH:MM".
std::string local_hh_mm() {
  const std::time_t secs = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(utc_now()));
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[8];
  // Zero padding is required because in_quiet_hours compares these texts: "09:05" sorts before
  // "10:00", but "9:05" would not.
  std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return buf;
}

// As sys_days, two dates subtract to a count of whole days, across month and year ends.
std::chrono::sys_days days_of(const Date& d) {
  return std::chrono::year_month_day{std::chrono::year{d.year()}, std::chrono::month{d.month()},
                                     std::chrono::day{d.day()}};
}

// The reminder a bill gets today, if any: before the due date on exactly
// the configured day, on it by its own switch, after it every n days.
std::optional<NotificationEvent> reminder_event(const CompanyNotificationSettings& settings, const Date& today,
                                               const Date& due) {
  // Negative before the due date: three days ahead gives -3, which matches a configured 3.
  const int64_t after = (days_of(today) - days_of(due)).count();
  if (after < 0) {
    if (settings.reminder_before_due_days && *settings.reminder_before_due_days == -after) return NotificationEvent::PaymentDue;
  } else if (after == 0) {
    if (settings.reminder_on_due_date) return NotificationEvent::PaymentDue;
  } else if (settings.reminder_after_due_interval_days && *settings.reminder_after_due_interval_days > 0 &&
             after % *settings.reminder_after_due_interval_days == 0) {
    // With an interval of 7 this is reached 7, 14 and 21 days after the due date. The test for
    // more than zero comes before the remainder, which would otherwise divide by zero.
    return NotificationEvent::PaymentOverdue;
  }
  return std::nullopt;
}

// Queues jobs without sending them. Running it again on the same day adds no second job, because
// the day is part of a reminder's idempotency key.
Status schedule_payment_reminders(const NotificationActor& actor, const db::Connection& conn,
                                  std::string_view company_id, const CompanyNotificationSettings& settings,
                                  const std::string& today_text) {
  // Dereferenced unchecked, so the caller must pass a valid day; the run passes local_today().
  const Date today = *Date::parse(today_text);
  const auto bills = TRY(bill_ageing_rows(conn, "SALES", today_text));
  const std::string company_name = load_company_name(actor, company_id);
  for (const OutstandingBillRow& bill : bills) {
    const auto due = Date::parse(bill.due_date);
    // A bill whose due date does not parse gets no reminder and does not stop the others.
    if (!due) continue;
    const auto event = reminder_event(settings, today, *due);
    if (!event) continue;
    // With a maximum of 3, a bill that already has three counted reminders is passed over. This
    // comes before the contact is read, so such bills cost no further query.
    if (TRY(conn.query_i64(kCountReminders, {company_id, bill.bill_id})) >= settings.reminder_max_count) continue;
    const PartyContact contact = TRY(load_party_contact(conn, bill.party_ledger_id));
    if (!contact.payment_reminder_enabled) continue;
    // The amount is fixed as of scheduling: a part payment made before sending does not change the
    // text, while full payment cancels the job in attempt_job.
    const nlohmann::json payload = {{"company_name", company_name},
                                    {"customer_name", contact.name},
                                    {"invoice_number", bill.bill_reference},
                                    {"due_date", bill.due_date},
                                    {"outstanding_amount", format_paise_plain(bill.outstanding_paise)}};
    const bool due_event = *event == NotificationEvent::PaymentDue;
    const EventSwitches switches{due_event ? settings.payment_due_whatsapp : settings.payment_overdue_whatsapp,
                                 due_event ? settings.payment_due_email : settings.payment_overdue_email};
    // The bill's id serves as the job's reference; the reminder count and the check for what is
    // still owed both look it up by that.
    const HookJobs jobs{std::string(company_id), std::string(codec::enum_name(*event)), bill.bill_id, std::nullopt,
                        bill.party_ledger_id};
    (void)TRY(enqueue_channels(actor, conn, jobs, switches, contact, payload, today_text));
  }
  return {};
}

NotificationAttempt outcome(NotificationJobStatus status) { return {status, std::nullopt, std::nullopt, std::nullopt}; }

// What the job's attempt comes to; only a database failure is an error.
Result<NotificationAttempt> attempt_job(const db::Connection& conn, const CompanyNotificationSettings& settings,
                                        const NotificationJob& job) {
  // Checked again at sending time, since the bill may have been settled after the job was queued.
  // A bill that no longer exists cancels too.
  if (is_payment_reminder(job.event_type)) {
    const auto owed = TRY(conn.query_opt(kBillStillOwed, {job.reference_id}, [](const db::Row& r) { return r.i64(0); }));
    if (!owed || *owed <= 0) return outcome(NotificationJobStatus::Cancelled);
  }
  if (job.voucher_id) {
    const auto status =
        TRY(conn.query_opt(kVoucherStatus, {*job.voucher_id}, [](const db::Row& r) { return r.text(0); }));
    // A missing voucher and a status text that names no known status both fail this test, so the
    // message goes out for a posted voucher alone.
    if (!status || codec::enum_from_name<VoucherStatus>(*status) != VoucherStatus::Posted)
      return outcome(NotificationJobStatus::Cancelled);
  }
  // Comes after the cancellation checks, so a job whose cause is gone ends as CANCELLED even
  // without a recipient.
  if (!job.recipient) return outcome(NotificationJobStatus::SkippedInvalidRecipient);
  const PlaceholderMap values = placeholders_of_payload(TRY(conn.query_text(kPayload, {job.id})));
  const auto texts = notification_template(job.event_type);
  if (!texts)
    return NotificationAttempt{NotificationJobStatus::Failed, "UNKNOWN_TEMPLATE", "No template for this event type",
                               std::nullopt};
  // A channel outside the two is sent by neither: never by e-mail instead.
  const auto channel = codec::enum_from_name<NotificationChannel>(job.channel);
  if (!channel)
    return NotificationAttempt{NotificationJobStatus::Failed, "UNKNOWN_CHANNEL", "No such notification channel",
                               std::nullopt};
  // The lambda keeps a provider's error inside `receipt`. Without it TRY would leave attempt_job
  // with an error, and the run would stop instead of marking this one job FAILED.
  const Result<ProviderSendReceipt> receipt = [&]() -> Result<ProviderSendReceipt> {
    if (*channel == NotificationChannel::Whatsapp) {
      // The mode is the one in force now, not when the job was queued, so a channel switched away
      // from the mock since then ends in SEND_FAILED.
      const auto provider = TRY(whatsapp_provider_for_mode(settings.whatsapp_mode));
      return provider->send_text(*job.recipient, render_template(texts->whatsapp_text, values));
    }
    const std::string subject = notification_subject(job.event_type, values);
    const auto provider = TRY(email_provider_for_mode(settings.email_mode));
    return provider->send_email(*job.recipient, subject, render_template(texts->email_body, values));
  }();
  // The raw provider message is passed on here; record_notification_attempt cleans it before
  // storing.
  if (!receipt)
    return NotificationAttempt{NotificationJobStatus::Failed, "SEND_FAILED", receipt.error().message(), std::nullopt};
  return NotificationAttempt{NotificationJobStatus::Sent, std::nullopt, std::nullopt, receipt->provider_reference};
}

// Reminders are queued and old claims released before the due list is read, so both can go out in
// the same run. The answer holds the jobs attempted, whatever their outcome, and leaves out
// deferred ones.
Result<std::vector<NotificationJob>> run_due_notification_jobs(AppState& state, const db::Connection& conn,
                                                               std::string_view company_id) {
  const NotificationActor actor = NotificationActor::command_thread(state);
  const std::string today = local_today();
  const CompanyNotificationSettings settings = TRY(load_notification_settings(conn, company_id));
  // With all four reminder switches off, the outstanding bills are not read at all.
  if (settings.payment_due_whatsapp || settings.payment_due_email || settings.payment_overdue_whatsapp ||
      settings.payment_overdue_email)
    TRY_OK(schedule_payment_reminders(actor, conn, company_id, settings, today));

  // One instant serves both the update time and the limit. A run at 10:16 frees claims from before
  // 10:01, so one made at 10:00 returns to PENDING and one made at 10:05 stays.
  const UtcTime released_at = utc_now();
  TRY(conn.execute(kReleaseStaleClaims,
                   {format_rfc3339(released_at), company_id, format_rfc3339(released_at - kStaleClaim)}));

  const CompanyNotificationSettings sending = TRY(load_notification_settings(conn, company_id));
  const std::string now = now_rfc3339();
  const auto due = TRY(
      conn.query_all(kDueJobs, {company_id, now, local_today()}, [](const db::Row& row) { return row.text(0); }));
  std::vector<NotificationJob> sent;
  for (const std::string& id : due) {
    const auto claimed = TRY(claim_notification_job(conn, id));
    // Another sender took the job after the list was read; it is left to that sender.
    if (!claimed) continue;
    // The time is read anew for each job, so a long run that reaches the quiet hours stops sending
    // from there on. The job has been claimed by now and must be put back, or it would wait for
    // the stale claim limit.
    if (in_quiet_hours(sending, local_hh_mm())) {
      TRY(conn.execute(kDefer, {now, id}));
      continue;
    }
    // A database error here ends the run. Jobs not yet reached stay PENDING for the next one, and
    // the current job stays CLAIMED until its claim is old enough to be released.
    sent.push_back(TRY(render_and_send_notification(actor, conn, *claimed)));
  }
  return sent;
}

// Sends at once: neither the quiet hours nor the scheduled time are consulted for a manual retry.
Result<NotificationJob> retry_notification_job(AppState& state, const db::Connection& conn,
                                               std::string_view company_id, std::string job_id) {
  const NotificationActor actor = NotificationActor::command_thread(state);
  const auto job = conn.query_one<NotificationJob>(kRetrySelect, {job_id, company_id});
  if (!job) return std::unexpected(AppError::not_found("Notification job not found"));
  // Keeps a sent or cancelled message from going out again, and a stored status outside the known
  // set is refused as well.
  if (codec::enum_from_name<NotificationJobStatus>(job->status) != NotificationJobStatus::Failed)
    return std::unexpected(
        AppError::validation("Only a FAILED job can be retried (this job is " + job->status + ")"));
  // The return to PENDING and its audit row stand or fall together, and are committed before the
  // claim so that the claim finds a PENDING job.
  TRY_OK(db::in_transaction(conn, [&]() -> Status {
    TRY(conn.execute(kRetryUpdate, {now_rfc3339(), job_id}));
    return write_notification_audit(actor, conn, company_id, job->reference_id, "NOTIFICATION_RETRIED",
                                    "Manual retry requested");
  }));
  const auto claimed = TRY(claim_notification_job(conn, job_id));
  // A run that claimed the job in between is sending it, so the job is answered as it stands and
  // not sent twice.
  if (!claimed) return conn.query_one<NotificationJob>(kSelectJob, {job_id});
  return render_and_send_notification(actor, conn, *claimed);
}

}  // namespace

// Depends on the text alone, with no clock or random part, so results can be repeated.
std::string mock_reference_hash(std::string_view text) { return fnv1a64_hex(text, kMockReferenceStart); }

// A mode text outside the known set decodes to none, passes both comparisons and ends in the last
// error, which quotes it. In attempt_job these errors become the job's stored failure message.
Result<std::unique_ptr<WhatsAppProvider>> whatsapp_provider_for_mode(std::string_view mode) {
  const auto channel_mode = codec::enum_from_name<NotificationChannelMode>(mode);
  if (channel_mode == NotificationChannelMode::Mock) return std::make_unique<MockWhatsAppProvider>();
  if (channel_mode == NotificationChannelMode::Production)
    return std::unexpected(AppError::validation(
        "WhatsApp Production provider is not configured in this build \u2014 production credential handling is a "
        "separate, later phase."));
  return std::unexpected(AppError::validation("WhatsApp is " + std::string(mode) + " for this company"));
}

// Decides as the WhatsApp counterpart does, but by the e-mail mode, so one channel can be mocked
// while the other is refused.
Result<std::unique_ptr<EmailProvider>> email_provider_for_mode(std::string_view mode) {
  const auto channel_mode = codec::enum_from_name<NotificationChannelMode>(mode);
  if (channel_mode == NotificationChannelMode::Mock) return std::make_unique<MockEmailProvider>();
  if (channel_mode == NotificationChannelMode::Production)
    return std::unexpected(AppError::validation(
        "Email Production provider is not configured in this build \u2014 production credential handling is a "
        "separate, later phase."));
  return std::unexpected(AppError::validation("Email is " + std::string(mode) + " for this company"));
}

// Expects "HH:MM" texts, with the start included and the end excluded. From 22:00 to 07:00 the
// span crosses midnight, so 23:15 and 06:59 are quiet and 07:00 is not. Equal start and end give
// no quiet time, and so does a missing bound.
bool in_quiet_hours(const CompanyNotificationSettings& settings, std::string_view now) {
  if (!settings.quiet_hours_enabled || !settings.quiet_hours_start || !settings.quiet_hours_end) return false;
  const std::string_view start = *settings.quiet_hours_start;
  const std::string_view end = *settings.quiet_hours_end;
  if (start <= end) return start <= now && now < end;
  return now >= start || now < end;
}

// The job must already be claimed by the caller, since nothing here checks it. The provider is
// called before the recording transaction opens, so no write transaction of this path is held
// during a send. Settings are loaded per job, so a change made during a run applies to the next
// job.
Result<NotificationJob> render_and_send_notification(const NotificationActor& actor, const db::Connection& company,
                                                     const NotificationJob& claimed) {
  const CompanyNotificationSettings settings = TRY(load_notification_settings(company, claimed.company_id));
  const NotificationAttempt attempt = TRY(attempt_job(company, settings, claimed));
  return record_notification_attempt(actor, company, claimed, attempt);
}

// Both commands change jobs and send, so they require the Create grant and are refused on a Team
// Mode client.
void register_notification_sending(Registry& registry) {
  const CompanyCommand traits{.grant = Grant{Module::Notifications, Action::Create}, .refuses_team_client = true};
  bind_company_command(registry, "run_due_notification_jobs", &run_due_notification_jobs, traits);
  bind_company_command(registry, "retry_notification_job", &retry_notification_job, traits);
}

}  // namespace korva
