// Hundreds of companies in one run of a real korva held to 1,024 open files:
// every company opened, then a backup of them all and a new company.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/uuid.h"
#include "db/sqlite.h"
#include "korva_process.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr int kCompanies = 400;

// A backup of hundreds of companies takes a while on a busy machine: the
// answer is waited for as long as it takes.
json ok(const KorvaProcess& korva, const std::string& command, const json& args = json::object()) {
  auto client = korva.client();
  client.set_read_timeout(600, 0);
  const auto [status, body] = korva.call_on(client, command, args.dump());
  EXPECT_EQ(status, 200) << command << ": " << body;
  return status == 200 ? json::parse(body) : json();
}

// The "Max open files" line of the process's limits: soft and hard.
std::string open_file_limits(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("Max open files")) {
      std::istringstream words(line.substr(14));
      std::string soft, hard;
      words >> soft >> hard;
      return soft + " " + hard;
    }
  return "";
}

class ManyCompanies : public ::testing::Test {
 protected:
  void start(KorvaProcess& korva, const std::string& scratch, const std::string& nofile) {
    korva.launcher = {"/usr/bin/prlimit", "--nofile=" + nofile, "--"};
    fs::create_directories(dir / scratch);
    ASSERT_TRUE(korva.start(dir / "data", dir / scratch)) << read_text(korva.stderr_file);
  }

  // The rows of a company file copied from another made the copy's own:
  // every table's company column names it.
  static bool take_company_id(const fs::path& file, const std::string& id) {
    auto copy = db::Connection::open_configured(file, db::kOpenReadWrite);
    if (!copy) return false;
    auto tables = copy->query_all(
        "SELECT m.name FROM sqlite_master m JOIN pragma_table_info(m.name) c"
        " WHERE m.type = 'table' AND c.name = 'company_id'",
        {}, [](const db::Row& r) { return r.text(0); });
    if (!tables || !copy->exec_script("BEGIN")) return false;
    for (const std::string& table : *tables)
      if (!copy->execute("UPDATE \"" + table + "\" SET company_id = ?1", {id})) return false;
    return bool(copy->exec_script("COMMIT"));
  }

  // An owner and one company made by the commands; then, with korva gone,
  // the company copied (through SQLite) and registered under new ids until
  // there are `kCompanies`, as many creations would leave them, far sooner.
  std::vector<std::string> many_companies() {
    KorvaProcess maker;
    start(maker, "maker", "1024");
    ok(maker, "bootstrap_owner",
       {{"fullName", "Asha Rao"}, {"email", "asha@example.in"}, {"phone", "9876543210"}, {"password", "secret123"}});
    std::vector<std::string> ids = {ok(maker, "create_company", {{"input", {{"name", "Company 1"}, {"fy_start_year", 2025}}}})["id"]};
    ::kill(maker.pid, SIGKILL);
    EXPECT_TRUE(maker.finished(std::chrono::seconds(10)));

    const fs::path companies = dir / "data" / "companies";
    auto master = db::Connection::open_configured(dir / "data" / "master.db", db::kOpenReadWrite);
    auto first = db::Connection::open_configured(companies / (ids[0] + ".db"), db::kOpenReadOnly);
    EXPECT_TRUE(master && first);
    if (!master || !first) return {};
    // Every master row of the first company, copied with the new id.
    for (const char* sql : {"CREATE TEMP TABLE c AS SELECT * FROM companies WHERE id = ?1",
                            "CREATE TEMP TABLE y AS SELECT * FROM financial_years WHERE company_id = ?1",
                            "CREATE TEMP TABLE r AS SELECT * FROM user_company_roles WHERE company_id = ?1"})
      EXPECT_TRUE(master->execute(sql, {ids[0]}));
    EXPECT_TRUE(master->exec_script("BEGIN"));
    for (int n = 2; n <= kCompanies; ++n) {
      const std::string id = new_uuid_v4();
      EXPECT_TRUE(first->execute("VACUUM INTO ?1", {(companies / (id + ".db")).string()}));
      EXPECT_TRUE(take_company_id(companies / (id + ".db"), id));
      for (const auto& [sql, params] : std::vector<std::pair<std::string, std::vector<std::string>>>{
               {"UPDATE c SET id = ?1, name = ?2", {id, "Company " + std::to_string(n)}},
               {"UPDATE y SET id = ?1, company_id = ?2", {new_uuid_v4(), id}},
               {"UPDATE r SET id = ?1, company_id = ?2", {new_uuid_v4(), id}},
               {"INSERT INTO companies SELECT * FROM c", {}},
               {"INSERT INTO financial_years SELECT * FROM y", {}},
               {"INSERT INTO user_company_roles SELECT * FROM r", {}}}) {
        std::vector<db::Value> values(params.begin(), params.end());
        EXPECT_TRUE(master->execute(sql, values)) << sql;
      }
      ids.push_back(id);
    }
    EXPECT_TRUE(master->exec_script("COMMIT"));
    return ids;
  }

  TempDir dir;
};

// Was: each company opened kept its file, log and shared memory open for the
// life of the process, so past about 336 companies the next one answered
// the generic database text, and from then on backups and new companies
// failed until a restart. Now the connections beyond a few are closed least
// recently used first.
TEST_F(ManyCompanies, FourHundredCompaniesOpenedThenABackupAndANewCompanySucceed) {
  const std::vector<std::string> ids = many_companies();
  ASSERT_EQ(ids.size(), static_cast<size_t>(kCompanies));
  KorvaProcess korva;
  ASSERT_NO_FATAL_FAILURE(start(korva, "run", "1024"));
  ASSERT_EQ(open_file_limits(korva.pid), "1024 1024");
  ok(korva, "login", {{"identifier", "asha@example.in"}, {"password", "secret123"}});
  for (const std::string& id : ids) {
    const auto [status, body] = korva.call("list_ledgers", json{{"companyId", id}, {"filter", json::object()}}.dump());
    ASSERT_EQ(status, 200) << id << ": " << body;
  }
  const json backup = ok(korva, "create_backup");
  EXPECT_TRUE(backup.contains("name")) << backup.dump();
  const json last = ok(korva, "create_company", {{"input", {{"name", "Company 401"}, {"fy_start_year", 2025}}}});
  ASSERT_TRUE(last.is_object());
  // The first company, closed long since, opens again, and so does the new one.
  for (const std::string& id : {ids.front(), last["id"].get<std::string>()})
    EXPECT_EQ(korva.call("list_ledgers", json{{"companyId", id}, {"filter", json::object()}}.dump()).first, 200) << id;
}

TEST_F(ManyCompanies, TheSoftLimitOfOpenFilesIsRaisedToTheHardOneAtStart) {
  KorvaProcess korva;
  ASSERT_NO_FATAL_FAILURE(start(korva, "run", "1024:4096"));
  EXPECT_EQ(open_file_limits(korva.pid), "4096 4096");
}

}  // namespace
}  // namespace korva::testing
