// A trading company's five years of books as a user's file holds them, for the
// benchmarks of whole-book reports and of posting: every voucher written by
// the program's own operations (the sales and purchase invoices through their
// builders and the engine, the receipts and payments with their bill-wise
// settlements), so every id is a random UUID, every invoice opens its bill,
// every settlement closes one, and each kept table, search doc and audit row
// is what a user's posting leaves. The data folder is on disk (TMPDIR) and the
// company file keeps its write-ahead log with full sync, as a user's does.
//
// The books, for V vouchers dated 2021-04-01 .. 2026-03-31 in the order they
// were entered (five financial years):
//   45% sales invoices of one to five goods lines (GST at the item's rate,
//       intrastate or to another state by the party's state, the total rounded
//       to the rupee), to 2,000 customers of whom a few buy far more often;
//   15% purchase invoices of one to five lines from 300 suppliers;
//   27% receipts settling a customer's oldest open bills (one to three, the
//       last sometimes in part), 9% payments to suppliers likewise;
//    4% journals of expenses paid in cash.
// 2,000 stock items in eight HSN codes at four rates, with an opening stock no
// sale runs out of. At 500k vouchers that is about 1.9M entries, 0.8M stock
// movements and 0.6M bill rows, about the shape of a busy trader's five years.
//
// Writing 500k vouchers takes some tens of minutes. With
// KORVA_BENCH_BOOK_CACHE=<dir> the finished data folder is kept there
// (user-books-<V>) and later runs copy it instead of writing it again; a build
// of newer migrations upgrades the copy when it opens it (untimed).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands/vouchers/document_gate.h"
#include "commands/purchase/purchase_invoice.h"
#include "commands/sales/sales_invoice.h"
#include "commands/vouchers/simple_voucher.h"
#include "core/uuid.h"
#include "db/company_db.h"
#include "db/sqlite.h"

struct UserBooks {
  static constexpr int kCustomers = 2000, kSuppliers = 300, kItems = 2000, kExpenses = 10;
  static constexpr const char* kFirstDay = "2021-04-01";
  static constexpr int kDays = 1826;  // to 2026-03-31

  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("korva-bench-" + korva::new_uuid_v4());
  korva::SetupOutcome app;
  std::string company;
  std::string failure = "books not written";
  double written_seconds = 0;  // 0 when copied from the cache
  std::string last_year;       // 2025-26, the year new postings go into
  std::string round_off, busiest_customer, busiest_supplier, bank;
  std::vector<std::string> items, customers, suppliers;

