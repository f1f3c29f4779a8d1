// Restoring a full backup through the dispatcher: the preview, the restored
// books compared with the backup's by trial balance and by their rows,
// commands working at once on the new files, the audit rows on either side,
// the refusals, a failure halfway through the installation with every
// previous file back, the journal a restart reads, and the Team Mode pause.
#include "commands/backup/restore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>

#include "commands/backup/backup_guards.h"
#include "commands/backup/backup_manifest.h"
#include "commands/team_client/team_config.h"
#include "app/setup.h"
#include "db/writer_pause.h"
#include "dispatch/command_turns.h"
#include "engine/engine_fixture.h"
#include "engine/kept_balances.h"
#include "reports/data_integrity.h"
#include "reports/kept_stock_costs.h"
#include "reports/stock_reports.h"
#include "support/channel_recorder.h"
#include "support/permission_fixture.h"
#include "support/table_rows.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kFailedSummary =
    "Restore failed during validation, staging, integrity check, swap, reopen, or rollback";

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

uint64_t sum_of_file_sizes(const fs::path& dir) {
  uint64_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) total += e.file_size();
  return total;
}

class Restores : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    beta = app.add_company({.name = "Beta Traders", .with_file = true, .owner = owner_id});
    for (int i = 1; i <= 3; ++i) post(journal(10000 * i));
  }

  fs::path backups() const { return app.paths().backups_dir; }

  // The company as the user sees it (the dispatcher's trial balance) and as
  // it is stored (its vouchers and their entries).
  std::string books(const std::string& id) {
    const json tb = app.ok("get_trial_balance", {{"companyId", id}, {"asOfDate", nullptr}});
    auto file = app.company_db(id);
    return tb.dump() + "\n" + table_rows(file, "vouchers") + table_rows(file, "voucher_entries");
  }

  std::vector<std::string> registered() {
    std::vector<std::string> out;
    for (const auto& c : app.ok("list_companies")) out.push_back(c["id"]);
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string backup_now() {
    clock.advance(std::chrono::seconds(1));
    return app.ok("create_backup")["name"];
  }

  // The test's own connection to the company file would keep the file's log
  // open across the exchange; the program keeps none but its own. A restore
  // signs everybody out: the owner, who is in every backup here, signs in
  // again.
  json restore(const std::string& name) {
    conn = db::Connection{};
    close_kept_books();
    clock.advance(std::chrono::seconds(1));
    json result = app.ok("restore_backup", {{"backupName", name}});
    app.log_in(owner_id);
    return result;
  }
  std::string refuse(const std::string& name) {
    conn = db::Connection{};
    close_kept_books();
    clock.advance(std::chrono::seconds(1));
    return app.err("restore_backup", {{"backupName", name}});
  }

  std::vector<std::string> restore_rows() {
    return action_summaries(app.master_audit_rows({.entity_type = "RESTORE"}));
  }

  FixedClock clock{UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 3 / 1))};
  std::string beta;
};

TEST_F(Restores, PreviewShowsTheManifestsCompaniesAndTheFolderSize) {
  const std::string name = backup_now();
  const json preview = app.ok("preview_restore", {{"backupName", name}});
  const auto manifest = read_backup_manifest(backups() / name);
  ASSERT_TRUE(manifest);
  std::vector<std::string> keys;
  for (const auto& [key, value] : preview.items()) keys.push_back(key);
  EXPECT_EQ(preview["name"], name);
  EXPECT_EQ(preview["created_at"], manifest->created_at);
  EXPECT_EQ(preview["package_version"], 1);
  EXPECT_EQ(preview["master_schema_version"], manifest->master_schema_version);
  ASSERT_EQ(preview["companies"].size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(preview["companies"][i]["id"], manifest->companies[i].id);
    EXPECT_EQ(preview["companies"][i]["db_file"], "companies/" + manifest->companies[i].id + ".db");
  }
  EXPECT_EQ(preview["size_bytes"].get<uint64_t>(), sum_of_file_sizes(backups() / name));
  // Nothing is written by a look.
  EXPECT_TRUE(restore_rows().empty());
  EXPECT_EQ(app.err("preview_restore", {{"backupName", "no-such"}}), "Backup no-such not found");
}

