// Kept balances: the kept rows equal a recomputation from the entries and
// movements after every kind of write, and the sums a report reads (whole
// months kept, the rest from the entries) equal a pass over every entry for
// any range.
#include "engine/kept_balances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "db/migrate.h"
#include "core/date.h"
#include "db/migration.h"
#include "engine/voucher_change.h"
#include "engine_fixture.h"
#include "reports/data_integrity.h"

namespace korva::testing {
namespace {

constexpr std::string_view kKeptSums = KORVA_KEPT_LEDGER_SUMS("") " ORDER BY ledger_id";
constexpr std::string_view kKeptSumsWithoutOpening =
    KORVA_KEPT_LEDGER_SUMS(" AND voucher_type <> 'OPENING'") " ORDER BY ledger_id";
// The pass over every entry the kept sums stand in for.
constexpr std::string_view kEntrySums =
    "SELECT e.ledger_id, SUM(e.debit_paise), SUM(e.credit_paise) FROM vouchers v JOIN voucher_entries e"
    " ON e.voucher_id = v.id WHERE v.status = 'POSTED' AND v.voucher_date BETWEEN ?1 AND ?2 ?3"
    " GROUP BY e.ledger_id ORDER BY e.ledger_id";

class KeptBalances : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ledgers = {cash, sales, ledger_id("Purchase"), add_ledger("Ravi")};
    items = {pen, add_item("Ink", 5000)};
    godowns = {main_godown, add_godown("Back Room")};
  }

  // Entries and movements whose copy of their voucher's status or date is
  // not the voucher's, read by a join here rather than by the engine's query.
  int64_t lines_out_of_step() {
    return count(
        "SELECT (SELECT COUNT(*) FROM voucher_entries e LEFT JOIN vouchers v ON v.id = e.voucher_id"
        " WHERE e.voucher_status IS NOT v.status OR e.voucher_date IS NOT v.voucher_date)"
        " + (SELECT COUNT(*) FROM inventory_movements m LEFT JOIN vouchers v ON v.id = m.voucher_id"
        " WHERE m.voucher_status IS NOT v.status)");
  }

  int64_t differences() {
    auto n = count_kept_balance_differences(conn);
    EXPECT_TRUE(n.has_value()) << n.error().debug();
    return n.value_or(-1);
  }

  using Sums = std::vector<std::tuple<std::string, int64_t, int64_t>>;
  Sums read_sums(std::string_view sql, std::span<const db::Value> params) {
    auto rows = conn.query_all(sql, params, [](const db::Row& r) -> Result<std::tuple<std::string, int64_t, int64_t>> {
      return std::tuple{TRY(r.text(0)), TRY(r.i64(1)), TRY(r.i64(2))};
    });
    EXPECT_TRUE(rows.has_value()) << rows.error().debug();
    return rows.value_or(Sums{});
  }

  Sums kept_sums(const std::optional<std::string>& from, const std::optional<std::string>& to, bool with_opening) {
    const auto params = kept_span_params(kept_span(from, to));
    return read_sums(with_opening ? kKeptSums : kKeptSumsWithoutOpening, params);
  }

  Sums entry_sums(const std::optional<std::string>& from, const std::optional<std::string>& to, bool with_opening) {
    std::string sql(kEntrySums);
    sql.replace(sql.find("?3"), 2, with_opening ? "" : "AND v.voucher_type <> 'OPENING'");
    const db::Value params[] = {from.value_or(""), to.value_or("~")};
    return read_sums(sql, params);
  }

  std::string random_date(std::mt19937& rng) {
    const auto start = *Date::parse("2024-04-01");
    return start.plus_days(std::uniform_int_distribution<int>(0, 364)(rng))->to_string();
  }

