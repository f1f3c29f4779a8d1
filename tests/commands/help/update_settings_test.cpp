// The update check's preferences through the dispatcher: the defaults of a new
// installation, how stored texts read, the exact channel rule, the
// all-or-nothing save, and what recording a check writes.
#include "commands/help/update_settings.h"

#include <gtest/gtest.h>

#include <chrono>

#include "commands/team_client/team_config.h"
#include "core/timestamp.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;


// Writes the text straight under its key, past the commands, so a test can plant values that
// set_update_preferences would refuse. A failing ASSERT leaves only this helper: the test is
// marked failed but runs on.
void store(TestApp& app, const std::string& key, const std::string& value) {
  auto m = app.state().master.lock();
  ASSERT_TRUE(write_app_setting(*m, key, value));
}

// Nothing comes back both for a missing row and for a failed read. The EXPECT tells them apart:
// only the failed read also fails the test.
std::optional<std::string> stored(TestApp& app, const std::string& key) {
  auto m = app.state().master.lock();
  auto value = read_app_setting(*m, key);
  EXPECT_TRUE(value);
  return value ? *value : std::nullopt;
}

void run_sql(TestApp& app, const std::string& sql) {
  auto m = app.state().master.lock();
  ASSERT_TRUE(m->execute(sql, {}));
}

// Requests spell the switch autoCheckEnabled, while replies spell it auto_check_enabled.
json prefs(const std::string& channel, bool on) { return {{"channel", channel}, {"autoCheckEnabled", on}}; }

TEST(UpdateSettings, NewInstallationHasTheDefaultsAndOneDeviceId) {
  TestApp app;
  const json first = app.ok("get_update_settings");
  // The whole object is compared, so an extra field would fail too. The device id differs per
  // installation and is therefore spliced into the expected text from the reply itself. Key order
  // is not tested, since this json type sorts its keys.
  EXPECT_EQ(first.dump(),
            json::parse(R"({"channel":"stable","auto_check_enabled":true,"last_checked_at":null,)"
                        R"("last_known_version":null,"device_id":)" +
                        first["device_id"].dump() + "}")
                .dump());
  // 36 is the length of a hyphenated UUID: 32 hex digits and 4 hyphens.
  EXPECT_EQ(first["device_id"].get<std::string>().size(), 36u);
  EXPECT_EQ(stored(app, "updater.device_id"), first["device_id"].get<std::string>());
  EXPECT_EQ(app.ok("get_update_settings")["device_id"], first["device_id"]);
  EXPECT_EQ(app.ok("set_update_preferences", prefs("beta", false))["device_id"], first["device_id"]);
  // Its own id, not the team workstation's.
  EXPECT_NE(app.ok("get_team_config")["device_id"], first["device_id"]);
}

TEST(UpdateSettings, StoredTextsReadWithTheirRules) {
  // Only the exact text "beta" leaves the stable channel and only the exact text "0" turns the
  // check off. Letter case, padding, "false" and an empty text therefore fall back to the default.
  struct Case {
    const char* key;
    const char* stored;
    const char* field;
    json expected;
  } cases[] = {
      {"updater.channel", "beta", "channel", "beta"},
      {"updater.channel", "Beta", "channel", "stable"},
      {"updater.channel", " beta", "channel", "stable"},
      {"updater.channel", "", "channel", "stable"},
      {"updater.auto_check_enabled", "0", "auto_check_enabled", false},
      {"updater.auto_check_enabled", "false", "auto_check_enabled", true},
      {"updater.auto_check_enabled", " 0", "auto_check_enabled", true},
      {"updater.auto_check_enabled", "", "auto_check_enabled", true},
      {"updater.last_known_version", "0.1.14", "last_known_version", "0.1.14"},
  };
  for (const auto& c : cases) {
    TestApp app;
    store(app, c.key, c.stored);
    EXPECT_EQ(app.ok("get_update_settings")[c.field], c.expected) << c.key << "=" << c.stored;
  }
  // A row whose value is NULL reads as none, not as an error.
  TestApp app;
  // Planted by SQL because store() takes a string and cannot pass NULL.
  run_sql(app, "INSERT INTO app_settings (key, value) VALUES ('updater.channel', NULL)");
  EXPECT_EQ(app.ok("get_update_settings")["channel"], "stable");
}

