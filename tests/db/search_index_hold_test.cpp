// The search indexes held through a batch's transaction: what the batch
// writes meanwhile is indexed once at the end and agrees with its docs, a
// doc changed or removed while pending never reaches the index, and a hold
// left behind is found and cleared by the data scan; the search triggers a
// posting runs build no temporary table.
#include "db/search_index_hold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/books_fixture.h"

namespace korva::testing {
namespace {

class SearchIndexHold : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
             " VALUES ('fy-2026', ?1, '2026-04-01', '2027-03-31', 1, ?2)",
             {company_id, now_rfc3339()});
  }

  void insert_voucher(const db::Connection& conn, const std::string& id, const std::string& number,
                      const std::string& date) {
    const auto written = conn.execute(
        "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
        " source, status, created_at, updated_at) VALUES (?1, ?2, 'fy-2026', 'JOURNAL', ?3, ?4, 'MANUAL', 'POSTED',"
        " ?5, ?5)",
        {id, company_id, number, date, now_rfc3339()});
    ASSERT_TRUE(written) << written.error().debug();
  }

  int64_t matches(const std::string& index, const std::string& text) {
    return count("SELECT COUNT(*) FROM " + index + " WHERE " + index + " MATCH ?1", {"\"" + text + "\""});
  }
  int64_t hold_rows() {
    return count("SELECT (SELECT COUNT(*) FROM search_index_holds) + (SELECT COUNT(*) FROM search_index_pending)");
  }
  // Every doc indexed and nothing else: the index compared with its docs.
  void expect_indexes_match_docs() {
    for (const std::string index :
         {"voucher_search", "ledger_search", "item_search", "bank_line_search", "itc_record_search"}) {
      SCOPED_TRACE(index);
      exec("INSERT INTO " + index + " (" + index + ", rank) VALUES ('integrity-check', 1)");
    }
  }
};

TEST_F(SearchIndexHold, WhatABatchWritesIsIndexedOnceAtItsEndAndAgreesWithItsDocs) {
  add_ledger("Kept Outside");
  const db::Connection conn = company_db();
  {
    auto txn = db::Transaction::begin(conn);
    ASSERT_TRUE(txn);
    ASSERT_EQ(db::hold_search_indexes(conn), true);
    EXPECT_EQ(db::hold_search_indexes(conn), false) << "a caller further out holds them already";
    insert_voucher(conn, "v-kept", "HELD/0001", "2026-05-01");
    insert_voucher(conn, "v-renumbered", "HELD/0002", "2026-05-01");
    insert_voucher(conn, "v-removed", "HELD/0003", "2026-05-02");
    // A pending doc changed and one removed; an indexed ledger's doc renamed.
    ASSERT_TRUE(conn.execute("UPDATE vouchers SET voucher_number = 'HELD/0902' WHERE id = 'v-renumbered'"));
    ASSERT_TRUE(conn.execute("DELETE FROM vouchers WHERE id = 'v-removed'"));
    ASSERT_TRUE(conn.execute("UPDATE ledgers SET name = 'Renamed Inside' WHERE name = 'Kept Outside'"));
    EXPECT_EQ(conn.query_i64("SELECT COUNT(*) FROM voucher_search WHERE voucher_search MATCH '\"HELD/\"'"), 0)
        << "nothing pending is indexed before the fill";
    ASSERT_TRUE(db::fill_held_search_indexes(conn));
    ASSERT_TRUE(txn->commit());
  }
  EXPECT_EQ(matches("voucher_search", "HELD/0001"), 1);
  EXPECT_EQ(matches("voucher_search", "HELD/0902"), 1);
  EXPECT_EQ(matches("voucher_search", "HELD/0002"), 0);
  EXPECT_EQ(matches("voucher_search", "HELD/0003"), 0);
  EXPECT_EQ(matches("ledger_search", "Renamed Inside"), 1);
  EXPECT_EQ(matches("ledger_search", "Kept Outside"), 0);
  EXPECT_EQ(hold_rows(), 0);
  expect_indexes_match_docs();

  // A write after the batch is indexed at once again.
  add_ledger("After The Batch");
  EXPECT_EQ(matches("ledger_search", "After The Batch"), 1);
  expect_indexes_match_docs();
}