  explicit UserBooks(int64_t vouchers) {
    const char* cache_root = std::getenv("KORVA_BENCH_BOOK_CACHE");
    const std::filesystem::path cached =
        cache_root ? std::filesystem::path(cache_root) / ("user-books-" + std::to_string(vouchers))
                   : std::filesystem::path();
    std::error_code ec;
    if (!cached.empty() && std::filesystem::exists(cached / "complete", ec)) {
      std::filesystem::copy(cached, dir, std::filesystem::copy_options::recursive, ec);
      if (ec) {
        failure = "copying the kept books: " + ec.message();
        return;
      }
      if (!open_folder() || !read_masters()) return;
      failure.clear();
      return;
    }
    std::filesystem::create_directories(dir);
    const auto start = std::chrono::steady_clock::now();
    if (!open_folder()) return;
    if (!sign_in_bench_owner(app)) return;
    if (auto written = write(vouchers); !written) {
      failure = written.error().debug();
      return;
    }
    written_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!read_masters()) return;
    failure.clear();
    if (!cached.empty()) keep_in_cache(cached);
  }
  UserBooks(const UserBooks&) = delete;
  UserBooks& operator=(const UserBooks&) = delete;
  ~UserBooks() {
    korva::clear_session();
    app = korva::SetupOutcome();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  korva::Reply call(std::string_view command, nlohmann::json args) {
    args["companyId"] = company;
    auto reply = korva::dispatch_invoke(korva::command_registry(), app.managed(), command,
                                        korva::Payload::object(std::move(args)));
    return reply ? *reply : korva::Reply::failure("no such command");
  }

  // Signs the owner in again (another book may have signed its own in).
  void sign_in() { sign_in_owner_again(app); }

  std::optional<korva::db::Connection> company_file() {
    auto path = korva::company_db_path(app.app->paths, company);
    if (!path) return std::nullopt;
    auto raw = korva::db::Connection::open_configured(*path, korva::db::kOpenReadWrite);
    if (!raw) return std::nullopt;
    return std::move(*raw);
  }

 private:
  bool open_folder() {
    auto set = korva::setup_app(dir);
    if (!set || !set->app) {
      failure = "data folder not opened";
      return false;
    }
    app = std::move(*set);
    auto m = app.app->master.lock();
    if (auto c = m->query_text("SELECT id FROM companies")) company = *c;
    return true;
  }

  // The masters the rows name, read back by their kind and order of writing.
  bool read_masters() {
    sign_in();
    auto raw = company_file();
    if (!raw) return (failure = "company file not opened", false);
    const auto ids = [&](const char* sql) {
      auto rows = raw->query_all(sql, {}, [](const korva::db::Row& r) { return r.text(0); });
      return rows ? *rows : std::vector<std::string>{};
    };
    items = ids("SELECT id FROM items ORDER BY rowid");
    customers = ids("SELECT id FROM ledgers WHERE party_type = 'CUSTOMER' ORDER BY rowid");
    suppliers = ids("SELECT id FROM ledgers WHERE party_type = 'SUPPLIER' ORDER BY rowid");
    const auto one = [&](const char* sql) { return raw->query_text(sql).value_or(""); };
    round_off = one("SELECT id FROM ledgers WHERE name = 'Round Off'");
    bank = one("SELECT id FROM ledgers WHERE name = 'Current Account'");
    {
      auto m = app.app->master.lock();
      last_year = m->query_text("SELECT id FROM financial_years WHERE start_date = '2025-04-01'").value_or("");
    }
    if (items.size() != kItems || customers.size() != kCustomers || round_off.empty() || last_year.empty())
      return (failure = "the books' masters were not found", false);
    busiest_customer = customers.front();
    busiest_supplier = suppliers.front();
    return true;
  }

  void keep_in_cache(const std::filesystem::path& cached) {
    {
      auto raw = company_file();
      if (!raw || !raw->exec_script("PRAGMA wal_checkpoint(TRUNCATE)")) return;
    }
    std::error_code ec;
    std::filesystem::remove_all(cached, ec);
    std::filesystem::create_directories(cached.parent_path(), ec);
    std::filesystem::copy(dir, cached, std::filesystem::copy_options::recursive, ec);
    if (!ec) std::ofstream(cached / "complete") << "written in " << written_seconds << " s\n";
  }

  struct Bill {
    std::string id;
    int64_t open = 0;
  };
  // Each party's open bills, oldest first, and the parties that have some.
  struct OpenBills {
    std::vector<std::deque<Bill>> of;
    std::vector<size_t> with;
    std::vector<char> listed;
    explicit OpenBills(size_t parties) : of(parties), listed(parties, 0) {}
    void add(size_t party, Bill b) {
      of[party].push_back(std::move(b));
      if (!listed[party]) listed[party] = 1, with.push_back(party);
    }
    void drop_if_settled(size_t at) {
      const size_t party = with[at];
      if (!of[party].empty()) return;
      listed[party] = 0;
      with[at] = with.back();
      with.pop_back();
    }
  };

  korva::Status write(int64_t vouchers) {
    using namespace korva;
    // The company, in Maharashtra with a GSTIN, and its five years.
    const Reply made = call_master("create_company", {{"input", {{"name", "Sahyadri Traders"}, {"fy_start_year", 2021}}}});
    if (!made.ok) return validation_error(made.body);
    company = nlohmann::json::parse(made.body)["id"];
    std::vector<std::pair<std::string, std::string>> years;  // id, start
    {
      auto m = app.app->master.lock();
      TRY(m->execute("UPDATE companies SET state = 'Maharashtra', gstin = '27AAACS1234A1Z5' WHERE id = ?1", {company}));
      for (int y = 2022; y <= 2025; ++y)
        TRY(m->execute("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed,"
                       " created_at) VALUES (?1, ?2, ?3, ?4, 0, 0, ?5)",
                       {new_uuid_v4(), company, std::to_string(y) + "-04-01", std::to_string(y + 1) + "-03-31",
                        std::string("2021-04-01T00:00:00Z")}));
      TRY(m->execute("UPDATE financial_years SET is_current = (start_date = '2025-04-01') WHERE company_id = ?1",
                     {company}));
      years = TRY(m->query_all("SELECT id, start_date FROM financial_years WHERE company_id = ?1 ORDER BY start_date",
                               {company}, [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
                                 return std::pair{TRY(r.text(0)), TRY(r.text(1))};
                               }));
    }
    sign_in();
    auto raw_opt = company_file();
    if (!raw_opt) return db_error("company file not opened");
    const db::Connection& conn = *raw_opt;
    // Room for the pages the writing touches: only the writing is faster.
    TRY_OK(conn.exec_script("PRAGMA cache_size = -1048576"));

    std::mt19937_64 rng(116);
    const auto below = [&](uint64_t n) { return static_cast<size_t>(rng() % n); };
    static constexpr const char* kStates[] = {"Maharashtra", "Maharashtra", "Maharashtra", "Karnataka", "Gujarat"};
    std::vector<std::string> customer_ids, supplier_ids, customer_states, supplier_states, expense_ids;
    std::string cash;
    {
      auto txn = TRY(db::Transaction::begin(conn));
      for (int i = 0; i < kCustomers + kSuppliers; ++i) {
        const bool customer = i < kCustomers;
        const std::string state = kStates[below(5)];
        const bool registered = below(2) == 0;
        const std::string id = new_uuid_v4();
        TRY(conn.execute(
            "INSERT INTO ledgers (id, company_id, name, group_id, party_type, gstin, state, created_at, updated_at)"
            " VALUES (?1, ?2, ?3, (SELECT id FROM account_groups WHERE name = ?4), ?5, ?6, ?7, ?8, ?8)",
            {id, company, (customer ? "Customer " : "Supplier ") + std::to_string(i), customer ? "Sundry Debtors"
                                                                                               : "Sundry Creditors",
             customer ? "CUSTOMER" : "SUPPLIER",
             registered ? db::Value(std::string(state == "Maharashtra" ? "27" : state == "Karnataka" ? "29" : "24") +
                                    "AABCT" + std::to_string(1000 + i % 9000) + "K1Z5")
                        : db::Value(),
             state, std::string("2021-04-01T00:00:00Z")}));
        (customer ? customer_ids : supplier_ids).push_back(id);
        (customer ? customer_states : supplier_states).push_back(state);
      }
      TRY(conn.execute("INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
                       " VALUES (?1, ?2, 'Current Account', (SELECT id FROM account_groups WHERE name = 'Bank Accounts'),"
                       " 'NONE', ?3, ?3)",
                       {new_uuid_v4(), company, std::string("2021-04-01T00:00:00Z")}));
      for (int i = 0; i < kExpenses; ++i) {
        expense_ids.push_back(new_uuid_v4());
        TRY(conn.execute("INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
                         " VALUES (?1, ?2, ?3, (SELECT id FROM account_groups WHERE name = 'Indirect Expenses'),"
                         " 'NONE', ?4, ?4)",
                         {expense_ids.back(), company, "Expense " + std::to_string(i),
                          std::string("2021-04-01T00:00:00Z")}));
      }
      static constexpr int64_t kRates[] = {500, 1200, 1800, 2800};
      const std::string pcs = TRY(conn.query_text("SELECT id FROM units_of_measure WHERE code = 'PCS'"));
      for (int i = 0; i < kItems; ++i) {
        items.push_back(new_uuid_v4());
        TRY(conn.execute("INSERT INTO items (id, company_id, name, hsn_sac, gst_rate_basis_points, unit_id,"
                         " track_inventory, opening_qty_milli, opening_value_paise, created_at, updated_at)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, 1000000000, 100000000000, ?7, ?7)",
                         {items.back(), company, "Item " + std::to_string(i), std::to_string(8400 + i % 8),
                          kRates[i % 4], pcs, std::string("2021-04-01T00:00:00Z")}));
      }
      cash = TRY(conn.query_text("SELECT id FROM ledgers WHERE name = 'Cash'"));
      bank = TRY(conn.query_text("SELECT id FROM ledgers WHERE name = 'Current Account'"));
      TRY_OK(txn.commit());
    }

    std::vector<DocumentScope> scopes;
    for (const auto& [id, start] : years) scopes.push_back(TRY(read_document_scope(*app.app, company, id)));
    const auto year_of = [&](const std::string& date) {
      size_t y = 0;
      while (y + 1 < years.size() && date >= years[y + 1].second) ++y;
      return y;
    };
    // A few customers buy far more often than the rest: the square of a
    // uniform draw leans to the first.
    const auto skewed = [&](size_t n) {
      const double u = static_cast<double>(rng() % 1000000) / 1e6;
      return std::min(n - 1, static_cast<size_t>(u * u * static_cast<double>(n)));
    };
    const auto lines_of = [&](int64_t qty_from, int64_t qty_spread) {
      std::vector<size_t> picked;
      const size_t n = 1 + below(5);
      while (picked.size() < n) {
        const size_t item = below(kItems);
        if (std::find(picked.begin(), picked.end(), item) == picked.end()) picked.push_back(item);
      }
      std::vector<std::tuple<std::string, int64_t, int64_t>> out;
      for (size_t item : picked)
        out.emplace_back(items[item], (qty_from + static_cast<int64_t>(below(qty_spread))) * 1000,
                         10000 + static_cast<int64_t>(below(490000)));
      return out;
    };

    OpenBills sale_bills(kCustomers), purchase_bills(kSuppliers);
    const auto first = std::chrono::sys_days(std::chrono::year_month_day(std::chrono::year(2021), std::chrono::April,
                                                                         std::chrono::day(1)));
    const auto started = std::chrono::steady_clock::now();
    constexpr int64_t kBatch = 1000;
    std::optional<db::Transaction> txn;
    for (int64_t i = 0; i < vouchers; ++i) {
      if (i % kBatch == 0) {
        if (txn) TRY_OK(txn->commit());
        txn.emplace(TRY(db::Transaction::begin(conn)));
        if (i > 0 && i % 50000 == 0)
          std::fprintf(stderr, "user books: %lld of %lld vouchers, %.0f s\n", static_cast<long long>(i),
                       static_cast<long long>(vouchers),
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
      }
      const std::chrono::year_month_day ymd(first + std::chrono::days(i * kDays / vouchers));
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                    static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
      const size_t y = year_of(date);
      const DocumentScope& scope = scopes[y];
      const std::string& year_id = years[y].first;
      size_t kind = below(100);
      OpenBills& settle_from = kind < 87 ? sale_bills : purchase_bills;
      if (kind >= 60 && kind < 96 && settle_from.with.empty()) kind = kind < 87 ? 0 : 45;
      if (kind < 45) {
        NewSalesInvoiceInput in;
        const size_t party = skewed(kCustomers);
        in.financial_year_id = year_id;
        in.voucher_date = date;
        in.customer_ledger_id = customer_ids[party];
        in.place_of_supply = customer_states[party];
        in.status = "POSTED";
        for (auto& [item, qty, rate] : lines_of(1, 10)) in.lines.push_back({item, Quantity(qty), Money(rate)});
        auto r = create_sales_invoice_impl(conn, scope, in, std::nullopt);
        if (!r) return failed(i, r.error());
        if (r->bill_id) sale_bills.add(party, {*r->bill_id, r->grand_total_paise.paise()});
      } else if (kind < 60) {
        NewPurchaseInvoiceInput in;
        const size_t party = skewed(kSuppliers);
        in.financial_year_id = year_id;
        in.voucher_date = date;
        in.supplier_ledger_id = supplier_ids[party];
        in.place_of_supply = "Maharashtra";
        in.supplier_invoice_number = "PI-" + std::to_string(i);
        in.supplier_invoice_date = date;
        in.status = "POSTED";
        for (auto& [item, qty, rate] : lines_of(5, 20)) in.lines.push_back({item, Quantity(qty), Money(rate)});
        auto r = create_purchase_invoice_impl(conn, scope, in, std::nullopt);
        if (!r) return failed(i, r.error());
        if (r->bill_id) purchase_bills.add(party, {*r->bill_id, r->grand_total_paise.paise()});
      } else if (kind < 96) {
        // The party's oldest bills, the last sometimes in part.
        const bool receipt = kind < 87;
        const size_t at = below(settle_from.with.size());
        const size_t party = settle_from.with[at];
        auto& open = settle_from.of[party];
        NewSimpleVoucherInput in;
        in.voucher_type = receipt ? "RECEIPT" : "PAYMENT";
        in.financial_year_id = year_id;
        in.voucher_date = date;
        int64_t total = 0;
        const size_t bills = 1 + below(3);
        for (size_t k = 0; k < bills && !open.empty(); ++k) {
          Bill& b = open.front();
          const bool part = k + 1 == bills && below(4) == 0 && b.open > 1;
          const int64_t paid = part ? b.open / 2 : b.open;
          in.allocations.push_back({b.id, Money(paid)});
          total += paid;
          b.open -= paid;
          if (b.open == 0) open.pop_front();
        }
        const std::string& party_id = receipt ? customer_ids[party] : supplier_ids[party];
        in.entries = {{receipt ? bank : party_id, Money(total), Money(0)},
                      {receipt ? party_id : bank, Money(0), Money(total)}};
        auto r = create_simple_voucher_impl(conn, company, YearWindow{scope.year_start, scope.year_end, false}, in);
        if (!r) return failed(i, r.error());
        settle_from.drop_if_settled(at);
      } else {
        NewSimpleVoucherInput in;
        in.voucher_type = "JOURNAL";
        in.financial_year_id = year_id;
        in.voucher_date = date;
        const int64_t paise = 10000 + static_cast<int64_t>(below(5000000));
        in.entries = {{expense_ids[below(kExpenses)], Money(paise), Money(0)}, {cash, Money(0), Money(paise)}};
        auto r = create_simple_voucher_impl(conn, company, YearWindow{scope.year_start, scope.year_end, false}, in);
        if (!r) return failed(i, r.error());
      }
    }
    if (txn) TRY_OK(txn->commit());
    return conn.exec_script("PRAGMA optimize");
  }

  korva::Status failed(int64_t at, const korva::AppError& e) {
    return korva::db_error("voucher " + std::to_string(at) + ": " + e.debug());
  }

  korva::Reply call_master(std::string_view command, nlohmann::json args) {
    auto reply = korva::dispatch_invoke(korva::command_registry(), app.managed(), command,
                                        korva::Payload::object(std::move(args)));
    return reply ? *reply : korva::Reply::failure("no such command");
  }
};
