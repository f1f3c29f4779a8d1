// Sending notifications through the dispatcher: the mock references against
// independently computed vectors and the mode refusals; one attempt per kind
// of job (cancelled, skipped, refused, sent, no template); the manual retry;
// and the run with its reminder days, the reminder maximum, quiet hours and
// stale claims, on a clock the test sets.
#include "commands/notifications/notification_sending.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>

#include "commands/notifications/notification_settings.h"
#include "commands/team_client/team_config.h"
#include "core/date.h"
#include "core/timestamp.h"
#include "engine/engine_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using std::chrono::day;
using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// Both the run and the retry must answer with this same text while the app is in team mode, so a
// change of wording has to reach both commands.
constexpr std::string_view kTeamClientText = "Server connection is required to post this voucher.";
constexpr std::string_view kWhatsAppProduction =
    "WhatsApp Production provider is not configured in this build \u2014 production credential handling is a "
    "separate, later phase.";
// Differs from the WhatsApp text only in the channel's name. It is expected twice: as the
// provider's own refusal, and as the error message stored on a job whose company row holds
// PRODUCTION.
constexpr std::string_view kEmailProduction =
    "Email Production provider is not configured in this build \u2014 production credential handling is a "
    "separate, later phase.";

// `day` "YYYY-MM-DD" at "HH:MM" UTC (the tests run with TZ=UTC).
UtcTime at(const std::string& day, const std::string& hh_mm = "10:00") {
  // The parse result is used unchecked, so `day` has to be a real date. The time is cut by
  // position, which needs two digits for the hour: "23:30" gives 23 from the first two characters
  // and 30 from the two after the colon.
  const Date d = *Date::parse(day);
  // The parameter `day` hides the chrono type of that name, which is why the type is written out
  // in full here.
  return UtcTime(sys_days(year_month_day{year{d.year()}, month{d.month()}, std::chrono::day{d.day()}}) +
                 hours(std::stoi(hh_mm.substr(0, 2))) + minutes(std::stoi(hh_mm.substr(3, 2))));
}

