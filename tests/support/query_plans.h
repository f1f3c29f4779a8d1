// Reading the access paths of the statements a report really runs: each
// statement is captured as it runs, with its values in place, and its plan
// read back, so a plan check follows the code rather than a copy of its SQL.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace korva::testing {

// The statistics a sampled ANALYZE left on a large trading book for its
// vouchers and entries (every other table keeps what the test's own refresh
// found). Under them the planner likes to walk every posted voucher by the
// status index, which is what the plan checks look for.
inline constexpr std::string_view kLargeTradingBookStatistics =
    "DELETE FROM sqlite_stat1 WHERE tbl IN ('vouchers', 'voucher_entries');"
    "INSERT INTO sqlite_stat1 VALUES"
    " ('voucher_entries', 'idx_voucher_entries_ledger_lines', '24360 1001 1 1 1 1'),"
    " ('voucher_entries', 'idx_voucher_entries_voucher_lines', '45684 3 1 1 1 1'),"
    " ('voucher_entries', 'idx_voucher_entries_ledger_posted', '27225 1001 1001 8 6 5'),"
    " ('voucher_entries', 'sqlite_autoindex_voucher_entries_1', '47360 1'),"
    " ('vouchers', 'idx_vouchers_posted_date_updated', '17064 11 11 11'),"
    " ('vouchers', 'idx_vouchers_status_date', '15390 1001 11 1 1'),"
    " ('vouchers', 'idx_vouchers_list_order', '38220 1001 3 1 1'),"
    " ('vouchers', 'idx_vouchers_type_status_date', '16200 1001 1001 3 1 1'),"
    " ('vouchers', 'idx_vouchers_number_type', '11832 1 1 1'),"
    " ('vouchers', 'idx_vouchers_financial_year_id', '20350 1001'),"
    " ('vouchers', 'idx_vouchers_voucher_date', '20493 11'),"
    " ('vouchers', 'sqlite_autoindex_vouchers_2', '18290 1001 1001 1001 1'),"
    " ('vouchers', 'sqlite_autoindex_vouchers_1', '20493 1');"
    "ANALYZE sqlite_schema;";

// Each statement the body runs on `conn`, with its values in place.
inline std::vector<std::string> statements_run(const db::Connection& conn, const std::function<void()>& body) {
  std::vector<std::string> out;
  sqlite3_trace_v2(
      conn.raw(), SQLITE_TRACE_STMT,
      [](unsigned, void* ctx, void* p, void*) -> int {
        char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(p));
        if (expanded) static_cast<std::vector<std::string>*>(ctx)->push_back(expanded);
        sqlite3_free(expanded);
        return 0;
      },
      &out);
  body();
  sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);
  return out;
}

// The same, less the statements SQLite runs inside a virtual table (a
// full-text index's own reads, traced as comments): the reader's own.
inline std::vector<std::string> own_statements_run(const db::Connection& conn, const std::function<void()>& body) {
  std::vector<std::string> out;
  for (std::string& sql : statements_run(conn, body))
    if (!sql.starts_with("--")) out.push_back(std::move(sql));
  return out;
}

// The plan steps of the statements, one per line.
inline std::string plans_of(const db::Connection& conn, const std::vector<std::string>& statements) {
  std::string out;
  for (const std::string& sql : statements) {
    auto steps = conn.query_all("EXPLAIN QUERY PLAN " + sql, {}, [](const db::Row& r) { return r.text(3); });
    EXPECT_TRUE(steps) << steps.error().debug();
    for (const std::string& s : steps.value_or(std::vector<std::string>{})) out += s + "\n";
  }
  return out;
}

}  // namespace korva::testing
