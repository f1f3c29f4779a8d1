// Full backups through the dispatcher: the folder and its manifest checked
// against Debian's own tools, every copy giving the live books (including
// what is still in a "-wal"), a snapshot taken while another connection
// posts, the refusals with their audit rows and nothing left behind; the
// list of backups; where the data lives.
#include "commands/backup/backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

#include "auth/access.h"
#include "commands/backup/backup_guards.h"
#include "commands/backup/backup_manifest.h"
#include "commands/team_client/team_config.h"
#include "engine/engine_fixture.h"
#include "db/storage_problem.h"
#include "reports/data_integrity.h"
#include "reports/ledger_balances.h"
#include "support/damaged_index.h"
#include "support/big_books.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// What a command prints on its standard output.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A trial balance as comparable text, one ledger a line.
std::string trial_balance_text(const db::Connection& conn) {
  auto tb = trial_balance_rows(conn, std::nullopt);
  EXPECT_TRUE(tb) << tb.error().debug();
  if (!tb) return "";
  std::string out;
  for (const auto& r : tb->rows)
    out += r.ledger_id + " " + std::to_string(r.debit_paise.paise()) + " " + std::to_string(r.credit_paise.paise()) + "\n";
  return out + "total " + std::to_string(tb->total_debit_paise.paise()) + " " +
         std::to_string(tb->total_credit_paise.paise()) + (tb->is_balanced ? " balanced" : " apart");
}

db::Connection open_copy(const fs::path& file) {
  auto conn = db::Connection::open_configured(file, db::kOpenReadOnly);
  EXPECT_TRUE(conn) << conn.error().debug();
  return conn ? std::move(*conn) : db::Connection{};
}

// Every name under the folder, relative, "/" separated.
std::vector<std::string> names_under(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) out.push_back(fs::relative(e.path(), folder).string());
  std::sort(out.begin(), out.end());
  return out;
}

