// Automatic backups through the dispatcher: their names, the retention that
// ranks them by the time in their names and never deletes the backup just
// made nor any folder that is not a sound automatic backup; the two backup
// settings as stored texts read back, and their save with its checks in order.
#include "commands/backup/backup_automatic.h"

#include <gtest/gtest.h>

#include <fstream>

#include "auth/access.h"
#include "commands/backup/backup_guards.h"
#include "commands/backup/backup_manifest.h"
#include "commands/team_client/team_config.h"
#include "reports/data_integrity.h"
#include "support/test_app.h"
#include "support/time_zone.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;
using std::chrono::day;
using std::chrono::hours;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::year_month_day;

UtcTime at(year_month_day day, int hour = 10) { return UtcTime(sys_days(day) + hours(hour)); }

class AutomaticBackups : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = app.log_in_new_owner("asha");
    app.add_company({.name = "Acme Traders", .with_file = true, .owner = owner});
  }

  fs::path backups() const { return app.paths().backups_dir; }

  std::vector<std::string> folders() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(backups())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  void keep(int n) {
    app.exec("INSERT INTO app_settings (key, value) VALUES ('backup.keep_last_n', ?1)"
             " ON CONFLICT(key) DO UPDATE SET value = excluded.value",
             {std::to_string(n)});
  }

  json automatic(bool close) { return app.ok("create_automatic_backup", {{"applicationClose", close}}); }

  std::vector<std::string> deleted_rows() {
    std::vector<std::string> out;
    for (const auto& row : app.master_audit_rows({.entity_type = "BACKUP"}))
      if (row.action == "BACKUP_RETENTION_DELETED") out.push_back(*row.entity_id + "|" + row.summary);
    return out;
  }

  TestApp app;
  std::string owner;
  FixedClock clock{at(2026y / 6 / 1)};
};

// Backups were named by the UTC time, 05:30 behind the clock a user in
// India finds them by: every backup name carries the local time.
TEST_F(AutomaticBackups, NamesCarryTheLocalTime) {
  const ScopedTimeZone india("IST-5:30");
  clock.set(at(2026y / 6 / 1, 20));  // 01:30 on 2 June in India
  EXPECT_EQ(app.ok("create_backup")["name"], "backup-20260602-013000");
  EXPECT_EQ(automatic(true)["name"], "close-20260602-013000");
}

TEST_F(AutomaticBackups, NamedByWhyTheyWereMade) {
  const json close = automatic(true);
  EXPECT_EQ(close["name"], "close-20260601-100000");
  EXPECT_EQ(close["path"], (backups() / "close-20260601-100000").string());
  EXPECT_EQ(close["created_at"], "2026-06-01T10:00:00+00:00");
  EXPECT_EQ(close["size_bytes"], folder_size_bytes(backups() / "close-20260601-100000"));
  clock.advance(seconds(1));
  EXPECT_EQ(automatic(false)["name"], "auto-20260601-100001");
  EXPECT_EQ(folders(), (std::vector<std::string>{"auto-20260601-100001", "close-20260601-100000"}));
  for (const auto& name : folders()) EXPECT_TRUE(read_backup_manifest(backups() / name)) << name;
  // The audit rows name the folder the backup lives in.
  std::vector<std::string> created;
  for (const auto& row : app.master_audit_rows({.entity_type = "BACKUP"})) created.push_back(*row.entity_id);
  EXPECT_EQ(created, (std::vector<std::string>{"close-20260601-100000", "auto-20260601-100001"}));
}

// A manual and an automatic backup of the same second both stand.
TEST_F(AutomaticBackups, BackupsOfOneSecondNeverCollide) {
  EXPECT_EQ(app.ok("create_backup")["name"], "backup-20260601-100000");
  EXPECT_EQ(automatic(false)["name"], "auto-20260601-100000");
  EXPECT_EQ(automatic(true)["name"], "close-20260601-100000");
  EXPECT_EQ(folders(), (std::vector<std::string>{"auto-20260601-100000", "backup-20260601-100000",
                                                 "close-20260601-100000"}));
}