TEST_F(Restores, RestoredBooksEqualTheBackupsAndWorkAtOnce) {
  const std::string name = backup_now();
  const std::string acme_then = books(company_id), beta_then = books(beta);
  // After the backup: more postings, and a company the backup never saw.
  post(journal(777700));
  const std::string gamma = app.add_company({.name = "Gamma Stores", .with_file = true, .owner = owner_id});
  ASSERT_NE(books(company_id), acme_then);

  const json result = restore(name);
  EXPECT_EQ(result["restored_companies"], 2);
  const std::string safety = result["safety_backup_name"];
  EXPECT_TRUE(safety.starts_with("backup-")) << safety;
  ASSERT_TRUE(read_backup_manifest(backups() / safety));

  // Only the installed files' own (empty) logs stand beside them, and no
  // working file is left.
  for (const auto& id : {company_id, beta}) {
    const fs::path file = app.company_file(id);
    std::error_code ec;
    EXPECT_FALSE(fs::exists(file.string() + "-journal"));
    if (fs::exists(file.string() + "-wal")) {
      EXPECT_EQ(fs::file_size(file.string() + "-wal", ec), 0u);
    }
  }
  for (const auto& entry : names_in(app.data_dir())) EXPECT_FALSE(entry.starts_with(".restore")) << entry;

  // At once, on the new master connection and freshly opened files.
  EXPECT_EQ(registered(), (std::vector<std::string>{std::min(company_id, beta), std::max(company_id, beta)}));
  EXPECT_EQ(books(company_id), acme_then);
  EXPECT_EQ(books(beta), beta_then);
  app.ok("create_ledger", {{"companyId", beta}, {"input", {{"name", "After Restore"}, {"group_id", *app.company_db(beta).query_text("SELECT id FROM account_groups WHERE name = 'Sundry Debtors'")}}}});

  // The company the backup does not list keeps its file, unlisted, until
  // the next start sets it aside.
  EXPECT_TRUE(fs::exists(app.company_file(gamma)));
  app.restart();
  EXPECT_FALSE(fs::exists(app.company_file(gamma)));
  EXPECT_TRUE(fs::exists(app.paths().companies_dir / "unregistered" / (gamma + ".db")));

  // "RESTORE_STARTED" went into the safety backup (written before it), the
  // completion into the restored master.
  auto safety_master = db::Connection::open_configured(backups() / safety / "master.db", db::kOpenReadOnly);
  ASSERT_TRUE(safety_master);
  EXPECT_EQ(*safety_master->query_text("SELECT action || '|' || summary || '|' || entity_id FROM audit_log WHERE entity_type = 'RESTORE'"),
            "RESTORE_STARTED|Restore validation started|" + name);
  EXPECT_EQ(restore_rows(), (std::vector<std::string>{"RESTORE_COMPLETED|Restored from backup " + name +
                                                       " (2 companies); safety backup: " + safety}));
}

