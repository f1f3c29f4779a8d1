// The planner's choices over large books: with the statistics the company
// opening keeps, a month of the day book or of a ledger is found by the
// voucher date, never by walking every voucher or entry (the company key has
// one value per file and selects nothing).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "auth/company_gate.h"
#include "db/company_connections.h"
#include "support/big_books.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

std::vector<std::string> plan(const db::Connection& conn, const std::string& sql,
                              const std::vector<db::Value>& params) {
  auto rows = conn.query_all("EXPLAIN QUERY PLAN " + sql, std::span<const db::Value>(params), [](const db::Row& r) { return r.text(3); });
  EXPECT_TRUE(rows) << rows.error().debug();
  return rows ? *rows : std::vector<std::string>{};
}

// A company of `app` whose file holds write_big_books' books, with a
// connection to the file left open for the test's own writes and plans.
struct BigBooksFile {
  std::string company;
  db::Connection raw;
};

Result<BigBooksFile> big_books_file(TestApp& app, const BigBooks& books) {
  const std::string owner = app.log_in_new_owner();
  std::string company = app.add_company({.name = "Big Books", .with_file = true, .owner = owner});
  db::Connection raw = TRY(db::Connection::open_configured(app.company_file(company), db::kOpenReadWrite));
  TRY_OK(write_big_books(raw, company, books));
  return BigBooksFile{std::move(company), std::move(raw)};
}