TEST_F(SearchIndexHold, ABatchRolledBackLeavesNeitherHoldNorDocs) {
  const db::Connection conn = company_db();
  {
    auto txn = db::Transaction::begin(conn);
    ASSERT_TRUE(txn);
    const auto written = db::with_search_indexes_held(conn, [&]() -> Status {
      insert_voucher(conn, "v-undone", "UNDONE/1", "2026-05-01");
      return std::unexpected(AppError::validation("refused"));
    });
    EXPECT_FALSE(written);
    EXPECT_EQ(hold_rows(), 0) << "the hold ends however the body ends";
  }  // rolled back
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_search_docs WHERE voucher_id = 'v-undone'"), 0);
  EXPECT_EQ(matches("voucher_search", "UNDONE/1"), 0);
  expect_indexes_match_docs();
}

TEST_F(SearchIndexHold, IsRefusedOutsideATransaction) {
  const auto held = db::hold_search_indexes(company_db());
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().text(), "Search indexes can only be held inside a transaction");
  EXPECT_EQ(hold_rows(), 0);
}

// A hold committed by mistake keeps every later doc out of the indexes; the
// data scan counts it, and its rebuild ends it with every doc indexed.
TEST_F(SearchIndexHold, AHoldLeftBehindIsFoundAndClearedByTheDataScan) {
  exec("INSERT INTO search_index_holds (held) VALUES (1)");
  add_ledger("Hidden By The Hold");
  EXPECT_EQ(matches("ledger_search", "Hidden By The Hold"), 0);
  const json issues = ok("data_integrity_check");
  bool reported = false;
  // The hold and the ledger's pending doc.
  for (const json& issue : issues) reported |= issue.at("issue") == "Search indexes differed from the records in 2 rows";
  EXPECT_TRUE(reported) << issues.dump();
  EXPECT_EQ(hold_rows(), 0);
  EXPECT_EQ(matches("ledger_search", "Hidden By The Hold"), 1);
  expect_indexes_match_docs();
}


// Each temporary table SQLite builds for a statement costs a posting tens of
// thousands of instructions (a pager, a zeroed page, a transaction). The
// triggers of a voucher's and a kept bill's search docs write one row at a
// time, and so does the trigger keeping an invoice's new bill, so none of
// theirs needs one; the programs of their insert, update and delete are read
// trigger by trigger (EXPLAIN lists each trigger's program after the
// statement's, from its Init naming the trigger).
TEST_F(SearchIndexHold, TheTriggersAPostingRunsBuildNoTemporaryTable) {
  const db::Connection conn = company_db();
  const std::vector<std::string> writes = {
      "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, source,"
      " status, created_at, updated_at) VALUES ('v', 'c', 'fy-2026', 'SALES', '1', '2026-05-01', 'MANUAL',"
      " 'POSTED', 't', 't')",
      "UPDATE vouchers SET voucher_number = '2' WHERE id = 'v'",
      "DELETE FROM vouchers WHERE id = 'v'",
      "UPDATE kept_open_bills SET bill_reference = 'B' WHERE bill_id = 'b'",
      "DELETE FROM kept_open_bills WHERE bill_id = 'b'",
      "INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
      " due_date, source_voucher_id, amount_paise, created_at) VALUES ('b', 'c', 'p', 'NEW_REF', 'S/1',"
      " '2026-05-01', '2026-05-31', 'v', 100, 't')"};
  const auto docs_trigger = [](const std::string& program) {
    return program.starts_with("-- TRIGGER search_voucher_") ||
           program.starts_with("-- TRIGGER search_bill_reference_") ||
           program == "-- TRIGGER open_bills_new_bill_insert";
  };
  int search_triggers = 0;
  for (const std::string& write : writes) {
    SCOPED_TRACE(write);
    const auto ops = conn.query_all("EXPLAIN " + write, {}, [](const db::Row& r) -> Result<std::vector<std::string>> {
      return std::vector<std::string>{TRY(r.text(1)), TRY(r.opt_text(5)).value_or("")};
    });
    ASSERT_TRUE(ops) << ops.error().debug();
    std::string program;
    for (const auto& op : *ops) {
      if (op[0] == "Init") {
        program = op[1];
        search_triggers += docs_trigger(program);
      }
      if (docs_trigger(program)) {
        EXPECT_NE(op[0], "OpenEphemeral") << program;
      }
    }
  }
  // The insert's, update's and delete's of both tables (the kept bills'
  // insert runs inside the voucher's), and the new bill's.
  EXPECT_GE(search_triggers, 7);
}

}  // namespace
}  // namespace korva::testing