// Newest first by the time in the name, whatever the prefix: last year's
// close backup goes before last week's automatic ones.
TEST_F(AutomaticBackups, RetentionKeepsTheNewestByTime) {
  clock.set(at(2025y / 6 / 1));
  automatic(true);
  clock.set(at(2026y / 5 / 25));
  automatic(false);
  clock.set(at(2026y / 5 / 26));
  automatic(false);
  // Neither manual, uploaded nor damaged folders are automatic backups.
  clock.set(at(2026y / 5 / 27));
  app.ok("create_backup");
  fs::create_directories(backups() / "uploaded-old");
  fs::create_directories(backups() / "auto-20200101-000000");  // no manifest
  fs::create_directories(backups() / "close-20200101-000000");
  std::ofstream(backups() / "close-20200101-000000" / "manifest.json") << "{}";

  keep(2);
  clock.set(at(2026y / 6 / 1));
  EXPECT_EQ(automatic(false)["name"], "auto-20260601-100000");
  EXPECT_EQ(folders(), (std::vector<std::string>{"auto-20200101-000000", "auto-20260526-100000",
                                                 "auto-20260601-100000", "backup-20260527-100000",
                                                 "close-20200101-000000", "uploaded-old"}));
  EXPECT_EQ(deleted_rows(), (std::vector<std::string>{"auto-20260525-100000|Expired automatic backup deleted",
                                                      "close-20250601-100000|Expired automatic backup deleted"}));
}

// Every retention pass checked every kept automatic folder in full, about
// 5 s for each 100 MB folder: it reads their manifests alone, each folder's
// files having been checked once, when it was made.
TEST_F(AutomaticBackups, RetentionReadsOnlyTheManifests) {
  if (!folder_stamps_every_write(app.paths().companies_dir)) GTEST_SKIP() << "the file system's clock is coarse";
  for (int day = 1; day <= 3; ++day) {
    clock.set(at(2026y / 5 / day));
    automatic(false);
  }
  // A kept folder damaged since is still counted, and kept.
  const fs::path damaged = backups() / "auto-20260502-100000";
  for (const auto& e : fs::directory_iterator(damaged / "companies")) std::ofstream(e.path(), std::ios::app) << "x";
  clock.set(at(2026y / 6 / 1));
  const int64_t before = sqlite_integrity_checks_run();
  automatic(false);
  EXPECT_EQ(sqlite_integrity_checks_run() - before, 1);  // the new master copy's; the company's verdict holds
  EXPECT_EQ(folders(), (std::vector<std::string>{"auto-20260501-100000", "auto-20260502-100000",
                                                 "auto-20260503-100000", "auto-20260601-100000"}));
}

// A clock set back (or folders from another machine) can rank the new backup
// beyond the kept number; it stays all the same.
TEST_F(AutomaticBackups, TheBackupJustMadeIsNeverDeleted) {
  clock.set(at(2027y / 1 / 1));
  automatic(true);
  clock.advance(seconds(1));
  automatic(true);
  keep(1);
  clock.set(at(2026y / 6 / 1));
  EXPECT_EQ(automatic(false)["name"], "auto-20260601-100000");
  EXPECT_EQ(folders(), (std::vector<std::string>{"auto-20260601-100000", "close-20270101-100001"}));
  EXPECT_EQ(deleted_rows(), (std::vector<std::string>{"close-20270101-100000|Expired automatic backup deleted"}));
}

TEST_F(AutomaticBackups, RefusedAsTheBackupIs) {
  app.exec("INSERT INTO app_settings (key, value) VALUES ('team.mode', 'TEAM')");
  EXPECT_EQ(app.err("create_automatic_backup", {{"applicationClose", true}}), kTeamClientBackupMessage);
  EXPECT_TRUE(folders().empty());
  EXPECT_EQ(app.master_audit_rows({.entity_type = "BACKUP"}).back().action, "BACKUP_FAILED");
}

