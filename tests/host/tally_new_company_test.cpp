// A full Tally import into a new company through a real korva: killed with
// SIGKILL while it posts the vouchers, it leaves no company behind (the next
// start sets its file aside, where it is listed and removed on request);
// finished, it lists the company and keeps none of the company's file open.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <set>
#include <thread>

#include "db/sqlite.h"
#include "korva_process.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kEmail = "asha@example.in";
constexpr const char* kPassword = "secret123";

fs::path scratch(const TempDir& dir, const std::string& name) {
  fs::create_directories(dir / name);
  return dir / name;
}

json ok(const KorvaProcess& korva, const std::string& command, const json& args = json::object()) {
  const auto [status, body] = korva.call(command, args.dump());
  EXPECT_EQ(status, 200) << command << ": " << body;
  return status == 200 ? json::parse(body) : json();
}

// A Tally file of one company with a bank ledger and `count` contras.
std::string contras(const std::string& company, int count) {
  std::string xml = "<ENVELOPE><BODY><IMPORTDATA><REQUESTDESC><STATICVARIABLES><SVCURRENTCOMPANY>" + company +
                    "</SVCURRENTCOMPANY></STATICVARIABLES></REQUESTDESC><REQUESTDATA><TALLYMESSAGE>"
                    "<LEDGER NAME=\"HDFC Bank\"><PARENT>Bank Accounts</PARENT></LEDGER>";
  for (int i = 1; i <= count; ++i)
    xml += "<VOUCHER VCHTYPE=\"Contra\"><DATE>20240501</DATE><VOUCHERNUMBER>" + std::to_string(i) +
           "</VOUCHERNUMBER><ALLLEDGERENTRIES.LIST><LEDGERNAME>Cash</LEDGERNAME><AMOUNT>-1.00</AMOUNT>"
           "</ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>HDFC Bank</LEDGERNAME><AMOUNT>1.00</AMOUNT>"
           "</ALLLEDGERENTRIES.LIST></VOUCHER>";
  return xml + "</TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
}

json import_as_new(const std::string& xml, const std::string& name) {
  return {{"xml", xml}, {"newCompanyName", name}, {"progress", 1}};
}

std::set<std::string> company_names(const KorvaProcess& korva) {
  std::set<std::string> names;
  for (const json& c : ok(korva, "list_companies")) names.insert(c["name"]);
  return names;
}

// The vouchers posted so far into a company file other than `known`'s, read
// beside the import that writes them; 0 while there is none.
int64_t vouchers_posted_elsewhere(const fs::path& companies, const std::string& known) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(companies, ec)) {
    const std::string name = e.path().filename().string();
    if (!name.ends_with(".db") || name.starts_with(known)) continue;
    auto conn = db::Connection::open_configured(e.path(), db::kOpenReadOnly);
    if (!conn) continue;
    if (auto n = conn->query_i64("SELECT COUNT(*) FROM vouchers")) return *n;
  }
  return 0;
}

// The process's open files that lie in the companies folder.
// The descriptors the process holds on company files other than `except`'s
// (the company in use, whose kept connection and background file check
// come and go with the commands and the idle time).
int open_company_files(pid_t pid, const fs::path& companies, const std::string& except) {
  int open = 0;
  std::error_code ec;
  const std::string folder = fs::canonical(companies).string() + "/";
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const fs::path target = fs::read_symlink(fd.path(), ec);
    if (!ec && target.string().starts_with(folder) && !target.filename().string().starts_with(except)) ++open;
  }
  return open;
}

class TallyNewCompanyHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(korva.start(data, scratch(dir, "first"))) << read_text(korva.stderr_file);
    ok(korva, "bootstrap_owner",
       {{"fullName", "Asha Rao"}, {"email", kEmail}, {"phone", "9876543210"}, {"password", kPassword}});
    acme = ok(korva, "create_company", {{"input", {{"name", "Acme Traders"}, {"fy_start_year", 2025}}}})["id"];
  }

  TempDir dir;
  fs::path data = dir / "data";
  KorvaProcess korva;
  std::string acme;
};