  VoucherDraft random_draft(std::mt19937& rng) {
    static const char* kTypes[] = {"JOURNAL", "SALES", "PURCHASE", "OPENING", "STOCK_JOURNAL"};
    static const char* kMovements[] = {"PURCHASE_IN", "SALE_OUT", "SALES_RETURN_IN", "ADJUSTMENT_OUT",
                                       "TRANSFER_IN"};
    auto pick = [&](const auto& list) { return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)]; };
    VoucherDraft d;
    d.financial_year_id = year_id;
    d.voucher_type = pick(std::vector<std::string>(std::begin(kTypes), std::end(kTypes)));
    d.voucher_date = random_date(rng);
    const int lines = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int i = 0; i < lines; ++i) {
      const int64_t paise = std::uniform_int_distribution<int64_t>(1, 5'000'000)(rng);
      d.entries.push_back({pick(ledgers), Money(paise), Money(0), std::nullopt, std::nullopt});
      d.entries.push_back({pick(ledgers), Money(0), Money(paise), std::nullopt, std::nullopt});
    }
    const int moves = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int i = 0; i < moves; ++i)
      d.movements.push_back({pick(items), pick(std::vector<std::string>(std::begin(kMovements), std::end(kMovements))),
                             Quantity(std::uniform_int_distribution<int64_t>(1, 9000)(rng)), std::nullopt,
                             pick(godowns), std::nullopt});
    return d;
  }

  std::vector<std::string> texts(std::string_view sql) {
    auto rows = conn.query_all(sql, {}, [](const db::Row& r) { return r.text(0); });
    EXPECT_TRUE(rows.has_value()) << rows.error().debug();
    return rows.value_or(std::vector<std::string>{});
  }

  // A table of totals kept by triggers on the rows it sums: a listing of its
  // rows as texts, and statements that put one total wrong and add one with
  // no row under it.
  struct Totals {
    std::string table;
    std::vector<std::string> triggers;
    int version;
    std::string listing;
    std::string spoil;
  };

  // Back to a file before the totals' migration, the migration fills them as
  // they were; a wrong total and a stray one are counted and rebuilt.
  void expect_totals_refilled_and_rebuilt(const Totals& t) {
    const auto before = texts(t.listing);
    for (const std::string& name : t.triggers) exec("DROP TRIGGER " + name);
    exec("DROP TABLE " + t.table);
    exec("DELETE FROM schema_migrations WHERE version = ?1", {int64_t{t.version}});
    ASSERT_TRUE(db::run_migrations(conn, db::company_migrations()));
    EXPECT_EQ(texts(t.listing), before);
    EXPECT_EQ(differences(), 0);
    ASSERT_TRUE(conn.exec_script(t.spoil));
    EXPECT_EQ(differences(), 3);
    ASSERT_TRUE(rebuild_kept_balances(conn));
    EXPECT_EQ(texts(t.listing), before);
    EXPECT_EQ(differences(), 0);
  }

  std::vector<std::string> ledgers, items, godowns;
};