// A restore read the whole of every file twice with SQLite's check (the
// staged copy, then the installed file: 57% of 414 s at 500k vouchers) and
// rebuilt every kept figure (40%). Each file of the backup is now read once,
// as it is copied aside, its digest standing for the check made when the
// backup was made; the kept figures that agree with the rows are kept. The
// steps go out on the page's channel as they begin.
TEST_F(Restores, ARestoreReadsEachFileOnceAndTellsItsSteps) {
  post(stock("PURCHASE_IN", 4000));
  const std::string name = backup_now();
  const std::string acme_then = books(company_id), beta_then = books(beta);
  const auto kept_then = table_rows(app.company_db(company_id), "kept_ledger_totals");
  post(journal(4200));
  // The live files' verdicts are known, as a running program's are.
  for (const std::string& id : {company_id, beta}) app.ok("sqlite_integrity_check", {{"companyId", id}});

  conn = db::Connection{};
  close_kept_books();
  clock.advance(std::chrono::seconds(1));
  const int64_t checks = sqlite_integrity_checks_run();
  app.ok("restore_backup", {{"backupName", name}, {"progress", 41}});
  // Masters alone, which are small: the backup's, checked whole before
  // anything else, the safety backup's copy of the live one, and the
  // installed one after its migrations. No company file.
  EXPECT_EQ(sqlite_integrity_checks_run() - checks, 3);
  app.log_in(owner_id);
  EXPECT_EQ(books(company_id), acme_then);
  EXPECT_EQ(books(beta), beta_then);
  EXPECT_EQ(table_rows(app.company_db(company_id), "kept_ledger_totals"), kept_then);
  // Known sound where they lie: the next backup reads no company file
  // again (where the file system's times can tell a later write).
  if (folder_stamps_every_write(app.paths().companies_dir)) {
    const int64_t after = sqlite_integrity_checks_run();
    clock.advance(std::chrono::seconds(1));
    app.ok("create_backup");
    EXPECT_EQ(sqlite_integrity_checks_run() - after, 1);  // the master's copy only
  }

  std::vector<std::string> steps;
  uint64_t copied = 0, total = 0;
  for (const json& frame : channel_messages(41)) {
    if (steps.empty() || steps.back() != frame["step"]) steps.push_back(frame["step"]);
    copied = frame["done_bytes"];
    total = frame["total_bytes"];
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"COPYING", "SAFETY_BACKUP", "KEPT_FIGURES", "INSTALLING"}));
  EXPECT_GT(total, 0u);
  EXPECT_EQ(copied, total);
}

// A restore left the session of a user the restored data does not know,
// with that user's rights, until the interface restarted: create_user then
// succeeded and its audit row named a user that exists nowhere. The restore
// now ends the session at its commit point; a restore that fails keeps it.
TEST_F(Restores, NobodyIsSignedInAfterARestore) {
  const std::string name = backup_now();
  app.log_in(app.add_user({.username = "since", .role = "OWNER"}));  // not in the backup
  conn = db::Connection{};
  close_kept_books();
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(app.err("restore_backup", {{"backupName", "gone"}}), "Backup gone not found");
  EXPECT_EQ(app.ok("get_session_info")["logged_in"], true);

  clock.advance(std::chrono::seconds(1));
  app.ok("restore_backup", {{"backupName", name}});
  EXPECT_EQ(app.ok("get_session_info")["logged_in"], false);
  EXPECT_EQ(app.err("create_user", {{"fullName", "Ghost"}, {"email", "ghost@example.in"}, {"phone", "9876500011"},
                                    {"role", "OWNER"}, {"password", "Ghost#Pass123"}, {"designation", nullptr}}),
            "Authentication required.");
  // The completion row still names who restored.
  const auto rows = app.master_audit_rows({.entity_type = "RESTORE"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].action, "RESTORE_COMPLETED");
  EXPECT_EQ(rows[0].performed_by, "since");
}

