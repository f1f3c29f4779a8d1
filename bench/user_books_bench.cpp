// Whole-book reports and posting on a trading company's five years of books
// as the program writes them (bench/user_books.h: random UUID ids, bills and
// their settlements, on disk with the commit's full sync), at 10,000 vouchers
// and at KORVA_BENCH_USER_BOOK (default 500,000), each row naming its size.
//
// UserBookReport/<report>/V: the command through the dispatcher as the page
// calls it, p50 and p95 of 20 calls after a first (first_ms).
// UserBookPost/V: a sale of ten goods lines (`create_sales_invoice` through
// the dispatcher: builder, engine, bill, reply, commit with its flush) on the
// book's last day, 1,000 one after the other after 200 untimed: `per_s` is
// the postings a second over the 1,000 (the sustained rate), `cpu_ms` the
// calling thread's CPU per posting (what the rate would be without waiting
// for the disk: 1000 / cpu_ms), with p50 and p95 of each call's wall time.
// `sync_ms` is what the disk takes to flush one commit's worth of log (a
// posting writes about 220 pages) in the books' folder, measured after the
// postings: one connection commits one posting per flush, so 1000 / sync_ms
// bounds `per_s` whatever the CPU.
// Runs after the reports, which then read the books as written.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "user_books.h"

