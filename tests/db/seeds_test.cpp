/*
 * Checks the rows every new company's file starts with, and how opening the file puts missing or
 * outdated ones back. The tests share one path: a fresh company is created, its file is damaged
 * over a raw connection, it is reopened through the normal opening, which repairs it, and the
 * result is read back over another raw connection. The raw connection must not repair anything
 * itself, or the damage would be gone before the opening under test ran. The last tests cover
 * openings that must fail and a ledger created inside a caller's transaction.
 */
#include "db/seeds.h"

#include <gtest/gtest.h>

#include <vector>

#include "auth/company_gate.h"
#include "support/test_app.h"

namespace korva::db {
namespace {

using korva::testing::TestApp;

// A new company's file, opened straight (no gate), reopened at will.
class CompanySeeds : public ::testing::Test {
 protected:
  void SetUp() override { fresh_company(); }
  // Adds another company to the same app and points id_ at it, so raw(), reopen() and count() all
  // move to the new file from here on.
  void fresh_company() {
    id_ = f_.add_company({.name = "Shakti Traders", .with_file = true});
  }
  // Each call opens a separate connection, so a caller sees only what others have committed. A
  // caller that needs to see its own open transaction has to keep one connection and reuse it.
  Connection raw() { return *Connection::open_configured(f_.company_file(id_), kOpenReadWrite); }
  // Hands back the whole Result rather than the connection, because some tests expect the opening
  // to fail and look at the error.
  Result<Connection> reopen() { return open_company_db_file(f_.company_file(id_), id_); }
  int64_t count(const char* sql) { return *raw().query_i64(sql); }

