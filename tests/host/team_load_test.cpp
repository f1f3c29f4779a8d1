// The Team Mode server under load, with real processes: one korva serving a
// company on 127.0.0.1, workstations as processes of the load tool (each its
// own user, device and keys) and a local driver posting through the same
// korva's /ipc at the same time. The books must hold every voucher once, in
// one gapless series per year and type; a storm of one key books once; a
// lost reply is found by its key; a client trickling its request holds
// nobody up.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>

#include "team/team_client.h"
#include "team/team_connections.h"
#include "team/team_load_support.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;


class TeamLoad : public ::testing::Test {
 protected:
  void start(size_t workstations) {
    fs::create_directories(dir / "korva");
    ASSERT_TRUE(korva.start(dir / "data", dir / "korva")) << read_text(korva.stderr_file);
    const auto problem = seed_team_load_books(korva, workstations, books);
    ASSERT_FALSE(problem) << *problem;
  }

  db::Connection company() {
    auto conn = db::Connection::open_configured(books.company_file(korva), db::kOpenReadOnly);
    EXPECT_TRUE(conn.has_value());
    return std::move(*conn);
  }
  int64_t count(const std::string& sql) {
    auto n = company().query_i64(sql, {});
    EXPECT_TRUE(n.has_value()) << sql;
    return n.value_or(-1);
  }

  RawReply post(std::string_view path, const json& body) {
    return raw_exchange(books.team_port, http_post(path, body.dump()));
  }
  std::string sign_in(size_t n) {
    const RawReply r = post("/session", {{"company_id", books.company_id},
                                         {"device_id", "device-" + std::to_string(n + 1)},
                                         {"device_name", "Counter"},
                                         {"app_version", "0.1.13"},
                                         {"username", books.usernames.at(n)},
                                         {"password", TeamLoadBooks::kPassword}});
    EXPECT_EQ(r.status, 200) << r.text;
    return r.json().value("token", "");
  }
  json sales_request(const std::string& token, const std::string& key) {
    return {{"company_id", books.company_id}, {"token", token}, {"idempotency_key", key},
            {"input", books.sales_input()}};
  }

  fs::path out(const std::string& name) { return dir / (name + ".jsonl"); }

  TempDir dir;
  KorvaProcess korva;
  TeamLoadBooks books;
};

TEST_F(TeamLoad, WorkstationsAndTheLocalDriverBookEveryVoucherOnceInGaplessSeries) {
  constexpr size_t kClients = 3;
  constexpr int kPosts = 6;
  ASSERT_NO_FATAL_FAILURE(start(kClients));

  const fs::path go = dir / "go";
  std::vector<std::unique_ptr<TeamLoadTool>> tools;
  for (size_t n = 0; n < kClients; ++n) {
    json job = books.job(n, kPosts);
    job["go_file"] = go.string();
    tools.push_back(std::make_unique<TeamLoadTool>(job, out("client-" + std::to_string(n))));
  }
  // The desk posts invoices of its own through the page's bridge for as
  // long as the workstations post.
  std::atomic<bool> clients_done{false};
  std::vector<std::pair<int, std::string>> local;
  std::thread desk([&] {
    while (!clients_done.load() || local.size() < 3)
      local.push_back(korva.call("create_sales_invoice", json{{"companyId", books.company_id},
                                                              {"input", books.sales_input()}}
                                                             .dump()));
  });
  std::ofstream(go).put('\n');

  std::vector<json> replies;
  for (auto& tool : tools) {
    EXPECT_EQ(tool->wait(), 0);
    for (json& line : tool->lines()) replies.push_back(std::move(line));
  }
  clients_done = true;
  desk.join();

  ASSERT_EQ(replies.size(), kClients * kPosts);
  for (const json& r : replies) {
    EXPECT_EQ(r["status"], 200) << r.dump();
    EXPECT_EQ(r["body"].get<std::string>().find(kDbText), std::string::npos) << r.dump();
  }
  for (const auto& [status, body] : local) EXPECT_EQ(status, 200) << body;
  const auto local_count = static_cast<int64_t>(local.size());

  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE created_from_device IS NOT NULL"), kClients * kPosts);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE created_from_device IS NULL"), local_count);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'SALES'"), kClients * kPosts / 2 + local_count);
  EXPECT_EQ(count("SELECT COUNT(*) FROM team_idempotency_requests"), kClients * kPosts);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT idempotency_key) FROM team_idempotency_requests"), kClients * kPosts);
  EXPECT_EQ(team_load_numbering_faults(company()), std::vector<std::string>{});
  // The desk's posts fell among the workstations'.
  EXPECT_GT(count("SELECT COUNT(*) FROM vouchers WHERE created_from_device IS NULL AND created_at BETWEEN"
                  " (SELECT MIN(created_at) FROM vouchers WHERE created_from_device IS NOT NULL) AND"
                  " (SELECT MAX(created_at) FROM vouchers WHERE created_from_device IS NOT NULL)"),
            0);
}