// Fixture for the tests that need a company's books. Tests either let a run queue reminders from
// real bills or plant job rows directly, then read the outcome from the reply and the table. The
// zone is pinned because quiet hours and reminder days follow local time, and with UTC a time
// given to `at` is also the local one.
class NotificationSending : public EngineTest {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // The value is copied because the pointer from getenv may no longer be valid after the setenv
    // below. An unset variable is kept as nullopt, apart from one set to an empty text.
    saved_tz = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "UTC", 1);
    // The C library keeps its own reading of TZ, so each change of the variable is followed by
    // tzset before anything asks for local time.
    tzset();
    EngineTest::SetUp();
    ravi = add_ledger("Ravi Stores");
    // Ravi has both a phone and an e-mail, so either channel finds a recipient by default. Tests
    // that want a skipped job set one of them to NULL.
    exec("UPDATE ledgers SET phone = '9876543210', email = 'ab@example.com' WHERE id = ?1", {ravi});
  }
  void TearDown() override {
    EngineTest::TearDown();
    // Puts back what SetUp found, whichever zone the test itself switched to. A variable that was
    // unset is removed again, since an empty TZ is not the same as none.
    if (saved_tz) setenv("TZ", saved_tz->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  void settings(json changes) {
    // An update replaces the whole record, so the current one is read first and only the named
    // keys are changed. Values from earlier calls in the same test therefore stay in force, and
    // the save still passes through the command's own checks.
    json in = app.ok("get_notification_settings", {{"companyId", company_id}});
    for (auto& [key, value] : changes.items()) in[key] = value;
    app.ok("update_notification_settings", {{"input", in}});
  }
  void modes(const std::string& whatsapp, const std::string& email) {
    // PRODUCTION cannot be saved without a ready provider; a row may still hold it.
    settings({{"whatsapp_mode", "DISABLED"}, {"email_mode", "DISABLED"}});
    exec("UPDATE company_notification_settings SET whatsapp_mode = ?1, email_mode = ?2", {whatsapp, email});
  }

  // A sales bill of Ravi's due on `due`, as the posting leaves it.
  std::string bill(const std::string& due, int64_t amount = 59000) {
    // The counter is raised here and read again for the bill reference below, so the voucher and
    // its bill carry the same number, the first one being INV-1.
    const std::string invoice = add_voucher("SALES", "INV-" + std::to_string(++bills), "2025-04-01");
    exec("UPDATE vouchers SET financial_year_id = ?1 WHERE id = ?2", {year_id, invoice});
    // Party debit and sales credit are equal, so the voucher balances. The default of 59000 paise
    // is what later appears as "590.00" in a reminder's payload.
    add_entry(invoice, ravi, amount, 0);
    add_entry(invoice, sales, 0, amount, std::nullopt, 1);
    const std::string id = new_uuid_v4();
    // This NEW_REF allocation is the bill itself. Its id, not the voucher's, is what the helper
    // returns, what reminders carry as their reference and what `settle` points at.
    exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
         " due_date, source_voucher_id, amount_paise, created_at) VALUES (?1, ?2, ?3, 'NEW_REF', ?4, '2025-04-01', ?5,"
         " ?6, ?7, ?8)",
         {id, company_id, ravi, "INV-" + std::to_string(bills), due, invoice, amount, now_rfc3339()});
    invoices[id] = invoice;
    return id;
  }
  void settle(const std::string& bill_id, int64_t amount) {
    // An AGST_REF row against the bill lowers what is outstanding; the bill's full amount pays it
    // off. The bill's own invoice stands as the source voucher, so `bill_id` must come from
    // `bill`, which filled the map.
    exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
         " source_voucher_id, against_bill_id, amount_paise, created_at) VALUES (?1, ?2, ?3, 'AGST_REF', 'x',"
         " '2025-04-01', ?4, ?5, ?6, ?7)",
         {new_uuid_v4(), company_id, ravi, invoices[bill_id], bill_id, amount, now_rfc3339()});
  }

  // A job planted as the queue leaves it, due long ago.
  std::string job(const std::string& event, const std::string& reference, std::optional<std::string> voucher,
                  const std::string& channel = "WHATSAPP",
                  std::optional<std::string> recipient = std::string("9876543210"),
                  const std::string& status = "PENDING") {
    const std::string id = new_uuid_v4();
    // The id doubles as the idempotency key, so planted jobs do not collide with one another even
    // for the same event and reference. The scheduled time lies before every clock in these tests,
    // which makes a PENDING job due at once.
    exec("INSERT INTO notification_jobs (id, company_id, event_type, reference_id, voucher_id, channel, recipient,"
         " status, scheduled_at, payload_json, idempotency_key, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5,"
         " ?6, ?7, ?8, '2025-01-01T00:00:00+00:00', '{\"customer_name\":\"Ravi Stores\"}', ?1,"
         " '2025-01-01T00:00:00+00:00', '2025-01-01T00:00:00+00:00')",
         {id, company_id, event, reference, voucher, channel, recipient, status});
    return id;
  }

  json run() { return app.ok("run_due_notification_jobs", {{"companyId", company_id}}); }
  json retry(const std::string& id) { return app.ok("retry_notification_job", {{"companyId", company_id}, {"jobId", id}}); }
  std::string status_of(const std::string& id) {
    // The result is dereferenced unchecked, so the id must be that of an existing job.
    return *text("SELECT status FROM notification_jobs WHERE id = ?1", {id});
  }
  // The reminders of a bill as "EVENT CHANNEL STATUS", in the order made.
  std::vector<std::string> reminders(const std::string& bill_id) {
    std::vector<std::string> out;
    // The inner query fixes the order by rowid before the rows are gathered into one JSON array.
    // With no matching rows the aggregate still yields an empty array, so a bill without reminders
    // gives an empty list and not a missing value.
    for (const json& s : json::parse(*text("SELECT json_group_array(event_type || ' ' || channel || ' ' || status) "
                                           "FROM (SELECT * FROM notification_jobs WHERE reference_id = ?1 ORDER BY "
                                           "rowid)",
                                           {bill_id})))
      out.push_back(s);
    return out;
  }

  std::optional<std::string> saved_tz;
  std::string ravi;
  // Bill id to the id of the invoice that raised it, filled by `bill` and read by `settle`.
  std::map<std::string, std::string> invoices;
  int bills = 0;
};

