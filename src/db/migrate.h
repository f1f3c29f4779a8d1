// The migration runner: brings one open database up to a migration list.
//
// Every migration is applied at most once per file, recorded in
// "schema_migrations" together with its own statements in one transaction, so
// a file never holds half a migration. Versions are probed one by one: a
// version missing from a file is applied even when higher ones are recorded,
// and recorded versions that are not in the list are left alone. A file that
// is up to date costs one CREATE TABLE IF NOT EXISTS and one probe per entry,
// and no transaction (so it never takes the write lock).
//
// The runner knows neither list; the openings hand it theirs.
#pragma once

#include <span>

#include "db/migration.h"
#include "db/sqlite.h"

namespace korva::db {

// Applies every pending migration of `migrations`, in list order, each in its
// own write transaction. The first failure rolls that migration back and ends
// the run with a Db error; migrations committed before it stay.
Status run_migrations(const Connection& conn, std::span<const Migration> migrations);

// How many migrations of `migrations` the file has not recorded yet (all of
// them when it has no "schema_migrations" table). Reads only; a file that is
// not a database fails here with the Db error.
Result<int64_t> count_pending_migrations(const Connection& conn, std::span<const Migration> migrations);

}  // namespace korva::db
