// The company files' connections, one kept open per company recently used.
//
// Opening a file and checking its migrations and default rows costs more as
// the books grow; a kept connection pays it once. Each holds three file
// descriptors (the file, its log and its shared memory), so no more than
// kMostKeptCompanies are kept: a company opened beyond them closes the
// connection used least recently (one idle; a connection in use is never
// closed under its user). An installation of hundreds of companies then
// works on as long as it runs. Before each use the file at
// the company's path is compared (device and inode) with the one the kept
// connection opened: a file deleted or replaced since is noticed at once, the
// old connection is closed (its write-ahead log goes back into the file it
// belongs to, never into the newcomer) and the path is opened afresh exactly
// as a first opening, so a missing file is still the opening's Db error and
// nothing is ever written into an unlinked file.
//
// One command at a time uses a company's connection; a use on a thread that
// already holds it (a command inside a command) gets a connection of its own,
// as every use did before connections were kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "db/sqlite.h"

namespace korva::db {

inline constexpr size_t kMostKeptCompanies = 32;

class CompanyConnections {
 public:
  CompanyConnections() = default;
  CompanyConnections(const CompanyConnections&) = delete;
  CompanyConnections& operator=(const CompanyConnections&) = delete;
  ~CompanyConnections();

  // The company's connection for one use, opened (migrated and seeded) when
  // it is not kept yet or its file changed. The returned connection borrows
  // the kept one: destroying it ends the use (an unfinished transaction is
  // rolled back).
  Result<Connection> use(const std::filesystem::path& path, std::string_view company_id);

  // Closes the company's kept connection, now when it is idle, else when its
  // current use ends: for a company deactivated, or a file about to be
  // restored, imported or replaced. Never waits for a use.
  void close(std::string_view company_id);

  struct Kept;

 private:
  std::mutex mutex_;  // guards the map and the count only, never held while a file is opened
  std::map<std::string, std::shared_ptr<Kept>, std::less<>> kept_;
  uint64_t uses_ = 0;  // counts uses: an entry's last use says how recent it is
};

// Refreshes the planner's statistics of a file whose tables changed a lot
// (migrations, imports): a sampled ANALYZE that never waits for the write
// lock. Statistics are an optimisation, so a failure is ignored.
void refresh_planner_statistics(const Connection& conn);

}  // namespace korva::db
