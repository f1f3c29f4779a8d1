#include "db/migrate.h"

#include "core/timestamp.h"

namespace korva::db {

namespace {

constexpr std::string_view kCreateRecordTable =
    "CREATE TABLE IF NOT EXISTS schema_migrations (\n"
    "  version INTEGER PRIMARY KEY,\n"
    "  name TEXT NOT NULL,\n"
    "  applied_at TEXT NOT NULL\n"
    ")";

// A probe that fails counts as not applied: the migration is then attempted,
// and if it had in fact been applied its record insert fails on the key.
bool is_recorded(const Connection& conn, int64_t version) {
  return conn.exists("SELECT 1 FROM schema_migrations WHERE version = ?1", {version}).value_or(false);
}

Status apply(const Connection& conn, const Migration& m) {
  auto txn = TRY(Transaction::begin(conn));
  TRY_OK(conn.exec_script(m.sql));
  TRY(conn.execute("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?1, ?2, ?3)",
                   {m.version, m.name, now_rfc3339()}));
  return txn.commit();  // on any failure the guard rolls back, ignoring the rollback's own error
}

}  // namespace

Status run_migrations(const Connection& conn, std::span<const Migration> migrations) {
  TRY_OK(conn.exec_script(kCreateRecordTable));
  for (const Migration& m : migrations) {
    if (is_recorded(conn, m.version)) continue;
    TRY_OK(apply(conn, m));
  }
  return {};
}

Result<int64_t> count_pending_migrations(const Connection& conn, std::span<const Migration> migrations) {
  const bool has_table =
      TRY(conn.exists("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'"));
  if (!has_table) return static_cast<int64_t>(migrations.size());
  int64_t pending = 0;
  for (const Migration& m : migrations)
    if (!TRY(conn.exists("SELECT 1 FROM schema_migrations WHERE version = ?1", {m.version}))) ++pending;
  return pending;
}

}  // namespace korva::db
