// A company file whose pages are sound but one index disagrees with its
// table: SQLite's integrity check reports it, nothing else notices.
#pragma once

#include <gtest/gtest.h>

#include "db/sqlite.h"

namespace korva::testing {

// Makes a small table with an index, then rewrites the index's definition
// behind SQLite's back (descending where the stored index is ascending) and
// bumps the schema version so every open connection reloads the schema.
inline void damage_an_index(const db::Connection& conn) {
  auto made = conn.exec_script(
      "CREATE TABLE damaged_t(a); INSERT INTO damaged_t VALUES (1), (2), (3);"
      " CREATE INDEX damaged_t_a ON damaged_t(a);");
  ASSERT_TRUE(made.has_value()) << made.error().debug();
  auto version = conn.query_i64("PRAGMA schema_version");
  ASSERT_TRUE(version.has_value()) << version.error().debug();
  auto rewritten = conn.exec_script(
      "PRAGMA writable_schema = ON;"
      " UPDATE sqlite_schema SET sql = 'CREATE INDEX damaged_t_a ON damaged_t(a DESC)' WHERE name = 'damaged_t_a';"
      " PRAGMA writable_schema = OFF; PRAGMA schema_version = " +
      std::to_string(*version + 1) + ";");
  ASSERT_TRUE(rewritten.has_value()) << rewritten.error().debug();
}

}  // namespace korva::testing
