#include "db/company_connections.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "db/company_db.h"

namespace korva::db {

// Which file a kept connection has open: a file replaced under its name
// (a restore) has another. Outside the unnamed namespace, as the kept
// connection's own type holds it.
struct CompanyFileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const CompanyFileId&) const = default;
};

namespace {

using FileId = CompanyFileId;

std::optional<FileId> file_id(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// The tables that grow with the books. Their statistics are refreshed when
// one has grown or shrunk well past what was last recorded: the planner
// picks an index by those figures.
constexpr std::string_view kGrowingTables[] = {"vouchers",  "voucher_entries", "voucher_inventory_lines",
                                               "inventory_movements", "ledgers", "items", "audit_log"};

bool statistics_stale(const Connection& conn) {
  if (!conn.exists("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat1'").value_or(false)) return true;
  for (std::string_view table : kGrowingTables) {
    // The largest rowid stands for the row count (rows are appended); it is
    // one step down an index, however large the table.
    const int64_t rows =
        conn.query_opt_i64("SELECT max(rowid) FROM " + std::string(table)).value_or(std::nullopt).value_or(0);
    const auto recorded =
        conn.query_opt("SELECT CAST(stat AS INTEGER) FROM sqlite_stat1 WHERE tbl = ?1 AND idx IS NOT NULL LIMIT 1",
                       {table}, [](const Row& r) { return r.i64(0); });
    if (!recorded) return false;  // unreadable statistics: leave them
    const int64_t known = recorded->value_or(0);
    if (rows > 2 * known + 1000 || known > 2 * rows + 1000) return true;
  }
  return false;
}

}  // namespace

void refresh_planner_statistics(const Connection& conn) {
  // Sampled: about a thousand rows per index, so a file of millions of rows
  // is analysed in milliseconds. Never waits for another writer.
  // In a transaction of its own, whose commit carries the file's check
  // verdict as every commit of this process does (an ANALYZE on its own
  // left the file looking written by another hand: after a restore, the
  // first close or backup read the whole file again).
  sqlite3_busy_timeout(conn.raw(), 0);
  (void)conn.exec_script("PRAGMA analysis_limit = 1000;");
  (void)in_transaction(conn, [&] { return conn.exec_script("ANALYZE;"); });
  sqlite3_busy_timeout(conn.raw(), kBusyTimeoutMs);
}

struct CompanyConnections::Kept {
  std::mutex use;  // held for the span of one use
  std::atomic<std::thread::id> user{};
  std::atomic<bool> closed = false;
  uint64_t last_use = 0;  // under the map's mutex
  std::optional<Connection> conn;
  FileId id;
  // The log and shared-memory files beside it while it is open.
  std::optional<FileId> wal, shm;

