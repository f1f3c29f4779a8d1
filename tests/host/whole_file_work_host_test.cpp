// The operations that read a whole company file, through a real korva: while
// a restore copies and checks its files, and while the whole-file check that
// begins when a company is opened reads it, the page's other commands are
// answered; a close that comes while the check runs waits for it, beside
// them, and then closes. Each command here had no answer at all for minutes
// on a large book (the restore 414 s, the close 65 s at 500k vouchers).
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <thread>

#include "db/sqlite.h"
#include "korva_process.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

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

// Calls `command` on a connection of its own while get_session_info is
// asked again and again on another, as the page's polls do; how many of
// those were answered before the command's own answer came, and the longest
// any of them took.
struct Beside {
  int answered = 0;
  double longest_ms = 0;
  std::pair<int, std::string> reply;
};

Beside call_with_polls(const KorvaProcess& korva, const std::string& command, const json& args) {
  Beside out;
  std::atomic<bool> done{false};
  std::thread call([&] {
    auto c = korva.client();
    c.set_read_timeout(300, 0);
    out.reply = korva.call_on(c, command, args.dump());
    done = true;
  });
  int connections = 0;
  auto polls = korva.kept_alive_client(connections);
  while (!done) {
    const auto start = Clock::now();
    const auto [status, body] = korva.call_on(polls, "get_session_info");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_EQ(status, 200) << body;
    if (!done) {
      ++out.answered;
      out.longest_ms = std::max(out.longest_ms, ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  call.join();
  return out;
}

class WholeFileWork : public ::testing::Test {
 protected:
  void start(KorvaProcess& korva, const std::string& name) {
    ASSERT_TRUE(korva.start(data, scratch(dir, name))) << read_text(korva.stderr_file);
  }

  TempDir dir;
  fs::path data = dir / "data";
};

TEST_F(WholeFileWork, CommandsAreAnsweredWhileARestoreRuns) {
  KorvaProcess korva;
  // Each file operation takes a while, so the restore runs for seconds.
  korva.extra_env = {"KORVA_TEST_FAULT_PLAN=slow:100"};
  start(korva, "first");
  ok(korva, "bootstrap_owner",
     {{"fullName", "Asha Rao"}, {"email", kEmail}, {"phone", "9876543210"}, {"password", kPassword}});
  ok(korva, "create_company", {{"input", {{"name", "Acme Traders"}, {"fy_start_year", 2025}}}});
  const std::string name = ok(korva, "create_backup")["name"];
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the safety backup's name is of another second

  const Beside beside = call_with_polls(korva, "restore_backup", {{"backupName", name}, {"progress", 3}});
  EXPECT_EQ(beside.reply.first, 200) << beside.reply.second;
  EXPECT_GE(beside.answered, 3);
  EXPECT_LT(beside.longest_ms, 15000);  // a generous bound: the exchange's part runs in turn
  // The restore signed everybody out; the program goes on.
  EXPECT_EQ(ok(korva, "get_session_info")["logged_in"], false);
  ok(korva, "login", {{"identifier", kEmail}, {"password", kPassword}});
  EXPECT_EQ(ok(korva, "list_companies").size(), 1u);
}

TEST_F(WholeFileWork, ACloseWaitsForTheBackgroundCheckWhileOtherCommandsAreAnswered) {
  std::string company;
  {
    KorvaProcess korva;
    start(korva, "first");
    ok(korva, "bootstrap_owner",
       {{"fullName", "Asha Rao"}, {"email", kEmail}, {"phone", "9876543210"}, {"password", kPassword}});
    company = ok(korva, "create_company", {{"input", {{"name", "Acme Traders"}, {"fy_start_year", 2025}}}})["id"];
    ::kill(korva.pid, SIGTERM);
    ASSERT_TRUE(korva.finished(std::chrono::seconds(10)));
  }
  // Another program writes the file while KORVA ERP is stopped (as after a
  // crash, its verdict is unknown) and makes it large enough for its check to
  // take a while.
  {
    auto file = db::Connection::open_configured(data / "companies" / (company + ".db"), db::kOpenReadWrite);
    ASSERT_TRUE(file.has_value()) << file.error().debug();
    ASSERT_TRUE(file->exec_script("CREATE TABLE filler (body BLOB);"
                                  " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150000)"
                                  " INSERT INTO filler SELECT randomblob(2000) FROM n;"
                                  " CREATE INDEX filler_body ON filler(body);"));
  }

  KorvaProcess korva;
  start(korva, "again");
  ok(korva, "login", {{"identifier", kEmail}, {"password", kPassword}});
  ok(korva, "set_active_company", {{"id", company}});
  // The check began when the company was opened; the close comes at once,
  // while it reads (a file just written is read fast from memory, so no wait).
  const std::string fy = ok(korva, "list_financial_years", {{"companyId", company}})[0]["id"];

  const Beside beside = call_with_polls(korva, "close_financial_year", {{"companyId", company}, {"fyId", fy}});
  EXPECT_EQ(beside.reply.first, 200) << beside.reply.second;
  // Answered while the close waited: the check did not hold the command
  // thread. (A poll that comes once the close runs waits for the close's own
  // work, as behind any command.)
  EXPECT_GE(beside.answered, 1);
  bool closed = false;
  for (const json& year : ok(korva, "list_financial_years", {{"companyId", company}}))
    if (year["id"] == fy) closed = year["is_closed"];
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace korva::testing
