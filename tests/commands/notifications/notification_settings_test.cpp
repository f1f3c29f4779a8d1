// A company's notification settings through the dispatcher: the defaults
// before any save, the stored record read back with its audit row and its
// two times, the refusals in their order each leaving the row as it was
// (the quiet-hours time form included), the production readiness of each
// channel, the reader of the input record, the grants, and the audit row
// standing or falling with the save.
#include "commands/notifications/notification_settings.h"

#include <gtest/gtest.h>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// One text serves both ends of the range, for -1 as well as for 21.
constexpr std::string_view kCountText =
    "Maximum reminder count must be between 0 and 20 \u2014 do not spam customers indefinitely";
// For a start or end that is null. An empty text counts as given and gets the form error below
// instead.
constexpr std::string_view kQuietMissing = "Quiet hours start and end time are required when quiet hours are enabled";
constexpr std::string_view kQuietForm = "Quiet hours start and end must be times from 00:00 to 23:59 (HH:MM)";
// Starts with a space because the tests put the channel's name, WHATSAPP or EMAIL, in front of it.
constexpr std::string_view kNotReady =
    " Production requires a configured production provider with a secure credential reference \u2014 set this up "
    "under Provider Configuration first.";

// Fixture whose `settings` builds the expected record and also serves as input. Replies are kept
// as ordered JSON and compared as dumped text, so a change in the order of the keys fails a test
// just as a wrong value does.
class NotificationSettingsTest : public BooksTest {
 protected:
  // The defaults as the reply writes them, keys in their order, with `fields`
  // changed.
  ojson settings(const json& fields = json::object()) {
    ojson s = {{"company_id", company_id},
               {"whatsapp_mode", "DISABLED"},
               {"email_mode", "DISABLED"},
               {"invoice_posted_whatsapp", false},
               {"invoice_posted_email", false},
               {"payment_due_whatsapp", false},
               {"payment_due_email", false},
               {"payment_overdue_whatsapp", false},
               {"payment_overdue_email", false},
               {"payment_received_whatsapp", false},
               {"payment_received_email", false},
               {"credit_debit_note_whatsapp", false},
               {"credit_debit_note_email", false},
               {"reminder_before_due_days", nullptr},
               {"reminder_on_due_date", false},
               {"reminder_after_due_interval_days", nullptr},
               {"reminder_max_count", 3},
               {"quiet_hours_enabled", false},
               {"quiet_hours_start", nullptr},
               {"quiet_hours_end", nullptr}};
    for (const auto& [key, value] : fields.items()) {
      // A misspelt key would otherwise be appended and sent along, and since unknown keys are
      // ignored on input the test could pass without testing anything. Assigning to a key that
      // exists keeps its place in the order.
      EXPECT_TRUE(s.contains(key)) << key;
      s[key] = value;
    }
    return s;
  }
  Reply call_get() { return app.call("get_notification_settings", {{"companyId", company_id}}); }
  ojson get() {
    const Reply reply = call_get();
    EXPECT_TRUE(reply.ok) << reply.body;
    return ojson::parse(reply.body);
  }
  Reply call_update(const ojson& input) {
    // Going through plain JSON sorts the keys by name, so the command does not receive them in the
    // record's order. The order of the reply is therefore its own and not an echo of the input.
    return app.call("update_notification_settings", json{{"input", json::parse(input.dump())}});
  }
  ojson update(const ojson& input) {
    const Reply reply = call_update(input);
    EXPECT_TRUE(reply.ok) << reply.body;
    return ojson::parse(reply.body);
  }
  std::string refuse(const json& input) { return app.err("update_notification_settings", {{"input", input}}); }
  // The stored row whole, times included, as one text.
  std::optional<std::string> stored_row() {
    // Covers the two times as well, so a refused save that merely touched `updated_at` would show.
    // There is no WHERE clause because the tests that use it store a single company's row.
    return text(
        "SELECT json_array(company_id, whatsapp_mode, email_mode, invoice_posted_whatsapp, invoice_posted_email, "
        "payment_due_whatsapp, payment_due_email, payment_overdue_whatsapp, payment_overdue_email, "
        "payment_received_whatsapp, payment_received_email, credit_debit_note_whatsapp, credit_debit_note_email, "
        "reminder_before_due_days, reminder_on_due_date, reminder_after_due_interval_days, reminder_max_count, "
        "quiet_hours_enabled, quiet_hours_start, quiet_hours_end, created_at, updated_at) "
        "FROM company_notification_settings");
  }
};

