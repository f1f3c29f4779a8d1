// The backup and the company export under the process driver: a real korva
// per step, the step failing or the process killed there, then a new start
// on the same folder. The books stay as they were, no working file or
// folder remains, and nothing under a final name is half written.
#include <gtest/gtest.h>

#include <set>

#include "commands/backup/backup_manifest.h"
#include "process_fault_driver.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Puts create_backup and export_company through the process fault driver and judges what each run
// leaves on disk. SetUp builds the fixture folder and keeps the trial balance as text. flow wraps
// a command in three steps: log in, call, and check after the run; run_matrix hands them to the
// driver and requires an empty list of faults. The check is told whether the command finished: an
// unfinished run may leave nothing, a finished one must leave its result.
constexpr const char* kEmail = "asha@example.in";
constexpr const char* kPassword = "secret123";

// A folder that does not exist gives an empty set and no exception, because the error goes into
// ec. A run stopped before backups or exports was made thus counts as having left nothing.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

// A status other than 200 is recorded as a test failure but does not stop the caller, which gets a
// null json back.
json ok(const KorvaProcess& korva, const std::string& command, const json& args = json::object()) {
  const auto [status, body] = korva.call(command, args.dump());
  EXPECT_EQ(status, 200) << command << ": " << body;
  return status == 200 ? json::parse(body) : json();
}

std::optional<std::string> log_in(const KorvaProcess& korva) {
  const auto [status, body] = korva.call("login", json{{"identifier", kEmail}, {"password", kPassword}}.dump());
  if (status != 200) return "login refused: " + body;
  return std::nullopt;
}

class ProcessFaults : public ::testing::Test {
 protected:
  // The fixture, made through the commands of a real korva: an owner and one
  // company with an opening balance. The process is killed, as a crash
  // would leave it; the driver copies its databases through SQLite.
  void SetUp() override {
    KorvaProcess korva;
    fs::create_directories(dir / "maker");
    ASSERT_TRUE(korva.start(dir / "fixture", dir / "maker")) << read_text(korva.stderr_file);
    ok(korva, "bootstrap_owner", {{"fullName", "Asha Rao"}, {"email", kEmail}, {"phone", "9876543210"}, {"password", kPassword}});
    company_id = ok(korva, "create_company", {{"input", {{"name", "Acme Traders"}, {"fy_start_year", 2025}}}})["id"];
    const json groups = ok(korva, "list_account_groups", {{"companyId", company_id}});
    std::string group;
    for (const auto& g : groups)
      if (g["name"] == "Cash-in-Hand") group = g["id"];
    ASSERT_FALSE(group.empty());
    ok(korva, "create_ledger", {{"companyId", company_id},
                                {"input",
                                 {{"name", "Petty Cash"},
                                  {"group_id", group},
                                  {"party_type", "NONE"},
                                  {"opening_balance_paise", 1234500},
                                  {"opening_balance_type", "DEBIT"},
                                  {"gst_registered", false}}}});
    expected_books = books(korva);
    // Without this, a refused baseline would equal every later refusal in the comparison made by
    // flow, and the books would look unchanged.
    ASSERT_NE(expected_books, "refused");
  }

  std::string books(const KorvaProcess& korva) const {
    const auto [status, body] = korva.call("get_trial_balance", json{{"companyId", company_id}, {"asOfDate", nullptr}}.dump());
    return status == 200 ? body : "refused";
  }

  // The flow of one command, its answer checked, and the checks every run shares.
  ProcessFaultFlow flow(std::string command, json args,
                        std::function<std::optional<std::string>(const fs::path& data, bool finished)> more) {
    // command, args and more are captured by value, since the lambdas outlive this call. The last
    // one also uses company_id and expected_books through this, so the fixture must outlive the
    // flow.
    return {
        log_in,
        [command, args](const KorvaProcess& korva) { return korva.call(command, args.dump()).first == 200; },
        [this, more](const KorvaProcess& korva, bool finished) -> std::optional<std::string> {
          // Login comes first: without a session the trial balance is refused, and that would be
          // reported as changed books.
          if (auto problem = log_in(korva)) return problem;
          if (books(korva) != expected_books) return "the books changed";
          return more(korva.data_dir, finished);
        },
    };
  }

  void run_matrix(const ProcessFaultFlow& f, uint64_t at_least) {
    const auto outcome = run_process_fault_matrix(dir / "fixture", dir.path(), f);
    // A floor on the steps, so that a matrix which ends early cannot pass on an empty fault list:
    // for create_backup 15 steps fail here and 16 pass.
    EXPECT_GE(outcome.steps, at_least);
    EXPECT_TRUE(outcome.faults.empty()) << ::testing::PrintToString(outcome.faults);
  }

  TempDir dir;
  std::string company_id;
  std::string expected_books;
};

TEST_F(ProcessFaults, CreateBackupAtEveryStep) {
  run_matrix(flow("create_backup", json::object(),
                  [](const fs::path& data, bool finished) -> std::optional<std::string> {
                    const auto names = names_in(data / "backups");
                    for (const auto& name : names) {
                      if (name.starts_with('.')) return "a working folder remains: " + name;
                      if (!read_backup_manifest(data / "backups" / name)) return "a damaged backup: " + name;
                    }
                    if (names.size() > 1) return "more than one backup";
                    // After an unfinished run zero or one backup is right; after a finished one,
                    // exactly one.
                    if (finished && names.size() != 1) return "the backup it reported is not there";
                    return std::nullopt;
                  }),
             16);
}

TEST_F(ProcessFaults, ExportCompanyAtEveryStep) {
  const std::string package = company_id + ".korvabackup";
  run_matrix(flow("export_company", {{"companyId", company_id}},
                  [package](const fs::path& data, bool finished) -> std::optional<std::string> {
                    const auto names = names_in(data / "exports");
                    // The folder may hold the package or nothing; another name is a leftover, even
                    // when it stands alone.
                    if (names.size() > 1 || (names.size() == 1 && !names.contains(package)))
                      return "left behind: " + *names.begin();
                    if (finished && names.empty()) return "the package it reported is not there";
                    if (names.empty()) return std::nullopt;
                    // Opened read-only, so the check itself cannot alter the package it judges.
                    auto conn = db::Connection::open_configured(data / "exports" / package, db::kOpenReadOnly);
                    if (!conn || conn->query_text("PRAGMA integrity_check") != "ok") return "a damaged package";
                    if (conn->query_i64("SELECT COUNT(*) FROM export_manifest") != 1) return "a package without its manifest";
                    return std::nullopt;
                  }),
             5);
}

}  // namespace
}  // namespace korva::testing
