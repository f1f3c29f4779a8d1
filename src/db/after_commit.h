// Work that must wait until the caller's writes are committed: a call to an
// outside service (an e-Invoice gateway) made after a posting must never
// find that posting rolled back after the service has acted on it.
#pragma once

#include <functional>

#include "db/sqlite.h"

namespace korva::db {

// Runs `work` once the connection's outermost transaction has committed, or
// now when none is open. Work queued inside a savepoint that is rolled back,
// or inside a transaction that is rolled back, never runs. The work runs on
// the same connection, outside any transaction; it reports nothing back.
void after_commit(const Connection& conn, std::function<void()> work);

}  // namespace korva::db
