// Random trading and stock books, the same every time for one seed, planted
// straight into a company file for the differential tests of the stock,
// MIS and marketplace reports: items of every status and tracking flag,
// godowns besides the system one, batches, party and other ledgers, and
// vouchers of several types and statuses carrying ledger entries, inventory
// lines and movements (of the ten known types and one unknown), with ties in
// every order column a report sorts by (dates, created_at, line orders), and
// marketplace records pointing at them (some twice, some by two sources).
//
//   auto books = plant_stock_books(conn, company_id, {.seed = 3});
//
// Foreign keys are off while planting: marketplace records name an import
// session that need not exist.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "support/random_books.h"

namespace korva::testing {

struct StockBooksSpec {
  uint64_t seed = 1;
  int items = 8;
  int vouchers = 150;
  int marketplace_records = 60;
};

struct StockBooks {
  std::vector<std::string> items;     // every item planted, in plan order
  std::vector<std::string> godowns;   // the system godown first
  std::vector<std::string> batches;
  std::vector<std::string> vouchers;  // in plan order
};

namespace stock_books_detail {

inline std::string day(int offset) {
  using namespace random_books_detail;
  return day_text(parse_day("2024-04-01") + std::chrono::days(offset));
}

}  // namespace stock_books_detail

inline Result<StockBooks> plant_stock_books(const db::Connection& conn, const std::string& company_id,
                                            const StockBooksSpec& spec) {
  using random_books_detail::Draw;
  using stock_books_detail::day;
  Draw draw{spec.seed};
  StockBooks books;
  const std::string at = "2024-04-01T00:00:00Z";
  auto pick = [&](const auto& list) { return list[static_cast<size_t>(draw.below(std::ssize(list)))]; };
  auto maybe = [&](int one_in) { return draw.below(one_in) == 0; };

  TRY_OK(conn.exec_script("PRAGMA foreign_keys = OFF"));
  auto txn = TRY(db::Transaction::begin(conn));
  books.godowns.push_back(TRY(conn.query_text("SELECT id FROM godowns WHERE is_system = 1")));
  for (int g = 0; g < 2; ++g) {
    books.godowns.push_back("sg" + std::to_string(g));
    TRY(conn.execute("INSERT INTO godowns (id, company_id, name, status, is_system, created_at)"
                     " VALUES (?1, ?2, ?3, 'ACTIVE', 0, ?4)",
                     {books.godowns.back(), company_id, "Godown " + std::to_string(g), at}));
  }
  const std::string unit = TRY(conn.query_text("SELECT id FROM units_of_measure WHERE code = 'PCS'"));
  for (int i = 0; i < spec.items; ++i) {
    books.items.push_back("si" + std::to_string(i));
    TRY(conn.execute("INSERT INTO items (id, company_id, name, unit_id, track_inventory, opening_qty_milli,"
                     " opening_value_paise, status, created_at, updated_at)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)",
                     {books.items.back(), company_id, std::string(i % 2 ? "item " : "Item ") + std::to_string(100 - i),
                      unit, maybe(6) ? 0 : 1, maybe(3) ? 0 : draw.below(30000), draw.below(90000),
                      maybe(6) ? "INACTIVE" : "ACTIVE", at}));
    for (int b = 0; b < 2; ++b) {
      books.batches.push_back(books.items.back() + "b" + std::to_string(b));
      TRY(conn.execute("INSERT INTO item_batches (id, company_id, item_id, batch_number, opening_qty_milli,"
                       " created_at) VALUES (?1, ?2, ?3, ?4, 5000, ?5)",
                       {books.batches.back(), company_id, books.items.back(), "B" + books.batches.back(), at}));
    }
  }
  // The seeded Sales, Purchase and Cash, and ledgers of every party type.
  std::vector<std::string> ledgers;
  for (const char* name : {"Sales", "Purchase", "Cash"})
    ledgers.push_back(TRY(conn.query_text("SELECT id FROM ledgers WHERE name = ?1", {name})));
  const char* party_types[] = {"CUSTOMER", "SUPPLIER", "BOTH", "NONE", "NONE"};
  for (int l = 0; l < 5; ++l) {
    ledgers.push_back("sl" + std::to_string(l));
    TRY(conn.execute("INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
                     " VALUES (?1, ?2, ?3, (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'), ?4, ?5, ?5)",
                     {ledgers.back(), company_id, "Ledger " + std::to_string(l), party_types[l], at}));
  }
  const char* voucher_types[] = {"SALES", "SALES", "PURCHASE", "PURCHASE", "JOURNAL", "STOCK_JOURNAL",
                                 "CREDIT_NOTE"};
  const char* statuses[] = {"POSTED", "POSTED", "POSTED", "POSTED", "DRAFT", "CANCELLED"};
  const char* movement_types[] = {"PURCHASE_IN",   "SALE_OUT",      "SALES_RETURN_IN", "PURCHASE_RETURN_OUT",
                                  "TRANSFER_IN",   "ADJUSTMENT_IN", "PRODUCTION_IN",   "TRANSFER_OUT",
                                  "ADJUSTMENT_OUT", "CONSUMPTION_OUT", "SCRAPPED"};
  const char* created[] = {"2024-04-01T09:00:00Z", "2024-04-01T10:00:00Z", "2024-04-01T10:00:00Z"};
  for (int v = 0; v < spec.vouchers; ++v) {
    const std::string id = "sv" + std::to_string(v);
    const int date = static_cast<int>(draw.below(120));
    books.vouchers.push_back(id);
    TRY(conn.execute("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                     " voucher_date, narration, reference_number, status, created_at, updated_at)"
                     " VALUES (?1, ?2, 'fy', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)",
                     {id, company_id, pick(voucher_types), "N" + std::to_string(1000 - v), day(date),
                      maybe(2) ? db::Value("narration " + std::to_string(v)) : db::Value(),
                      maybe(2) ? db::Value("ref " + std::to_string(v)) : db::Value(), pick(statuses), at}));
    const int64_t entries = draw.below(5);
    for (int64_t e = 0; e < entries; ++e) {
      const bool debit = maybe(2);
      const int64_t amount = 1 + draw.below(100000);
      TRY(conn.execute("INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, line_order)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                       {id + "e" + std::to_string(e), id, pick(ledgers), debit ? amount : 0, debit ? 0 : amount,
                        draw.below(3)}));
    }
    const int64_t lines = draw.below(3);
    for (int64_t l = 0; l < lines; ++l)
      TRY(conn.execute("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise,"
                       " amount_paise, line_order) VALUES (?1, ?2, ?3, 1000, ?4, ?5, ?6)",
                       {id + "l" + std::to_string(l), id, books.items[static_cast<size_t>(draw.below(3))],
                        draw.below(5000), draw.below(50000), draw.below(2)}));
    const int64_t moves = draw.below(4);
    for (int64_t m = 0; m < moves; ++m)
      TRY(conn.execute("INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled,"
                       " movement_date, created_at, reference, godown_id, batch_id)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                       {id + "m" + std::to_string(m), id, pick(books.items), pick(movement_types),
                        1 + draw.below(9000), day(date + static_cast<int>(draw.below(3))), pick(created),
                        maybe(4) ? db::Value("mref " + std::to_string(m)) : db::Value(), pick(books.godowns),
                        maybe(3) ? db::Value(pick(books.batches)) : db::Value()}));
  }
  // Each movement carries its voucher's line of its item in order, as the
  // company migration links books written before movements named their line.
  TRY(conn.execute(
      "UPDATE inventory_movements SET inventory_line_id = matched.line_id FROM ("
      " SELECT mv.id AS movement_id, ln.id AS line_id"
      " FROM (SELECT id, voucher_id, item_id,"
      "  ROW_NUMBER() OVER (PARTITION BY voucher_id, item_id ORDER BY rowid) AS n FROM inventory_movements) mv"
      " JOIN (SELECT id, voucher_id, item_id,"
      "  ROW_NUMBER() OVER (PARTITION BY voucher_id, item_id ORDER BY line_order, rowid) AS n"
      "  FROM voucher_inventory_lines) ln"
      " ON ln.voucher_id = mv.voucher_id AND ln.item_id = mv.item_id AND ln.n = mv.n) AS matched"
      " WHERE inventory_movements.id = matched.movement_id"));
  const char* sources[] = {"AMAZON", "FLIPKART", "MEESHO"};
  for (int r = 0; r < spec.marketplace_records; ++r)
    TRY(conn.execute("INSERT INTO ecommerce_normalized_records (id, company_id, import_session_id, source,"
                     " record_type, order_reference, order_date, external_sku, quantity_scaled, taxable_value_paise,"
                     " posted_voucher_id, created_at)"
                     " VALUES (?1, ?2, 'session', ?3, 'ORDER', 'o', '2024-04-01', 'sku', 1000, 100, ?4, ?5)",
                     {"sr" + std::to_string(r), company_id, pick(sources),
                      maybe(5) ? db::Value() : db::Value(books.vouchers[static_cast<size_t>(draw.below(spec.vouchers))]),
                      at}));
  TRY_OK(txn.commit());
  TRY_OK(conn.exec_script("PRAGMA foreign_keys = ON"));
  return books;
}

}  // namespace korva::testing