TEST_F(TeamLoad, AStormOfOneKeyBooksOneVoucherAndAnswersAllAlike) {
  constexpr size_t kClients = 4;
  ASSERT_NO_FATAL_FAILURE(start(kClients));
  const fs::path go = dir / "go";
  std::vector<std::unique_ptr<TeamLoadTool>> tools;
  for (size_t n = 0; n < kClients; ++n) {
    json job = books.job(n, 1);
    job.erase("key_prefix");
    job["key"] = "storm-key";
    job["go_file"] = go.string();
    tools.push_back(std::make_unique<TeamLoadTool>(job, out("storm-" + std::to_string(n))));
  }
  // Every workstation has signed in and waits; then all post at once.
  std::this_thread::sleep_for(1500ms);
  std::ofstream(go).put('\n');

  std::vector<std::string> bodies;
  for (auto& tool : tools) {
    const auto lines = tool->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["status"], 200) << lines[0].dump();
    bodies.push_back(lines[0]["body"]);
  }
  for (const std::string& body : bodies) EXPECT_EQ(body, bodies.front());
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM team_idempotency_requests"), 1);
}

TEST_F(TeamLoad, ALostReplyIsFoundByItsKeyAndARepostReturnsIt) {
  ASSERT_NO_FATAL_FAILURE(start(1));
  const std::string token = sign_in(0);
  {
    // The whole request goes out; the client is gone before the reply.
    RawConnection c(books.team_port);
    ASSERT_TRUE(c.send(http_post("/sales", sales_request(token, "lost-1").dump())));
  }
  const json status = {{"company_id", books.company_id}, {"token", token}, {"idempotency_key", "lost-1"}};
  RawReply found;
  for (int i = 0; i < 100; ++i) {
    found = post("/request-status", status);
    if (found.body != "null") break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(found.status, 200) << found.text;
  ASSERT_TRUE(found.json().is_object()) << found.text;
  EXPECT_EQ(found.json()["status"], "SAVED");

  const RawReply again = post("/sales", sales_request(token, "lost-1"));
  ASSERT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.json()["id"], found.json()["voucher_id"]);
  EXPECT_EQ(again.json()["voucher_number"], found.json()["voucher_number"]);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 1);
}

TEST_F(TeamLoad, AClientTricklingItsRequestHoldsNobodyUp) {
  ASSERT_NO_FATAL_FAILURE(start(2));
  const std::string token = sign_in(0);
  const std::string request = http_post("/sales", sales_request(token, "slow-1").dump());
  RawConnection slow(books.team_port);
  std::atomic<bool> trickling{true};
  std::atomic<size_t> sent{0};
  // One byte a second, well inside the server's deadline for one request.
  std::thread trickle([&] {
    while (trickling.load() && sent.load() < 8) {
      slow.send(std::string_view(request).substr(sent.load(), 1));
      ++sent;
      for (int i = 0; i < 20 && trickling.load(); ++i) std::this_thread::sleep_for(50ms);
    }
  });
  std::this_thread::sleep_for(300ms);

  TeamLoadTool other(books.job(1, 4), out("other"));
  const auto lines = other.lines();
  const size_t trickled = sent.load();
  trickling = false;
  trickle.join();

  // The other workstation was served in full while the trickle went on.
  EXPECT_LT(trickled, 8u);
  ASSERT_EQ(lines.size(), 4u);
  for (const json& line : lines) EXPECT_EQ(line["status"], 200) << line.dump();
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE created_from_device = 'device-2'"), 4);
}