TEST(UpdateSettings, PreferencesAreStoredAndReadBack) {
  TestApp app;
  const json beta = app.ok("set_update_preferences", prefs("beta", false));
  EXPECT_EQ(beta["channel"], "beta");
  EXPECT_EQ(beta["auto_check_enabled"], false);
  EXPECT_EQ(stored(app, "updater.channel"), "beta");
  EXPECT_EQ(stored(app, "updater.auto_check_enabled"), "0");
  EXPECT_EQ(app.ok("get_update_settings"), beta);
  const json stable = app.ok("set_update_preferences", prefs("stable", true));
  EXPECT_EQ(stable["channel"], "stable");
  EXPECT_EQ(stable["auto_check_enabled"], true);
  EXPECT_EQ(stored(app, "updater.auto_check_enabled"), "1");
}

TEST(UpdateSettings, OnlyTheTwoChannelTextsExactlyAreTaken) {
  for (const char* channel : {"Beta", " beta", "beta ", "STABLE", "", "nightly", "beta\n"}) {
    TestApp app;
    // The refused save below asks for the opposite switch, so a half-done save would show as "0"
    // where "1" was stored.
    app.ok("set_update_preferences", prefs("stable", true));
    EXPECT_EQ(app.err("set_update_preferences", prefs(channel, false)), std::string("Invalid update channel: ") + channel);
    EXPECT_EQ(stored(app, "updater.channel"), "stable") << channel;
    EXPECT_EQ(stored(app, "updater.auto_check_enabled"), "1") << channel;
  }
  TestApp app;
  EXPECT_EQ(app.err("set_update_preferences", prefs("Beta", true)), "Invalid update channel: Beta");
  // With nothing saved before, a refused save must not create the rows either, not even with
  // default values.
  EXPECT_EQ(stored(app, "updater.channel"), std::nullopt);
  EXPECT_EQ(stored(app, "updater.auto_check_enabled"), std::nullopt);
}

TEST(UpdateSettings, ASaveThatFailsHalfWayKeepsNeitherPreference) {
  TestApp app;
  // RAISE(ABORT) undoes only the statement that hit the trigger. A channel row written before it
  // disappears only if the command rolls its whole transaction back.
  run_sql(app,
          "CREATE TRIGGER refuse_auto BEFORE INSERT ON app_settings WHEN NEW.key = 'updater.auto_check_enabled' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(app.err("set_update_preferences", prefs("beta", false)), kDbText);
  EXPECT_EQ(stored(app, "updater.channel"), std::nullopt);
}

TEST(UpdateSettings, RecordingACheckWritesItsTimeAndOnlyAGivenVersion) {
  TestApp app;
  // The clock stands still, so now_rfc3339() in the expectations gives the same text as the one
  // the command wrote.
  FixedClock clock(std::chrono::sys_days{std::chrono::December / 15 / 2026} + 9h + 30min);
  EXPECT_TRUE(app.ok("record_update_check", {{"latestKnownVersion", nullptr}}).is_null());
  json after = app.ok("get_update_settings");
  EXPECT_EQ(after["last_checked_at"], now_rfc3339());
  EXPECT_TRUE(after["last_known_version"].is_null());

  app.ok("record_update_check", {{"latestKnownVersion", "0.1.14"}});
  EXPECT_EQ(app.ok("get_update_settings")["last_known_version"], "0.1.14");
  // A later check that finds nothing keeps the version known and moves the time.
  store(app, "updater.last_checked_at", "2020-01-01T00:00:00Z");
  // Here the version is left out, where the first call sent null; neither may clear the stored
  // one. With the clock fixed, only the old time planted above can show that last_checked_at was
  // written again.
  app.ok("record_update_check", {});
  after = app.ok("get_update_settings");
  EXPECT_EQ(after["last_known_version"], "0.1.14");
  EXPECT_EQ(after["last_checked_at"], now_rfc3339());
  EXPECT_EQ(after["channel"], "stable");
  EXPECT_EQ(after["auto_check_enabled"], true);
}

TEST(UpdateSettings, DatabaseFailuresAreReportedNotDefaulted) {
  TestApp app;
  // A missing row means a default, but a missing table is a failure and must not look like a new
  // installation.
  run_sql(app, "ALTER TABLE app_settings RENAME TO app_settings_gone");
  EXPECT_EQ(app.err("get_update_settings"), kDbText);
  EXPECT_EQ(app.err("record_update_check", {{"latestKnownVersion", nullptr}}), kDbText);
}

}  // namespace
}  // namespace korva::testing
