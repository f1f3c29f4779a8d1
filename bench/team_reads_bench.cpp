// The Team Mode read endpoints on large books, beside the local commands
// that answer the same: "/sales-list" of 100k sales invoices and "/ledgers"
// of 20k ledgers, each a POST to this process's server on 127.0.0.1 as a
// workstation makes it (the token's check, the rows, the sorted-member
// writer, the socket), and the same list through the dispatcher written as
// the HTTP host sends it. Time per call and the reply's bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_books.h"
#include "team/team_client.h"
#include "team/team_server.h"

namespace korva::team_reads_bench {
namespace {

using json = nlohmann::json;
using testing::RawReply;

constexpr int64_t kInvoices = 100'000;
constexpr int64_t kLedgers = 20'000;
constexpr const char* kPassword = "Clerk-pass-123";

// SalesBooks with 20k more customer ledgers, a clerk who may read them,
// the company's Team Mode server on loopback and the clerk's token.
struct TeamReadBooks : SalesBooks {
  uint16_t port = 0;
  std::string token;

  TeamReadBooks() : SalesBooks(kInvoices) {
    if (!failure.empty()) return;
    failure = "team books not written";
    auto raw = company_file();
    if (!raw || !raw->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
                              " INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at,"
                              " updated_at) SELECT printf('bench-ledger-%06d', i), ?2, printf('Customer %06d', i),"
                              " (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'), 'CUSTOMER',"
                              " '2025-04-01T00:00:00Z', '2025-04-01T00:00:00Z' FROM n",
                              {kLedgers, company}))
      return;
    const Reply user = call("create_user", {{"fullName", "Meera Clerk"},
                                            {"email", "meera@example.in"},
                                            {"phone", "9123456780"},
                                            {"role", "ACCOUNTANT"},
                                            {"password", kPassword}});
    if (!user.ok) {
      failure = user.body;
      return;
    }
    const Reply access = call("grant_company_access",
                              {{"userId", json::parse(user.body)["id"]}, {"roleId", "ACCOUNTANT"}});
    if (!access.ok) {
      failure = access.body;
      return;
    }
    team::team_server_slot().set_bind_address("127.0.0.1");
    const Reply started = call("start_team_server", {{"port", 0}});
    if (!started.ok) {
      failure = started.body;
      return;
    }
    const std::string endpoint = json::parse(started.body);
    port = static_cast<uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
    const RawReply session = post("/session", {{"device_id", "bench-device"},
                                               {"device_name", "Bench"},
                                               {"app_version", "0.1.13"},
                                               {"username", "meera@example.in"},
                                               {"password", kPassword}});
    if (session.status != 200) {
      failure = session.text;
      return;
    }
    token = session.json()["token"];
    failure.clear();
  }
  ~TeamReadBooks() { (void)team::team_server_slot().stop(); }

  RawReply post(std::string_view path, json body) {
    body["company_id"] = company;
    if (!token.empty()) body["token"] = token;
    return testing::raw_exchange(port, testing::http_post(path, body.dump()));
  }
};

TeamReadBooks& books() {
  static TeamReadBooks b;
  return b;
}

// Times each call; `call` answers the reply's size, 0 when refused.
template <class Call>
void time_reads(benchmark::State& state, Call&& call) {
  TeamReadBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const size_t bytes = call(b);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (bytes == 0) return state.SkipWithError("the read was refused");
    state.counters["reply_bytes"] = static_cast<double>(bytes);
  }
  report_percentiles(state, us);
}

size_t team_read(TeamReadBooks& b, std::string_view path) {
  const RawReply r = b.post(path, json::object());
  return r.status == 200 ? r.body.size() : 0;
}

void TeamSalesList(benchmark::State& state) {
  time_reads(state, [](TeamReadBooks& b) { return team_read(b, "/sales-list"); });
}
void LocalSalesList(benchmark::State& state) {
  time_reads(state, [](TeamReadBooks& b) { return b.stream("list_sales_invoices", json::object()); });
}
void TeamLedgers(benchmark::State& state) {
  time_reads(state, [](TeamReadBooks& b) { return team_read(b, "/ledgers"); });
}
void LocalLedgers(benchmark::State& state) {
  time_reads(state, [](TeamReadBooks& b) { return b.stream("list_ledgers", {{"filter", json::object()}}); });
}
BENCHMARK(TeamSalesList)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(LocalSalesList)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(TeamLedgers)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(LocalLedgers)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva::team_reads_bench