// ---- providers ----

TEST(NotificationProviders, MockReferencesFoldTheMessageFromTheirOwnStart) {
  // Vectors from an independent implementation of the fold.
  EXPECT_EQ(mock_reference_hash(""), "14650fb0739d0383");
  const auto wa = whatsapp_provider_for_mode("MOCK");
  ASSERT_TRUE(wa);
  const auto hello = (*wa)->send_text("9876543210", "Hello");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->provider_reference, "TEST-WA-54d8c70d34b6be88");
  EXPECT_TRUE(hello->is_test);
  // The same input gives the same reference again, so neither a counter nor the clock enters it.
  // The next line changes one letter and must get another reference.
  EXPECT_EQ((*wa)->send_text("9876543210", "Hello")->provider_reference, hello->provider_reference);
  EXPECT_EQ((*wa)->send_text("9876543210", "Hellp")->provider_reference, "TEST-WA-54d8b60d34b6a1a5");
  // Documents carry their own DOC prefix, which tells a document's reference from a text's at
  // sight.
  EXPECT_EQ((*wa)->send_document("9876543210", "%PDF", "bill.pdf")->provider_reference,
            "TEST-WA-DOC-6ee9c29a4fa209c1");
  EXPECT_EQ(*(*wa)->delivery_status("TEST-WA-54d8c70d34b6be88"), "DELIVERED");

  const auto mail = email_provider_for_mode("MOCK");
  ASSERT_TRUE(mail);
  const auto one = (*mail)->send_email("ab@example.com", "Subject", "Body one");
  EXPECT_EQ(one->provider_reference, "TEST-EMAIL-796072207f11ae3b");
  // 11 characters of "TEST-EMAIL-" and 16 hex digits make 27.
  EXPECT_EQ(one->provider_reference.size(), 27u);
  // Only the body differs from the mail above, which shows that the body is part of what is
  // hashed.
  EXPECT_EQ((*mail)->send_email("ab@example.com", "Subject", "Body two")->provider_reference,
            "TEST-EMAIL-a0996b2004385075");
  EXPECT_EQ((*mail)->send_email_document("ab@example.com", "S", "B", "bill.pdf", "abc")->provider_reference,
            "TEST-EMAIL-DOC-224feac94cf9a25e");
}

TEST(NotificationProviders, ModesOtherThanMockRefuseWithTheirOwnText) {
  const struct {
    std::string mode;
    std::string whatsapp;
    std::string email;
  } cases[] = {
      {"DISABLED", "WhatsApp is DISABLED for this company", "Email is DISABLED for this company"},
      {"mock", "WhatsApp is mock for this company", "Email is mock for this company"},
      {"PRODUCTION", std::string(kWhatsAppProduction), std::string(kEmailProduction)},
  };
  // The mode is matched exactly, so lower-case "mock" is refused like DISABLED, with the stored
  // word quoted in the text. PRODUCTION has a text of its own.
  for (const auto& c : cases) {
    EXPECT_EQ(whatsapp_provider_for_mode(c.mode).error().message(), c.whatsapp);
    EXPECT_EQ(email_provider_for_mode(c.mode).error().message(), c.email);
  }
}

// ---- one attempt ----