class Backups : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    beta = app.add_company({.name = "Beta Traders", .with_file = true, .owner = owner_id});
  }

  fs::path backups() const { return app.paths().backups_dir; }

  std::vector<std::string> backup_folder_names() {
    std::vector<std::string> out;
    if (!fs::exists(backups())) return out;
    for (const auto& e : fs::directory_iterator(backups())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::vector<AuditRow> backup_rows() { return app.master_audit_rows({.entity_type = "BACKUP"}); }

  void set_team(const std::string& mode, const std::string& server_enabled) {
    auto master = app.state().master.lock();
    ASSERT_TRUE(write_app_setting(*master, "team.mode", mode));
    ASSERT_TRUE(write_app_setting(*master, "team.server_enabled", server_enabled));
  }

  std::string beta;
};

TEST_F(Backups, CreateBackupWritesAVerifiedCopyOfEveryBook) {
  for (int i = 1; i <= 3; ++i) post(journal(100000 * i));
  // The postings are still in the live file's write-ahead log.
  ASSERT_GT(fs::file_size(fs::path(app.company_file(company_id).string() + "-wal")), 0u);
  const std::string live_books = trial_balance_text(conn);

  const json entry = app.ok("create_backup");
  const std::string name = entry["name"];
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(backup-\d{8}-\d{6})"))) << name;
  const fs::path folder = backups() / name;
  EXPECT_EQ(entry["path"], folder.string());
  EXPECT_TRUE(std::regex_match(entry["created_at"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT.*)")));
  EXPECT_EQ(entry["size_bytes"], folder_size_bytes(folder));
  EXPECT_EQ(backup_folder_names(), std::vector<std::string>{name});

  std::vector<std::string> expected = {"companies", "companies/" + beta + ".db", "companies/" + company_id + ".db",
                                       "manifest.json", "master.db"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_under(folder), expected);
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, e.is_directory() ? 0700u : 0600u) << e.path();
  }
  struct stat top {};
  ASSERT_EQ(::stat(folder.c_str(), &top), 0);
  EXPECT_EQ(top.st_mode & 0777, 0700u);

  auto manifest = read_backup_manifest(folder);
  ASSERT_TRUE(manifest) << manifest.error().debug();
  EXPECT_EQ(manifest->backup_scope, BackupScope::FullLocal);
  EXPECT_EQ(manifest->backup_format_version, 2);
  EXPECT_EQ(manifest->created_at, entry["created_at"]);
  ASSERT_EQ(manifest->companies.size(), 2u);
  EXPECT_LT(manifest->companies[0].id, manifest->companies[1].id);  // ordered by id, as copied
  ASSERT_EQ(manifest->files.size(), 3u);
  EXPECT_EQ(manifest->files[0].path, "master.db");
  for (const auto& file : manifest->files) {
    EXPECT_EQ(run("sha256sum " + quoted(folder / file.path)).substr(0, 64), file.sha256) << file.path;
    EXPECT_EQ(run("sqlite3 -readonly " + quoted(folder / file.path) + " 'PRAGMA integrity_check'"), "ok\n")
        << file.path;
  }
  EXPECT_EQ(trial_balance_text(open_copy(folder / ("companies/" + company_id + ".db"))), live_books);
  EXPECT_EQ(trial_balance_text(open_copy(folder / ("companies/" + beta + ".db"))),
            trial_balance_text(app.company_db(beta)));
  // Reading the copies left no side file.
  EXPECT_EQ(names_under(folder), expected);

  EXPECT_EQ(backup_rows(), (std::vector<AuditRow>{{"BACKUP", name, "BACKUP_CREATED",
                                                   "Verified backup created; scope FullLocal; 2 companies", "asha"}}));
}

// A backup used to read each company file in full four times after its copy
// (SQLite's check of the copy and its digest, then both again in the
// folder's verification): each file is now copied page for page and read
// once for its digest, the live file is checked only when the verdict of its
// last check no longer holds, and the folder is validated from its manifest
// as it is made.
TEST_F(Backups, EachFileIsCheckedOnceAndNotAgainWhileItsCheckHolds) {
  if (!folder_stamps_every_write(app.paths().companies_dir)) GTEST_SKIP() << "the file system's clock is coarse";
  post(journal(1000));
  int64_t before = sqlite_integrity_checks_run();
  const std::string first = app.ok("create_backup")["name"];
  EXPECT_EQ(sqlite_integrity_checks_run() - before, 3);  // the master's copy, and each company's file once

  post(journal(2000));  // the program's own commit keeps the verdict
  before = sqlite_integrity_checks_run();
  const std::string second = app.ok("create_backup")["name"];
  EXPECT_EQ(sqlite_integrity_checks_run() - before, 1);  // the master's copy alone
  EXPECT_EQ(trial_balance_text(open_copy(backups() / second / "companies" / (company_id + ".db"))),
            trial_balance_text(conn));

  // Damaged by another hand since: the file is checked again, found
  // damaged, and copied through VACUUM INTO, whose copy is checked on its
  // own and refused, as before: no damaged backup is made, and the refusal
  // names the damaged company file.
  damage_an_index(conn);
  before = sqlite_integrity_checks_run();
  EXPECT_EQ(app.err("create_backup"), "Cannot back up Acme Traders: " + std::string(db::kDamagedFileMessage));
  EXPECT_EQ(sqlite_integrity_checks_run() - before, 3);
  EXPECT_EQ(backup_folder_names(), (std::vector<std::string>{first, second}));
  for (const std::string& name : {first, second}) {
    SCOPED_TRACE(name);
    auto manifest = read_backup_manifest(backups() / name);
    ASSERT_TRUE(manifest) << manifest.error().debug();
    for (const auto& file : manifest->files)
      EXPECT_EQ(run("sqlite3 -readonly " + quoted(backups() / name / file.path) + " 'PRAGMA integrity_check'"), "ok\n")
          << file.path;
  }
}

TEST_F(Backups, ScopeOfTheTeamServer) {
  struct Case {
    const char* mode;
    const char* server_enabled;
    BackupScope scope;
    const char* summary_scope;
  } cases[] = {{"TEAM", "1", BackupScope::TeamServerFull, "TeamServerFull"},
               {"team", "1", BackupScope::FullLocal, "FullLocal"},
               {"LOCAL", "1", BackupScope::FullLocal, "FullLocal"}};
  FixedClock clock(UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 3 / 1)));
  for (const auto& c : cases) {
    clock.advance(std::chrono::seconds(1));
    set_team(c.mode, c.server_enabled);
    const std::string name = app.ok("create_backup")["name"];
    auto manifest = read_backup_manifest(backups() / name);
    ASSERT_TRUE(manifest) << manifest.error().debug();
    EXPECT_EQ(manifest->backup_scope, c.scope) << c.mode;
    EXPECT_EQ(backup_rows().back().summary,
              std::string("Verified backup created; scope ") + c.summary_scope + "; 2 companies");
  }
}