  ~Kept() { close_now(); }
  void close_now() {
    // Before closing, the planner statistics are brought up to date if the
    // queries of this connection found them stale: in a transaction, so that
    // what it writes is one of this process's watched commits.
    if (conn) (void)in_transaction(*conn, [&] { return conn->exec_script("PRAGMA optimize;"); });
    conn.reset();
  }
};

namespace {

// One use: its lock on the kept connection, released with any transaction
// the use left open rolled back, so the next use starts clean.
struct Use {
  explicit Use(std::shared_ptr<CompanyConnections::Kept> k) : kept(std::move(k)), lock(kept->use) {}
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  std::shared_ptr<CompanyConnections::Kept> kept;
  std::unique_lock<std::mutex> lock;
  ~Use() {
    if (kept->conn && !sqlite3_get_autocommit(kept->conn->raw())) (void)kept->conn->exec_script("ROLLBACK");
    kept->user = std::thread::id();
  }
};

}  // namespace

CompanyConnections::~CompanyConnections() = default;

namespace {

using KeptMap = std::map<std::string, std::shared_ptr<CompanyConnections::Kept>, std::less<>>;

// The least recently used entry other than `keep` that no use holds, taken
// out of the map and locked against any later use; none when every other
// one is in use.
std::optional<std::pair<std::shared_ptr<CompanyConnections::Kept>, std::unique_lock<std::mutex>>> take_least_used(
    KeptMap& kept, const CompanyConnections::Kept* keep) {
  std::vector<KeptMap::iterator> by_age;
  // One this thread uses (a use within a use) is skipped: it is in use.
  for (auto it = kept.begin(); it != kept.end(); ++it)
    if (it->second.get() != keep && it->second->user.load() != std::this_thread::get_id()) by_age.push_back(it);
  std::ranges::sort(by_age, {}, [](KeptMap::iterator it) { return it->second->last_use; });
  for (KeptMap::iterator it : by_age) {
    std::unique_lock lock(it->second->use, std::try_to_lock);
    if (!lock.owns_lock()) continue;
    auto taken = std::move(it->second);
    kept.erase(it);
    taken->closed = true;
    return std::pair{std::move(taken), std::move(lock)};
  }
  return std::nullopt;
}

}  // namespace

Result<Connection> CompanyConnections::use(const std::filesystem::path& path, std::string_view company_id) {
  for (;;) {
    std::shared_ptr<Kept> kept;
    std::optional<std::pair<std::shared_ptr<Kept>, std::unique_lock<std::mutex>>> least_used;
    {
      std::lock_guard guard(mutex_);
      auto it = kept_.find(company_id);
      if (it == kept_.end()) {
        it = kept_.emplace(std::string(company_id), std::make_shared<Kept>()).first;
        if (kept_.size() > kMostKeptCompanies) least_used = take_least_used(kept_, it->second.get());
      }
      kept = it->second;
      kept->last_use = ++uses_;
    }
    // Closed outside the map's lock: its statistics may be brought up to date.
    if (least_used) least_used->first->close_now();
    least_used.reset();
    if (kept->user.load() == std::this_thread::get_id()) return open_company_db_file(path, company_id);
    auto use = std::make_shared<Use>(kept);
    if (kept->closed) continue;  // closed while this use waited: take the map's current entry
    kept->user = std::this_thread::get_id();

    const auto now = file_id(path);
    // Deleted or replaced since it was opened: the old connection goes first,
    // then the log and shared memory it left at the path (SQLite does not
    // fold a log into a file that moved, and a stale log would be read as the
    // newcomer's), then the path is opened as new.
    if (kept->conn && (!now || *now != kept->id)) {
      const auto wal = path.string() + "-wal", shm = path.string() + "-shm";
      const auto wal_now = file_id(wal), shm_now = file_id(shm);
      kept->close_now();
      std::error_code ec;
      if (wal_now && wal_now == kept->wal) std::filesystem::remove(wal, ec);
      if (shm_now && shm_now == kept->shm) std::filesystem::remove(shm, ec);
    }
    if (!kept->conn) {
      auto conn = TRY(open_company_db_file(path, company_id));
      const auto opened = file_id(path);
      // A file that changed while it was being opened serves this use only.
      if (!now || !opened || *now != *opened) return conn;
      if (statistics_stale(conn)) refresh_planner_statistics(conn);
      kept->conn = std::move(conn);
      kept->id = *opened;
      kept->wal = file_id(path.string() + "-wal");
      kept->shm = file_id(path.string() + "-shm");
    }
    const Connection& conn = *kept->conn;
    return Connection::borrow(conn, std::move(use));
  }
}

void CompanyConnections::close(std::string_view company_id) {
  std::shared_ptr<Kept> kept;
  {
    std::lock_guard guard(mutex_);
    auto it = kept_.find(company_id);
    if (it == kept_.end()) return;
    kept = std::move(it->second);
    kept_.erase(it);
  }
  kept->closed = true;
  // Idle: closed here. In use: closed when the last use lets go of it.
  if (std::unique_lock lock(kept->use, std::try_to_lock); lock.owns_lock()) kept->close_now();
}

}  // namespace korva::db
