// The notification outbox and its message texts: one job per cause with one
// audit row, one winner of a claim, the attempt record (redaction, the
// 240-character cut, the kept provider reference), the listing with its
// grant and its 500 newest, the eight events' golden texts, the payload's
// placeholder map and the recipients of each channel.
#include "commands/notifications/notification_queue.h"

#include <gtest/gtest.h>

#include "commands/notifications/notification_templates.h"
#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Fixture for the queue tests: each test gets a company database and one connection to it, and the
// helpers below write through that connection, so results can be checked directly in the tables.
class NotificationQueue : public BooksTest {
 protected:
  // The override hides the base set-up, so it has to be called by hand, and before company_db() is
  // asked for a connection.
  void SetUp() override {
    BooksTest::SetUp();
    conn = company_db();
  }
  // Jobs and attempts written through this actor are audited under the name "asha", which the
  // expected audit rows rely on.
  NotificationActor actor() { return NotificationActor::command_thread(app.state()); }
  // The four parameters are the parts a test varies; with the defaults, two calls describe the
  // same cause. The braces fill the job by position, so a change in the order of its fields has to
  // be followed here.
  NewNotificationJob job(std::string event = "PAYMENT_RECEIVED", std::string reference = "r-1",
                         std::string channel = "WHATSAPP", std::string scheduled = "2024-05-10T10:00:00+00:00") {
    return {company_id, std::move(event),    std::move(reference), std::nullopt, std::nullopt, std::move(channel),
            "9876543210", std::move(scheduled), NotificationJobStatus::Pending, "{}"};
  }
  // The queue answers on two levels: an error, or success holding either the new job or nothing
  // when the cause is already queued. An error fails the test here, so a caller's
  // EXPECT_FALSE(enqueue(...)) reads as "duplicate, quietly refused".
  std::optional<NotificationJob> enqueue(const NewNotificationJob& j) {
    auto made = enqueue_notification_job(actor(), conn, j);
    EXPECT_TRUE(made.has_value()) << made.error().message();
    return made ? *made : std::nullopt;
  }
  // Hands back the job as it stands after the attempt, so a test can pass the result into its next
  // call and follow the count and the kept fields from one attempt to the next.
  NotificationJob record(const NotificationJob& j, NotificationAttempt attempt) {
    auto stored = record_notification_attempt(actor(), conn, j, attempt);
    EXPECT_TRUE(stored.has_value()) << stored.error().message();
    return *stored;
  }
  int64_t jobs() { return count("SELECT COUNT(*) FROM notification_jobs"); }
  db::Connection conn;
};

TEST_F(NotificationQueue, OneJobPerCauseWithOneAuditRow) {
  const auto first = enqueue(job());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, "PENDING");
  EXPECT_EQ(first->attempt_count, 0);
  // A job that nothing has touched since it was made carries the same time twice.
  EXPECT_EQ(first->created_at, first->updated_at);
  // Posting events: the time is not part of the key.
  EXPECT_FALSE(enqueue(job()));
  // Same event, reference and channel with a later time is still a duplicate, and the next check
  // shows that the refused call did not move the stored time either.
  EXPECT_FALSE(enqueue(job("PAYMENT_RECEIVED", "r-1", "WHATSAPP", "2024-06-01T00:00:00+00:00")));
  EXPECT_EQ(text("SELECT scheduled_at FROM notification_jobs"), "2024-05-10T10:00:00+00:00");
  // The whole log is compared, so the two refused calls are also shown to have left no audit row.
  EXPECT_EQ(audit_rows(), (std::vector<AuditRow>{{"NOTIFICATION", "r-1", "NOTIFICATION_QUEUED",
                                                  "PAYMENT_RECEIVED via WHATSAPP", "asha"}}));
  // The key joins company, event, reference and channel with colons; for a posting event no date
  // appears in it.
  EXPECT_EQ(text("SELECT idempotency_key FROM notification_jobs"), company_id + ":PAYMENT_RECEIVED:r-1:WHATSAPP");
  // Reminders: one a day, and the channel is part of every key.
  EXPECT_TRUE(enqueue(job("PAYMENT_DUE", "bill-1", "WHATSAPP", "2024-05-10")));
  // Another day makes another reminder for the same bill, and on that same day another channel
  // makes one more. Only the exact repeat after these is refused.
  EXPECT_TRUE(enqueue(job("PAYMENT_DUE", "bill-1", "WHATSAPP", "2024-05-11")));
  EXPECT_TRUE(enqueue(job("PAYMENT_DUE", "bill-1", "EMAIL", "2024-05-11")));
  EXPECT_FALSE(enqueue(job("PAYMENT_DUE", "bill-1", "EMAIL", "2024-05-11")));
  // One posting job plus three reminders; the audit count below must match it, one row for each
  // job really made.
  EXPECT_EQ(jobs(), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'NOTIFICATION_QUEUED'"), 4);
}

