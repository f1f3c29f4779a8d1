// Damaged company files for the tests of what finds and names the damage:
// one whose pages are sound but one index disagrees with its table (SQLite's
// integrity check reports it, nothing else notices), and one with a broken
// page, as a failing disk or a power cut leaves it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

// Flips 16 bytes of the b-tree page header of `table`'s root page (a leaf
// while the table is small) in the file at `file`, which no connection may
// hold: reading the table then fails as a damaged file does.
inline void damage_a_leaf_page(const std::filesystem::path& file, const std::string& table) {
  int64_t root = 0, page_size = 0;
  {
    auto conn = db::Connection::open_configured(file, db::kOpenReadWrite);
    ASSERT_TRUE(conn.has_value()) << conn.error().debug();
    ASSERT_TRUE(conn->exec_script("PRAGMA wal_checkpoint(TRUNCATE)").has_value());
    auto found = conn->query_i64("SELECT rootpage FROM sqlite_schema WHERE name = ?1", {table});
    ASSERT_TRUE(found.has_value()) << found.error().debug();
    root = *found;
    page_size = *conn->query_i64("PRAGMA page_size");
  }
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(bytes.is_open());
  const std::streamoff at = (root - 1) * page_size + (root == 1 ? 100 : 0);
  char header[16];
  bytes.seekg(at);
  bytes.read(header, sizeof header);
  for (char& c : header) c = static_cast<char>(~c);
  bytes.seekp(at);
  bytes.write(header, sizeof header);
}

}  // namespace korva::testing
