// The expected schema of a fresh master file and a fresh company file,
// written down table by table from the schema's own description (not from
// the migration text), so that the golden test can catch a column typed,
// ordered, defaulted or constrained differently from what the files promise.
// The "// vN" beside a column is the version that brings it.
#pragma once

#include <cstdint>
#include <vector>

namespace korva::testing {

struct GoldenColumn {
  const char* name;
  const char* type;
  int notnull;
  const char* dflt;  // the DEFAULT expression as SQL text, nullptr for none
  int pk;            // position in the primary key, 0 when not part of it
  const char* coll = "BINARY";
};

struct GoldenForeignKey {
  const char* from;
  const char* table;
  const char* to;
  const char* on_delete;  // "CASCADE" or "NO ACTION"
};

struct GoldenIndexColumn {
  const char* name;
  const char* coll = "BINARY";
};

// A named index, or (name nullptr) the automatic index of a UNIQUE
// constraint. The automatic index of a non-integer primary key is derived
// from the columns' pk positions and is not listed.
struct GoldenIndex {
  const char* name;
  bool unique;
  std::vector<GoldenIndexColumn> columns;
  const char* where = nullptr;  // a partial index's condition
};

struct GoldenTable {
  const char* name;
  std::vector<GoldenColumn> columns;
  std::vector<GoldenForeignKey> foreign_keys;
  std::vector<GoldenIndex> indexes;
};

struct GoldenMigration {
  int64_t version;
  const char* name;
};

// The migration runner's record table, present in both kinds of file.
const GoldenTable& golden_schema_migrations_table();
const std::vector<GoldenTable>& golden_master_tables();
const std::vector<GoldenTable>& golden_company_tables();
const std::vector<GoldenMigration>& golden_master_migrations();
const std::vector<GoldenMigration>& golden_company_migrations();

}  // namespace korva::testing