// The kept figures are derived data. A backup whose digests prove its files
// the program's own copies brings them back as the live file had them (the
// restore reproduces the backup; comparing them read the whole book several
// times, most of a restore at 500k vouchers), and the integrity scan still
// finds and repairs any that differ. A backup without digests (the first
// format) has them compared with its rows and rebuilt where they differ.
TEST_F(Restores, ARestoredFilesKeptFiguresAreTheBackupsOrRebuiltWithoutItsDigests) {
  const std::string acme_then = books(company_id);
  ASSERT_TRUE(conn.exec_script("UPDATE kept_ledger_totals SET credit_paise = credit_paise + 100;"));
  ASSERT_GT(*count_kept_balance_differences(conn), 0);
  const std::string as_kept = books(company_id);
  ASSERT_NE(as_kept, acme_then);
  const std::string name = backup_now();

  restore(name);
  EXPECT_EQ(books(company_id), as_kept);
  const json found = app.ok("data_integrity_check", {{"companyId", company_id}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["reference"], "kept balances");
  EXPECT_EQ(books(company_id), acme_then);

  // The same backup as the first format wrote it: no digests.
  auto manifest = read_backup_manifest(backups() / name, BackupFileCheck::None);
  ASSERT_TRUE(manifest);
  manifest->backup_format_version = 1;
  manifest->files.clear();
  manifest->complete = false;
  auto text = write_backup_manifest(*manifest);
  ASSERT_TRUE(text);
  std::ofstream(backups() / name / "manifest.json", std::ios::trunc) << *text;
  restore(name);
  EXPECT_EQ(books(company_id), acme_then);
  EXPECT_EQ(*count_kept_balance_differences(app.company_db(company_id)), 0);
  EXPECT_EQ(app.ok("data_integrity_check", {{"companyId", company_id}}), json::array());
}

// What a restore installs gives the integrity scan nothing to find: the
// kept figures it rebuilds, the costing states it drops and those kept again
// item by item afterwards all agree with the restored rows.
TEST_F(Restores, ARestoreLeavesNothingForTheIntegrityScanToFind) {
  post(stock("PURCHASE_IN", 4000));
  VoucherDraft sale = stock("SALE_OUT", 1500);
  sale.voucher_date = "2024-08-03";
  post(sale);
  ASSERT_FALSE(stock_valuation_rows(conn, "FIFO", "2024-09-30")->empty());
  const std::string name = backup_now();
  post(journal(4200));
  restore(name);
  for (const std::string& id : {company_id, beta})
    EXPECT_EQ(app.ok("data_integrity_check", {{"companyId", id}}), json::array()) << id;
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM companies"), 2);
  auto restored = app.company_db(company_id);
  MissingStockCosts missing("2024-09");
  while (*missing.keep_until(restored, std::chrono::steady_clock::now())) {
  }
  EXPECT_GT(*restored.query_i64("SELECT COUNT(*) FROM kept_stock_costs"), 0);
  EXPECT_EQ(app.ok("data_integrity_check", {{"companyId", company_id}}), json::array());
}

TEST_F(Restores, ABackupWithoutCompaniesRestoresTheMasterAlone) {
  TestApp fresh;
  fresh.log_in(fresh.add_user({.username = "owner", .role = "OWNER"}));
  clock.advance(std::chrono::seconds(1));
  const std::string name = fresh.ok("create_backup")["name"];
  const std::string later = fresh.add_company({.name = "Later Co", .with_file = true});
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(fresh.ok("restore_backup", {{"backupName", name}})["restored_companies"], 0);
  // The id is read first: signing in takes the master's lock itself.
  const std::string owner = *fresh.state().master.lock()->query_text("SELECT id FROM users WHERE username = 'owner'");
  fresh.log_in(owner);
  EXPECT_TRUE(fresh.ok("list_companies").empty());
  // Its books are still on disk, unregistered.
  EXPECT_TRUE(fs::exists(fresh.company_file(later)));
}

TEST_F(Restores, RefusalsBeforeTheStartWriteNoRow) {
  const std::string name = backup_now();
  for (const char* action : {"EDIT", "CREATE"}) {
    SCOPED_TRACE(action);
    const std::string role = insert_role_lacking(app, "BACKUP_RESTORE", action);
    app.log_in(app.add_user({.username = std::string("lacks-") + action, .role = role}));
    EXPECT_EQ(refuse(name), std::string("You do not have permission to ") + action + " BACKUP_RESTORE.");
  }
  app.log_in(owner_id);
  {
    auto master = app.state().master.lock();
    ASSERT_TRUE(write_app_setting(*master, "team.mode", "TEAM"));
    ASSERT_TRUE(write_app_setting(*master, "team.server_enabled", "0"));
  }
  EXPECT_EQ(refuse(name), std::string(kTeamClientBackupMessage));
  EXPECT_EQ(app.err("preview_restore", {{"backupName", name}}), std::string(kTeamClientBackupMessage));
  EXPECT_TRUE(restore_rows().empty());
}

TEST_F(Restores, EveryFailureAfterTheStartWritesOneFailedRow) {
  const std::string good = backup_now();
  const std::string acme_then = books(company_id);
  fs::copy(backups() / good, backups() / "no-manifest", fs::copy_options::recursive);
  fs::remove(backups() / "no-manifest" / "manifest.json");
  fs::copy(backups() / good, backups() / "tampered", fs::copy_options::recursive);
  {
    std::ofstream(backups() / "tampered" / "companies" / (beta + ".db"), std::ios::app) << "x";
  }
  // A backup whose master registers a company its manifest leaves out.
  fs::copy(backups() / good, backups() / "partial", fs::copy_options::recursive);
  {
    auto manifest = *read_backup_manifest(backups() / "partial");
    std::erase_if(manifest.companies, [&](const auto& c) { return c.id == beta; });
    std::erase_if(manifest.files, [&](const auto& f) { return f.path.find(beta) != std::string::npos; });
    fs::remove(backups() / "partial" / "companies" / (beta + ".db"));
    std::ofstream(backups() / "partial" / "manifest.json", std::ios::trunc) << *write_backup_manifest(manifest);
  }
  post(journal(55500));
  const std::string acme_now = books(company_id);

  struct Case {
    std::string name, error;
  } cases[] = {
      {"bad.name", "Invalid or unsafe name: bad.name"},
      {"a b", "Invalid or unsafe name: a b"},
      {"gone", "Backup gone not found"},
      {"no-manifest", std::string(kBackupNotValidMessage)},
      {"tampered", std::string(kBackupCorruptedMessage)},
      {"partial", std::string(kBackupIncompleteMessage)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t backups_before = names_in(backups()).size();
    EXPECT_EQ(refuse(c.name), c.error);
    EXPECT_EQ(restore_rows(), (std::vector<std::string>{"RESTORE_STARTED|Restore validation started",
                                                        std::string("RESTORE_FAILED|") + kFailedSummary}));
    app.exec("DELETE FROM audit_log WHERE entity_type = 'RESTORE'");
    // Refused before the safety backup, and nothing live changed.
    EXPECT_EQ(names_in(backups()).size(), backups_before);
    EXPECT_EQ(books(company_id), acme_now);
  }
}

// A backup from elsewhere is judged by its manifest before any of its files
// is opened: a manifest that repeated one company 400 times had that
// company's file checked in full for each entry before the repeats were
// noticed (seconds to minutes, every command waiting), and an empty manifest
// answered the generic file text.
TEST_F(Restores, AManifestAtOddsWithItselfIsRefusedBeforeAnyFileIsOpened) {
  const std::string good = backup_now();
  const auto variant = [&](const std::string& name, const std::function<void(BackupManifest&)>& edit) {
    fs::copy(backups() / good, backups() / name, fs::copy_options::recursive);
    auto manifest = *read_backup_manifest(backups() / name, BackupFileCheck::None);
    edit(manifest);
    std::ofstream(backups() / name / "manifest.json", std::ios::trunc) << *write_backup_manifest(manifest);
    // Its databases gone: a refusal that had opened one would tell of it.
    fs::remove_all(backups() / name / "companies");
    fs::remove(backups() / name / "master.db");
  };
  variant("repeated", [](BackupManifest& m) {
    for (int i = 0; i < 400; ++i) {
      m.companies.push_back(m.companies[0]);
      m.files.push_back(m.files[1]);
    }
  });
  variant("file-of-nobody", [](BackupManifest& m) { m.files[2].path = "companies/nobody.db"; });
  variant("files-short", [](BackupManifest& m) { m.files.pop_back(); });
  fs::copy(backups() / good, backups() / "empty-manifest", fs::copy_options::recursive);
  std::ofstream(backups() / "empty-manifest" / "manifest.json", std::ios::trunc).flush();

  struct Case {
    std::string name;
    std::string_view error;
  } cases[] = {
      {"repeated", kBackupInvalidReferenceMessage},
      {"file-of-nobody", kBackupInvalidReferenceMessage},
      {"files-short", kBackupIncompleteMessage},
      {"empty-manifest", kBackupNotValidMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t checks = sqlite_integrity_checks_run();
    EXPECT_EQ(app.err("preview_restore", {{"backupName", c.name}}), c.error);
    EXPECT_EQ(refuse(c.name), c.error);
    EXPECT_EQ(sqlite_integrity_checks_run(), checks);
  }
}

// The recovery list read every backup in full each time it was shown (7.5 to
// 31 s for eleven backups): it reads their manifests only. A backup's files
// are read for their digests when it is previewed or restored.
TEST_F(Restores, TheRecoveryListReadsTheManifestsOnly) {
  const std::string name = backup_now();
  std::ofstream(backups() / name / "companies" / (beta + ".db"), std::ios::app) << "x";
  const int64_t checks = sqlite_integrity_checks_run();
  const json list = app.ok("list_recovery_backups");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], name);
  EXPECT_EQ(sqlite_integrity_checks_run(), checks);
  EXPECT_EQ(app.err("preview_restore", {{"backupName", name}}), kBackupCorruptedMessage);
  EXPECT_EQ(refuse(name), kBackupCorruptedMessage);
}

// Three companies in the backup: the first has no local file, the second is
// a database of another program that opens as no company, the third is
// local too. The installation fails at the second: the new file of the
// first is removed again and every previous file is back.
TEST_F(Restores, AFailureWhileInstallingPutsEveryPreviousFileBack) {
  const std::string first = "11111111-1111-4111-8111-111111111111";
  const std::string second = "22222222-2222-4222-8222-222222222222";
  const std::string third = "33333333-3333-4333-8333-333333333333";
  TestApp fresh;
  const std::string owner = fresh.add_user({.username = "owner", .role = "OWNER"});
  fresh.log_in(owner);
  for (const auto& id : {first, second, third})
    fresh.add_company({.name = "Co " + id.substr(0, 1), .id = id, .with_file = true, .owner = owner});
  clock.advance(std::chrono::seconds(1));
  const std::string name = fresh.ok("create_backup")["name"];
  const fs::path folder = fresh.paths().backups_dir / name;
  {
    const fs::path other_file = folder / "companies" / (second + ".db");
    auto manifest = *read_backup_manifest(folder);
    fs::remove(other_file);
    {
      auto other = db::Connection::open(other_file, db::kOpenReadWriteCreate);
      ASSERT_TRUE(other && other->exec_script("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('not books');"));
    }
    for (auto& file : manifest.files) {
      if (file.path != "companies/" + second + ".db") continue;
      file.size_bytes = fs::file_size(other_file);
      file.sha256 = *file_sha256_hex(other_file);
    }
    std::ofstream(folder / "manifest.json", std::ios::trunc) << *write_backup_manifest(manifest);
  }
  ASSERT_TRUE(read_backup_manifest(folder));
  // Locally, the first company is gone; the others have a ledger since.
  fresh.exec("DELETE FROM user_company_roles WHERE company_id = ?1", {first});
  fresh.exec("DELETE FROM companies WHERE id = ?1", {first});
  fs::remove(fresh.company_file(first));
  std::map<std::string, std::string> before;
  for (const auto& id : {second, third}) {
    auto file = fresh.company_db(id);
    ASSERT_TRUE(file.execute("INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
                             " VALUES (?1, ?2, 'Since', (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'),"
                             " 'CUSTOMER', ?3, ?3)",
                             {new_uuid_v4(), id, now_rfc3339()}));
    before[id] = table_rows(file, "ledgers");
  }
  const std::string master_before = table_rows(*fresh.state().master.lock(), "companies");

  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(fresh.err("restore_backup", {{"backupName", name}}), std::string(kRestoreFailedMessage));
  EXPECT_FALSE(fs::exists(fresh.company_file(first)));
  for (const auto& id : {second, third}) EXPECT_EQ(table_rows(fresh.company_db(id), "ledgers"), before[id]);
  EXPECT_EQ(table_rows(*fresh.state().master.lock(), "companies"), master_before);
  EXPECT_EQ(action_summaries(fresh.master_audit_rows({.entity_type = "RESTORE"})),
            (std::vector<std::string>{"RESTORE_STARTED|Restore validation started",
                                      std::string("RESTORE_FAILED|") + kFailedSummary}));
  for (const auto& entry : names_in(fresh.data_dir())) EXPECT_FALSE(entry.starts_with(".restore")) << entry;
  for (const auto& entry : names_in(fresh.paths().companies_dir)) EXPECT_FALSE(entry.ends_with("-journal")) << entry;
  // The safety backup stays, and the books work at once.
  EXPECT_EQ(names_in(fresh.paths().backups_dir).size(), 2u);
  fresh.ok("get_trial_balance", {{"companyId", third}, {"asOfDate", nullptr}});
}

// A recording double of the Team Mode server: each call notes whether the
// live "master.db" was still the file it was when the test began.
class RecordingWriter : public PausableWriter {
 public:
  explicit RecordingWriter(fs::path master) : master_(std::move(master)), original_(inode()) {}
  void pause() override { calls.push_back(inode() == original_ ? "pause, master untouched" : "pause, master moved"); }
  void resume() override { calls.push_back(inode() == original_ ? "resume, master untouched" : "resume, master moved"); }
  std::vector<std::string> calls;

 private:
  uint64_t inode() const {
    struct stat info {};
    return ::stat(master_.c_str(), &info) == 0 ? info.st_ino : 0;
  }
  fs::path master_;
  uint64_t original_;
};

TEST_F(Restores, TheTeamServerIsPausedAroundTheExchange) {
  const std::string name = backup_now();
  RecordingWriter writer(app.paths().master_db);
  register_team_writer(&writer);
  restore(name);
  EXPECT_EQ(writer.calls, (std::vector<std::string>{"pause, master untouched", "resume, master moved"}));

  // A failure after the pause resumes it too: a journal already there
  // stops the restore before any live file moves.
  RecordingWriter again(app.paths().master_db);
  register_team_writer(&again);
  std::ofstream(app.data_dir() / ".restore-journal") << "{}";
  refuse(name);
  EXPECT_EQ(again.calls, (std::vector<std::string>{"pause, master untouched", "resume, master untouched"}));
  fs::remove(app.data_dir() / ".restore-journal");

  again.calls.clear();
  fs::remove(app.company_file(beta));  // the safety backup refuses: the server was never paused
  refuse(name);
  EXPECT_TRUE(again.calls.empty());
  register_team_writer(nullptr);
}

// What the page writes while the backup's files are copied aside (the
// master's audit rows and settings at every command) had the safety backup
// made whole again in the part that runs in turn with the commands: 19 s of
// the program answering nothing at 500k vouchers. A write to the master alone
// now has only the master's copy made again; a company file written meanwhile
// still has the whole safety backup made again. Either way the safety backup
// holds the write, and reads as a whole backup.
TEST_F(Restores, TheSafetyBackupTakesWhatWasWrittenWhileTheCopiesWereMade) {
  const std::string name = backup_now();
  struct Case {
    const char* written;
    std::function<void()> write;
    size_t safety_backups;
    int64_t master_rows, company_version;  // in the safety backup
  };
  const std::vector<Case> cases{
      {"the master",
       [&] {
         ASSERT_TRUE(app.state().master.lock()->execute(
             "INSERT INTO app_settings (key, value) VALUES ('written_beside', 'yes')"));
       },
       1, 1, 0},
      {"a company file",
       [&] {
         auto raw = db::Connection::open_configured(app.company_file(beta), db::kOpenReadWrite);
         ASSERT_TRUE(raw && raw->exec_script("PRAGMA user_version = 7;"));
       },
       2, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    for (const auto& entry : fs::directory_iterator(backups()))
      if (entry.path().filename() != name) fs::remove_all(entry.path());
    install_turn_taker([&](const std::function<void()>& work) {
      clock.advance(std::chrono::seconds(1));  // a safety backup made again has a name of its own
      c.write();
      work();
      return true;
    });
    const json restored = restore(name);
    install_turn_taker({});
    const fs::path safety = backups() / restored["safety_backup_name"].get<std::string>();
    EXPECT_EQ(names_in(backups()).size(), 1 + c.safety_backups);
    EXPECT_TRUE(read_backup_manifest(safety, BackupFileCheck::Digests));
    auto master = db::Connection::open_configured(safety / "master.db", db::kOpenReadOnly);
    ASSERT_TRUE(master);
    EXPECT_EQ(*master->query_i64("SELECT COUNT(*) FROM app_settings WHERE key = 'written_beside'"), c.master_rows);
    auto company = db::Connection::open_configured(safety / "companies" / (beta + ".db"), db::kOpenReadOnly);
    ASSERT_TRUE(company);
    EXPECT_EQ(*company->query_i64("PRAGMA user_version"), c.company_version);
  }
}

// What a restart finds after a crash: a journal short of its commit point
// puts every moved file back; a complete one only removes the working
// folders. A rollback folder no journal names is never touched.
TEST_F(Restores, TheNextStartSettlesAnInterruptedRestore) {
  const fs::path data = app.data_dir();
  const fs::path live = app.company_file(beta);
  const std::string previous = table_rows(app.company_db(beta), "ledgers");
  conn = db::Connection{};
  close_kept_books();
  const std::string stage = ".restore-stage-a", rollback = ".restore-rollback-b";
  fs::create_directories(data / stage / "companies");
  fs::create_directories(data / rollback / "companies");
  fs::create_directories(data / ".restore-rollback-stray");
  const std::string rel = "companies/" + beta + ".db";
  // A copy stands in for the backup's; the exchange happened, the move into
  // the rollback folder did not.
  {
    auto source = db::Connection::open_configured(live, db::kOpenReadOnly);
    ASSERT_TRUE(source && copy_database(*source, data / stage / rel));
    auto copy = db::Connection::open(data / stage / rel, db::kOpenReadWrite);
    ASSERT_TRUE(copy && copy->exec_script("DELETE FROM voucher_entries; DELETE FROM vouchers; DELETE FROM ledgers;"));
  }
  struct stat info {};
  ASSERT_EQ(::stat((data / stage / rel).c_str(), &info), 0);
  ASSERT_EQ(::renameat2(AT_FDCWD, (data / stage / rel).c_str(), AT_FDCWD, live.c_str(), RENAME_EXCHANGE), 0);
  const json journal = {{"stage_dir", stage},
                        {"rollback_dir", rollback},
                        {"moves",
                         {{{"live", rel},
                           {"staged", stage + "/" + rel},
                           {"saved", rollback + "/" + rel},
                           {"had_previous", true},
                           {"staged_device", info.st_dev},
                           {"staged_inode", info.st_ino}}}}};
  std::ofstream(data / ".restore-journal") << journal.dump();

  app.restart();
  EXPECT_EQ(table_rows(app.company_db(beta), "ledgers"), previous);
  for (const auto& gone : {stage, rollback, std::string(".restore-journal")}) EXPECT_FALSE(fs::exists(data / gone)) << gone;
  EXPECT_TRUE(fs::exists(data / ".restore-rollback-stray"));

  // Past the commit point the installed file stays.
  fs::create_directories(data / stage);
  std::ofstream(data / ".restore-journal-complete") << journal.dump();
  app.restart();
  EXPECT_EQ(table_rows(app.company_db(beta), "ledgers"), previous);
  EXPECT_FALSE(fs::exists(data / stage));
  EXPECT_FALSE(fs::exists(data / ".restore-journal-complete"));
}

}  // namespace
}  // namespace korva::testing
