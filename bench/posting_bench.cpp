// Posting on books written as the program writes them (random UUID ids for
// every item, voucher, entry and movement):
//
// PostGstInvoice/M/P: `create_sales_invoice` of ten taxable goods lines
// (builder, engine with the negative-stock check, the bill in the hook, the
// reply) through the dispatcher with JSON as the page calls it, on books of M
// stock movements with P movements per item (M / P items); each call sells ten
// random items, so each carries P movements of history. p50 / p95 of the calls.
//
// PostGstInvoiceWarm/M/W: the same after W untimed postings on the connection
// (below).
//
// Both report `faults_per_call`, the process's page faults over the timed
// calls divided by them: a connection's first touch of each page of its
// cache and of the mapped file is a fault, which is most of what a fresh
// connection on a large book pays beyond a warm one.
//
// PostingLogPages/N: the pages N sales (as above, on a 10k book of its own,
// after one untimed sale) write to the company file's log, read from the
// log's frame headers after each sale and named by the b-tree (table or
// index) that holds each page once the sale is in (`dbstat`). Counters per
// sale: `log_pages`, those of the search indexes (`search_pages`: their docs,
// segments and sizes), pages past the file's old end (`new_pages`) and pages
// taken from the free list (`free_list_pages`); the pages of each b-tree,
// averaged, are printed to stderr, most first. Not a timing: `dbstat` reads
// the whole file twice a sale.
//
// BulkPost/N: `create_vouchers`, the imports' path, posting N vouchers of ten
// stock lines and two entries in one transaction on a 10k book of its own;
// `vouchers_per_s` is N over the whole call, commit included.
//
// The books: vouchers of ten movements, seven purchases to three sales so
// stock stays positive, spread over the year; each voucher debits a customer
// and credits Sales. Written by prepared statements in one transaction, so
// the kept tables and the copies of the voucher's status fill through their
// triggers as a real book's do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bench_books.h"
#include "db/company_db.h"
#include "engine/voucher_engine.h"

namespace korva::posting_bench {
namespace {

using json = nlohmann::json;

struct PostingBooks : SalesBenchCompany {
  std::vector<std::string> items;
  std::string sales;
  double written_seconds = 0;

  PostingBooks(int64_t movements, int64_t per_item)
      : SalesBenchCompany({.name = "Ravi Stores", .group = "Sundry Debtors", .party_type = "CUSTOMER"}) {
    if (customer.empty()) return;
    const auto start = std::chrono::steady_clock::now();
    auto raw = company_file();
    if (!raw) return;
    if (auto written = write(*raw, movements, per_item); !written) {
      failure = written.error().debug();
      return;
    }
    written_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    failure.clear();
  }