// The two claims run one after the other on separate connections to the same database, so the
// second must see what the first has stored there.
TEST_F(NotificationQueue, OfTwoConnectionsClaimingOneJobExactlyOneWins) {
  const auto made = enqueue(job());
  ASSERT_TRUE(made);
  const db::Connection other = company_db();
  const auto first = claim_notification_job(conn, made->id);
  const auto second = claim_notification_job(other, made->id);
  // Both calls have to succeed as calls: losing a claim is an empty answer, not an error.
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ((*first)->status, "CLAIMED");
  EXPECT_FALSE(second->has_value());
  EXPECT_TRUE(text("SELECT claimed_at FROM notification_jobs").has_value());
}

TEST_F(NotificationQueue, StoredErrorMessagesAreRedactedOrCut) {
  // 200 letters and 40 rupee signs make exactly 240 characters but 320 bytes. The text must come
  // through whole, and with one more sign it must lose just that sign, so the limit counts
  // characters and a cut never splits one. A limit counted in bytes would fail both cases.
  const std::string multibyte = std::string(200, 'a') + [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "\u20b9";  // three bytes each
    return s;
  }();
  const std::string long_text(300, 'x');
  // A hit replaces the whole message, not just the secret part, and case does not matter. Matching
  // is broad enough that "carbon footprint report", which holds the letters "otp", is replaced
  // too, while "bearer" followed by a hyphen instead of a space is left alone.
  const struct {
    std::string message;
    std::string stored;
  } cases[] = {
      {"Header was bEaReR abc123", "[REDACTED]"},
      {"wrong PASSWORD given", "[REDACTED]"},
      {"carbon footprint report", "[REDACTED]"},
      {"Authorization failed", "[REDACTED]"},
      {"bad access_token", "[REDACTED]"},
      {"api_key missing", "[REDACTED]"},
      {"bearer-less failure", "bearer-less failure"},
      {long_text, long_text.substr(0, 240)},
      {multibyte, multibyte},
      {multibyte + "\u20b9", multibyte},
  };
  for (const auto& c : cases) EXPECT_EQ(stored_error_message(c.message), c.stored) << c.message;
}

