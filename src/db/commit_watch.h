// A watcher of every commit this process makes through db::Transaction, and
// of every connection it closes (the last one to a file folds the file's
// write-ahead log back into it), for a layer above the database that keeps
// something about a file which only a write of another process (or one
// outside SQLite) may spoil: it looks at the file just before the write and
// again just after, and so can tell this process's writes from anyone else's.
#pragma once

#include <cstdint>
#include <string_view>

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
  // Just before `conn`, which owns its handle, closes; a token of 0 asks for
  // no after_close.
  virtual uint64_t before_close(const Connection& conn) = 0;
  // Just after it closed; `path` is its main file.
  virtual void after_close(std::string_view path, uint64_t token) = 0;
};

// The one watcher of the process; null for none. Never destroyed while set.
void watch_commits(CommitWatcher* watcher);

}  // namespace korva::db
