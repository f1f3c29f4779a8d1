// Reading the access paths of the statements a report really runs: each
// statement is captured as it runs, with its values in place, and its plan
// read back, so a plan check follows the code rather than a copy of its SQL.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace korva::testing {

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