  TestApp f_;
  std::string id_;
};

using Strings = std::vector<std::string>;

// Reads column 0 only, so callers join their columns into one text with ||. In SQL a NULL operand
// makes the whole joined text NULL, which is why nullable columns are wrapped in COALESCE. The
// order of the rows counts in the comparison.
Strings texts(const Connection& conn, const char* sql) {
  auto rows = conn.query_all(sql, {}, [](const Row& r) { return r.text(0); });
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(rows.has_value()) << rows.error().source();
  return *rows;
}

TEST_F(CompanySeeds, NewFileHoldsExactlyTheSystemRows) {
  // The ledger query below keeps only rows with the fixed values, so a ledger with one wrong value
  // shows up as missing from the list. An extra ledger that this filter hides is caught by the sum
  // at the end, which must be exactly 23 + 15 + 11 = 49.
  auto conn = raw();
  // Groups in insertion order, each with its nature and parent.
  EXPECT_EQ(texts(conn,
                  "SELECT g.name || '|' || g.nature || '|' || COALESCE(p.name, '-') || '|' || g.is_system"
                  " FROM account_groups g LEFT JOIN account_groups p ON p.id = g.parent_id ORDER BY g.rowid"),
            (Strings{"Assets|ASSET|-|1",
                     "Current Assets|ASSET|Assets|1",
                     "Bank Accounts|ASSET|Assets|1",
                     "Cash-in-Hand|ASSET|Assets|1",
                     "Sundry Debtors|ASSET|Assets|1",
                     "Stock-in-Hand|ASSET|Assets|1",
                     "Loans & Advances|ASSET|Assets|1",
                     "Liabilities|LIABILITY|-|1",
                     "Current Liabilities|LIABILITY|Liabilities|1",
                     "Sundry Creditors|LIABILITY|Liabilities|1",
                     "Duties & Taxes|LIABILITY|Liabilities|1",
                     "Loans|LIABILITY|Liabilities|1",
                     "Income|INCOME|-|1",
                     "Sales Accounts|INCOME|Income|1",
                     "Direct Incomes|INCOME|Income|1",
                     "Indirect Incomes|INCOME|Income|1",
                     "Expenses|EXPENSE|-|1",
                     "Purchase Accounts|EXPENSE|Expenses|1",
                     "Direct Expenses|EXPENSE|Expenses|1",
                     "Indirect Expenses|EXPENSE|Expenses|1",
                     "Equity|EQUITY|-|1",
                     "Capital Account|EQUITY|Equity|1",
                     "Reserves / Retained Earnings|EQUITY|Equity|1"}));
  // Ledgers in insertion order, each in its group, with the fixed values.
  EXPECT_EQ(texts(conn,
                  "SELECT l.name || '|' || g.name FROM ledgers l JOIN account_groups g ON g.id = l.group_id"
                  " WHERE l.company_id = (SELECT company_id FROM godowns) AND l.is_system = 1 AND l.party_type = 'NONE'"
                  " AND l.opening_balance_paise = 0 AND l.opening_balance_type = 'DEBIT' AND l.gst_registered = 0"
                  " AND l.status = 'ACTIVE' AND l.created_at = l.updated_at AND l.whatsapp_notifications_enabled = 1"
                  " AND l.tds_applicable = 0 AND l.gstin IS NULL ORDER BY l.rowid"),
            (Strings{"Cash|Cash-in-Hand", "Sales|Sales Accounts", "Purchase|Purchase Accounts",
                     "Output CGST|Duties & Taxes", "Output SGST|Duties & Taxes", "Output IGST|Duties & Taxes",
                     "Input CGST|Duties & Taxes", "Input SGST|Duties & Taxes", "Input IGST|Duties & Taxes",
                     "TDS Payable|Duties & Taxes", "TDS Receivable|Duties & Taxes", "TCS Payable|Duties & Taxes",
                     "TCS Receivable|Duties & Taxes", "Round Off|Indirect Expenses", "Opening Stock|Direct Expenses"}));
  EXPECT_EQ(texts(conn, "SELECT code || ' ' || name FROM units_of_measure WHERE is_system = 1 ORDER BY rowid"),
            (Strings{"NOS Numbers", "PCS Pieces", "BOX Box", "SET Set", "KG Kilograms", "GM Grams", "LTR Litres",
                     "ML Millilitres", "MTR Metres", "SQM Square Metres", "PAIR Pair"}));
  // No filter on is_system here, so any second godown fails the comparison. The sum below leaves
  // godowns out; the godown's company is tied in by the ledger query above, which selects ledgers
  // by the godown's company_id.
  EXPECT_EQ(texts(conn, "SELECT name || '|' || status || '|' || is_system || '|' || COALESCE(address, '-') FROM godowns"),
            (Strings{"Main Location|ACTIVE|1|-"}));
  // Every seeded row belongs to this company.
  EXPECT_EQ(*conn.query_i64("SELECT (SELECT COUNT(*) FROM account_groups WHERE company_id = ?1)"
                            " + (SELECT COUNT(*) FROM ledgers WHERE company_id = ?1)"
                            " + (SELECT COUNT(*) FROM units_of_measure WHERE company_id = ?1)",
                            {id_}),
            23 + 15 + 11);
}

TEST_F(CompanySeeds, ReopeningAddsNothing) {
  // Four counts in one text, so a single comparison shows which table grew: groups, ledgers,
  // units, godowns.
  const char* totals =
      "SELECT (SELECT COUNT(*) FROM account_groups) || '/' || (SELECT COUNT(*) FROM ledgers) || '/' ||"
      " (SELECT COUNT(*) FROM units_of_measure) || '/' || (SELECT COUNT(*) FROM godowns)";
  ASSERT_TRUE(reopen());
  ASSERT_TRUE(reopen());
  EXPECT_EQ(*raw().query_text(totals), "23/15/11/1");
  EXPECT_FALSE(*company_seeds_pending(raw(), id_));
}

// Each case edits a complete file the way an older build or a user could
// have left it, then opens it again.
TEST_F(CompanySeeds, OpeningRepairsOlderAndEditedFiles) {
  struct Case {
    const char* name;
    // May hold several statements; they run as one script before the file is reopened.
    const char* edit;
    const char* check;  // one text summarising the result
    // Compared exactly, so each check sorts its rows. Opening stock: 2500 + 900 = 3400, with the
    // untracked item's 400 left out, while the user's 700 stays on the renamed ledger. First case:
    // 15 ledgers less Cash gives 14. In the TDS case the _ of 'T_S %' matches any one character,
    // so all four TDS and TCS ledgers are deleted and three come back; LIKE ignores ASCII letter
    // case, so the user's 'tds payable' is listed too.
    const char* expected;
  } cases[] = {
      {"groups present, no system ledger, no Cash-in-Hand: the other ledgers still come",
       "DELETE FROM ledgers; DELETE FROM account_groups WHERE name = 'Cash-in-Hand';",
       "SELECT COUNT(*) || '/' || SUM(name = 'Cash') || '/' || SUM(name = 'Sales') FROM ledgers", "14/0/1"},
      {"a user's ledger holding the name gives it up; the system ledger opens with the items' opening stock"
       " (an inactive item's included)",
       "DELETE FROM ledgers WHERE name = 'Opening Stock';"
       "INSERT INTO ledgers (id, company_id, name, group_id, opening_balance_paise, created_at, updated_at)"
       " SELECT 'user-stock', company_id, 'OPENING STOCK', group_id, 700, created_at, created_at FROM ledgers"
       " WHERE name = 'Cash';"
       "INSERT INTO items (id, company_id, name, unit_id, track_inventory, opening_qty_milli, opening_value_paise,"
       " status, created_at, updated_at) SELECT v.column1, u.company_id, v.column1, u.id, v.column2, 1000, v.column3,"
       " v.column4, u.created_at, u.created_at FROM units_of_measure u,"
       " (VALUES ('Lamp', 1, 2500, 'ACTIVE'), ('Old lamp', 1, 900, 'INACTIVE'), ('Untracked', 0, 400, 'ACTIVE')) v"
       " WHERE u.code = 'NOS';",
       "SELECT group_concat(x, ',') FROM (SELECT name || ':' || is_system || ':' || opening_balance_paise AS x"
       " FROM ledgers WHERE name LIKE 'Opening Stock%' ORDER BY name)",
       "Opening Stock:1:3400,Opening Stock (own):0:700"},
      {"system groups with the old singular names get the plural ones; a user's group keeps its name",
       "UPDATE account_groups SET name = 'Direct Income' WHERE name = 'Direct Incomes';"
       "UPDATE account_groups SET name = 'Indirect Income' WHERE name = 'Indirect Incomes';"
       "INSERT INTO account_groups (id, company_id, name, nature, parent_id, is_system, created_at)"
       " SELECT 'user-group', company_id, 'Direct Income', 'INCOME', id, 0, created_at FROM account_groups"
       " WHERE name = 'Sales Accounts';",
       "SELECT group_concat(name || ':' || is_system, ',') FROM (SELECT name, is_system FROM account_groups"
       " WHERE name LIKE '%Direct Income%' OR name LIKE 'Indirect Income%' ORDER BY name, is_system)",
       "Direct Income:0,Direct Incomes:1,Indirect Incomes:1"},
      {"a user's ledger named in other letter case stops only that TDS ledger",
       "DELETE FROM ledgers WHERE name LIKE 'T_S %';"
       "INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at)"
       " SELECT 'user-ledger', company_id, 'tds payable', group_id, created_at, created_at FROM ledgers"
       " WHERE name = 'Cash';",
       "SELECT group_concat(name || ':' || is_system, ',') FROM (SELECT name, is_system FROM ledgers"
       " WHERE name LIKE 'T_S %' ORDER BY name)",
       "TCS Payable:1,TCS Receivable:1,TDS Receivable:1,tds payable:0"},
      {"a renamed Round Off is replaced by a new system ledger under Indirect Expenses",
       "UPDATE ledgers SET name = 'Rounding' WHERE name = 'Round Off';",
       "SELECT group_concat(x, ',') FROM (SELECT l.name || ':' || l.is_system || ':' || g.name AS x FROM ledgers l"
       " JOIN account_groups g ON g.id = l.group_id WHERE l.name IN ('Round Off', 'Rounding') ORDER BY l.name)",
       "Round Off:1:Indirect Expenses,Rounding:1:Indirect Expenses"},
      {"a missing system godown is seeded again",
       "DELETE FROM godowns;",
       "SELECT COUNT(*) || ':' || MIN(name) FROM godowns WHERE is_system = 1", "1:Main Location"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new file per case, so that one case's edits cannot carry over into the next.
    fresh_company();
    ASSERT_TRUE(raw().exec_script(c.edit));
    // Shows that the edit really left work to do; otherwise a case could pass without the opening
    // having repaired anything.
    ASSERT_TRUE(*company_seeds_pending(raw(), id_));
    auto opened = reopen();
    ASSERT_TRUE(opened.has_value()) << opened.error().source();
    // Read over a separate connection, so the repair must have been committed by the opening and
    // not merely be visible inside it.
    EXPECT_EQ(*raw().query_text(c.check), c.expected);
    // One opening has to finish the repair; nothing may be left for the next.
    EXPECT_FALSE(*company_seeds_pending(raw(), id_));
  }
}

TEST_F(CompanySeeds, LinesAndMovementsWithoutGodownGetTheSystemGodown) {
  // The inserts leave godown_id out for two lines and one movement.
  ASSERT_TRUE(raw().exec_script(
      "INSERT INTO items (id, company_id, name, unit_id, created_at, updated_at)"
      " SELECT 'item', company_id, 'Rice', id, created_at, created_at FROM units_of_measure WHERE code = 'KG';"
      "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
      " created_at, updated_at) SELECT 'v', company_id, 'fy', 'SALES', 'S/1', '2024-04-01', created_at, created_at"
      " FROM units_of_measure WHERE code = 'KG';"
      "INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise)"
      " VALUES ('l1', 'v', 'item', 1000, 100, 100), ('l2', 'v', 'item', 1000, 100, 100);"
      "INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
      " created_at) VALUES ('m1', 'v', 'item', 'SALE_OUT', 1000, '2024-04-01', '2024-04-01T00:00:00+00:00');"));
  ASSERT_TRUE(reopen());
  // The subquery yields one id because a new file has a single godown. A godown_id still NULL
  // compares as NULL and is not counted, so 2 means both lines were filled.
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_inventory_lines WHERE godown_id = (SELECT id FROM godowns)"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE godown_id = (SELECT id FROM godowns)"), 1);
}

// Unlike a missing Cash-in-Hand, which costs only the Cash ledger, a missing Indirect Expenses
// group stops the opening: Round Off has no group to go into, and the deleted group is not seeded
// again while others exist.
TEST_F(CompanySeeds, WithoutIndirectExpensesTheCompanyDoesNotOpen) {
  ASSERT_TRUE(raw().exec_script(
      "DELETE FROM ledgers WHERE name = 'Round Off'; DELETE FROM account_groups WHERE name = 'Indirect Expenses';"));
  auto opened = reopen();
  ASSERT_FALSE(opened.has_value());
  // The failed group lookup must surface as "no rows", distinct from the database error that a
  // name clash gives.
  EXPECT_TRUE(opened.error().is_no_rows());
  // And the invoice builders' own call fails the same way.
  auto conn = raw();
  EXPECT_TRUE(ensure_round_off_ledger(conn, id_).error().is_no_rows());
}

TEST_F(CompanySeeds, AFailingSeedLeavesNothingOfThatOpeningBehind) {
  // A user's ledger "input igst" blocks the last chart ledger (names are
  // unique in any case) after the first eight went in: they must go again, or
  // the "has system ledgers" test would never complete this chart.
  ASSERT_TRUE(raw().exec_script(
      "DELETE FROM ledgers;"
      "INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at)"
      " SELECT 'user-ledger', company_id, 'input igst', id, created_at, created_at FROM account_groups"
      " WHERE name = 'Duties & Taxes';"));
  auto opened = reopen();
  ASSERT_FALSE(opened.has_value());
  // The clash with the unique name is reported as a database error.
  EXPECT_EQ(opened.error().kind(), AppErrorKind::Db);
  // Only the user's own ledger remains; had the first eight stayed, the count would be 9.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers"), 1);
}

TEST_F(CompanySeeds, EnsureRoundOffJoinsTheCallersTransaction) {
  auto conn = raw();
  ASSERT_TRUE(conn.exec_script("DELETE FROM ledgers WHERE name = 'Round Off'"));
  {
    // SQLite does not nest BEGIN, so the call below has to work inside this transaction, and it
    // must not commit it either.
    auto txn = *Transaction::begin(conn);
    ASSERT_TRUE(ensure_round_off_ledger(conn, id_));
    // Has to be read over the same connection, as the new row is not committed and another
    // connection would not see it.
    EXPECT_EQ(*conn.query_i64("SELECT COUNT(*) FROM ledgers WHERE name = 'Round Off'"), 1);
  }  // the caller's rollback takes the new ledger with it
  EXPECT_EQ(*conn.query_i64("SELECT COUNT(*) FROM ledgers WHERE name = 'Round Off'"), 0);
}

}  // namespace
}  // namespace korva::db
