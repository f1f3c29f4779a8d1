// A watcher of every commit this process makes through db::Transaction, for
// a layer above the database that keeps something about a file which only a
// commit of another process (or a write outside SQLite) may spoil: it looks
// at the file just before the commit and again just after, and so can tell
// this process's writes from anyone else's.
#pragma once

#include <cstdint>

#include "db/sqlite.h"

namespace korva::db {

class CommitWatcher {
 public:
  virtual ~CommitWatcher() = default;
  // Just before the outermost COMMIT of `conn` (its write lock held). What it
  // answers is handed to after_commit of the same commit.
  virtual uint64_t before_commit(const Connection& conn) = 0;
  // Just after that COMMIT, whether it succeeded or not, before any work the
  // transaction queued for after its commit.
  virtual void after_commit(const Connection& conn, uint64_t token, bool committed) = 0;
};

// The one watcher of the process; null for none. Never destroyed while set.
void watch_commits(CommitWatcher* watcher);

}  // namespace korva::db