TEST_F(KeptBalances, StayEqualToTheEntriesThroughRandomPostsEditsCancelsAndDeletes) {
  std::mt19937 rng(63);
  std::vector<std::string> posted, cancelled;
  for (int step = 0; step < 160; ++step) {
    const int action = std::uniform_int_distribution<int>(0, 11)(rng);
    if (action == 10 && !cancelled.empty()) {
      // Back to POSTED, as a writer outside the engine might.
      exec("UPDATE vouchers SET status = 'POSTED' WHERE id = ?1", {cancelled.back()});
      posted.push_back(cancelled.back());
      cancelled.pop_back();
    } else if (action == 11 && !posted.empty()) {
      // A posted voucher's date moved without its lines being written again.
      exec("UPDATE vouchers SET voucher_date = ?1 WHERE id = ?2", {random_date(rng), posted.front()});
    } else if (action <= 4 || action >= 10 || posted.empty()) {
      VoucherDraft d = random_draft(rng);
      if (action == 4) d.status = "DRAFT";
      auto v = create_voucher(conn, scope(true), d);
      ASSERT_TRUE(v.has_value()) << v.error().debug();
      if (d.status == "POSTED") posted.push_back(v->header.id);
    } else {
      const size_t at = std::uniform_int_distribution<size_t>(0, posted.size() - 1)(rng);
      const std::string id = posted[at];
      if (action <= 6) {
        VoucherDraft d = random_draft(rng);
        d.voucher_type = *text("SELECT voucher_type FROM vouchers WHERE id = ?1", {id});
        auto v = update_posted_voucher(conn, scope(true), id, d, {});
        ASSERT_TRUE(v.has_value()) << v.error().debug();
      } else {
        if (action <= 8) {
          ASSERT_TRUE(cancel_voucher_tx(conn, company_id, id));
          cancelled.push_back(id);
        } else
          exec("DELETE FROM vouchers WHERE id = ?1", {id});  // as reopening a year removes its carry
        posted.erase(posted.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
    ASSERT_EQ(differences(), 0) << "after step " << step;
    ASSERT_EQ(lines_out_of_step(), 0) << "after step " << step;

    // Any range, whole months or not, open or not, agrees with the entries.
    std::optional<std::string> from, to;
    if (rng() % 4) from = random_date(rng);
    if (rng() % 4) to = random_date(rng);
    const bool with_opening = rng() % 2;
    EXPECT_EQ(kept_sums(from, to, with_opening), entry_sums(from, to, with_opening))
        << "step " << step << " " << from.value_or("-") << ".." << to.value_or("-");
  }
  EXPECT_GT(count("SELECT COUNT(*) FROM kept_ledger_months"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM kept_stock_months"), 0);
}

TEST_F(KeptBalances, RangesAtMonthEdgesAndOddBoundsAgreeWithTheEntries) {
  std::mt19937 rng(7);
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(create_voucher(conn, scope(true), random_draft(rng)));
  using Range = std::pair<std::optional<std::string>, std::optional<std::string>>;
  const Range ranges[] = {
      {std::nullopt, std::nullopt},   {"2024-04-01", "2025-03-31"}, {"2024-04-02", "2025-03-30"},
      {"2024-05-01", "2024-05-31"},   {"2024-05-02", "2024-05-30"}, {"2024-05-31", "2024-06-01"},
      {"2024-06-01", "2024-06-01"},   {"2024-07-15", "2024-06-15"}, {std::nullopt, "2024-09-30"},
      {std::nullopt, "2024-09-29"},   {"2024-10-01", std::nullopt}, {"2024-10-02", std::nullopt},
      {std::nullopt, ""},             {"", "2024-12-31"},           {"2024-4-1", "2025-03-31"},
      {"2024-02-29", "2024-03-01"},   {"2024-04-31", "2024-12-31"}, {"2024-05-10", "2024-05-10"},
      // Whole calendar years read from the year rows, the months around them from the month rows.
      {"2023-01-01", "2026-12-31"},   {"2023-02-01", "2026-11-30"}, {"2024-01-01", std::nullopt},
      {std::nullopt, "2024-12-31"},   {"2024-03-15", "2025-02-10"}, {"2023-12-31", "2025-01-01"},
      // A run of months that ends or starts a year read as the year less the other months.
      {"2024-02-01", "2024-12-31"},   {"2025-01-01", "2025-10-31"}, {"2024-03-01", "2025-11-30"},
      {"2024-06-15", "2025-09-10"},   {"2024-05-01", std::nullopt},
      // As of a date: the totals less what lies after it.
      {std::nullopt, "2024-11-17"},   {std::nullopt, "2025-03-31"}, {std::nullopt, "2023-06-30"},
  };
  for (const auto& [from, to] : ranges)
    for (bool with_opening : {true, false})
      EXPECT_EQ(kept_sums(from, to, with_opening), entry_sums(from, to, with_opening))
          << from.value_or("-") << ".." << to.value_or("-");
}

TEST_F(KeptBalances, TheScanReportsADifferenceAndRebuildsThem) {
  post(journal());
  post(stock("PURCHASE_IN", 4000));
  EXPECT_EQ(differences(), 0);
  exec("UPDATE kept_ledger_months SET debit_paise = debit_paise + 1");
  exec("DELETE FROM kept_stock_months");
  auto issues = scan_data_integrity(conn, false);
  ASSERT_TRUE(issues.has_value()) << issues.error().debug();
  ASSERT_EQ(issues->size(), 1u);
  EXPECT_EQ((*issues)[0].issue, "Kept balances differed from the entries in 5 rows");
  EXPECT_EQ((*issues)[0].severity, "MEDIUM");
  EXPECT_EQ(differences(), 0);
  issues = scan_data_integrity(conn, false);
  ASSERT_TRUE(issues.has_value());
  EXPECT_TRUE(issues->empty());
}

TEST_F(KeptBalances, TheCompanyMigrationFillsThemForBooksWrittenBefore) {
  post(journal(250000, "SALES"));
  post(stock("PURCHASE_IN", 4000));
  post(stock("SALE_OUT", 1000));
  const int64_t ledger_rows = count("SELECT COUNT(*) FROM kept_ledger_months");
  const int64_t stock_rows = count("SELECT COUNT(*) FROM kept_stock_months");
  const int64_t year_rows = count("SELECT COUNT(*) FROM kept_ledger_years");
  EXPECT_GT(year_rows, 0);
  // Back to a file of version 45: no kept tables, no triggers.
  auto triggers = conn.query_all("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'kept%'", {},
                                  [](const db::Row& r) { return r.text(0); });
  ASSERT_TRUE(triggers.has_value());
  EXPECT_EQ(triggers->size(), 12u);
  for (const std::string& name : *triggers) exec("DROP TRIGGER " + name);
  exec("DROP TABLE kept_ledger_months");
  exec("DROP TABLE kept_ledger_years");
  exec("DROP TABLE kept_stock_months");
  exec("DELETE FROM schema_migrations WHERE version = 46");
  ASSERT_TRUE(db::run_migrations(conn, db::company_migrations()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM kept_ledger_months"), ledger_rows);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kept_stock_months"), stock_rows);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kept_ledger_years"), year_rows);
  EXPECT_EQ(differences(), 0);
}

TEST_F(KeptBalances, StockTotalsAreFilledForBooksWrittenBeforeAndRebuiltWhenTheyDiffer) {
  post(stock("PURCHASE_IN", 4000));
  post(stock("SALE_OUT", 1000));
  VoucherDraft later = stock("SALE_OUT", 500);
  later.voucher_date = "2024-09-02";
  post(later);
  // What the totals must hold: every month of an item, godown and type summed.
  const Totals totals{
      "kept_stock_totals",
      {"stock_totals_month_insert", "stock_totals_month_delete", "stock_totals_month_update"},
      55,
      "SELECT item_id || '/' || godown_id || '/' || movement_type || '=' || quantity_milli || '#' || movement_count"
      " FROM kept_stock_totals ORDER BY 1",
      "UPDATE kept_stock_totals SET quantity_milli = quantity_milli + 1 WHERE movement_type = 'SALE_OUT';"
      "INSERT INTO kept_stock_totals VALUES ('gone', '', 'SALE_OUT', 1, 1);"};
  const auto rows = texts(totals.listing);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[1].starts_with(pen + "/") && rows[1].ends_with("/SALE_OUT=1500#2")) << rows[1];
  expect_totals_refilled_and_rebuilt(totals);
}

TEST_F(KeptBalances, LedgerTotalsAreFilledForBooksWrittenBeforeAndRebuiltWhenTheyDiffer) {
  post(journal(250000, "SALES"));
  VoucherDraft later = journal(40000);
  later.voucher_date = "2025-02-02";
  post(later);
  post(journal(10000, "OPENING"));
  // What the totals must hold: every year of a ledger and type summed.
  const Totals totals{
      "kept_ledger_totals",
      {"ledger_totals_year_insert", "ledger_totals_year_delete", "ledger_totals_year_update"},
      56,
      "SELECT ledger_id || '/' || voucher_type || '=' || debit_paise || '-' || credit_paise || '#' || entry_count"
      " FROM kept_ledger_totals ORDER BY 1",
      "UPDATE kept_ledger_totals SET credit_paise = credit_paise + 1 WHERE voucher_type = 'SALES' AND ledger_id = '"
          + cash + "';"
      "INSERT INTO kept_ledger_totals VALUES ('gone', 'JOURNAL', 1, 0, 1);"};
  const auto rows = texts(totals.listing);
  ASSERT_EQ(rows.size(), 6u);  // two ledgers, three types
  EXPECT_TRUE(std::find(rows.begin(), rows.end(), cash + "/JOURNAL=40000-0#1") != rows.end());
  expect_totals_refilled_and_rebuilt(totals);
}

TEST_F(KeptBalances, EntriesAndMovementsCarryTheirVouchersStatusAndDateFromTheMigrationOn) {
  post(journal(250000, "SALES"));
  const Voucher sold = post(stock("SALE_OUT", 1000), true);
  VoucherDraft draft = journal();
  draft.status = "DRAFT";
  post(draft);
  ASSERT_TRUE(cancel_voucher_tx(conn, company_id, sold.header.id));
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_entries WHERE voucher_status = 'POSTED' AND voucher_date = '2024-05-10'"),
            2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_entries WHERE voucher_status = 'DRAFT'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE voucher_status = 'CANCELLED'"), 1);

  // Back to a file of version 46: no copies, no triggers, no indexes.
  for (const char* name : {"voucher_status_entry_insert", "voucher_status_entry_move", "voucher_status_movement_insert",
                           "voucher_status_movement_move", "voucher_status_voucher_update"})
    exec(std::string("DROP TRIGGER ") + name);
  exec("DROP INDEX idx_voucher_entries_ledger_posted");
  exec("DROP INDEX idx_inventory_movements_item_posted");
  exec("ALTER TABLE voucher_entries DROP COLUMN voucher_status");
  exec("ALTER TABLE voucher_entries DROP COLUMN voucher_date");
  exec("ALTER TABLE inventory_movements DROP COLUMN voucher_status");
  exec("DELETE FROM schema_migrations WHERE version = 47");
  ASSERT_TRUE(db::run_migrations(conn, db::company_migrations()));
  EXPECT_EQ(lines_out_of_step(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_entries WHERE voucher_status IS NULL OR voucher_date IS NULL"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE voucher_status = 'CANCELLED'"), 1);

  // Copies set by a writer outside the triggers are counted, and the rebuild
  // gives them back their vouchers'.
  exec("UPDATE voucher_entries SET voucher_date = '2024-06-01' WHERE voucher_status = 'DRAFT'");
  exec("UPDATE inventory_movements SET voucher_status = 'POSTED'");
  EXPECT_EQ(differences(), 3);
  ASSERT_TRUE(rebuild_kept_balances(conn));
  EXPECT_EQ(differences(), 0);
  EXPECT_EQ(lines_out_of_step(), 0);
}

}  // namespace
}  // namespace korva::testing