TEST(BackupWithoutCompanies, StillMakesABackup) {
  TestApp app;
  app.log_in_new_owner();
  const std::string name = app.ok("create_backup")["name"];
  const fs::path folder = app.paths().backups_dir / name;
  auto manifest = read_backup_manifest(folder);
  ASSERT_TRUE(manifest) << manifest.error().debug();
  EXPECT_TRUE(manifest->companies.empty());
  ASSERT_EQ(manifest->files.size(), 1u);
  EXPECT_TRUE(fs::is_directory(folder / "companies"));
  EXPECT_EQ(app.master_audit_rows({.entity_type = "BACKUP"}).back().summary,
            "Verified backup created; scope FullLocal; 0 companies");
}

TEST(BackupRefusals, EachLeavesAnAuditRowAndNoFolder) {
  struct Case {
    const char* what;
    std::function<void(TestApp&, const std::string& beta)> arrange;
    std::string error;
    std::optional<std::string> performed_by;
  };
  const std::vector<Case> cases = {
      {"team client",
       [](TestApp& app, const std::string&) {
         app.exec("INSERT INTO app_settings (key, value) VALUES ('team.mode', 'TEAM')");
       },
       std::string(kTeamClientBackupMessage), "asha"},
      {"no permission",
       [](TestApp& app, const std::string&) { app.log_in(app.add_user({.username = "clerk", .role = "VIEWER"})); },
       permission_denied_text(Grant{Module::BackupRestore, Action::Create}), "clerk"},
      {"nobody logged in", [](TestApp& app, const std::string&) { app.log_out(); }, "Authentication required.",
       std::nullopt},
      {"company file missing",
       [](TestApp& app, const std::string& beta) {
         for (const char* side : {"", "-wal", "-shm"}) fs::remove(app.company_file(beta).string() + side);
       },
       "KORVA ERP detected a database problem. Registered company database is missing: Beta Traders", "asha"},
      {"unsafe company id",
       [](TestApp& app, const std::string&) { app.add_company({.name = "Dotted", .id = "0000.dotted"}); },
       "Invalid or unsafe name: 0000.dotted", "asha"},
  };
  for (const auto& c : cases) {
    TestApp app;
    const std::string asha = app.add_user({.username = "asha", .role = "OWNER"});
    app.add_company({.name = "Acme Traders", .with_file = true, .owner = asha});
    const std::string beta = app.add_company({.name = "Beta Traders", .with_file = true, .owner = asha});
    app.log_in(asha);
    c.arrange(app, beta);
    EXPECT_EQ(app.err("create_backup"), c.error) << c.what;
    EXPECT_TRUE(fs::is_empty(app.paths().backups_dir)) << c.what;
    const auto rows = app.master_audit_rows({.entity_type = "BACKUP"});
    ASSERT_EQ(rows.size(), 1u) << c.what;
    EXPECT_EQ(rows[0].action, "BACKUP_FAILED");
    EXPECT_EQ(rows[0].summary, "Backup failed during snapshot, package write, or verification");
    EXPECT_TRUE(rows[0].entity_id && rows[0].entity_id->starts_with("backup-"));
    EXPECT_EQ(rows[0].performed_by, c.performed_by) << c.what;
  }
}

// A real clock waits out the second; one that never moves refuses clearly.
TEST_F(Backups, TwoBackupsInOneSecondTheSecondFailsTheFirstStays) {
  FixedClock clock(UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 4) + std::chrono::hours(9)));
  const json first = app.ok("create_backup");
  EXPECT_EQ(first["name"], "backup-20260504-090000");
  EXPECT_EQ(app.err("create_backup"), "A backup named backup-20260504-090000 already exists. Please try again.");
  EXPECT_EQ(backup_folder_names(), std::vector<std::string>{"backup-20260504-090000"});
  EXPECT_TRUE(read_backup_manifest(backups() / "backup-20260504-090000"));
  EXPECT_EQ(action_summaries(backup_rows()),
            (std::vector<std::string>{"BACKUP_CREATED|Verified backup created; scope FullLocal; 2 companies",
                                      "BACKUP_FAILED|Backup failed during snapshot, package write, or verification"}));
}