TEST_F(NotificationSending, EachKindOfJobEndsAsItsAttemptDecides) {
  // The bills fall due 26 days after this clock and the reminder settings keep their defaults, so
  // a run queues nothing itself. Each run below can then be held to exactly the one job planted
  // for its case.
  FixedClock clock(at("2025-04-05"));
  const std::string open = bill("2025-05-01");
  const std::string paid = bill("2025-05-01");
  settle(paid, 59000);
  // The case that uses this voucher refers to the open bill as well, so its cancellation can come
  // only from the voucher's status.
  const std::string cancelled_invoice = add_voucher("SALES", "INV-C", "2025-04-01");
  exec("UPDATE vouchers SET status = 'CANCELLED' WHERE id = ?1", {cancelled_invoice});
  // Some rows also fix which check wins. "no recipient" runs under PRODUCTION and still ends as
  // skipped, not failed, so the recipient is looked at before the provider. "sent" has e-mail
  // disabled, which must not touch a WhatsApp job.
  const struct {
    std::string name, whatsapp, email, event, reference;
    std::optional<std::string> voucher;
    std::string channel;
    std::optional<std::string> recipient;
    std::string status;
    std::optional<std::string> code, message;
  } cases[] = {
      {"paid reminder", "MOCK", "MOCK", "PAYMENT_OVERDUE", paid, std::nullopt, "WHATSAPP", "9876543210",
       "CANCELLED", std::nullopt, std::nullopt},
      {"deleted bill", "MOCK", "MOCK", "PAYMENT_DUE", "no-such-bill", std::nullopt, "WHATSAPP", "9876543210",
       "CANCELLED", std::nullopt, std::nullopt},
      {"cancelled invoice", "MOCK", "MOCK", "INVOICE_POSTED", open, cancelled_invoice, "WHATSAPP", "9876543210",
       "CANCELLED", std::nullopt, std::nullopt},
      {"no recipient", "PRODUCTION", "MOCK", "PAYMENT_DUE", open, std::nullopt, "WHATSAPP", std::nullopt,
       "SKIPPED_INVALID_RECIPIENT", std::nullopt, std::nullopt},
      {"disabled", "DISABLED", "MOCK", "PAYMENT_DUE", open, std::nullopt, "WHATSAPP", "9876543210", "FAILED",
       "SEND_FAILED", "WhatsApp is DISABLED for this company"},
      {"email production", "MOCK", "PRODUCTION", "PAYMENT_DUE", open, std::nullopt, "EMAIL", "ab@example.com",
       "FAILED", "SEND_FAILED", std::string(kEmailProduction)},
      {"unknown event", "MOCK", "MOCK", "BIRTHDAY", open, std::nullopt, "WHATSAPP", "9876543210", "FAILED",
       "UNKNOWN_TEMPLATE", "No template for this event type"},
      // Was: a channel the system does not know went out by e-mail.
      {"unknown channel", "MOCK", "MOCK", "PAYMENT_DUE", open, std::nullopt, "SMS", "9876543210", "FAILED",
       "UNKNOWN_CHANNEL", "No such notification channel"},
      {"channel in lower case", "MOCK", "MOCK", "PAYMENT_DUE", open, std::nullopt, "email", "ab@example.com",
       "FAILED", "UNKNOWN_CHANNEL", "No such notification channel"},
      {"sent", "MOCK", "DISABLED", "PAYMENT_DUE", open, std::nullopt, "WHATSAPP", "9876543210", "SENT",
       std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    modes(c.whatsapp, c.email);
    const std::string id = job(c.event, c.reference, c.voucher, c.channel, c.recipient);
    const json sent = run();
    // Exactly one job in the reply also proves that those of earlier cases, whatever their end,
    // are not picked up by a later run.
    ASSERT_TRUE(sent.is_array() && sent.size() == 1u) << sent.dump();
    EXPECT_EQ(sent[0]["id"], id);
    EXPECT_EQ(sent[0]["status"], c.status);
    // The attempt is counted whatever its outcome, for cancelled and skipped jobs too.
    EXPECT_EQ(sent[0]["attempt_count"], 1);
    // Reading with a null default treats an absent key and a null value alike, so the check does
    // not depend on how the reply writes an empty column.
    EXPECT_EQ(sent[0].value("last_error_code", json()), c.code ? json(*c.code) : json());
    EXPECT_EQ(sent[0].value("last_error_message", json()), c.message ? json(*c.message) : json());
    if (c.status == "SENT") {
      EXPECT_EQ(sent[0]["provider_reference"].get<std::string>().substr(0, 8), "TEST-WA-");
      // 8 characters of "TEST-WA-" and 16 hex digits make 24.
      EXPECT_EQ(sent[0]["provider_reference"].get<std::string>().size(), 24u);
    } else {
      EXPECT_EQ(sent[0].value("provider_reference", json()), json());
    }
  }
  const auto cancelled = audit_rows();
  EXPECT_NE(std::find_if(cancelled.begin(), cancelled.end(),
                         [&](const AuditRow& r) {
                           // The audit row is filed under the bill the job refers to, not under
                           // the job's own id.
                           return r.entity_id == paid && r.action == "NOTIFICATION_CANCELLED" &&
                                  r.summary == "CANCELLED";
                         }),
            cancelled.end());
}

// ---- retry ----

TEST_F(NotificationSending, ARetrySendsAFailedJobAtOnceEvenInQuietHours) {
  // The hour already lies inside the quiet window set further down, but quiet hours are still off
  // here, so the first run does attempt the job and fails on the disabled channel.
  FixedClock clock(at("2025-04-05", "23:30"));
  const std::string open = bill("2025-05-01");
  modes("DISABLED", "DISABLED");
  const std::string id = job("PAYMENT_DUE", open, std::nullopt);
  ASSERT_EQ(run()[0]["status"], "FAILED");

  const std::string sent = job("PAYMENT_DUE", "other", std::nullopt, "WHATSAPP", "9876543210", "SENT");
  EXPECT_EQ(app.err("retry_notification_job", {{"companyId", company_id}, {"jobId", sent}}),
            "Only a FAILED job can be retried (this job is SENT)");
  // The same owner holds both companies, so the refusal comes from looking the job up within the
  // named company and not from missing access.
  const std::string other_company = app.add_company({.name = "Other Co", .with_file = true, .owner = owner_id});
  EXPECT_EQ(app.err("retry_notification_job", {{"companyId", other_company}, {"jobId", id}}),
            "Notification job not found");

  // A run at 23:30 would now leave due jobs waiting. The retry has to send regardless, and it
  // needs the mode changed to MOCK to succeed where the first attempt failed.
  settings({{"whatsapp_mode", "MOCK"}, {"quiet_hours_enabled", true}, {"quiet_hours_start", "22:00"},
            {"quiet_hours_end", "07:00"}});
  const size_t audits_before = audit_rows().size();
  const json retried = retry(id);
  EXPECT_EQ(retried["status"], "SENT");
  // The failed run was attempt one and the retry adds to it. The old error code and message must
  // be gone once the job is sent.
  EXPECT_EQ(retried["attempt_count"], 2);
  EXPECT_EQ(retried.value("last_error_code", json()), json());
  EXPECT_EQ(retried.value("last_error_message", json()), json());
  EXPECT_EQ(retried["provider_reference"].get<std::string>().substr(0, 8), "TEST-WA-");
  const auto rows = audit_rows();
  // At least two new rows are required before the last two are read by index: first the request
  // for the retry, then its outcome.
  ASSERT_GE(rows.size(), audits_before + 2);
  EXPECT_EQ(rows[rows.size() - 2].action, "NOTIFICATION_RETRIED");
  EXPECT_EQ(rows[rows.size() - 2].summary, "Manual retry requested");
  EXPECT_EQ(rows.back().action, "NOTIFICATION_SENT");
}

// The jobs table does not hold the status to its set: a job written by
// another program lists as stored, and only exactly FAILED is retried.
TEST_F(NotificationSending, AStoredStatusOutsideTheSetListsAndIsNotRetried) {
  const std::string id = job("PAYMENT_DUE", "bill-1", std::nullopt, "WHATSAPP", "9876543210", "failed");
  EXPECT_EQ(app.ok("list_notification_jobs", {{"companyId", company_id}})[0]["status"], "failed");
  EXPECT_EQ(app.err("retry_notification_job", {{"companyId", company_id}, {"jobId", id}}),
            "Only a FAILED job can be retried (this job is failed)");
  EXPECT_EQ(status_of(id), "failed");
}

TEST_F(NotificationSending, ATeamClientCanNeitherRunNorRetry) {
  // The job is FAILED and so would qualify for a retry; what stops it is the team mode alone.
  const std::string id = job("PAYMENT_DUE", "b", std::nullopt, "WHATSAPP", "9876543210", "FAILED");
  {
    // The braces end the lock on the master database before the commands below are called.
    auto m = app.state().master.lock();
    ASSERT_TRUE(write_app_setting(*m, "team.mode", "TEAM"));
  }
  EXPECT_EQ(app.err("run_due_notification_jobs", {{"companyId", company_id}}), kTeamClientText);
  EXPECT_EQ(app.err("retry_notification_job", {{"companyId", company_id}, {"jobId", id}}), kTeamClientText);
  EXPECT_EQ(status_of(id), "FAILED");
}

// ---- reminder days ----

TEST_F(NotificationSending, RemindersFallOnTheirDaysOnlyAndOncePerDay) {
  // For a bill due on the 10th this gives the 7th (3 days before), then the 17th and the 24th
  // (every 7 days after), and nothing on the 10th itself. The maximum of 20 keeps the cap out of
  // the way.
  settings({{"whatsapp_mode", "MOCK"},
            {"payment_due_whatsapp", true},
            {"payment_overdue_whatsapp", true},
            {"reminder_before_due_days", 3},
            {"reminder_on_due_date", false},
            {"reminder_after_due_interval_days", 7},
            {"reminder_max_count", 20}});
  const std::string b = bill("2025-04-10");
  FixedClock clock(at("2025-04-06"));
  const struct {
    std::string day;
    bool reminded;
  } days[] = {{"2025-04-06", false}, {"2025-04-07", true},  {"2025-04-08", false}, {"2025-04-10", false},
              {"2025-04-17", true},  {"2025-04-18", false}, {"2025-04-24", true}};
  size_t expected = 0;
  for (const auto& d : days) {
    SCOPED_TRACE(d.day);
    clock.set(at(d.day));
    expected += d.reminded ? 1 : 0;
    // One run both queues the day's reminder and sends it, which is why it already shows in the
    // reply.
    EXPECT_EQ(run().size(), d.reminded ? 1u : 0u);
    EXPECT_EQ(run().size(), 0u);  // the same day again queues nothing new
    EXPECT_EQ(reminders(b).size(), expected);
  }
  EXPECT_EQ(reminders(b), (std::vector<std::string>{"PAYMENT_DUE WHATSAPP SENT", "PAYMENT_OVERDUE WHATSAPP SENT",
                                                    "PAYMENT_OVERDUE WHATSAPP SENT"}));
  // A reminder's scheduled time is the bare date of its day, with no time of day.
  EXPECT_EQ(*text("SELECT scheduled_at FROM notification_jobs ORDER BY rowid LIMIT 1"), "2025-04-07");
  EXPECT_EQ(json::parse(*text("SELECT payload_json FROM notification_jobs LIMIT 1")),
            (json{{"company_name", "Acme Traders"}, {"customer_name", "Ravi Stores"}, {"invoice_number", "INV-1"},
                  {"due_date", "2025-04-10"}, {"outstanding_amount", "590.00"}}));

  // The due day by its switch; an interval of 0 never.
  settings({{"reminder_on_due_date", true}, {"reminder_after_due_interval_days", 0}});
  const std::string c = bill("2025-05-10");
  for (const char* day : {"2025-05-10", "2025-05-17", "2025-05-18"}) {
    clock.set(at(day));
    run();
  }
  EXPECT_EQ(reminders(c), (std::vector<std::string>{"PAYMENT_DUE WHATSAPP SENT"}));
}

TEST_F(NotificationSending, TheMaximumCountsLiveRemindersOncePerBillBeforeItsChannels) {
  settings({{"whatsapp_mode", "MOCK"},
            {"email_mode", "MOCK"},
            {"payment_overdue_whatsapp", true},
            {"payment_overdue_email", true},
            {"reminder_after_due_interval_days", 1},
            {"reminder_max_count", 3}});
  const std::string both = bill("2025-04-10");
  FixedClock clock(at("2025-04-11"));
  std::vector<size_t> counts;
  for (const char* day : {"2025-04-11", "2025-04-12", "2025-04-13"}) {
    clock.set(at(day));
    run();
    counts.push_back(reminders(both).size());
  }
  // The cap of 3 is checked once per bill and day, before the channels. Day one finds 0 and adds
  // two, day two finds 2 and adds two more, day three finds 4 and stops. A check per channel would
  // have stopped at 3.
  EXPECT_EQ(counts, (std::vector<size_t>{2, 4, 4}));

  // WhatsApp only: three days. Failed and cancelled reminders use up nothing;
  // a party without an e-mail gets skipped jobs that are never sent and do not count.
  exec("UPDATE ledgers SET email = NULL WHERE id = ?1", {ravi});
  const std::string one = bill("2025-04-13");
  settings({{"whatsapp_mode", "DISABLED"}});
  for (const char* day : {"2025-04-14", "2025-04-15"}) {
    clock.set(at(day));
    run();
  }
  // Turns the second failed reminder into a cancelled one, so that both kinds are present when the
  // cap is counted.
  exec("UPDATE notification_jobs SET status = 'CANCELLED' WHERE reference_id = ?1 AND channel = 'WHATSAPP' AND "
       "scheduled_at = '2025-04-15'",
       {one});
  settings({{"whatsapp_mode", "MOCK"}});
  for (const char* day : {"2025-04-16", "2025-04-17", "2025-04-18", "2025-04-19", "2025-04-20"}) {
    clock.set(at(day));
    run();
  }
  // Five days of two rows each. The first two days used up nothing, so the 16th, 17th and 18th
  // bring the three sent reminders, and the 19th and 20th add none. The first row is still FAILED,
  // which shows that later runs do not take up a failed job.
  EXPECT_EQ(reminders(one), (std::vector<std::string>{
                                "PAYMENT_OVERDUE WHATSAPP FAILED", "PAYMENT_OVERDUE EMAIL SKIPPED_INVALID_RECIPIENT",
                                "PAYMENT_OVERDUE WHATSAPP CANCELLED", "PAYMENT_OVERDUE EMAIL SKIPPED_INVALID_RECIPIENT",
                                "PAYMENT_OVERDUE WHATSAPP SENT", "PAYMENT_OVERDUE EMAIL SKIPPED_INVALID_RECIPIENT",
                                "PAYMENT_OVERDUE WHATSAPP SENT", "PAYMENT_OVERDUE EMAIL SKIPPED_INVALID_RECIPIENT",
                                "PAYMENT_OVERDUE WHATSAPP SENT", "PAYMENT_OVERDUE EMAIL SKIPPED_INVALID_RECIPIENT"}));
}

TEST_F(NotificationSending, ChannelsAndPartiesDecideWhoIsReminded) {
  // The event's switch decides whether a reminder is queued and the channel's mode only whether it
  // can be sent. With the mode DISABLED the job is therefore made and then fails.
  settings({{"whatsapp_mode", "DISABLED"}, {"payment_due_whatsapp", true}, {"reminder_on_due_date", true}});
  const std::string b = bill("2025-04-10");
  FixedClock clock(at("2025-04-10"));
  const json failed = run();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["last_error_message"], "WhatsApp is DISABLED for this company");

  const std::string c = bill("2025-04-11");
  exec("UPDATE ledgers SET payment_reminder_enabled = 0 WHERE id = ?1", {ravi});
  clock.set(at("2025-04-11"));
  // A party that is switched off gets no job at all, not even a skipped one.
  EXPECT_EQ(run().size(), 0u);
  EXPECT_TRUE(reminders(c).empty());

  exec("UPDATE ledgers SET payment_reminder_enabled = 1, phone = NULL WHERE id = ?1", {ravi});
  const std::string d = bill("2025-04-12");
  clock.set(at("2025-04-12"));
  // Without a phone the reminder is stored as skipped from the start and is not attempted, so it
  // is missing from the reply. A job planted as PENDING without a recipient does go through an
  // attempt and is listed.
  EXPECT_EQ(run().size(), 0u);
  EXPECT_EQ(reminders(d), (std::vector<std::string>{"PAYMENT_DUE WHATSAPP SKIPPED_INVALID_RECIPIENT"}));
}