namespace korva::user_books_bench {
namespace {

using json = nlohmann::json;

int64_t large_book() {
  const char* text = std::getenv("KORVA_BENCH_USER_BOOK");
  return text ? std::atoll(text) : 500000;
}

// Each size's books once per run, the program started on them and their owner
// signed in; each row ends by stopping the program on them (stop_books).
KeptBooks<int64_t, UserBooks>& kept_books() {
  static KeptBooks<int64_t, UserBooks> all;
  return all;
}

UserBooks& books(int64_t vouchers) {
  return kept_books().get(vouchers, [&] { return std::make_unique<UserBooks>(vouchers); });
}

void stop_books(const benchmark::State&) { kept_books().stop(); }

// The arguments of a report on the books, by the report's name.
json report_args(const std::string& name, const UserBooks& b) {
  const json first_page = {{"limit", 50}};
  if (name == "LedgerMonthRoundOff")
    return {{"ledgerId", b.round_off}, {"fromDate", "2026-02-01"}, {"toDate", "2026-02-28"}};
  if (name == "LedgerMonthCustomer")
    return {{"ledgerId", b.busiest_customer}, {"fromDate", "2026-02-01"}, {"toDate", "2026-02-28"}};
  if (name == "ReceivablesPage") return {{"asOfDate", "2026-03-31"}, {"filter", json::object()}, {"page", first_page}};
  if (name == "ReceivablesPagePast")
    return {{"asOfDate", "2024-09-30"}, {"filter", json::object()}, {"page", first_page}};
  if (name == "PayablesPage") return {{"asOfDate", "2026-03-31"}, {"filter", json::object()}, {"page", first_page}};
  if (name == "BalanceSheet") return {{"asOfDate", "2026-03-31"}, {"periodFromDate", "2025-04-01"}};
  if (name == "Dashboard") return {{"fromDate", "2025-04-01"}, {"toDate", "2026-03-31"}};
  if (name == "TrialBalance") return {{"asOfDate", "2026-03-31"}};
  return {{"fromDate", "2026-02-01"}, {"toDate", "2026-02-28"}};  // the GST workings of a month
}

void UserBookReport(benchmark::State& state, std::string name, std::string command) {
  UserBooks& b = books(state.range(0));
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  const json args = report_args(name, b);
  const auto start = std::chrono::steady_clock::now();
  const Reply first = b.call(command, args);
  if (!first.ok) return state.SkipWithError(first.body.c_str());
  state.counters["first_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  time_command_calls(state, [&] { return b.call(command, args); });
  state.counters["vouchers"] = static_cast<double>(state.range(0));
  state.counters["written_s"] = b.written_seconds;
}

// Ten random items, one to ten pieces each, to a random customer, on the
// books' last day, as the page sends a sale.
json sale_input(const UserBooks& b, std::mt19937_64& rng) {
  json lines = json::array();
  for (int i = 0; i < 10; ++i)
    lines.push_back({{"item_id", b.items[rng() % b.items.size()]},
                     {"quantity_scaled", static_cast<int64_t>(1 + rng() % 10) * 1000},
                     {"rate_paise", static_cast<int64_t>(10000 + rng() % 490000)}});
  const json input = {{"financial_year_id", b.last_year},
                      {"voucher_date", "2026-03-31"},
                      {"customer_ledger_id", b.customers[rng() % b.customers.size()]},
                      {"place_of_supply", "Maharashtra"},
                      {"status", "POSTED"},
                      {"lines", lines}};
  return {{"input", input}};
}

// The mean time of writing N bytes over the start of a file in DIR and
// flushing them (fdatasync, as SQLite syncs the log), 0 when it fails.
double flush_ms(const std::filesystem::path& dir, size_t n) {
  const std::string path = (dir / "flush-probe").string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return 0;
  const std::vector<char> bytes(n, 'x');
  constexpr int kRounds = 20;
  bool ok = ::pwrite(fd, bytes.data(), n, 0) == static_cast<ssize_t>(n) && ::fdatasync(fd) == 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds && ok; ++i)
    ok = ::pwrite(fd, bytes.data(), n, 0) == static_cast<ssize_t>(n) && ::fdatasync(fd) == 0;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  std::filesystem::remove(path);
  return ok ? ms / kRounds : 0;
}

void UserBookPost(benchmark::State& state) {
  UserBooks& b = books(state.range(0));
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  std::mt19937_64 rng(116);
  for (int i = 0; i < 200; ++i)
    if (const Reply r = b.call("create_sales_invoice", sale_input(b, rng)); !r.ok)
      return state.SkipWithError(r.body.c_str());
  std::vector<json> inputs;
  for (int64_t i = 0; i < state.max_iterations; ++i) inputs.push_back(sale_input(b, rng));
  std::vector<double> us;
  size_t n = 0;
  const double faults = process_page_faults();
  const double cpu_start = thread_cpu_seconds();
  const auto wall_start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const Reply r = b.call("create_sales_invoice", inputs[n++]);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!r.ok) return state.SkipWithError(r.body.c_str());
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  const double calls = static_cast<double>(us.size());
  state.counters["per_s"] = calls / wall;
  state.counters["cpu_ms"] = (thread_cpu_seconds() - cpu_start) * 1000 / calls;
  state.counters["faults_per_call"] = (process_page_faults() - faults) / calls;
  report_percentiles(state, us);
  state.counters["sync_ms"] = flush_ms(b.dir, size_t{220} * 4120);
  state.counters["vouchers"] = static_cast<double>(state.range(0));
}

void register_all() {
  struct Report {
    const char* name;
    const char* command;
  };
  const Report reports[] = {
      {"LedgerMonthRoundOff", "get_ledger_report"},  {"LedgerMonthCustomer", "get_ledger_report"},
      {"ReceivablesPage", "get_receivables_page"},   {"ReceivablesPagePast", "get_receivables_page"},
      {"PayablesPage", "get_payables_page"},         {"BalanceSheet", "get_balance_sheet"},
      {"Dashboard", "get_dashboard_summary"},        {"TrialBalance", "get_trial_balance"},
      {"Gstr1Month", "get_gstr1_working"},           {"Gstr3bMonth", "get_gstr3b_working"},
  };
  const int64_t sizes[] = {10000, large_book()};
  for (int64_t v : sizes)
    for (const Report& r : reports)
      benchmark::RegisterBenchmark((std::string("UserBookReport/") + r.name).c_str(),
                                   [r](benchmark::State& s) { UserBookReport(s, r.name, r.command); })
          ->Arg(v)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(20)
          ->Teardown(stop_books);
  for (int64_t v : sizes)
    benchmark::RegisterBenchmark("UserBookPost", UserBookPost)
        ->Arg(v)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1000)
        ->Teardown(stop_books);
}

const bool registered = (register_all(), true);

}  // namespace
}  // namespace korva::user_books_bench