// The audit row is the record of a backup, not the backup: a backup that is
// made and verified under its name is returned even when its row cannot be
// written.
TEST_F(Backups, AFailedAuditRowDoesNotUnmakeTheBackup) {
  // On the master connection only, so the copy of the master holds no trigger.
  app.exec("CREATE TEMP TRIGGER refuse_audit BEFORE INSERT ON main.audit_log BEGIN SELECT RAISE(ABORT, 'no'); END");
  const json entry = app.ok("create_backup");
  EXPECT_TRUE(read_backup_manifest(backups() / entry["name"].get<std::string>()));
  app.exec("DROP TRIGGER temp.refuse_audit");
  EXPECT_TRUE(backup_rows().empty());
}

// As the Team Mode server does: another connection keeps posting while the
// backup copies the file. The copy is one committed state of the books.
TEST_F(Backups, SnapshotWhileAnotherConnectionPosts) {
  {
    auto big = app.company_db(company_id);
    ASSERT_TRUE(write_big_books(big, company_id, {.vouchers = 8000, .ledgers = 20}));
  }
  const int64_t before = count("SELECT COUNT(*) FROM vouchers");
  std::atomic<bool> stop{false};
  std::atomic<int> posted{0};
  std::string poster_error;
  std::thread poster([&] {
    auto writer = db::Connection::open_configured(app.company_file(company_id), db::kOpenReadWrite);
    if (!writer) {
      poster_error = writer.error().debug();
      return;
    }
    while (!stop) {
      auto v = create_voucher(*writer, scope(), journal(1000 + posted));
      if (!v) {
        poster_error = v.error().debug();
        return;
      }
      ++posted;
    }
  });
  while (posted < 5 && poster_error.empty()) std::this_thread::yield();
  const int posted_at_start = posted;
  const json entry = app.ok("create_backup");
  const int posted_at_end = posted;
  stop = true;
  poster.join();
  ASSERT_EQ(poster_error, "");
  EXPECT_GT(posted_at_end, posted_at_start) << "the poster went on during the backup";

  const fs::path folder = backups() / entry["name"].get<std::string>();
  ASSERT_TRUE(read_backup_manifest(folder));
  const fs::path copy_file = folder / ("companies/" + company_id + ".db");
  EXPECT_EQ(run("sqlite3 -readonly " + quoted(copy_file) + " 'PRAGMA integrity_check'"), "ok\n");
  auto copy = open_copy(copy_file);
  const int64_t copied = *copy.query_i64("SELECT COUNT(*) FROM vouchers");
  EXPECT_GE(copied, before + posted_at_start);
  EXPECT_LE(copied, before + posted_at_end);
  EXPECT_EQ(*copy.query_i64("SELECT COUNT(*) FROM (SELECT voucher_id FROM voucher_entries GROUP BY voucher_id"
                            " HAVING SUM(debit_paise) <> SUM(credit_paise))"),
            0);
  EXPECT_EQ(*copy.query_i64("SELECT COUNT(*) FROM vouchers v WHERE NOT EXISTS"
                            " (SELECT 1 FROM voucher_entries e WHERE e.voucher_id = v.id)"),
            0);
  auto tb = trial_balance_rows(copy, std::nullopt);
  ASSERT_TRUE(tb);
  EXPECT_TRUE(tb->is_balanced);
  EXPECT_EQ(tb->total_debit_paise, tb->total_credit_paise);
}