// One job goes through four attempts, each starting from the job the one before returned, so what
// is kept and what is cleared builds up across them.
TEST_F(NotificationQueue, AttemptsKeepTheProviderReferenceAndClearErrorsOnSuccess) {
  auto made = enqueue(job());
  ASSERT_TRUE(made);
  // The attempt's fields are status, error code, error message and provider reference, in that
  // order.
  NotificationJob j = record(*made, {NotificationJobStatus::Sent, std::nullopt, std::nullopt, "wamid-1"});
  EXPECT_EQ(j.provider_reference, "wamid-1");
  EXPECT_EQ(j.attempt_count, 1);
  EXPECT_TRUE(j.last_attempt_at.has_value());
  // This attempt brings no reference, and the one from the first send must survive it. The message
  // is redacted on its way into the job, while the error code is stored as given.
  j = record(j, {NotificationJobStatus::Failed, "SEND_FAILED", "Bearer secret rejected", std::nullopt});
  EXPECT_EQ(j.status, "FAILED");
  EXPECT_EQ(j.provider_reference, "wamid-1");
  EXPECT_EQ(j.last_error_code, "SEND_FAILED");
  EXPECT_EQ(j.last_error_message, "[REDACTED]");
  // A later success wipes the code and message of the failure, yet still counts as an attempt and
  // still keeps the old reference.
  j = record(j, {NotificationJobStatus::Sent, std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(j.attempt_count, 3);
  EXPECT_EQ(j.provider_reference, "wamid-1");
  EXPECT_EQ(j.last_error_code, std::nullopt);
  EXPECT_EQ(j.last_error_message, std::nullopt);
  j = record(j, {NotificationJobStatus::SkippedInvalidRecipient, std::nullopt, std::nullopt, std::nullopt});
  std::vector<AuditRow> rows = audit_rows();
  rows.erase(rows.begin());  // the enqueue's
  // A failure is logged with its redacted message, the other outcomes with their status. A skipped
  // job has no action of its own: it appears under NOTIFICATION_QUEUED, and only the detail tells
  // it from an enqueue.
  EXPECT_EQ(rows, (std::vector<AuditRow>{
                      {"NOTIFICATION", "r-1", "NOTIFICATION_SENT", "SENT", "asha"},
                      {"NOTIFICATION", "r-1", "NOTIFICATION_FAILED", "[REDACTED]", "asha"},
                      {"NOTIFICATION", "r-1", "NOTIFICATION_SENT", "SENT", "asha"},
                      {"NOTIFICATION", "r-1", "NOTIFICATION_QUEUED", "SKIPPED_INVALID_RECIPIENT", "asha"}}));
}

// This actor is built from the path of the master database and a user name instead of the
// application state, so both the audit name and the company lookup must work from those two alone.
TEST_F(NotificationQueue, TheTeamThreadNamesTheTeamUserAndReadsTheNameByPath) {
  const NotificationActor team = NotificationActor::team_thread(app.paths().master_db, "ravi.device");
  // The connection is the fixture's own; only the actor differs from the other tests, so the
  // changed name in the audit row can come from nowhere else.
  const auto made = enqueue_notification_job(team, conn, job());
  ASSERT_TRUE(made && made->has_value());
  EXPECT_EQ(audit_rows().back().performed_by, "ravi.device");
  EXPECT_EQ(load_company_name(team, company_id), "Acme Traders");
  EXPECT_EQ(load_company_name(actor(), company_id), "Acme Traders");
  // An unknown company gives an empty name, not a failure.
  EXPECT_EQ(load_company_name(team, "no-such-company"), "");
}

// The 600 rows are inserted straight into the table, each with its own idempotency key, and run
// from job-0 to job-599. The newest 500 are therefore job-599 down to job-100. Sorting by id as
// text would put job-99 ahead of job-599, so the checks on both ends also prove that time decides
// the order.
TEST_F(NotificationQueue, TheListAnswersTheNewest500NewestFirst) {
  // Job i was made at second i of the day.
  exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 599) "
       "INSERT INTO notification_jobs (id, company_id, event_type, reference_id, channel, status, scheduled_at, "
       "payload_json, idempotency_key, created_at, updated_at) SELECT 'job-' || i, ?1, 'PAYMENT_RECEIVED', 'job-' || "
       "i, 'EMAIL', 'PENDING', t, '{}', 'job-' || i, t, t FROM (SELECT i, strftime('%Y-%m-%dT%H:%M:%S+00:00', "
       "'2024-05-10', '+' || i || ' seconds') AS t FROM n)",
       {company_id});
  const json list = ok("list_notification_jobs");
  ASSERT_EQ(list.size(), 500u);
  EXPECT_EQ(list[0]["id"], "job-599");
  EXPECT_EQ(list[499]["id"], "job-100");
  // The record's seventeen keys, in order; the claim, payload and key stay in the table.
  std::vector<std::string> keys;
  // The plain json type sorts its keys by name, so the raw body is parsed again with ordered_json
  // to see the order in which the command wrote them.
  const auto ordered = nlohmann::ordered_json::parse(app.call("list_notification_jobs", with_company({})).body);
  for (const auto& [key, value] : ordered[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "company_id", "event_type", "reference_id", "voucher_id",
                                            "party_id", "channel", "recipient", "status", "scheduled_at",
                                            "attempt_count", "last_attempt_at", "provider_reference",
                                            "last_error_code", "last_error_message", "created_at", "updated_at"}));
}

TEST_F(NotificationQueue, TheListNeedsNotificationsView) {
  expect_permission_refusals({{"list_notification_jobs", "NOTIFICATIONS", "VIEW", Scope::Company, company_args({})}},
                             company_with_file);
}

// ---- message texts ----