// Was: the company was registered before its vouchers were posted, so a
// process killed half-way left a normal-looking company with part of its
// books. Now it is registered only once the import has finished.
TEST_F(TallyNewCompanyHost, KilledDuringTheImportItLeavesNoCompany) {
  const std::string xml = contras("Half Books", 20000);
  std::atomic<int> status{-1};
  std::thread call([&] {
    auto c = korva.client();
    c.set_read_timeout(600, 0);
    c.set_write_timeout(600, 0);
    auto res = c.Post("/ipc/import_full_tally_company_as_new_company", korva.headers(),
                      import_as_new(xml, "Half Books").dump(), "application/json");
    status = res ? res->status : 0;
  });
  // Killed once the new company's file holds some of its vouchers.
  const fs::path companies = data / "companies";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (vouchers_posted_elsewhere(companies, acme) < 200 && status == -1 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(status, -1) << "the import ended before it could be interrupted";
  ASSERT_GE(vouchers_posted_elsewhere(companies, acme), 200);
  ::kill(korva.pid, SIGKILL);
  call.join();
  ASSERT_TRUE(korva.finished(std::chrono::milliseconds(5000)));
  EXPECT_EQ(status, 0);  // no reply

  KorvaProcess again;
  ASSERT_TRUE(again.start(data, scratch(dir, "again"))) << read_text(again.stderr_file);
  EXPECT_EQ(again.call("get_startup_recovery").second, "null");
  ok(again, "login", {{"identifier", kEmail}, {"password", kPassword}});
  EXPECT_EQ(company_names(again), std::set<std::string>{"Acme Traders"});
  // The half-written file is kept aside, out of the way, not deleted.
  EXPECT_TRUE(fs::exists(companies / "unregistered"));
  EXPECT_FALSE(fs::is_empty(companies / "unregistered"));

  // Was: the files set aside stayed there, listed nowhere, however many
  // imports were killed. Now they are listed with their size and date and
  // removed on request.
  const json leftovers = ok(again, "list_leftover_company_files");
  ASSERT_EQ(leftovers.size(), 1u) << leftovers.dump();
  uint64_t on_disk = 0;
  for (const auto& e : fs::directory_iterator(companies / "unregistered")) {
    EXPECT_TRUE(e.path().filename().string().starts_with(leftovers[0]["id"].get<std::string>()));
    on_disk += e.file_size();
  }
  EXPECT_EQ(leftovers[0]["size_bytes"], on_disk);
  EXPECT_GT(on_disk, 0u);
  EXPECT_TRUE(leftovers[0]["modified_at"].get<std::string>().starts_with("20")) << leftovers.dump();
  ok(again, "remove_leftover_company_files", {{"id", leftovers[0]["id"]}});
  EXPECT_EQ(ok(again, "list_leftover_company_files"), json::array());
  EXPECT_TRUE(fs::is_empty(companies / "unregistered"));
  const auto gone = again.call("remove_leftover_company_files", json{{"id", leftovers[0]["id"]}}.dump());
  EXPECT_EQ(gone.first, 400);
  EXPECT_EQ(gone.second, "\"Leftover files not found\"");

  // The same file imported again makes the company whole.
  const auto [done, body] = [&] {
    auto c = again.client();
    c.set_read_timeout(600, 0);
    auto res = c.Post("/ipc/import_full_tally_company_as_new_company", again.headers(),
                      import_as_new(contras("Half Books", 30), "Half Books").dump(), "application/json");
    return std::pair{res ? res->status : 0, res ? res->body : std::string()};
  }();
  ASSERT_EQ(done, 200) << body;
  EXPECT_EQ(json::parse(body)["import"]["vouchers_created"], 30);
  EXPECT_EQ(company_names(again), (std::set<std::string>{"Acme Traders", "Half Books"}));
}

// Was: each import into a new company left that company's database open
// (its file, log and shared memory: three handles an import).
TEST_F(TallyNewCompanyHost, AFinishedImportKeepsNoFileOfTheNewCompanyOpen) {
  const fs::path companies = data / "companies";
  const int before = open_company_files(korva.pid, companies, acme);
  for (const char* name : {"First Books", "Second Books"}) {
    const json result = ok(korva, "import_full_tally_company_as_new_company", import_as_new(contras(name, 3), name));
    EXPECT_EQ(result["status"], "SUCCESS") << result.dump();
  }
  EXPECT_EQ(open_company_files(korva.pid, companies, acme), before);
  EXPECT_EQ(company_names(korva), (std::set<std::string>{"Acme Traders", "First Books", "Second Books"}));
}

}  // namespace
}  // namespace korva::testing
