// Both backup commands under the failure-injection driver: every file
// operation and SQLite step of a run fails in turn, or kills the process
// there. After each run and a new start, the live books are sound and
// unchanged, no folder under a backup's name is a damaged backup, no
// working folder remains, and a crash during retention never takes the
// backup just made. An upload, likewise, never leaves a folder under an
// "uploaded-" name that is no sound backup.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "app/setup.h"
#include "auth/session.h"
#include "commands/backup/backup_manifest.h"
#include "core/base64.h"
#include "core/fs_ops.h"
#include "engine/engine_fixture.h"
#include "support/fault_driver.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::set<std::string> folder_names(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

class BackupFaults : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    beta = app.add_company({.name = "Beta Traders", .with_file = true, .owner = owner_id});
    for (int i = 1; i <= 4; ++i) post(journal(25000 * i));
    session = *current_session();
  }

  // The data folder as it stands, each database copied through SQLite (a
  // file copy would miss what is still in a "-wal"), backups as files.
  void write_fixture(const fs::path& to) {
    fs::create_directories(to / "companies");
    auto copy = [](const db::Connection& conn, const fs::path& target) {
      auto r = conn.execute("VACUUM INTO ?1", {target.string()});
      ASSERT_TRUE(r) << r.error().debug();
    };
    copy(*app.state().master.lock(), to / "master.db");
    for (const auto& id : {company_id, beta}) copy(app.company_db(id), to / "companies" / (id + ".db"));
    fs::copy(app.paths().backups_dir, to / "backups", fs::copy_options::recursive);
  }

  // The trial balance of each company as the dispatcher answers it.
  std::vector<std::string> books(const ManagedState& state) {
    std::vector<std::string> out;
    for (const auto& id : {company_id, beta}) {
      auto r = dispatch_invoke(command_registry(), state, "get_trial_balance",
                               Payload::object({{"companyId", id}, {"asOfDate", nullptr}}));
      out.push_back(r && r->ok ? r->body : "refused");
    }
    return out;
  }

  FaultFlow flow(std::string command, json args, std::function<std::optional<std::string>(const fs::path&, bool)> more) {
    return {
        [this, command, args](const fs::path& folder) -> Status {
          auto setup = setup_app(folder);
          if (!setup || !setup->app) return io_error("did not start");
          set_session(session);
          auto reply = dispatch_invoke(command_registry(), setup->managed(), command, Payload::object(args));
          if (!reply || !reply->ok) return io_error(reply ? reply->body : "no command");
          return {};
        },
        // The check's own start is the next start (its sweep runs first).
        [](const fs::path&) {},
        [this, more](const fs::path& folder, bool finished) -> std::optional<std::string> {
          auto setup = setup_app(folder);
          if (!setup || !setup->app) return "the next start failed";
          if (setup->startup->recovery) return "the next start shows recovery: " + setup->startup->recovery->message;
          {
            auto master = setup->app->master.lock();
            if (master->query_text("PRAGMA integrity_check") != "ok") return "master.db is damaged";
          }
          for (const auto& id : {company_id, beta}) {
            auto conn = db::Connection::open_configured(setup->app->paths.companies_dir / (id + ".db"), db::kOpenReadWrite);
            if (!conn || conn->query_text("PRAGMA integrity_check") != "ok") return "company " + id + " is damaged";
          }
          set_session(session);
          if (books(setup->managed()) != expected_books) return std::string("the books changed");
          for (const auto& name : folder_names(setup->app->paths.backups_dir)) {
            if (name.starts_with('.')) return "a working folder remains: " + name;
            if (!read_backup_manifest(setup->app->paths.backups_dir / name))
              return "a damaged folder under a backup's name: " + name;
          }
          return more(setup->app->paths.backups_dir, finished);
        },
    };
  }

  void run_matrix(const FaultFlow& f, uint64_t at_least_steps = 20) {
    TempDir dir;
    write_fixture(dir / "fixture");
    expected_books = books(ManagedState{&app.state(), nullptr});
    ASSERT_EQ(expected_books.size(), 2u);
    const auto outcome = run_fault_matrix(dir / "fixture", dir.path(), f);
    EXPECT_GT(outcome.steps, at_least_steps);
    EXPECT_TRUE(outcome.faults.empty()) << ::testing::PrintToString(outcome.faults);
  }

  std::string beta;
  Session session;
  std::vector<std::string> expected_books;
};

TEST_F(BackupFaults, CreateBackupAtEveryStep) {
  run_matrix(flow("create_backup", json::object(),
                  [](const fs::path& backups, bool finished) -> std::optional<std::string> {
                    const auto names = folder_names(backups);
                    if (finished && names.size() != 1) return "the backup it reported is not there";
                    if (names.size() > 1) return "more than one backup";
                    return std::nullopt;
                  }));
}

TEST_F(BackupFaults, CreateAutomaticBackupAtEveryStep) {
  {
    FixedClock clock(UtcTime(std::chrono::sys_days(std::chrono::year(2020) / 1 / 1)));
    app.ok("create_automatic_backup", {{"applicationClose", false}});
    clock.advance(std::chrono::hours(24));
    app.ok("create_automatic_backup", {{"applicationClose", true}});
  }
  app.exec("INSERT INTO app_settings (key, value) VALUES ('backup.keep_last_n', '1')");
  const std::set<std::string> before = {"auto-20200101-000000", "close-20200102-000000"};
  ASSERT_EQ(folder_names(app.paths().backups_dir), before);
  run_matrix(flow("create_automatic_backup", {{"applicationClose", true}},
                  [before](const fs::path& backups, bool finished) -> std::optional<std::string> {
                    const auto names = folder_names(backups);
                    std::set<std::string> made;
                    for (const auto& name : names)
                      if (!before.contains(name)) made.insert(name);
                    if (made.size() > 1) return "more than one backup made";
                    const bool retention_began = !std::includes(names.begin(), names.end(), before.begin(), before.end());
                    if (retention_began && (made.empty() || !made.begin()->starts_with("close-")))
                      return "retention ran without the backup just made";
                    // A folder that could not be read in the pass is kept, so
                    // a finished run need not have pruned everything.
                    if (finished && made.size() != 1) return "the backup it reported is not there";
                    return std::nullopt;
                  }));
}

TEST_F(BackupFaults, UploadAtEveryStep) {
  const std::string source = app.ok("create_backup")["name"];
  json files = json::array();
  for (const auto& e : fs::recursive_directory_iterator(app.paths().backups_dir / source)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    files.push_back({{"relative_path", fs::relative(e.path(), app.paths().backups_dir / source).generic_string()},
                     {"content_base64", base64_encode(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()))}});
  }
  run_matrix(flow("upload_full_backup_snapshot", {{"requestedName", "picked"}, {"files", files}},
                  [source](const fs::path& backups, bool finished) -> std::optional<std::string> {
                    const auto names = folder_names(backups);
                    if (!names.contains(source)) return "the backup uploaded from is gone";
                    if (names.size() > 2) return "more than one upload";
                    if (finished && !names.contains("uploaded-picked")) return "the upload it reported is not there";
                    return std::nullopt;
                  }),
             10);
}

}  // namespace
}  // namespace korva::testing