TEST_F(NotificationSettingsTest, WithoutARowTheDefaultsAnswerAndNothingIsWritten) {
  EXPECT_EQ(get().dump(), settings().dump());
  // Asked a second time to show that the first reading did not change the answer.
  EXPECT_EQ(get().dump(), settings().dump());
  EXPECT_EQ(count("SELECT COUNT(*) FROM company_notification_settings"), 0);
  EXPECT_TRUE(audit_rows().empty());
}

TEST_F(NotificationSettingsTest, AnUpdateIsStoredReadBackAndAuditedAndKeepsItsCreationTime) {
  // Only the reminder count has a range: 20 is its upper end. The day numbers are stored as given,
  // a negative one and one beyond 32 bits included.
  const ojson wanted = settings({{"whatsapp_mode", "MOCK"},
                                 {"email_mode", "DISABLED"},
                                 {"invoice_posted_whatsapp", true},
                                 {"payment_overdue_email", true},
                                 {"credit_debit_note_whatsapp", true},
                                 {"reminder_before_due_days", -2},
                                 {"reminder_on_due_date", true},
                                 {"reminder_after_due_interval_days", 9000000000},
                                 {"reminder_max_count", 20},
                                 {"quiet_hours_enabled", true},
                                 {"quiet_hours_start", "22:00"},
                                 {"quiet_hours_end", "07:30"}});
  EXPECT_EQ(update(wanted).dump(), wanted.dump());
  EXPECT_EQ(get().dump(), wanted.dump());
  const auto rows = audit_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].entity_type, "NOTIFICATION_SETTINGS");
  EXPECT_EQ(rows[0].entity_id, company_id);
  EXPECT_EQ(rows[0].action, "NOTIFICATION_SETTINGS_UPDATED");
  EXPECT_EQ(rows[0].summary, "Notification settings updated");

  // Sets both times far back so that the next save visibly moves `updated_at`, however quickly it
  // follows the first, while `created_at` has to stay.
  exec("UPDATE company_notification_settings SET created_at = '2020-01-01T00:00:00Z', "
       "updated_at = '2020-01-01T00:00:00Z'");
  // The whole record is replaced, nulls included; 0 is a count like any other.
  const ojson second = settings({{"email_mode", "MOCK"}, {"reminder_max_count", 0}});
  EXPECT_EQ(update(second).dump(), second.dump());
  EXPECT_EQ(text("SELECT created_at FROM company_notification_settings"), "2020-01-01T00:00:00Z");
  EXPECT_NE(text("SELECT updated_at FROM company_notification_settings"), "2020-01-01T00:00:00Z");
  EXPECT_EQ(count("SELECT COUNT(*) FROM company_notification_settings"), 1);
  EXPECT_EQ(audit_rows().size(), 2u);

  // Any non-zero integer stored reads as true.
  exec("UPDATE company_notification_settings SET payment_due_email = 7, quiet_hours_enabled = -1");
  EXPECT_EQ(get()["payment_due_email"], true);
  EXPECT_EQ(get()["quiet_hours_enabled"], true);
}

