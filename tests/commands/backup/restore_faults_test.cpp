// The restore under the failure-injection driver: every file operation and
// SQLite step of a run fails in turn, or kills the process there. The data
// folder holds three companies' worth of books: one company is in the
// backup and on disk, one is in the backup only, one on disk only. After
// each run and a new start, every database is sound, the books are either
// all as they were or (a run that got past its commit point) all as the
// backup holds them, never a mix, no working folder remains, and the start
// shows neither the first-run wizard nor the recovery screen.
#include <gtest/gtest.h>


#include "app/setup.h"
#include "auth/session.h"
#include "commands/backup/backup_manifest.h"
#include "core/fs_ops.h"
#include "engine/engine_fixture.h"
#include "support/fault_driver.h"
#include "support/table_rows.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;

class RestoreFaults : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    in_backup_only = app.add_company({.name = "Beta Traders", .with_file = true, .owner = owner_id});
    for (int i = 1; i <= 3; ++i) post(journal(25000 * i));
    {
      FixedClock clock(UtcTime(std::chrono::sys_days(std::chrono::year(2024) / 1 / 1)));
      backup_name = app.ok("create_backup")["name"];
    }
    after = state_of(ManagedState{&app.state(), nullptr});

    // Since the backup: more postings, the second company gone from this
    // machine, and a third that the backup never saw.
    post(journal(990000));
    app.exec("DELETE FROM user_company_roles WHERE company_id = ?1", {in_backup_only});
    app.exec("DELETE FROM companies WHERE id = ?1", {in_backup_only});
    fs::remove(app.company_file(in_backup_only));
    local_only = app.add_company({.name = "Gamma Stores", .with_file = true, .owner = owner_id});
    session = *current_session();
    before = state_of(ManagedState{&app.state(), nullptr});
    conn = db::Connection{};
  }

  // The registered companies, each with its trial balance as the dispatcher
  // answers it and its stored vouchers and entries.
  std::string state_of(const ManagedState& state) {
    std::string out;
    std::vector<std::string> ids;
    {
      auto master = state.app->master.lock();
      auto rows = master->query_all("SELECT id FROM companies ORDER BY id", {}, [](const db::Row& r) { return r.text(0); });
      if (!rows) return "no company list";
      ids = *rows;
    }
    for (const auto& id : ids) {
      auto tb = dispatch_invoke(command_registry(), state, "get_trial_balance",
                                Payload::object({{"companyId", id}, {"asOfDate", nullptr}}));
      out += id + "\n" + (tb && tb->ok ? tb->body : "refused") + "\n";
      auto file = db::Connection::open_configured(state.app->paths.companies_dir / (id + ".db"), db::kOpenReadOnly);
      out += file ? table_rows(*file, "vouchers") + table_rows(*file, "voucher_entries") : "no file";
    }
    return out;
  }

  void write_fixture(const fs::path& to) {
    fs::create_directories(to / "companies");
    auto copy = [](const db::Connection& c, const fs::path& target) {
      auto r = c.execute("VACUUM INTO ?1", {target.string()});
      ASSERT_TRUE(r) << r.error().debug();
    };
    copy(*app.state().master.lock(), to / "master.db");
    for (const auto& id : {company_id, local_only}) copy(app.company_db(id), to / "companies" / (id + ".db"));
    fs::copy(app.paths().backups_dir, to / "backups", fs::copy_options::recursive);
  }

  std::optional<std::string> check(const fs::path& folder, bool finished) {
    auto setup = setup_app(folder);
    if (!setup || !setup->app) return "the next start failed";
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(".restore")) return "left behind after the start: " + name;
    }
    if (setup->startup->recovery) return "the next start shows recovery: " + setup->startup->recovery->message;
    bool failed_row = false;
    {
      auto master = setup->app->master.lock();
      if (master->query_text("PRAGMA integrity_check") != "ok") return "master.db is damaged";
      if (master->query_i64("SELECT COUNT(*) FROM users").value_or(0) == 0) return "the next start is a first run";
      failed_row = master->exists("SELECT 1 FROM audit_log WHERE action = 'RESTORE_FAILED'").value_or(false);
    }
    for (const auto& e : fs::recursive_directory_iterator(setup->app->paths.companies_dir)) {
      if (e.path().extension() != ".db") continue;
      auto file = db::Connection::open_configured(e.path(), db::kOpenReadOnly);
      if (!file || file->query_text("PRAGMA integrity_check") != "ok") return "damaged: " + e.path().string();
    }
    set_session(session);
    const std::string now = state_of(setup->managed());
    if (now != before && now != after) return std::string("a mix of the two states");
    if (finished && now != after) return std::string("reported restored, but the books are the previous ones");
    if (failed_row && now != before) return std::string("reported failed, but the backup's books are in place");
    for (const auto& e : fs::directory_iterator(setup->app->paths.backups_dir)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with('.')) return "a working folder remains: " + name;
      if (!read_backup_manifest(e.path())) return "a damaged folder under a backup's name: " + name;
    }
    return std::nullopt;
  }

  std::string in_backup_only, local_only, backup_name;
  std::string before, after;
  Session session;
};

TEST_F(RestoreFaults, RestoreAtEveryStep) {
  ASSERT_NE(before, after);
  TempDir dir;
  write_fixture(dir / "fixture");
  FaultFlow flow{
      [this](const fs::path& folder) -> Status {
        auto setup = setup_app(folder);
        if (!setup || !setup->app) return io_error("did not start");
        set_session(session);
        auto reply = dispatch_invoke(command_registry(), setup->managed(), "restore_backup",
                                     Payload::object({{"backupName", backup_name}}));
        if (!reply || !reply->ok) return io_error(reply ? reply->body : "no command");
        return {};
      },
      // The check's own start is the next start.
      [](const fs::path&) {},
      [this](const fs::path& folder, bool finished) { return check(folder, finished); },
  };
  const auto outcome = run_fault_matrix(dir / "fixture", dir.path(), flow);
  EXPECT_GT(outcome.steps, 30u);
  EXPECT_TRUE(outcome.faults.empty()) << ::testing::PrintToString(outcome.faults);
}

}  // namespace
}  // namespace korva::testing