TEST_F(NotificationSending, ReminderDaysAndQuietHoursFollowTheLocalClock) {
  // POSIX zone texts count westward, so "-5:30" means five and a half hours ahead of UTC.
  setenv("TZ", "IST-5:30", 1);
  tzset();
  settings({{"whatsapp_mode", "MOCK"},
            {"payment_due_whatsapp", true},
            {"reminder_on_due_date", true},
            {"quiet_hours_enabled", true},
            {"quiet_hours_start", "02:00"},
            {"quiet_hours_end", "03:00"}});
  const std::string b = bill("2025-04-10");
  // 01:30 on the 10th in India is still the 9th in UTC: the reminder is the
  // 10th's, and the same run sends it.
  FixedClock clock(at("2025-04-09", "20:00"));
  const json sent = run();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["scheduled_at"], "2025-04-10");
  EXPECT_EQ(sent[0]["status"], "SENT");
  // 02:30 local (21:00 UTC) is quiet.
  const std::string waiting = job("PAYMENT_RECEIVED", "r-1", std::nullopt);
  clock.set(at("2025-04-09", "21:00"));
  EXPECT_EQ(run().size(), 0u);
  EXPECT_EQ(status_of(waiting), "PENDING");
}

// ---- quiet hours and claims ----

TEST_F(NotificationSending, QuietHoursKeepDueJobsWaitingWithoutAnAttempt) {
  modes("MOCK", "MOCK");
  // The start belongs to the window and the end does not. A start later than the end runs past
  // midnight, so 22:00 to 07:00 covers both 23:30 and 06:59. Equal times make an empty window, not
  // a whole day.
  const struct {
    std::string start, end, time;
    bool quiet;
  } cases[] = {{"22:00", "07:00", "23:30", true}, {"22:00", "07:00", "06:59", true},
               {"22:00", "07:00", "07:00", false}, {"13:00", "14:00", "13:59", true},
               {"13:00", "14:00", "14:00", false}, {"13:00", "13:00", "13:00", false}};
  FixedClock clock(at("2025-04-05"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start + "-" + c.end + " at " + c.time);
    settings({{"quiet_hours_enabled", true}, {"quiet_hours_start", c.start}, {"quiet_hours_end", c.end}});
    clock.set(at("2025-04-05", c.time));
    const std::string id = job("PAYMENT_RECEIVED", "r-" + c.time + c.start, std::nullopt);
    const json sent = run();
    EXPECT_EQ(sent.size(), c.quiet ? 0u : 1u);
    EXPECT_EQ(status_of(id), c.quiet ? "PENDING" : "SENT");
    // A job held back by quiet hours has not used up an attempt.
    EXPECT_EQ(count("SELECT attempt_count FROM notification_jobs WHERE id = ?1", {id}), c.quiet ? 0 : 1);
    // Takes a job that is still waiting out of the way; otherwise the next run outside quiet hours
    // would send it too and return two jobs.
    exec("UPDATE notification_jobs SET status = 'SENT'");
  }
}

TEST_F(NotificationSending, AClaimOlderThanFifteenMinutesIsReleasedAndSent) {
  modes("MOCK", "MOCK");
  FixedClock clock(at("2025-04-05", "10:00"));
  const std::string stale = job("PAYMENT_RECEIVED", "r-1", std::nullopt);
  const std::string fresh = job("PAYMENT_RECEIVED", "r-2", std::nullopt);
  // Against a clock of 10:00 this claim is 20 minutes old and the next one 10, one on each side of
  // the limit. The stale one is released and sent within the same run, while the fresh one stays
  // with whoever claimed it.
  exec("UPDATE notification_jobs SET status = 'CLAIMED', claimed_at = ?1 WHERE id = ?2",
       {format_rfc3339(at("2025-04-05", "09:40")), stale});
  exec("UPDATE notification_jobs SET status = 'CLAIMED', claimed_at = ?1 WHERE id = ?2",
       {format_rfc3339(at("2025-04-05", "09:50")), fresh});
  const json sent = run();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["id"], stale);
  EXPECT_EQ(sent[0]["status"], "SENT");
  EXPECT_EQ(status_of(fresh), "CLAIMED");
}

}  // namespace
}  // namespace korva::testing