TEST_F(Backups, ListGivesEveryFolderGreatestNameFirst) {
  EXPECT_EQ(app.ok("list_backups"), json::array());
  FixedClock clock(UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 1 / 2)));
  app.ok("create_backup");
  clock.advance(std::chrono::hours(24));
  app.ok("create_backup");
  fs::create_directories(backups() / "uploaded-x");
  fs::create_directories(backups() / ".backup-20260105-000000.partial");
  std::ofstream(backups() / "stray.txt") << "not a backup";
  const json list = app.ok("list_backups");
  std::vector<std::string> names;
  for (const auto& e : list) names.push_back(e["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"uploaded-x", "backup-20260103-000000", "backup-20260102-000000",
                                             ".backup-20260105-000000.partial"}));
  EXPECT_EQ(list[1]["size_bytes"], folder_size_bytes(backups() / "backup-20260103-000000"));
  EXPECT_FALSE(list[1]["created_at"].get<std::string>().empty());

  set_team("TEAM", "0");
  EXPECT_EQ(app.err("list_backups"), kTeamClientBackupMessage);
}

TEST(DataStorageInfo, WithoutCompanyOrBackups) {
  TestApp app;
  auto info = app.ok("get_data_storage_info", {{"companyId", nullptr}});
  EXPECT_EQ(info["app_data_dir"], app.paths().app_data_dir.string());
  EXPECT_EQ(info["master_db_path"], app.paths().master_db.string());
  EXPECT_EQ(info["backup_dir"], app.paths().backups_dir.string());
  for (const char* key : {"company_db_path", "company_db_size_bytes", "last_backup_at", "last_backup_name"})
    EXPECT_TRUE(info[key].is_null()) << key;
  EXPECT_EQ(app.ok("get_data_dir"), app.paths().app_data_dir.string());
}

// The file's path and size only for a company the signed-in user may open;
// any other id learns nothing, and never fails the call.
TEST(DataStorageInfo, CompanyFileOnlyForACompanyTheUserMayOpen) {
  TestApp app;
  const std::string asha = app.log_in_new_owner("asha");
  const std::string own = app.add_company({.name = "Own", .with_file = true, .owner = asha});
  const std::string other = app.add_company({.name = "Other", .with_file = true});
  const std::string fileless = app.add_company({.name = "Fileless", .owner = asha});
  const std::string unregistered = "00000000-0000-4000-8000-0000000000aa";
  std::ofstream(app.paths().companies_dir / (unregistered + ".db")) << std::string(1234, 'x');

  auto mine = app.ok("get_data_storage_info", {{"companyId", own}});
  EXPECT_EQ(mine["company_db_path"], app.company_file(own).string());
  EXPECT_EQ(mine["company_db_size_bytes"], fs::file_size(app.company_file(own)));
  auto missing = app.ok("get_data_storage_info", {{"companyId", fileless}});
  EXPECT_EQ(missing["company_db_path"], app.company_file(fileless).string());
  EXPECT_TRUE(missing["company_db_size_bytes"].is_null());
  for (const std::string& id : {other, unregistered, std::string("../master"), std::string("")}) {
    auto info = app.ok("get_data_storage_info", {{"companyId", id}});
    EXPECT_TRUE(info["company_db_path"].is_null()) << id;
    EXPECT_TRUE(info["company_db_size_bytes"].is_null()) << id;
  }
  app.log_out();
  EXPECT_TRUE(app.ok("get_data_storage_info", {{"companyId", own}})["company_db_path"].is_null());
}

// The last backup is the one made last, whatever its name; working folders
// are not backups.
TEST(DataStorageInfo, LastBackupIsTheNewestFolder) {
  TestApp app;
  for (const char* name : {"uploaded-x", "backup-20260101-000000", "auto-20250101-000000", ".backup-x.partial"}) {
    fs::create_directories(app.paths().backups_dir / name / "companies");
    std::ofstream(app.paths().backups_dir / name / "companies" / "a.db") << "12345";
    // Some file systems stamp times by the clock tick: keep the four apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ofstream(app.paths().backups_dir / "stray-file.txt") << "not a backup";
  auto info = app.ok("get_data_storage_info", {{"companyId", nullptr}});
  EXPECT_EQ(info["last_backup_name"], "auto-20250101-000000");
  auto entries = list_backup_entries(app.paths().backups_dir);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 4u);
  EXPECT_EQ(info["last_backup_at"], entries->at(2).created_at);
  EXPECT_EQ((*entries)[2].name, "auto-20250101-000000");
  EXPECT_EQ((*entries)[2].size_bytes, 5u);
}

}  // namespace
}  // namespace korva::testing