TEST_F(AutomaticBackups, SettingsDefaultAndStoredTexts) {
  EXPECT_EQ(app.ok("get_backup_settings"), json::parse(R"({"on_application_close":false,"retention_keep_last_n":10})"));
  struct Case {
    const char* on_close;
    const char* keep_last_n;
    bool on;
    int keep;
  } cases[] = {{"1", "+7", true, 7},  {"true", "0", false, 1},      {"0", "250", false, 100},
               {"1", "-3", true, 10}, {"yes", "ten", false, 10},    {"1", "", true, 10},
               {"1", " 5", true, 10}, {"1", "99999999999999999999", true, 10}, {"1", "100", true, 100}};
  for (const auto& c : cases) {
    app.exec("INSERT INTO app_settings (key, value) VALUES ('backup.on_close', ?1), ('backup.keep_last_n', ?2)"
             " ON CONFLICT(key) DO UPDATE SET value = excluded.value",
             {c.on_close, c.keep_last_n});
    const json s = app.ok("get_backup_settings");
    EXPECT_EQ(s["on_application_close"], c.on) << c.on_close;
    EXPECT_EQ(s["retention_keep_last_n"], c.keep) << c.keep_last_n;
  }
  app.exec("INSERT INTO app_settings (key, value) VALUES ('team.mode', 'TEAM')");
  EXPECT_EQ(app.err("get_backup_settings"), kTeamClientBackupMessage);
}

TEST_F(AutomaticBackups, SaveChecksTheRangeFirstThenTheGuardAndPermission) {
  auto save = [&](bool on, json keep) {
    return app.call("save_backup_settings",
                    {{"settings", {{"on_application_close", on}, {"retention_keep_last_n", keep}}}});
  };
  EXPECT_TRUE(save(true, 1).ok);
  EXPECT_EQ(app.text("SELECT value FROM app_settings WHERE key = 'backup.on_close'"), "1");
  EXPECT_EQ(app.text("SELECT value FROM app_settings WHERE key = 'backup.keep_last_n'"), "1");
  EXPECT_EQ(save(false, 100).body, "null");
  EXPECT_EQ(app.ok("get_backup_settings"), json::parse(R"({"on_application_close":false,"retention_keep_last_n":100})"));

  // The range comes before anything else, even on a team client and
  // without the right.
  app.exec("INSERT INTO app_settings (key, value) VALUES ('team.mode', 'TEAM')");
  app.log_in(app.add_user({.username = "clerk", .role = "VIEWER"}));
  for (int keep : {0, 101}) EXPECT_EQ(json::parse(save(true, keep).body), "Retention must be between 1 and 100");
  EXPECT_EQ(json::parse(save(true, 5).body), kTeamClientBackupMessage);
  app.exec("DELETE FROM app_settings WHERE key = 'team.mode'");
  EXPECT_EQ(json::parse(save(true, 5).body), permission_denied_text(Grant{Module::BackupRestore, Action::Edit}));
  EXPECT_EQ(app.text("SELECT value FROM app_settings WHERE key = 'backup.keep_last_n'"), "100");

  // The record's own decoding refuses what no count can be.
  const std::string prefix = "invalid args `settings` for command `save_backup_settings`: ";
  struct Decoding {
    json settings;
    std::string text;
  } decodings[] = {
      {{{"on_application_close", true}, {"retention_keep_last_n", -1}}, "invalid value: integer `-1`, expected usize"},
      {{{"on_application_close", true}, {"retention_keep_last_n", 2.5}},
       "invalid type: floating point `2.5`, expected usize"},
      {{{"retention_keep_last_n", 5}}, "missing field `on_application_close`"},
  };
  for (const auto& d : decodings) EXPECT_EQ(app.err("save_backup_settings", {{"settings", d.settings}}), prefix + d.text);
}

}  // namespace
}  // namespace korva::testing
