// The search indexes of vouchers, ledgers, items, bank statement lines and
// ITC records held while a batch writes many records in one transaction.
//
// A trigram index writes what a transaction adds as a new segment at every
// savepoint, and every statement with triggers opens one, so a batch of
// thousands of records wrote thousands of one-record segments and merged them
// as it went. Held, the records' docs are still written and listed as
// pending, then added to the indexes in one statement at the end (company
// migration 69). Searches inside the held stretch do not see the pending
// records; nothing outside it ever does, since the hold ends before the
// commit.
#pragma once

#include <utility>

#include "db/sqlite.h"

namespace korva::db {

// Holds the indexes inside the connection's open write transaction. False
// when a caller further out already holds them (that caller fills them).
Result<bool> hold_search_indexes(const Connection& conn);

// Adds the pending docs to their indexes and ends the hold.
Status fill_held_search_indexes(const Connection& conn);

// Runs `body` (a Result or Status) with the indexes held, inside the
// caller's write transaction, and fills them after it. The hold ends however
// the body ends, so a caller that keeps some of a failed body's writes (a
// rolled-back savepoint inside a transaction that goes on) still commits
// indexes in step.
template <class F>
auto with_search_indexes_held(const Connection& conn, F&& body) -> decltype(body()) {
  const auto held = hold_search_indexes(conn);
  if (!held) return std::unexpected(held.error());
  auto result = body();
  if (!*held) return result;
  auto filled = fill_held_search_indexes(conn);
  if (!result) return result;
  if (!filled) return std::unexpected(std::move(filled).error());
  return result;
}

}  // namespace korva::db