TEST(QueryPlans, AMonthOfLargeBooksIsFoundByDateNotByAFullScan) {
  TestApp app;
  std::string company;
  {
    auto books = big_books_file(app, {.vouchers = 100000, .ledgers = 50});
    ASSERT_TRUE(books) << books.error().debug();
    company = books->company;
  }
  auto conn = open_company_db(app.state(), company);
  ASSERT_TRUE(conn) << conn.error().debug();

  struct Case {
    const char* name;
    std::string sql;
    std::vector<db::Value> params;
  };
  const Case cases[] = {
      {"day book",
       "SELECT v.id, v.voucher_date, v.voucher_type, v.voucher_number, v.narration FROM vouchers v"
       " WHERE v.company_id = ?1 AND v.voucher_date >= ?2 AND v.voucher_date <= ?3"
       " ORDER BY v.voucher_date, v.voucher_number",
       {company, "2022-05-01", "2022-05-31"}},
      {"ledger report",
       "SELECT v.voucher_date, v.voucher_number, e.debit_paise, e.credit_paise FROM voucher_entries e"
       " JOIN vouchers v ON v.id = e.voucher_id"
       " WHERE v.company_id = ?1 AND e.ledger_id = ?4 AND v.voucher_date >= ?2 AND v.voucher_date <= ?3"
       " ORDER BY v.voucher_date, v.voucher_number",
       {company, "2022-05-01", "2022-05-31", "L7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto steps = plan(*conn, c.sql, c.params);
    ASSERT_FALSE(steps.empty());
    for (const std::string& step : steps) {
      EXPECT_FALSE(step.starts_with("SCAN v") || step.starts_with("SCAN e")) << step;
      // The company's unique key alone is a walk over every voucher too.
      EXPECT_EQ(step.find("(company_id=?)"), std::string::npos) << step;
    }
  }
}

// Writing, renumbering or removing a voucher looks for the returns that name
// its number (a trigger). Almost no voucher has a reference number, and with
// statistics over all of them the planner walked every voucher for that on
// each write; the lookup stays a probe of the reference-number index.
TEST(QueryPlans, AVoucherWrittenFindsTheReturnsNamingItByIndex) {
  TestApp app;
  auto books = big_books_file(app, {.vouchers = 5000, .ledgers = 50});
  ASSERT_TRUE(books) << books.error().debug();
  const std::string& company = books->company;
  db::Connection* raw = &books->raw;
  refresh_planner_statistics(*raw);
  // The plans of the triggers an insert or update runs.
  ASSERT_EQ(sqlite3_db_config(raw->raw(), SQLITE_DBCONFIG_TRIGGER_EQP, 1, nullptr), SQLITE_OK);

  const struct {
    const char* name;
    std::string sql;
  } cases[] = {
      {"insert",
       "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
       " status, created_at, updated_at) VALUES ('v-new', ?1, 'fy', 'SALES', 'S/1', '2024-05-01', 'POSTED', 't', 't')"},
      {"renumber", "UPDATE vouchers SET voucher_number = 'S/2' WHERE id = 'v000000007' AND ?1 IS NOT NULL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto steps = plan(*raw, c.sql, {company});
    bool probed = false;
    for (const std::string& step : steps) {
      EXPECT_FALSE(step.starts_with("SCAN r") || step.starts_with("SCAN vouchers")) << step;
      probed = probed || step.find("USING INDEX idx_vouchers_reference_number") != std::string::npos;
    }
    EXPECT_TRUE(probed);
  }
}

// Settling rows are few beside the bills themselves: statistics taken while
// no bill was settled made every look-up of a bill's settlements (the kept
// open bills' triggers on each bill written, the foreign key on a bill
// removed) a walk over every bill row. The look-ups take the index of the
// settling rows whatever the statistics say.
TEST(QueryPlans, ABillsSettlementsAreFoundByIndexWhenNoBillIsSettled) {
  TestApp app;
  auto books = big_books_file(app, {.vouchers = 3000, .ledgers = 50});
  ASSERT_TRUE(books) << books.error().debug();
  const std::string& company = books->company;
  db::Connection* raw = &books->raw;
  // A new reference per voucher, none settled yet: a few hundred, so the
  // statistics count every row (a sampled count of more hides the fault).
  ASSERT_TRUE(raw->execute(
      "INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
      " source_voucher_id, amount_paise, created_at)"
      " SELECT 'b-' || v.id, ?1, (SELECT id FROM ledgers ORDER BY id LIMIT 1), 'NEW_REF', v.voucher_number,"
      " v.voucher_date, v.id, 100, 't' FROM vouchers v LIMIT 500",
      {company}));
  ASSERT_EQ(*raw->query_i64("SELECT COUNT(*) FROM bill_allocations"), 500);
  refresh_planner_statistics(*raw);
  ASSERT_EQ(sqlite3_db_config(raw->raw(), SQLITE_DBCONFIG_TRIGGER_EQP, 1, nullptr), SQLITE_OK);
  const std::string bill = *raw->query_text("SELECT id FROM bill_allocations ORDER BY id LIMIT 1");
  const std::string voucher = *raw->query_text("SELECT source_voucher_id FROM bill_allocations WHERE id = ?1", {bill});

  const struct {
    const char* name;
    std::string sql;
  } cases[] = {
      {"new bill",
       "INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
       " source_voucher_id, amount_paise, created_at) SELECT 'b-new', company_id, party_ledger_id, 'NEW_REF', 'N/1',"
       " bill_date, ?2, 100, 't' FROM bill_allocations WHERE id = ?1"},
      {"settlement",
       "INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
       " source_voucher_id, against_bill_id, amount_paise, created_at) SELECT 'b-settle', company_id,"
       " party_ledger_id, 'AGAINST_REF', bill_reference, bill_date, ?2, ?1, 50, 't' FROM bill_allocations"
       " WHERE id = ?1"},
      {"bill removed", "DELETE FROM bill_allocations WHERE id = ?1 AND ?2 IS NOT NULL"},
      {"settlements", "SELECT id FROM bill_allocations WHERE against_bill_id = ?1 AND ?2 IS NOT NULL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto steps = plan(*raw, c.sql, {bill, voucher});
    bool by_index = false;
    for (const std::string& step : steps) {
      EXPECT_FALSE(step == "SCAN s" || step.starts_with("SCAN bill_allocations")) << step;
      by_index = by_index || step.find("INDEX idx_bill_allocations_against_bill_id") != std::string::npos;
    }
    EXPECT_TRUE(by_index);
  }
}

// Every line and movement written names a godown, so the indexes of the rows
// without one hold none of them and cost a posting nothing; the opening's test
// for such rows (left by files older than godowns) still reads those indexes,
// never the tables, and the rows it finds go to the system godown.
TEST(QueryPlans, TheOpeningFindsRowsWithoutAGodownByTheirIndexes) {
  TestApp app;
  auto books = big_books_file(app, {.vouchers = 5000, .ledgers = 50, .inventory = true});
  ASSERT_TRUE(books) << books.error().debug();
  const std::string& company = books->company;
  db::Connection* raw = &books->raw;
  ASSERT_TRUE(raw->exec_script(
      "PRAGMA foreign_keys = OFF;"
      "INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
      " created_at, godown_id, inventory_line_id)"
      " SELECT 'm' || l.id, l.voucher_id, l.item_id, 'SALE_OUT', l.quantity_scaled, '2024-05-01', 't', l.godown_id,"
      " l.id FROM voucher_inventory_lines l;"
      "UPDATE voucher_inventory_lines SET godown_id = NULL WHERE id = 'i000000007';"
      "UPDATE inventory_movements SET godown_id = NULL WHERE id = 'mi000000009';"
      "PRAGMA foreign_keys = ON;"));
  refresh_planner_statistics(*raw);

  const auto steps = plan(*raw,
                          "SELECT EXISTS (SELECT 1 FROM voucher_inventory_lines WHERE godown_id IS NULL)"
                          " OR EXISTS (SELECT 1 FROM inventory_movements WHERE godown_id IS NULL)",
                          {});
  std::string all;
  for (const std::string& step : steps) all += step + "\n";
  EXPECT_NE(all.find("SEARCH voucher_inventory_lines USING COVERING INDEX idx_voucher_inventory_lines_without_godown"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("SEARCH inventory_movements USING COVERING INDEX idx_inventory_movements_without_godown"),
            std::string::npos)
      << all;

  app.state().companies.close(company);
  std::string system_godown;
  for (const auto& g : app.ok("list_godowns", {{"companyId", company}}))
    if (g["is_system"] == true) system_godown = g["id"];
  ASSERT_FALSE(system_godown.empty());
  EXPECT_EQ(*raw->query_i64("SELECT COUNT(*) FROM voucher_inventory_lines WHERE godown_id IS NULL"), 0);
  EXPECT_EQ(*raw->query_i64("SELECT COUNT(*) FROM inventory_movements WHERE godown_id IS NULL"), 0);
  EXPECT_EQ(*raw->query_text("SELECT godown_id FROM voucher_inventory_lines WHERE id = 'i000000007'"), system_godown);
  EXPECT_EQ(*raw->query_text("SELECT godown_id FROM inventory_movements WHERE id = 'mi000000009'"), system_godown);
}

// Removing a row makes SQLite look for the rows that name it by a foreign
// key, and without an index that starts with the naming column that look is a
// walk of the whole table: editing a voucher with stock (its inventory lines
// go) walked every movement of the company once per line, and removing a
// voucher walked its compliance jobs, ITC records and marketplace rows.
TEST(QueryPlans, RemovingAVoucherOrItsRowsWalksNoTable) {
  TestApp app;
  auto books = big_books_file(app, {.vouchers = 500, .ledgers = 20});
  ASSERT_TRUE(books) << books.error().debug();
  db::Connection* raw = &books->raw;
  refresh_planner_statistics(*raw);
  const std::string voucher = *raw->query_text("SELECT id FROM vouchers ORDER BY id LIMIT 1");

  const struct {
    const char* name;
    std::string sql;
  } cases[] = {
      {"a voucher", "DELETE FROM vouchers WHERE id = ?1"},
      {"its inventory lines", "DELETE FROM voucher_inventory_lines WHERE voucher_id = ?1"},
      {"its movements", "DELETE FROM inventory_movements WHERE voucher_id = ?1"},
      {"its entries", "DELETE FROM voucher_entries WHERE voucher_id = ?1"},
      {"its bill rows", "DELETE FROM bill_allocations WHERE source_voucher_id = ?1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto steps = plan(*raw, c.sql, {voucher});
    ASSERT_FALSE(steps.empty());
    for (const std::string& step : steps) EXPECT_FALSE(step.starts_with("SCAN ")) << step;
  }
}

// A bill's reminders are counted for every open bill in each run, and the
// history lists the newest jobs: both through their own index, never by
// walking the company's whole queue.
TEST(QueryPlans, NotificationJobsAreFoundByTheirBillAndTheirAge) {
  TestApp app;
  const std::string owner = app.log_in_new_owner();
  const std::string company = app.add_company({.name = "Queue", .with_file = true, .owner = owner});
  auto conn = open_company_db(app.state(), company);
  ASSERT_TRUE(conn) << conn.error().debug();
  const struct {
    const char* name;
    std::string sql;
    const char* index;
  } cases[] = {
      {"reminder count",
       "SELECT COUNT(*) FROM notification_jobs WHERE company_id = ?1 AND reference_id = ?2 AND event_type IN "
       "('PAYMENT_DUE', 'PAYMENT_OVERDUE') AND status IN ('SENT', 'PENDING', 'SENDING', 'CLAIMED')",
       "idx_notification_jobs_reference"},
      {"reminder cancellation",
       "UPDATE notification_jobs SET status = 'CANCELLED' WHERE company_id = ?1 AND reference_id = ?2 AND "
       "event_type IN ('PAYMENT_DUE', 'PAYMENT_OVERDUE') AND status = 'PENDING'",
       "idx_notification_jobs_reference"},
      {"history",
       "SELECT * FROM notification_jobs WHERE company_id = ?1 AND ?2 IS NOT NULL ORDER BY created_at DESC, id DESC "
       "LIMIT 500",
       "idx_notification_jobs_created"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto steps = plan(*conn, c.sql, {company, "bill-1"});
    ASSERT_FALSE(steps.empty());
    EXPECT_NE(steps.front().find(c.index), std::string::npos) << steps.front();
  }
}

}  // namespace
}  // namespace korva::testing