// Was: every sign-in went to the password check first come, first served:
// 64 senders of a wrong password from four addresses kept /health and a
// workstation's receipts waiting 2.3 to 7 seconds. Now the addresses take
// turns, one whole request each, and an address whose sign-ins keep failing
// waits before its next one is checked: /health and the receipts go on,
// and each storming address gets only a handful of password checks.
TEST_F(TeamLoad, ASignInStormFromFourAddressesHoldsUpNeitherHealthNorReceipts) {
  ASSERT_NO_FATAL_FAILURE(start(1));
  constexpr size_t kAddresses = 4;
  constexpr int kPerAddress = 16;
  const char* const kStormFrom[kAddresses] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  const json wrong = {{"company_id", books.company_id}, {"device_id", "intruder"}, {"device_name", "Intruder"},
                      {"app_version", "0.1.13"},          {"username", books.usernames.at(0)},
                      {"password", "not-the-password"}};
  const std::string sign_in = http_post("/session", wrong.dump());

  using Clock = std::chrono::steady_clock;
  struct Checked {
    size_t address;
    Clock::time_point at;
  };
  std::mutex mutex;
  std::vector<Checked> checked;  // every refusal a storming sender received
  std::atomic<bool> storming{true};
  const auto storm_began = Clock::now();
  std::vector<std::thread> senders;
  for (size_t a = 0; a < kAddresses; ++a)
    for (int n = 0; n < kPerAddress; ++n)
      senders.emplace_back([&, a] {
        while (storming.load()) {
          const RawReply r = raw_exchange(books.team_port, sign_in, kStormFrom[a]);
          if (r.status == 400) {
            std::lock_guard lock(mutex);
            checked.push_back({a, Clock::now()});
          }
        }
      });
  std::this_thread::sleep_for(200ms);

  // A workstation posts receipts from its own address the while.
  json job = books.job(0, 4);
  job["paths"] = {"/receipt"};
  TeamLoadTool workstation(job, out("receipts"));
  for (int probe = 0; probe < 5; ++probe) {
    const auto asked = Clock::now();
    const RawReply health = raw_exchange(books.team_port, http_get("/health"));
    const auto answered = Clock::now();
    EXPECT_EQ(health.status, 200) << health.text;
    // A generous functional bound: a server that served the storm first
    // come, first served would need several times as long.
    EXPECT_LT(answered - asked, 2500ms) << "probe " << probe;
    {
      // While the probe waited, each storming address had its turn at most
      // once (and a reply made just before may still have been on its way).
      std::lock_guard lock(mutex);
      const auto during = std::ranges::count_if(checked, [&](const Checked& c) { return c.at > asked && c.at < answered; });
      EXPECT_LE(during, static_cast<long>(2 * kAddresses)) << "probe " << probe;
    }
    std::this_thread::sleep_for(500ms);
  }
  const auto lines = workstation.lines();

  // Stopping the server closes the sign-ins still waiting their turn.
  storming = false;
  ASSERT_EQ(korva.call("stop_team_server").first, 200);
  for (auto& t : senders) t.join();
  const auto storm_lasted = Clock::now() - storm_began;

  ASSERT_EQ(lines.size(), 4u);
  for (const json& line : lines) {
    EXPECT_EQ(line["status"], 200) << line.dump();
    EXPECT_LT(line["micros"].get<int64_t>(), 2'500'000) << line.dump();
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'RECEIPT'"), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM team_sessions WHERE device_id = 'intruder'"), 0);

  // The free failures, then one check per wait, each twice the one before.
  int most = team::kTeamFreeSignInFailures;
  for (auto waited = team::kTeamSignInFirstWait; waited <= storm_lasted; waited = 2 * waited + team::kTeamSignInFirstWait)
    ++most;
  std::vector<int> per_address(kAddresses, 0);
  for (const Checked& c : checked) ++per_address[c.address];
  for (size_t a = 0; a < kAddresses; ++a) {
    EXPECT_GE(per_address[a], 1) << kStormFrom[a];
    EXPECT_LE(per_address[a], most) << kStormFrom[a];
  }
}

}  // namespace
}  // namespace korva::testing
