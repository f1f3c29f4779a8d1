// Posting a 10-line sales voucher on books of growing size, the whole call as
// a command makes it: the JSON arguments through the dispatcher, the company
// gate, the engine (checks, negative stock against the books' movements,
// numbering, inserts, audit row) and the JSON reply.
//
// The books are generated with a fixed seed straight into the company file:
// vouchers of ten movements each, seven purchases to three sales so stock
// stays positive, spread over items that each carry `per_item` movements.
// Each timed call sells 10 random items from the system godown with the
// negative-stock check on, so its cost includes reading those items' stock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "auth/company_gate.h"
#include "auth/session.h"
#include "codec/json_writer.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/company_db.h"
#include "db/master_db.h"
#include "dispatch/dispatcher.h"
#include "engine/voucher_engine.h"

namespace korva::voucher_bench {
namespace {

using json = nlohmann::json;

// The posting command of the features to come (sales, simple vouchers) does
// this much around the engine; here it stands under a manifest name of a
// fresh registry, so the real dispatcher path is measured.
constexpr std::string_view kCommand = "create_sales_invoice";

struct Books {
  std::filesystem::path dir;
  std::unique_ptr<AppState> app;
  std::string company_id, year_id, customer, sales;
  std::vector<std::string> items;
};

Status generate_books(Books& b, const db::Connection& conn, int64_t movements, int64_t per_item) {
  const std::string now = now_rfc3339();
  const std::string unit = TRY(conn.query_text("SELECT id FROM units_of_measure WHERE code = 'PCS'"));
  const std::string godown = TRY(conn.query_text("SELECT id FROM godowns WHERE is_system = 1"));
  b.sales = TRY(conn.query_text("SELECT id FROM ledgers WHERE name = 'Sales'"));
  b.customer = new_uuid_v4();
  TRY(conn.execute("INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
                   " VALUES (?1, ?2, 'Customer', (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'),"
                   " 'CUSTOMER', ?3, ?3)",
                   {b.customer, b.company_id, now}));
  return db::in_transaction(conn, [&]() -> Status {
    auto item = TRY(conn.prepare("INSERT INTO items (id, company_id, name, item_type, gst_rate_type, unit_id,"
                                 " track_inventory, status, created_at, updated_at)"
                                 " VALUES (?1, ?2, ?3, 'GOODS', 'TAXABLE', ?4, 1, 'ACTIVE', ?5, ?5)"));
    const int64_t item_count = std::max<int64_t>(10, movements / per_item);
    for (int64_t i = 0; i < item_count; ++i) {
      b.items.push_back(new_uuid_v4());
      const db::Value p[] = {b.items.back(), b.company_id, "Item " + std::to_string(i), unit, now};
      TRY_OK(item.bind(p));
      TRY(item.step());
      TRY_OK(item.reset());
    }
    auto voucher = TRY(conn.prepare(
        "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, source,"
        " status, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, '2024-06-01', 'MANUAL', 'POSTED', ?6, ?6)"));
    auto movement = TRY(conn.prepare(
        "INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
        " created_at, godown_id) VALUES (?1, ?2, ?3, ?4, ?5, '2024-06-01', ?6, ?7)"));
    std::mt19937_64 rng(19);
    for (int64_t v = 0; v * 10 < movements; ++v) {
      const bool purchase = v % 10 < 7;
      const std::string id = new_uuid_v4();
      const db::Value vp[] = {id, b.company_id, b.year_id, purchase ? "PURCHASE" : "SALES",
                              "GEN/" + std::to_string(v), now};
      TRY_OK(voucher.bind(vp));
      TRY(voucher.step());
      TRY_OK(voucher.reset());
      for (int m = 0; m < 10; ++m) {
        const db::Value mp[] = {new_uuid_v4(), id, b.items[rng() % b.items.size()],
                                purchase ? "PURCHASE_IN" : "SALE_OUT", purchase ? 10000 : 1000, now, godown};
        TRY_OK(movement.bind(mp));
        TRY(movement.step());
        TRY_OK(movement.reset());
      }
    }
    return {};
  });
}

Result<Books> open_books(int64_t movements, int64_t per_item) {
  Books b;
  b.dir = std::filesystem::temp_directory_path() / ("korva-bench-" + new_uuid_v4());
  std::filesystem::create_directories(b.dir);
  b.app = TRY(open_master_db(*resolve_app_paths(b.dir)));
  b.company_id = new_uuid_v4();
  b.year_id = new_uuid_v4();
  const std::string user = new_uuid_v4(), now = now_rfc3339();
  {
    auto m = b.app->master.lock();
    TRY(m->execute("INSERT INTO users (id, username, display_name, role, password_hash, status, created_at,"
                   " updated_at) VALUES (?1, 'asha', 'Asha', 'OWNER', 'x', 'ACTIVE', ?2, ?2)",
                   {user, now}));
    TRY(m->execute("INSERT INTO companies (id, name, is_active, created_at, updated_at) VALUES (?1, 'Bench', 1, ?2, ?2)",
                   {b.company_id, now}));
    TRY(m->execute("INSERT INTO user_company_roles (id, user_id, company_id, role_id, status, created_at, updated_at)"
                   " VALUES (?1, ?2, ?3, 'OWNER', 'ACTIVE', ?4, ?4)",
                   {new_uuid_v4(), user, b.company_id, now}));
    TRY(m->execute("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
                   " VALUES (?1, ?2, '2024-04-01', '2025-03-31', 1, ?3)",
                   {b.year_id, b.company_id, now}));
  }
  const db::Connection conn = TRY(create_company_db_file(b.app->paths, b.company_id));
  TRY_OK(generate_books(b, conn, movements, per_item));
  set_session(Session{user, "asha", "Asha", "OWNER"});
  return b;
}

VoucherDraft sale_draft(const Books& b, const json& in) {
  VoucherDraft d;
  d.financial_year_id = in.at("financial_year_id");
  d.voucher_type = VoucherType::Sales;
  d.voucher_date = in.at("voucher_date");
  int64_t total = 0;
  for (const auto& line : in.at("lines")) {
    const std::string item = line.at("item_id");
    const int64_t qty = line.at("quantity_scaled"), rate = line.at("rate_paise");
    d.inventory_lines.push_back({item, Quantity(qty), Money(rate), Money(0), Rate(0), false});
    d.movements.push_back({item, "SALE_OUT", Quantity(qty)});
    total += qty * rate / 1000;
  }
  d.entries = {{b.customer, Money(total), Money(0)}, {b.sales, Money(0), Money(total)}};
  return d;
}

PostingScope scope_of(const std::string& company_id) { return {company_id, "2024-04-01", "2025-03-31", false, false}; }

// The stand-in command: arguments as JSON, the gate, the engine, the reply.
Reply post_sale(const Books& b, const ManagedState& ms, const Payload& p) {
  const std::string company_id = p.value.at("companyId");
  auto conn = open_company_db(*ms.app, company_id);
  if (!conn) return Reply::failure(conn.error().message());
  auto v = create_voucher(*conn, scope_of(company_id), sale_draft(b, p.value.at("input")));
  if (!v) return Reply::failure(v.error().message());
  return Reply::success(codec::encode_json(*v));
}

void report(benchmark::State& state, std::vector<double>& micros, const std::string& name) {
  std::sort(micros.begin(), micros.end());
  if (micros.empty()) return;
  state.counters[name + "_p50_us"] = micros[micros.size() / 2];
  state.counters[name + "_p95_us"] = micros[micros.size() * 95 / 100];
}

// Each iteration posts one voucher through the dispatcher (the gate opens the
// company file, as every command does today) and one straight to the engine
// on a connection kept open: the difference is the gate's cost.
void PostTenLineVoucher(benchmark::State& state) {
  auto books = open_books(state.range(0), state.range(1));
  if (!books) {
    state.SkipWithError(books.error().debug().c_str());
    return;
  }
  Registry registry;
  registry.set_handler(kCommand, [&](const ManagedState& ms, const Payload& p) { return post_sale(*books, ms, p); });
  const ManagedState ms{books->app.get(), nullptr};
  auto kept = open_company_db(*books->app, books->company_id);
  if (!kept) {
    state.SkipWithError(kept.error().debug().c_str());
    return;
  }
  std::mt19937_64 rng(7);
  auto args = [&] {
    json lines = json::array();
    for (int i = 0; i < 10; ++i)
      lines.push_back({{"item_id", books->items[rng() % books->items.size()]},
                       {"quantity_scaled", 1000},
                       {"rate_paise", 12500}});
    return json{{"companyId", books->company_id},
                {"input", {{"financial_year_id", books->year_id}, {"voucher_date", "2024-07-01"}, {"lines", lines}}}};
  };
  std::vector<double> command, engine;
  for (auto _ : state) {
    const json a = args();
    auto start = std::chrono::steady_clock::now();
    auto reply = dispatch_invoke(registry, ms, kCommand, Payload::object(a));
    command.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!reply || !reply->ok) {
      state.SkipWithError(reply ? reply->body.c_str() : "not dispatched");
      break;
    }
    const json b = args();
    start = std::chrono::steady_clock::now();
    auto v = create_voucher(*kept, scope_of(books->company_id), sale_draft(*books, b.at("input")));
    benchmark::DoNotOptimize(codec::encode_json(*v));
    engine.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report(state, command, "command");
  report(state, engine, "kept");
  kept = db::Connection();
  clear_session();
  books->app.reset();
  std::filesystem::remove_all(books->dir);
}
// {movements in the books, movements per item}
BENCHMARK(PostTenLineVoucher)
    ->Args({10'000, 100})
    ->Args({100'000, 100})
    ->Args({1'000'000, 100})
    ->Args({1'000'000, 10'000})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva::voucher_bench