TEST_F(NotificationSettingsTest, RefusalsComeInTheirOrderAndLeaveTheStoredRowAsItWas) {
  // The stored row differs from the defaults that the refused inputs start from, so a save that
  // slipped through would be noticed.
  update(settings({{"whatsapp_mode", "MOCK"}, {"quiet_hours_enabled", true}, {"quiet_hours_start", "21:00"},
                   {"quiet_hours_end", "06:00"}}));
  const auto before = stored_row();
  const size_t audited = audit_rows().size();
  struct Case {
    json fields;
    std::string error;
  };
  // Several cases hold more than one error, and the text expected shows which check comes first:
  // WhatsApp mode, e-mail mode, reminder count, missing quiet times, their form, and last whether
  // a production provider is ready, WhatsApp before e-mail.
  const std::vector<Case> cases = {
      {{{"whatsapp_mode", "mock"}, {"email_mode", "nope"}, {"reminder_max_count", 21}},
       "Invalid WhatsApp mode: mock"},
      {{{"whatsapp_mode", ""}}, "Invalid WhatsApp mode: "},
      {{{"email_mode", "Mock"}, {"reminder_max_count", -1}}, "Invalid Email mode: Mock"},
      {{{"reminder_max_count", 21}, {"quiet_hours_enabled", true}}, std::string(kCountText)},
      {{{"reminder_max_count", -1}}, std::string(kCountText)},
      {{{"quiet_hours_enabled", true}, {"quiet_hours_start", "22:00"}, {"whatsapp_mode", "PRODUCTION"}},
       std::string(kQuietMissing)},
      {{{"quiet_hours_enabled", true}, {"quiet_hours_end", "07:00"}}, std::string(kQuietMissing)},
      // Any text used to pass as a quiet-hours time, and the run's byte
      // comparison then made "22:00" to "7:00" quiet all day: only HH:MM does.
      {{{"quiet_hours_enabled", true}, {"quiet_hours_start", ""}, {"quiet_hours_end", "07:00"},
        {"whatsapp_mode", "PRODUCTION"}},
       std::string(kQuietForm)},
      {{{"quiet_hours_enabled", true}, {"quiet_hours_start", "22:00"}, {"quiet_hours_end", "7:00"}},
       std::string(kQuietForm)},
      {{{"quiet_hours_enabled", true}, {"quiet_hours_start", "24:00"}, {"quiet_hours_end", "07:00"}},
       std::string(kQuietForm)},
      {{{"quiet_hours_enabled", true}, {"quiet_hours_start", "22:00"}, {"quiet_hours_end", "07:60"}},
       std::string(kQuietForm)},
      {{{"quiet_hours_enabled", true}, {"quiet_hours_start", "22:00 "}, {"quiet_hours_end", "07:00"}},
       std::string(kQuietForm)},
      {{{"quiet_hours_enabled", true}, {"quiet_hours_start", "2a:00"}, {"quiet_hours_end", "07:00"}},
       std::string(kQuietForm)},
      {{{"whatsapp_mode", "PRODUCTION"}, {"email_mode", "PRODUCTION"}}, "WHATSAPP" + std::string(kNotReady)},
      {{{"email_mode", "PRODUCTION"}}, "EMAIL" + std::string(kNotReady)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    EXPECT_EQ(refuse(json::parse(settings(c.fields).dump())), c.error);
    EXPECT_EQ(stored_row(), before);
    // A refusal leaves no audit row either.
    EXPECT_EQ(audit_rows().size(), audited);
  }

  // Who may not edit is refused before anything of the record is looked at.
  log_in_new_user("meena", "ACCOUNTANT");
  // The input also has an invalid mode, so getting the permission text proves that the grant is
  // checked first.
  EXPECT_EQ(refuse(json::parse(settings({{"whatsapp_mode", "mock"}}).dump())),
            "You do not have permission to EDIT NOTIFICATION_SETTINGS.");
  EXPECT_EQ(stored_row(), before);
}

TEST_F(NotificationSettingsTest, QuietHoursAreCheckedOnlyWhileOnAndTheEdgesOfTheDayPass) {
  // The first record uses the earliest and latest valid times. The other two keep quiet hours off,
  // so "7:00", an empty text and a start without an end are all accepted and come back unchanged.
  for (const ojson& accepted :
       {settings({{"quiet_hours_enabled", true}, {"quiet_hours_start", "00:00"}, {"quiet_hours_end", "23:59"}}),
        settings({{"quiet_hours_start", "7:00"}, {"quiet_hours_end", ""}}),
        settings({{"quiet_hours_start", "whenever"}})}) {
    SCOPED_TRACE(accepted.dump());
    EXPECT_EQ(update(accepted).dump(), accepted.dump());
  }
}

TEST_F(NotificationSettingsTest, AReadyProviderLetsItsChannelPassAndTheOtherStillNamesItself) {
  // No save can make a provider ready; a stored row shows the check reads it.
  exec("INSERT INTO integration_provider_config (id, company_id, provider_type, provider_id, environment, "
       "secret_reference, status, updated_at) VALUES ('p1', ?1, 'WHATSAPP', 'acme_whatsapp', 'PRODUCTION', "
       "'os-keychain://acme', 'NOT_CONFIGURED', '2025-01-01T00:00:00Z')",
       {company_id});
  // WhatsApp is checked first and now passes, which lets the e-mail refusal come through.
  EXPECT_EQ(refuse(json::parse(settings({{"whatsapp_mode", "PRODUCTION"}, {"email_mode", "PRODUCTION"}}).dump())),
            "EMAIL" + std::string(kNotReady));
  const ojson whatsapp = settings({{"whatsapp_mode", "PRODUCTION"}});
  EXPECT_EQ(update(whatsapp).dump(), whatsapp.dump());
  // Without its reference the same provider is not ready.
  exec("UPDATE integration_provider_config SET secret_reference = NULL");
  // The stored row already holds PRODUCTION for WhatsApp, yet saving the same record again is
  // refused: readiness is checked at each save, not just when the mode changes.
  EXPECT_EQ(refuse(json::parse(whatsapp.dump())), "WHATSAPP" + std::string(kNotReady));
}

TEST_F(NotificationSettingsTest, TheInputRecordIsReadByItsOwnRules) {
  const std::string prefix = "invalid args `input` for command `update_notification_settings`: ";
  json in = json::parse(settings().dump());
  // The two keys removed are optional and read as null, which is also their default, so the reply
  // equals the default record. The unknown key leaves no trace in it.
  in.erase("reminder_before_due_days");
  in.erase("quiet_hours_start");
  in["unknown_key"] = "ignored";
  EXPECT_EQ(update(ojson::parse(in.dump())).dump(), settings().dump());

  json no_due_date = json::parse(settings().dump());
  no_due_date.erase("reminder_on_due_date");
  // A boolean is required even when its default would be false.
  EXPECT_EQ(refuse(no_due_date), prefix + "missing field `reminder_on_due_date`");
  json neither = json::parse(settings().dump());
  neither.erase("company_id");
  neither.erase("reminder_max_count");
  // With two fields missing, the one that comes first in the record is named.
  EXPECT_EQ(refuse(neither), prefix + "missing field `company_id`");
  json text_bool = json::parse(settings().dump());
  // An integer is refused as input, although an integer stored in the column reads as true.
  text_bool["invoice_posted_email"] = 1;
  EXPECT_EQ(refuse(text_bool), prefix + "invalid type: integer `1`, expected a boolean");

  // The array form: all twenty values in order, the optional ones too.
  const ojson record = settings({{"email_mode", "MOCK"}});
  json values = json::array();
  // The values are taken from the ordered record because an array is read by position; plain JSON
  // would list them by key name and put them in the wrong places.
  for (const auto& [key, value] : record.items()) values.push_back(json::parse(value.dump()));
  EXPECT_EQ(update(ojson::parse(values.dump())).dump(), record.dump());
  // One value short, 19 of 20: even a last value that may be null cannot be left off in the array
  // form.
  values.erase(values.size() - 1);
  EXPECT_EQ(refuse(values),
            prefix + "invalid length 19, expected struct CompanyNotificationSettings with 20 elements");
}

TEST_F(NotificationSettingsTest, GrantsAndSessions) {
  expect_permission_refusals(
      {{"get_notification_settings", "NOTIFICATION_SETTINGS", "VIEW", Scope::Company, company_args({})},
       {"update_notification_settings", "NOTIFICATION_SETTINGS", "EDIT", Scope::Company,
        [this](const std::string& company) {
          // The update names its company inside the input record and not as a separate argument,
          // so the arguments have to be built anew for each company tried.
          json in = json::parse(settings().dump());
          in["company_id"] = company;
          return json{{"input", in}};
        }}},
      company_with_file);
  // The built-in accountant holds NOTIFICATIONS grants but not the settings'.
  log_in_new_user("meena", "ACCOUNTANT");
  EXPECT_EQ(err("get_notification_settings"), "You do not have permission to VIEW NOTIFICATION_SETTINGS.");
  // The company gate finds the company first, the one the input names.
  app.log_in(owner_id);
  const std::string unknown = "00000000-0000-4000-8000-000000000000";
  EXPECT_EQ(app.err("get_notification_settings", {{"companyId", unknown}}), "Company " + unknown + " not found");
  json elsewhere = json::parse(settings().dump());
  elsewhere["company_id"] = unknown;
  EXPECT_EQ(refuse(elsewhere), "Company " + unknown + " not found");
  // Without a session both commands answer alike, before any grant is looked at.
  app.log_out();
  EXPECT_EQ(err("get_notification_settings"), "Authentication required.");
  EXPECT_EQ(refuse(json::parse(settings().dump())), "Authentication required.");
}

TEST_F(NotificationSettingsTest, AFailedAuditRowUndoesTheSave) {
  update(settings({{"email_mode", "MOCK"}}));
  const auto before = stored_row();
  // From here on the company's audit rows are refused, so the save fails at its audit step with
  // the general database text. The row must still show the first save, with e-mail on MOCK and
  // WhatsApp DISABLED, which proves that the two writes are undone together.
  app.refuse_audit_rows(company_id);
  EXPECT_EQ(refuse(json::parse(settings({{"whatsapp_mode", "MOCK"}}).dump())), kDbText);
  EXPECT_EQ(stored_row(), before);
}

}  // namespace
}  // namespace korva::testing