  Status write(const db::Connection& conn, int64_t movements, int64_t per_item) {
    sales = TRY(conn.query_text("SELECT id FROM ledgers WHERE name = 'Sales'"));
    const std::string godown = TRY(conn.query_text("SELECT id FROM godowns WHERE is_system = 1"));
    auto txn = TRY(db::Transaction::begin(conn));
    auto item = TRY(conn.prepare("INSERT INTO items (id, company_id, name, hsn_sac, gst_rate_basis_points, unit_id,"
                                 " track_inventory, created_at, updated_at)"
                                 " VALUES (?1, ?2, ?3, '8471', 1800, ?4, 1, 't', 't')"));
    const int64_t item_count = std::max<int64_t>(10, movements / per_item);
    for (int64_t i = 0; i < item_count; ++i) {
      items.push_back(new_uuid_v4());
      const db::Value p[] = {items.back(), company, "Item " + std::to_string(i), pcs};
      TRY_OK(item.bind(p));
      TRY(item.step());
      TRY_OK(item.reset());
    }
    auto voucher = TRY(conn.prepare(
        "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, source,"
        " status, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'MANUAL', 'POSTED', 't', 't')"));
    auto entry = TRY(conn.prepare("INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise,"
                                  " line_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    auto movement = TRY(conn.prepare(
        "INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
        " created_at, godown_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 't', ?7)"));
    std::mt19937_64 rng(63);
    for (int64_t v = 0; v * 10 < movements; ++v) {
      const bool purchase = v % 10 < 7;
      const std::string id = new_uuid_v4();
      const int64_t month = 4 + v % 9;  // April to December 2025
      const std::string date =
          "2025-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "-" + std::to_string(10 + v % 18);
      const db::Value vp[] = {id, company, year, purchase ? "PURCHASE" : "SALES", "GEN/" + std::to_string(v), date};
      TRY_OK(voucher.bind(vp));
      TRY(voucher.step());
      TRY_OK(voucher.reset());
      for (int k = 0; k < 2; ++k) {
        const db::Value ep[] = {new_uuid_v4(), id, k == 0 ? customer : sales, k == 0 ? 100000 : 0,
                                k == 0 ? 0 : 100000, k};
        TRY_OK(entry.bind(ep));
        TRY(entry.step());
        TRY_OK(entry.reset());
      }
      for (int m = 0; m < 10; ++m) {
        const db::Value mp[] = {new_uuid_v4(), id, items[rng() % items.size()], purchase ? "PURCHASE_IN" : "SALE_OUT",
                                purchase ? 10000 : 1000, date, godown};
        TRY_OK(movement.bind(mp));
        TRY(movement.step());
        TRY_OK(movement.reset());
      }
    }
    TRY_OK(txn.commit());
    return conn.exec_script("PRAGMA analysis_limit = 1000; ANALYZE;");
  }
};

// Each book once per run, kept for every row that asks for it, with the
// program started on it and its owner signed in (each row ends by stopping
// the program: stop_books). A row that writes many vouchers asks for a copy
// of its own, so the rows after it find the books as described.
KeptBooks<std::tuple<int64_t, int64_t, int>, PostingBooks>& kept_books() {
  static KeptBooks<std::tuple<int64_t, int64_t, int>, PostingBooks> all;
  return all;
}

PostingBooks& books(int64_t movements, int64_t per_item, int copy = 0) {
  return kept_books().get({movements, per_item, copy},
                          [&] { return std::make_unique<PostingBooks>(movements, per_item); });
}

void stop_books(const benchmark::State&) { kept_books().stop(); }

// Ten random items of the books, ten pieces each at 199.99, as the page sends
// a sale.
json sale_input(PostingBooks& b, std::mt19937_64& rng) {
  json lines = json::array();
  for (int i = 0; i < 10; ++i)
    lines.push_back({{"item_id", b.items[rng() % b.items.size()]}, {"quantity_scaled", 1000}, {"rate_paise", 19999}});
  const json input = {{"financial_year_id", b.year},      {"voucher_date", "2026-01-15"},
                      {"customer_ledger_id", b.customer}, {"place_of_supply", "Maharashtra"},
                      {"status", "POSTED"},               {"lines", lines}};
  return {{"input", input}};
}

void PostGstInvoice(benchmark::State& state) {
  PostingBooks& b = books(state.range(0), state.range(1));
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  std::mt19937_64 rng(7);
  const double faults = process_page_faults();
  time_command_calls(state, [&] { return b.call("create_sales_invoice", sale_input(b, rng)); });
  state.counters["faults_per_call"] = (process_page_faults() - faults) / static_cast<double>(state.iterations());
  state.counters["movements"] = static_cast<double>(state.range(0));
  state.counters["written_s"] = b.written_seconds;
}
// {movements in the books, movements per item}
BENCHMARK(PostGstInvoice)
    ->Args({10'000, 100})
    ->Args({1'000'000, 100})
    ->Args({1'000'000, 10'000})
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Teardown(stop_books);

// PostGstInvoiceWarm/M/W: the same sale on the same books after W more
// postings on the connection, untimed, as a connection the program has kept
// open for a while sees it: the pages a posting touches (the upper levels of
// every index, the kept balances, the items sold) are cached and mapped by
// then. Runs after `PostGstInvoice` on the same books, whose 200 calls it also
// follows; `PostGstInvoice` is the first postings of a fresh connection (each
// row starts the program on its books afresh).
void PostGstInvoiceWarm(benchmark::State& state) {
  PostingBooks& b = books(state.range(0), 100);
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  std::mt19937_64 rng(8);
  for (int64_t i = 0; i < state.range(1); ++i) {
    const Reply r = b.call("create_sales_invoice", sale_input(b, rng));
    if (!r.ok) return state.SkipWithError(r.body.c_str());
  }
  const double faults = process_page_faults();
  time_command_calls(state, [&] { return b.call("create_sales_invoice", sale_input(b, rng)); });
  state.counters["faults_per_call"] = (process_page_faults() - faults) / static_cast<double>(state.iterations());
  state.counters["movements"] = static_cast<double>(state.range(0));
  state.counters["warm_up_postings"] = static_cast<double>(state.range(1));
}
// {movements in the books, postings before the timed ones}
BENCHMARK(PostGstInvoiceWarm)
    ->Args({10'000, 2'000})
    ->Args({1'000'000, 2'000})
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Teardown(stop_books);

// EditGstInvoice/M: one sale of ten items edited over and over on books of M
// movements, ten other random items each time: the edit takes away the sale's
// lines and movements and writes them again, as the page sends it.
void EditGstInvoice(benchmark::State& state) {
  PostingBooks& b = books(state.range(0), 100);
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  std::mt19937_64 rng(9);
  const Reply made = b.call("create_sales_invoice", sale_input(b, rng));
  if (!made.ok) return state.SkipWithError(made.body.c_str());
  const std::string id = json::parse(made.body)["id"];
  time_command_calls(state, [&] {
    json edit = sale_input(b, rng);
    edit["id"] = id;
    return b.call("update_sales_invoice", edit);
  });
  state.counters["movements"] = static_cast<double>(state.range(0));
}
BENCHMARK(EditGstInvoice)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Iterations(50)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Teardown(stop_books);

// The page numbers of the log's committed frames since `from` (the count of
// frames already read when the log's salts, which change when it starts over,
// are still `salts`). A frame is a 24-byte header (the page number first,
// then the file's size in pages on a transaction's last frame, then the
// salts) and a page; the log's own header is 32 bytes.
struct LogFrames {
  uint64_t salts = 0;
  size_t committed = 0;
  std::vector<uint32_t> pages;
};
LogFrames read_log(const std::filesystem::path& log, uint64_t salts, size_t from) {
  const auto be32 = [](const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  };
  std::ifstream in(log, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LogFrames out;
  if (bytes.size() < 32) return out;
  const size_t frame = 24 + be32(&bytes[8]);
  out.salts = (uint64_t{be32(&bytes[16])} << 32) | be32(&bytes[20]);
  if (out.salts != salts) from = 0;
  std::vector<uint32_t> pages;
  for (size_t at = 32; at + frame <= bytes.size(); at += frame) {
    const unsigned char* h = &bytes[at];
    if (((uint64_t{be32(h + 8)} << 32) | be32(h + 12)) != out.salts) break;
    pages.push_back(be32(h));
    if (be32(h + 4) != 0) out.committed = pages.size();
  }
  if (from < out.committed)
    out.pages.assign(pages.begin() + static_cast<ptrdiff_t>(from),
                     pages.begin() + static_cast<ptrdiff_t>(out.committed));
  return out;
}

Result<std::map<int64_t, std::string>> btree_of_pages(const db::Connection& conn) {
  const auto rows = TRY(conn.query_all("SELECT pageno, name FROM dbstat", {},
                                       [](const db::Row& r) -> Result<std::pair<int64_t, std::string>> {
                                         return std::pair{TRY(r.i64(0)), TRY(r.text(1))};
                                       }));
  return std::map<int64_t, std::string>(rows.begin(), rows.end());
}

void PostingLogPages(benchmark::State& state) {
  PostingBooks& b = books(10'000, 100, 2);
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  auto path = company_db_path(b.app.app->paths, b.company);
  if (!path) return state.SkipWithError(path.error().debug().c_str());
  auto raw = b.company_file();
  if (!raw) return state.SkipWithError("company file not opened");
  const std::filesystem::path log = path->string() + "-wal";
  std::mt19937_64 rng(7);
  if (const Reply r = b.call("create_sales_invoice", sale_input(b, rng)); !r.ok)
    return state.SkipWithError(r.body.c_str());
  std::map<std::string, double> by_btree;
  double pages = 0, search = 0, fresh = 0, reused = 0, sales = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < state.range(0); ++i) {
      const LogFrames before = read_log(log, 0, 0);
      const auto owners_before = btree_of_pages(*raw);
      const auto count_before = raw->query_i64("PRAGMA page_count");
      if (!owners_before || !count_before) return state.SkipWithError("the file's pages not read");
      const Reply r = b.call("create_sales_invoice", sale_input(b, rng));
      if (!r.ok) return state.SkipWithError(r.body.c_str());
      const LogFrames written = read_log(log, before.salts, before.committed);
      const auto owners = btree_of_pages(*raw);
      if (!owners) return state.SkipWithError(owners.error().debug().c_str());
      for (const uint32_t page : written.pages) {
        const auto found = owners->find(page);
        const std::string name = found == owners->end() ? "(free list)" : found->second;
        by_btree[name] += 1;
        search += name.find("_search") != std::string::npos;
        fresh += page > *count_before;
        reused += page <= *count_before && !owners_before->contains(page);
      }
      pages += static_cast<double>(written.pages.size());
      sales += 1;
    }
  }
  state.counters["log_pages"] = pages / sales;
  state.counters["search_pages"] = search / sales;
  state.counters["new_pages"] = fresh / sales;
  state.counters["free_list_pages"] = reused / sales;
  std::vector<std::pair<double, std::string>> most;
  for (const auto& [name, n] : by_btree) most.emplace_back(-n, name);
  std::sort(most.begin(), most.end());
  for (const auto& [n, name] : most) std::fprintf(stderr, "%8.2f  %s\n", -n / sales, name.c_str());
}
BENCHMARK(PostingLogPages)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->Teardown(stop_books);

void BulkPost(benchmark::State& state) {
  PostingBooks& b = books(10'000, 100, 1);
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  auto path = company_db_path(b.app.app->paths, b.company);
  if (!path) return state.SkipWithError(path.error().debug().c_str());
  auto conn = open_company_db_file(*path, b.company);
  if (!conn) return state.SkipWithError(conn.error().debug().c_str());
  const PostingScope scope{b.company, "2025-04-01", "2026-03-31", false, false};
  std::mt19937_64 rng(11);
  double vouchers = 0, seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<BulkVoucher> batch(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < batch.size(); ++i) {
      VoucherDraft& d = batch[i].draft;
      d.financial_year_id = b.year;
      d.voucher_type = i % 10 < 7 ? VoucherType::Purchase : VoucherType::Sales;
      d.voucher_date = "2026-02-" + std::to_string(10 + i % 18);
      d.entries = {{b.customer, Money(100000), Money(0), std::nullopt, std::nullopt},
                   {b.sales, Money(0), Money(100000), std::nullopt, std::nullopt}};
      for (int k = 0; k < 10; ++k)
        d.movements.push_back({b.items[rng() % b.items.size()], i % 10 < 7 ? "PURCHASE_IN" : "SALE_OUT",
                               Quantity(i % 10 < 7 ? 10000 : 1000), std::nullopt, std::nullopt, std::nullopt});
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto written = create_vouchers(*conn, scope, batch);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!written) return state.SkipWithError(written.error().debug().c_str());
    vouchers += static_cast<double>(written->size());
  }
  state.counters["vouchers_per_s"] = vouchers / seconds;
}
BENCHMARK(BulkPost)
    ->Arg(2'000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Teardown(stop_books);

}  // namespace
}  // namespace korva::posting_bench