const PlaceholderMap kFull = {{"company_name", "Acme"},          {"customer_name", "Ravi"},
                              {"invoice_number", "S-001"},       {"invoice_date", "2025-03-01"},
                              {"invoice_amount", "1180.00"},     {"due_date", "2025-03-31"},
                              {"outstanding_amount", "1500.00"}, {"amount_received", "500.00"},
                              {"remaining_balance", "680.00"},   {"receipt_number", "RCT/1"}};

// Wraps the part that differs between events in the greeting and sign-off they share; the two
// names match those in kFull.
std::string email(const std::string& middle) { return "Dear Ravi,\n\n" + middle + "\n\nRegards,\nAcme"; }

TEST(NotificationTemplates, EveryEventRendersItsGoldenTexts) {
  // The amounts in kFull all differ, so a template that used the wrong one would show: reminders
  // quote 1500.00 outstanding, a part payment leaves 680.00. Credit and debit notes take their
  // number, date and amount from the invoice entries, and an advance takes its date from there
  // too.
  const struct {
    std::string event, whatsapp, subject, body;
  } cases[] = {
      {"INVOICE_POSTED",
       "Dear Ravi, invoice S-001 dated 2025-03-01 for Rs. 1180.00 has been generated by Acme.",
       "Invoice S-001 \u2014 Acme",
       email("Invoice S-001 dated 2025-03-01 for Rs. 1180.00 has been generated by Acme.\n\nDue date: 2025-03-31")},
      {"PAYMENT_DUE", "Dear Ravi, payment of Rs. 1500.00 against invoice S-001 is due on 2025-03-31.",
       "Payment Reminder \u2014 S-001",
       email("This is a reminder that payment of Rs. 1500.00 against invoice S-001 is due on 2025-03-31.")},
      {"PAYMENT_OVERDUE",
       "Dear Ravi, payment of Rs. 1500.00 against invoice S-001 was due on 2025-03-31 and is now overdue.",
       "Payment Reminder \u2014 S-001",
       email("Payment of Rs. 1500.00 against invoice S-001 was due on 2025-03-31 and is now overdue. Please "
             "arrange payment at the earliest.")},
      {"PAYMENT_RECEIVED", "Dear Ravi, payment of Rs. 500.00 has been received against receipt RCT/1. Thank you.",
       "Payment Received \u2014 Receipt RCT/1",
       email("Payment of Rs. 500.00 has been received against receipt RCT/1. Thank you for your payment.")},
      {"PARTIAL_PAYMENT_RECEIVED",
       "Dear Ravi, we received Rs. 500.00 against S-001 (receipt RCT/1). Remaining balance: Rs. 680.00.",
       "Payment Received \u2014 Receipt RCT/1",
       email("We received Rs. 500.00 against invoice S-001 (receipt RCT/1).\nRemaining balance: Rs. 680.00.")},
      {"ADVANCE_PAYMENT_RECEIVED",
       "Dear Ravi, an advance payment of Rs. 500.00 has been received (receipt RCT/1) on 2025-03-01.",
       "Advance Payment Received \u2014 Receipt RCT/1",
       email("An advance payment of Rs. 500.00 has been received (receipt RCT/1) on 2025-03-01. This has not yet "
             "been applied to a specific invoice.")},
      {"CREDIT_NOTE_POSTED", "Dear Ravi, credit note S-001 dated 2025-03-01 for Rs. 1180.00 has been issued by Acme.",
       "Credit Note S-001 \u2014 Acme",
       email("Credit note S-001 dated 2025-03-01 for Rs. 1180.00 has been issued by Acme.")},
      {"DEBIT_NOTE_POSTED", "Dear Ravi, debit note S-001 dated 2025-03-01 for Rs. 1180.00 has been issued by Acme.",
       "Debit Note S-001 \u2014 Acme", email("Debit note S-001 dated 2025-03-01 for Rs. 1180.00 has been issued by Acme.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    const auto t = notification_template(c.event);
    // Must stop the test here, as the lines below read through the template.
    ASSERT_TRUE(t);
    // The message and the body are stored as templates and filled here, whereas
    // notification_subject looks up the event and fills the subject itself.
    EXPECT_EQ(render_template(t->whatsapp_text, kFull), c.whatsapp);
    EXPECT_EQ(notification_subject(c.event, kFull), c.subject);
    EXPECT_EQ(render_template(t->email_body, kFull), c.body);
  }
  // Event names are matched by exact case. An unknown event has no template, and its subject is
  // empty.
  EXPECT_FALSE(notification_template("invoice_posted"));
  EXPECT_EQ(notification_subject("NOTHING", kFull), "");
}

TEST(NotificationTemplates, ThePayloadFillsOnlyTextsOfTheTwelveKeys) {
  // Taken unfilled, so a payload that supplies nothing must give back exactly this text.
  const std::string body = notification_template("INVOICE_POSTED")->email_body;
  // Renders the invoice body with the payload and cuts out the stretch from "Due date:" up to the
  // blank line before the sign-off, so each check sees only the one placeholder it is about.
  auto due_line = [&](std::string_view payload) {
    const std::string rendered = render_template(body, placeholders_of_payload(payload));
    return rendered.substr(rendered.find("Due date:"), rendered.find("\n\nRegards") - rendered.find("Due date:"));
  };
  EXPECT_EQ(due_line(R"({"due_date":"2025-03-31"})"), "Due date: 2025-03-31");
  // A missing key leaves its placeholder standing in the text, while a key with an empty value
  // counts as given and fills it with nothing.
  EXPECT_EQ(due_line(R"({"customer_name":"Ravi"})"), "Due date: {{due_date}}");
  EXPECT_EQ(due_line(R"({"due_date":""})"), "Due date: ");
  // Not JSON, not an object, or a number among the values: nothing is filled.
  for (std::string_view bad : {R"(not json)", R"(["x"])", R"({"due_date":"2025-03-31","invoice_amount":5})"})
    EXPECT_EQ(render_template(body, placeholders_of_payload(bad)), body) << bad;
  // A key outside the vocabulary is dropped.
  EXPECT_EQ(placeholders_of_payload(R"({"due_date":"x","Due_Date":"y","gstin":"z"})"),
            (PlaceholderMap{{"due_date", "x"}}));
}

TEST(NotificationTemplates, RecipientsAreTheCheckedContactDetails) {
  // Phone numbers lose spaces, a leading 0 or a leading 91 and come out as ten digits; ten digits
  // starting with 5 are refused. A number written with + keeps its country code. E-mail addresses
  // are trimmed and lowercased, and need a single @, a name before it, no inner space, and a
  // domain with a dot that is neither first nor last. A channel never falls back on the other
  // contact detail, and SMS has no recipient at all.
  const struct {
    std::string channel;
    std::optional<std::string> phone, email, recipient;
  } cases[] = {
      {"WHATSAPP", "0 9876543210", std::nullopt, "9876543210"},
      {"WHATSAPP", "919876543210", std::nullopt, "9876543210"},
      {"WHATSAPP", "+44 20 7946 0958", std::nullopt, "+442079460958"},
      {"WHATSAPP", "12345", std::nullopt, std::nullopt},
      {"WHATSAPP", "5876543210", std::nullopt, std::nullopt},
      {"WHATSAPP", std::nullopt, "a@b.in", std::nullopt},
      {"EMAIL", std::nullopt, "  Ravi@Stores.IN ", "ravi@stores.in"},
      {"EMAIL", std::nullopt, "@stores.in", std::nullopt},
      {"EMAIL", std::nullopt, "ravi@stores", std::nullopt},
      {"EMAIL", std::nullopt, "ravi@.stores.in", std::nullopt},
      {"EMAIL", std::nullopt, "ravi@x@stores.in", std::nullopt},
      {"EMAIL", std::nullopt, "ravi @stores.in", std::nullopt},
      {"EMAIL", std::nullopt, "ravi@stores.in.", std::nullopt},
      {"EMAIL", "9876543210", std::nullopt, std::nullopt},
      {"SMS", "9876543210", "a@b.in", std::nullopt},
  };
  for (const auto& c : cases) {
    PartyContact contact{"Ravi", c.phone, c.email};
    // On a mismatch the channel and both details are printed, with "-" for one that is absent.
    EXPECT_EQ(resolve_notification_recipient(c.channel, contact), c.recipient)
        << c.channel << " " << c.phone.value_or("-") << " " << c.email.value_or("-");
  }
}

}  // namespace
}  // namespace korva::testing
