// Books for the voucher engine's tests: the company of BooksTest with its
// seeded ledgers (Cash, Sales, Purchase, ...) and system godown "Main
// Location", a financial year 2024-25 in the master database, an item "Pen"
// counted in PCS, and drafts small enough to read in the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/voucher_engine.h"
#include "engine/voucher_store.h"
#include "support/books_fixture.h"

namespace korva::testing {


class EngineTest : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    year_id = new_uuid_v4();
    app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
             " VALUES (?1, ?2, '2024-04-01', '2025-03-31', 1, ?3)",
             {year_id, company_id, now_rfc3339()});
    conn = company_db();
    cash = ledger_id("Cash");
    sales = ledger_id("Sales");
    pen = add_item("Pen");
    main_godown = *text("SELECT id FROM godowns WHERE is_system = 1");
  }

  PostingScope scope(bool allow_negative_stock = false) {
    return {company_id, "2024-04-01", "2025-03-31", false, allow_negative_stock};
  }

  std::string add_item(const std::string& name, int64_t opening_milli = 0) {
    return create_item(name, {{"unit_id", unit_id("PCS")},
                              {"track_inventory", true},
                              {"opening_qty_milli", opening_milli}})["id"];
  }

  std::string add_godown(const std::string& name) {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO godowns (id, company_id, name, status, is_system, created_at) VALUES (?1, ?2, ?3, 'ACTIVE', 0, ?4)",
         {id, company_id, name, now_rfc3339()});
    return id;
  }

  // A balanced journal: Cash debited, Sales credited.
  VoucherDraft journal(int64_t paise = 150000, const std::string& type = "JOURNAL") {
    VoucherDraft d;
    d.financial_year_id = year_id;
    d.voucher_type = codec::enum_from_name<VoucherType>(type).value();
    d.voucher_date = "2024-05-10";
    d.entries = {{cash, Money(paise), Money(0), "cash in", std::nullopt},
                 {sales, Money(0), Money(paise), std::nullopt, std::nullopt}};
    return d;
  }

  // One movement of the item, and nothing else.
  VoucherDraft stock(const std::string& movement_type, int64_t milli, const std::string& item = "",
                     std::optional<std::string> godown = std::nullopt) {
    VoucherDraft d;
    d.financial_year_id = year_id;
    d.voucher_type = VoucherType::StockJournal;
    d.voucher_date = "2024-05-10";
    d.movements = {{item.empty() ? pen : item, movement_type, Quantity(milli), std::nullopt, godown, std::nullopt}};
    return d;
  }

  Voucher post(const VoucherDraft& d, bool allow_negative_stock = false) {
    auto v = create_voucher(conn, scope(allow_negative_stock), d);
    EXPECT_TRUE(v.has_value()) << v.error().debug();
    return v ? *v : Voucher{};
  }

  std::string refusal(const VoucherDraft& d, const PostingScope& s) {
    auto v = create_voucher(conn, s, d);
    EXPECT_FALSE(v.has_value());
    return v ? std::string("(created)") : v.error().message();
  }
  std::string refusal(const VoucherDraft& d) { return refusal(d, scope()); }

  // Rows of every table a posting writes.
  int64_t written_rows() {
    return count("SELECT (SELECT COUNT(*) FROM vouchers) + (SELECT COUNT(*) FROM voucher_entries)"
                 " + (SELECT COUNT(*) FROM voucher_inventory_lines) + (SELECT COUNT(*) FROM inventory_movements)"
                 " + (SELECT COUNT(*) FROM voucher_sequences) + (SELECT COUNT(*) FROM team_idempotency_requests)"
                 " + (SELECT COUNT(*) FROM audit_log WHERE entity_type = 'VOUCHER')");
  }

  std::string year_id;
  db::Connection conn;
  std::string cash, sales, pen, main_godown;
};

}  // namespace korva::testing
