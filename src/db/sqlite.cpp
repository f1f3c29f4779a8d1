#include "db/sqlite.h"

#include <atomic>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "codec/record.h"
#include "core/text.h"
#include "core/text_hash.h"
#include "db/after_commit.h"
#include "db/commit_watch.h"
#include "db/sqlite_files.h"
#include "db/storage_problem.h"

namespace korva::db {

static_assert(kOpenReadWriteCreate == (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX));
static_assert(kOpenReadWrite == (SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX));
static_assert(kOpenReadOnly == SQLITE_OPEN_READONLY);

namespace {

// SQLite takes lengths as int: a text, blob or SQL of INT_MAX bytes or more is
// refused before SQLite sees it, as SQLITE_TOOBIG.
constexpr int64_t kMaxBindBytes = INT_MAX;

AppError too_big(std::string_view what) {
  return AppError::db("SQLite failure: code " + std::to_string(SQLITE_TOOBIG) + " (" + std::string(what) +
                      " of 2147483647 bytes or more)");
}

std::string storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}

AppError wrong_type(sqlite3_stmt* stmt, int col, std::string_view form) {
  const char* name = sqlite3_column_name(stmt, col);
  return AppError::db("wrong column type: column " + std::to_string(col) + " (" + (name ? name : "") +
                      ") holds " + storage_class_name(sqlite3_column_type(stmt, col)) + ", read as " +
                      std::string(form));
}

constexpr std::string_view kTotalsTooLarge = "The totals are too large to report";

// Asked through SQLite's own file layer, which is where the files are opened.
bool folder_writable(const std::filesystem::path& folder) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  int writable = 1;
  if (!vfs || vfs->xAccess(vfs, folder.c_str(), SQLITE_ACCESS_READWRITE, &writable) != SQLITE_OK) return true;
  return writable != 0;
}

// The system's error behind SQLite's `code`: current only for I/O and open
// failures, otherwise left over from an earlier one.
int system_errno_of(sqlite3* db, int code) {
  const bool from_system = (code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_CANTOPEN;
  return from_system ? sqlite3_system_errno(db) : 0;
}

}  // namespace

AppError sqlite_error(sqlite3* db, std::string_view context) {
  std::string detail(context);
  if (!db) return AppError::db(std::move(detail));
  const int code = sqlite3_extended_errcode(db);
  detail += ": ";
  detail += sqlite3_errmsg(db);
  detail += " (code " + std::to_string(code) + ")";
  const int system_errno = system_errno_of(db, code);
  if (system_errno) detail += " (errno " + std::to_string(system_errno) + ")";
  // SQLite's own sum refuses a total beyond 64 bits; the user learns that,
  // not that the database failed.
  if (code == SQLITE_ERROR && std::strcmp(sqlite3_errmsg(db), "integer overflow") == 0)
    return AppError::validation(std::string(kTotalsTooLarge));
  return AppError::db_with_code(std::move(detail), code).with_storage_problem(storage_problem(code, system_errno));
}

StorageProblem storage_problem(int code, int system_errno) {
  switch (code & 0xff) {
    case SQLITE_FULL: return StorageProblem::DiskFull;
    case SQLITE_READONLY: return StorageProblem::ReadOnly;
    // A write, sync or shared-memory resize into a full disk arrives as an
    // I/O error (the write-ahead log and its index are files too); only the
    // system's own error tells it from a failing disk.
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
      if (system_errno == ENOSPC || system_errno == EDQUOT) return StorageProblem::DiskFull;
      if (system_errno == EROFS || system_errno == EACCES || system_errno == EPERM) return StorageProblem::ReadOnly;
      return StorageProblem::None;
    default: return StorageProblem::None;
  }
}

bool is_damaged_file(const AppError& error) {
  const int code = error.sqlite_code() & 0xff;
  return error.kind() == AppErrorKind::Db && (code == SQLITE_CORRUPT || code == SQLITE_NOTADB);
}

bool is_constraint_violation(const AppError& e) {
  return e.kind() == AppErrorKind::Db && (e.sqlite_code() & 0xff) == SQLITE_CONSTRAINT;
}

bool is_foreign_key_violation(const AppError& e) {
  return e.kind() == AppErrorKind::Db && e.sqlite_code() == SQLITE_CONSTRAINT_FOREIGNKEY;
}

// ---- Row ----

int Row::column_count() const { return sqlite3_column_count(stmt_); }

Status Row::check_column(int col) const {
  if (col < 0 || col >= sqlite3_column_count(stmt_))
    return std::unexpected(AppError::db("column index " + std::to_string(col) + " out of range"));
  return {};
}

Result<int> Row::index(std::string_view name) const {
  int n = sqlite3_column_count(stmt_);
  for (int i = 0; i < n; ++i) {
    const char* c = sqlite3_column_name(stmt_, i);
    if (c && std::strlen(c) == name.size() && sqlite3_strnicmp(c, name.data(), static_cast<int>(name.size())) == 0)
      return i;
  }
  return std::unexpected(AppError::db("no column named " + std::string(name)));
}

Result<std::string> Row::text(int col) const {
  TRY_OK(check_column(col));
  if (sqlite3_column_type(stmt_, col) != SQLITE_TEXT) return std::unexpected(wrong_type(stmt_, col, "text"));
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  if (!is_valid_utf8({reinterpret_cast<const char*>(p), static_cast<size_t>(n)}))
    return std::unexpected(AppError::db("text column is not valid UTF-8"));
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

Result<std::optional<std::string>> Row::opt_text(int col) const {
  TRY_OK(check_column(col));
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
  return std::optional(TRY(text(col)));
}

Result<int64_t> Row::i64(int col) const {
  TRY_OK(check_column(col));
  if (sqlite3_column_type(stmt_, col) != SQLITE_INTEGER) return std::unexpected(wrong_type(stmt_, col, "integer"));
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, col));
}

Result<std::optional<int64_t>> Row::opt_i64(int col) const {
  TRY_OK(check_column(col));
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
  return std::optional(TRY(i64(col)));
}

Result<bool> Row::boolean(int col) const {
  return TRY(i64(col)) != 0;
}

Result<std::optional<bool>> Row::opt_boolean(int col) const {
  auto v = TRY(opt_i64(col));
  return v ? std::optional<bool>(*v != 0) : std::nullopt;
}

Result<double> Row::real(int col) const {
  TRY_OK(check_column(col));
  if (sqlite3_column_type(stmt_, col) != SQLITE_FLOAT) return std::unexpected(wrong_type(stmt_, col, "real"));
  return sqlite3_column_double(stmt_, col);
}

Result<std::optional<double>> Row::opt_real(int col) const {
  TRY_OK(check_column(col));
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
  return std::optional(TRY(real(col)));
}

Result<Blob> Row::blob(int col) const {
  TRY_OK(check_column(col));
  if (sqlite3_column_type(stmt_, col) != SQLITE_BLOB) return std::unexpected(wrong_type(stmt_, col, "blob"));
  auto p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, col));
  int n = sqlite3_column_bytes(stmt_, col);
  return Blob(p, p + n);
}

Result<std::optional<Blob>> Row::opt_blob(int col) const {
  TRY_OK(check_column(col));
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
  return std::optional(TRY(blob(col)));
}

codec::Cell Row::cell(int col) const {
  codec::Cell c;
  switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_INTEGER:
      c.kind = codec::Cell::Kind::Integer;
      c.integer = sqlite3_column_int64(stmt_, col);
      break;
    case SQLITE_FLOAT:
      c.kind = codec::Cell::Kind::Real;
      c.real = sqlite3_column_double(stmt_, col);
      break;
    case SQLITE_TEXT: {
      c.kind = codec::Cell::Kind::Text;
      const unsigned char* p = sqlite3_column_text(stmt_, col);
      c.bytes = std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
      break;
    }
    case SQLITE_BLOB: {
      c.kind = codec::Cell::Kind::Blob;
      const void* p = sqlite3_column_blob(stmt_, col);
      c.bytes = std::string_view(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
      break;
    }
    default: break;
  }
  return c;
}

// ---- RecordReader ----

namespace {

using codec::Presence;
using codec::RecordDesc;

Status match_columns(const RecordDesc& desc, const Row& row, std::vector<int>& columns) {
  for (const auto& f : desc.fields) {
    if (f.presence == Presence::Flatten) {
      TRY_OK(match_columns(*f.inner(), row, columns));
      continue;
    }
    if (!f.from_cell)
      return std::unexpected(AppError::db("field " + std::string(desc.name) + "." + std::string(f.name) +
                                          " cannot be read from a column"));
    columns.push_back(TRY(row.index(f.name)));
  }
  return {};
}

}  // namespace

Status RecordReader::read(const Row& row, void* record) {
  if (!resolved_) {
    columns_.clear();
    TRY_OK(match_columns(*desc_, row, columns_));
    resolved_ = true;
  }
  // Walks the fields in the order match_columns listed their columns.
  size_t next = 0;
  auto fill = [&](auto& self, const RecordDesc& desc, void* target) -> Status {
    for (const auto& f : desc.fields) {
      if (f.presence == Presence::Flatten) {
        TRY_OK(self(self, *f.inner(), f.inner_ptr(target)));
        continue;
      }
      const int col = columns_[next++];
      const codec::Cell cell = row.cell(col);
      codec::CellError err;
      if (!f.from_cell(target, cell, err)) {
        if (!err.expected_form.empty()) return std::unexpected(wrong_type(row.stmt_, col, err.expected_form));
        const char* name = sqlite3_column_name(row.stmt_, col);
        return std::unexpected(AppError::db("column " + std::to_string(col) + " (" + (name ? name : "") +
                                            "): " + err.message));
      }
      if (cell.kind == codec::Cell::Kind::Text &&
          !is_valid_utf8({reinterpret_cast<const char*>(cell.bytes.data()), cell.bytes.size()}))
        return std::unexpected(AppError::db("text column is not valid UTF-8"));
    }
    return {};
  };
  return fill(fill, *desc_, record);
}

// ---- the savepoint sub-journal ----
//
// Left at SQLite's own spill size: past 64 KiB a savepoint's sub-journal goes
// to a file, which the program's file layer keeps in memory (sqlite_files.h).
// A larger spill size is no help: SQLite then moves the whole journal to the
// file in one write, and this platform's file layer writes at most 128 KiB per
// call and takes a longer write for a full disk, so a large import inside its
// command's transaction failed with plenty of space left
// (SqliteLayer.ASavepointLargerThanItsMemoryJournalWritesAndRollsBack).

// ---- the statement cache ----
//
// A data statement (SELECT, WITH, INSERT, UPDATE, DELETE, REPLACE) is
// prepared once per connection: destroyed, it is reset, its bindings cleared,
// and kept idle under its SQL text; prepare() hands an idle one of the same
// text out again. Preparing an insert compiles its triggers and foreign-key
// checks, which cost more than the row's own writes. The transaction guards'
// statements (BEGIN, COMMIT, SAVEPOINT, RELEASE, ROLLBACK) are kept alike:
// they do all their work when stepped. A statement still in use is never
// handed out twice: a nested use of the same text prepares its own. Other
// statements (PRAGMA, DDL) are prepared afresh each time: some do their work
// while they are prepared, so a kept one would do nothing the second time.
// Each connection keeps at most kStatementCacheSize idle statements, the
// least recently used leaving first; its cache is finalized when it closes,
// and a statement that outlives it is finalized by itself.
// SQLite prepares a kept statement again on its own after a schema change.
//
// The caches are found by the connection's handle, so a borrowed use of a
// kept connection shares its owner's.

namespace {

constexpr size_t kStatementCacheSize = 200;

// The idle statements of one connection, most recently returned first, found
// by their SQL text.
class StatementCache {
 public:
  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() {
    for (auto& idle : recent_) sqlite3_finalize(idle.stmt);
  }

  // An idle statement of this text, now the caller's; null when none.
  sqlite3_stmt* take(std::string_view sql) {
    auto found = by_sql_.find(sql);
    if (found == by_sql_.end()) return nullptr;
    auto& idle = found->second;
    const auto entry = idle.back();  // the most recently returned of this text
    idle.pop_back();
    sqlite3_stmt* stmt = entry->stmt;
    if (idle.empty()) by_sql_.erase(found);
    recent_.erase(entry);
    return stmt;
  }

  // A reset statement handed back; the least recently used idle one is
  // finalized when the cache is full.
  void put(std::string_view sql, sqlite3_stmt* stmt) {
    recent_.push_front(Idle{std::string(sql), stmt});
    by_sql_[recent_.front().sql].push_back(recent_.begin());
    if (recent_.size() <= kStatementCacheSize) return;
    const auto oldest = std::prev(recent_.end());
    auto found = by_sql_.find(oldest->sql);
    // The oldest of all is the oldest of its text: the first listed.
    found->second.erase(found->second.begin());
    if (found->second.empty()) by_sql_.erase(found);
    sqlite3_finalize(oldest->stmt);
    recent_.erase(oldest);
  }

 private:
  struct Idle {
    std::string sql;
    sqlite3_stmt* stmt;
  };
  std::list<Idle> recent_;
  TextHashMap<std::vector<std::list<Idle>::iterator>> by_sql_;
};

// Every open connection's cache by its handle. A connection is used by one
// thread at a time, but different connections on different threads share the
// map, so every use holds the lock.
std::mutex caches_lock;
std::unordered_map<sqlite3*, std::unique_ptr<StatementCache>> caches;

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

bool cacheable(std::string_view sql) {
  size_t i = 0;
  while (i < sql.size() && is_space(sql[i])) ++i;
  const std::string_view rest = sql.substr(i);
  for (std::string_view keyword :
       {"SELECT", "WITH", "INSERT", "UPDATE", "DELETE", "REPLACE", "BEGIN", "COMMIT", "SAVEPOINT", "RELEASE", "ROLLBACK"}) {
    if (rest.size() > keyword.size() &&
        sqlite3_strnicmp(rest.data(), keyword.data(), static_cast<int>(keyword.size())) == 0 &&
        (is_space(rest[keyword.size()]) || rest[keyword.size()] == '('))
      return true;
  }
  return false;
}

sqlite3_stmt* take_cached(sqlite3* db, std::string_view sql) {
  std::lock_guard guard(caches_lock);
  auto found = caches.find(db);
  return found == caches.end() ? nullptr : found->second->take(sql);
}

// Keeps a statement of a data text for its connection's next use; anything
// else is finalized.
void put_back(sqlite3* db, sqlite3_stmt* stmt) {
  const char* text = sqlite3_sql(stmt);
  if (db && text && cacheable(text)) {
    // A statement that failed reports its error again on reset; it was the
    // caller's to see, and the statement is sound for the next use.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);  // no large text or blob stays held
    std::lock_guard guard(caches_lock);
    // None when the connection closed while this statement was in use.
    if (auto found = caches.find(db); found != caches.end()) {
      found->second->put(text, stmt);
      return;
    }
  }
  sqlite3_finalize(stmt);
}

void open_cache(sqlite3* db) {
  std::lock_guard guard(caches_lock);
  caches[db] = std::make_unique<StatementCache>();
}

// The connection is closing: its idle statements go first, so it closes at
// once (close_v2 waits only for one still in use).
void drop_cache(sqlite3* db) {
  std::unique_ptr<StatementCache> cache;
  {
    std::lock_guard guard(caches_lock);
    auto found = caches.find(db);
    if (found == caches.end()) return;
    cache = std::move(found->second);
    caches.erase(found);
  }
}

}  // namespace

// ---- Statement ----

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    if (stmt_) put_back(db_, stmt_);
    db_ = o.db_;
    stmt_ = o.stmt_;
    o.stmt_ = nullptr;
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) put_back(db_, stmt_);
}

Status Statement::bind(std::span<const Value> params) {
  const int count = sqlite3_bind_parameter_count(stmt_);
  if (static_cast<int64_t>(params.size()) != count)
    return std::unexpected(AppError::db("parameter count: " + std::to_string(params.size()) + " offered, " +
                                        std::to_string(count) + " expected"));
  for (int i = 0; i < count; ++i) {
    const Value& v = params[static_cast<size_t>(i)];
    int rc = SQLITE_OK;
    switch (v.kind()) {
      case Value::Kind::Null: rc = sqlite3_bind_null(stmt_, i + 1); break;
      case Value::Kind::Integer: rc = sqlite3_bind_int64(stmt_, i + 1, v.integer()); break;
      case Value::Kind::Real: rc = sqlite3_bind_double(stmt_, i + 1, v.real()); break;
      case Value::Kind::Text:
        if (static_cast<int64_t>(v.text().size()) >= kMaxBindBytes) return std::unexpected(too_big("text"));
        rc = sqlite3_bind_text(stmt_, i + 1, v.text().data(), static_cast<int>(v.text().size()), SQLITE_TRANSIENT);
        break;
      case Value::Kind::Blob:
        if (static_cast<int64_t>(v.blob().size()) >= kMaxBindBytes) return std::unexpected(too_big("blob"));
        if (v.blob().empty())
          rc = sqlite3_bind_zeroblob(stmt_, i + 1, 0);
        else
          rc = sqlite3_bind_blob(stmt_, i + 1, v.blob().data(), static_cast<int>(v.blob().size()), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db_, "bind"));
  }
  return {};
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(sqlite_error(db_, "step"));
}

Status Statement::reset() {
  if (sqlite3_reset(stmt_) != SQLITE_OK) return std::unexpected(sqlite_error(db_, "reset"));
  return {};
}

// ---- Connection ----

namespace {
std::atomic<CommitWatcher*> commit_watcher{nullptr};
}  // namespace

void watch_commits(CommitWatcher* watcher) { commit_watcher = watcher; }

void Connection::release() {
  if (hold_) {
    hold_.reset();  // a borrowed handle stays open with its owner
  } else if (db_) {
    // The last connection to a file folds its write-ahead log back into it
    // as it closes: a write of this process, watched as a commit is.
    CommitWatcher* watcher = commit_watcher.load();
    const char* name = watcher ? sqlite3_db_filename(db_, "main") : nullptr;
    const std::string path = name ? name : "";
    const uint64_t token = path.empty() ? 0 : watcher->before_close(*this);
    drop_cache(db_);
    sqlite3_close_v2(db_);
    if (token != 0) watcher->after_close(path, token);
  }
  db_ = nullptr;
}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    release();
    db_ = o.db_;
    hold_ = std::move(o.hold_);
    o.db_ = nullptr;
  }
  return *this;
}

Connection::~Connection() { release(); }

Result<Connection> Connection::open(const std::filesystem::path& path, int flags) {
  // The system's SQLite may be built to read "file:" names as URIs whatever
  // the flags say; an absolute path never begins "file:", so a name is always
  // just a file. ":memory:" alone stays the in-memory database (tests).
  std::error_code ec;
  const bool in_memory = path == ":memory:";
  const std::filesystem::path absolute = in_memory || path.empty() ? path : std::filesystem::absolute(path, ec);
  if (absolute.empty() || ec) return std::unexpected(AppError::db("open: no usable path \"" + path.string() + "\""));
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(absolute.c_str(), &raw, flags, program_file_layer());
  if (rc != SQLITE_OK) {
    AppError err = sqlite_error(raw, "open " + path.string());
    // A new file that cannot be made in a read-only folder: SQLite retries
    // for reading, which finds no file, so the system's last word is "no such
    // file". The folder itself tells the truth.
    if ((flags & SQLITE_OPEN_CREATE) && raw && (sqlite3_extended_errcode(raw) & 0xff) == SQLITE_CANTOPEN &&
        sqlite3_system_errno(raw) == ENOENT && !folder_writable(absolute.parent_path()))
      err = std::move(err).with_storage_problem(StorageProblem::ReadOnly);
    if (raw) sqlite3_close_v2(raw);
    return std::unexpected(std::move(err));
  }
  sqlite3_extended_result_codes(raw, 1);
  open_cache(raw);
  // A database this program writes is readable by its owner only; SQLite
  // gives its journal and WAL files the same mode. A file already private is
  // left alone: a change of mode is a change of the file's record, which
  // would tell a remembered integrity verdict that someone wrote to it.
  struct stat st {};
  if (!in_memory && (flags & SQLITE_OPEN_READWRITE) &&
      (::stat(absolute.c_str(), &st) != 0 || (st.st_mode & 07777) != 0600))
    ::chmod(absolute.c_str(), 0600);
  return Connection(raw);
}

Result<Connection> Connection::open_configured(const std::filesystem::path& path, int flags) {
  auto conn = TRY(open(path, flags));
  if (sqlite3_busy_timeout(conn.db_, kBusyTimeoutMs) != SQLITE_OK)
    return std::unexpected(sqlite_error(conn.db_, "busy timeout"));
  if (flags & SQLITE_OPEN_READONLY) return conn;
  TRY_OK(conn.exec_script("PRAGMA foreign_keys = ON;"));
  TRY_OK(conn.exec_script("PRAGMA synchronous = FULL;"));
  // The journal mode is kept in the file, so this writes only on a file's
  // first opening. An empty file opened without the create flag is left
  // untouched: switching it would write a first page into what may be lost
  // books, and the caller refuses it anyway.
  if (!(flags & SQLITE_OPEN_CREATE) && TRY(conn.query_i64("PRAGMA page_count")) == 0) return conn;
  TRY_OK(conn.exec_script("PRAGMA journal_mode = WAL;"));
  return conn;
}

Result<Statement> Connection::prepare(std::string_view sql) const {
  if (static_cast<int64_t>(sql.size()) >= kMaxBindBytes) return std::unexpected(too_big("SQL text"));
  const bool kept = cacheable(sql);
  if (kept) {
    if (sqlite3_stmt* idle = take_cached(db_, sql)) return Statement(db_, idle);
  }
  sqlite3_stmt* stmt = nullptr;
  const auto prepare_text = [&] {
    return sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), kept ? SQLITE_PREPARE_PERSISTENT : 0,
                              &stmt, nullptr);
  };
  int rc = prepare_text();
  // After another connection changed the file's schema, the system's SQLite
  // can refuse the next statement here ("no such table" for a table that is
  // there, SQLITE_SCHEMA) once it has read the new schema; the same text then
  // prepares.
  if ((rc & 0xff) == SQLITE_SCHEMA) {
    if (stmt) sqlite3_finalize(stmt);
    stmt = nullptr;
    rc = prepare_text();
  }
  if (rc != SQLITE_OK) {
    if (stmt) sqlite3_finalize(stmt);
    return std::unexpected(sqlite_error(db_, "prepare \"" + std::string(sql) + "\" at offset " +
                                                 std::to_string(sqlite3_error_offset(db_))));
  }
  if (!stmt) return std::unexpected(AppError::db("prepare: empty statement"));
  return Statement(db_, stmt);
}

namespace {

// A script or guard statement that failed, with SQLite's text for it.
AppError exec_error(sqlite3* db, std::string_view detail) {
  const int code = sqlite3_extended_errcode(db);
  return AppError::db_with_code("exec: " + std::string(detail) + " (code " + std::to_string(code) + ")", code)
      .with_storage_problem(storage_problem(code, system_errno_of(db, code)));
}

}  // namespace

Status Connection::exec_script(std::string_view sql) const {
  std::string text(sql);
  char* err = nullptr;
  if (int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
    std::string detail = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    return std::unexpected(exec_error(db_, detail));
  }
  return {};
}

Result<int64_t> Connection::execute(std::string_view sql, Params params) const {
  return execute(sql, std::span<const Value>(params.begin(), params.size()));
}

Result<int64_t> Connection::execute(std::string_view sql, std::span<const Value> params) const {
  auto stmt = TRY(prepare(sql));
  TRY_OK(stmt.bind(params));
  bool row = TRY(stmt.step());
  // Statements that yield rows (queries, RETURNING) belong to the single-row
  // helpers; stepping past their rows here would drop them unseen.
  if (row) return std::unexpected(AppError::db("execute returned rows"));
  TRY_OK(stmt.reset());
  return static_cast<int64_t>(sqlite3_changes64(db_));
}

Result<std::string> Connection::query_text(std::string_view sql, Params params) const {
  return query_one(sql, params, [](const Row& r) { return r.text(0); });
}
Result<std::optional<std::string>> Connection::query_opt_text(std::string_view sql, Params params) const {
  return query_one(sql, params, [](const Row& r) { return r.opt_text(0); });
}
Result<int64_t> Connection::query_i64(std::string_view sql, Params params) const {
  return query_one(sql, params, [](const Row& r) { return r.i64(0); });
}
Result<std::optional<int64_t>> Connection::query_opt_i64(std::string_view sql, Params params) const {
  return query_one(sql, params, [](const Row& r) { return r.opt_i64(0); });
}
Result<bool> Connection::query_bool(std::string_view sql, Params params) const {
  return query_one(sql, params, [](const Row& r) { return r.boolean(0); });
}
Result<bool> Connection::exists(std::string_view sql, Params params) const {
  auto stmt = TRY(prepare(sql));
  TRY_OK(stmt.bind(std::span<const Value>(params.begin(), params.size())));
  return stmt.step();
}

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

// ---- Transaction ----
//
// Transactions nest. Outside a transaction, begin() runs BEGIN IMMEDIATE and
// commit() COMMIT. Inside one (the binding's, an importer's), begin() opens a
// SAVEPOINT, commit() RELEASEs it into the outer transaction, and a guard
// ended without a commit rolls back to its savepoint and releases it: the
// inner work is undone and the outer transaction goes on, for its owner to
// commit or roll back.

namespace {

// Nested savepoints may share a name: RELEASE and ROLLBACK TO act on the
// innermost one of that name, which is always the ending guard's own, since
// guards end in the reverse order of their beginning.
constexpr std::string_view kBegin = "BEGIN IMMEDIATE";
constexpr std::string_view kCommit = "COMMIT";
constexpr std::string_view kRollback = "ROLLBACK";
constexpr std::string_view kSavepoint = "SAVEPOINT korva_nested";
constexpr std::string_view kRelease = "RELEASE korva_nested";
constexpr std::string_view kRollbackTo = "ROLLBACK TO korva_nested";

// The guards' own statements run several times in every posting (the
// binding's transaction, the engine's savepoint, the document's); parsed
// afresh each time they cost about 1% of a posting's instructions. They are
// kept prepared on the connection like its data statements, and a failure
// reads as exec_script's would (the same text, code and storage problem).
Status run_guard_statement(const Connection& conn, std::string_view sql) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(std::move(stmt).error());
  if (const int rc = sqlite3_step(stmt->raw()); rc != SQLITE_DONE && rc != SQLITE_ROW)
    return std::unexpected(exec_error(conn.raw(), sqlite3_errmsg(conn.raw())));
  return {};
}

// The guards open on each connection of this thread, innermost last: true
// for a savepoint. A connection is used by one thread at a time, and a guard
// ends on the thread that began it.
thread_local std::unordered_map<sqlite3*, std::vector<bool>> open_guards;

// Work waiting for the outermost commit of each connection of this thread,
// with the number of guards that were open when it was queued.
thread_local std::unordered_map<sqlite3*, std::vector<std::pair<size_t, std::function<void()>>>> waiting_work;

// A guard at `depth` (counted from 1) ended without committing: what was
// queued inside it goes with it.
void drop_work_from(sqlite3* db, size_t depth) {
  auto it = waiting_work.find(db);
  if (it == waiting_work.end()) return;
  std::erase_if(it->second, [&](const auto& w) { return w.first >= depth; });
  if (it->second.empty()) waiting_work.erase(it);
}

// A savepoint at `depth` was released into its outer guard: its work now
// belongs to that guard.
void hand_work_outward(sqlite3* db, size_t depth) {
  auto it = waiting_work.find(db);
  if (it == waiting_work.end()) return;
  for (auto& w : it->second)
    if (w.first >= depth) w.first = depth - 1;
}

void run_waiting_work(sqlite3* db) {
  auto it = waiting_work.find(db);
  if (it == waiting_work.end()) return;
  auto work = std::move(it->second);
  waiting_work.erase(it);
  for (auto& [depth, fn] : work) {
    try {
      fn();
    } catch (...) {
      // The writes are committed; work after them reports nothing back.
    }
  }
}

bool innermost_is_savepoint(sqlite3* db) {
  auto it = open_guards.find(db);
  return it != open_guards.end() && !it->second.empty() && it->second.back();
}

// Ends the innermost guard of the connection.
void pop_guard(sqlite3* db) {
  auto it = open_guards.find(db);
  if (it == open_guards.end()) return;
  if (!it->second.empty()) it->second.pop_back();
  if (it->second.empty()) open_guards.erase(it);
}

}  // namespace

Result<Transaction> Transaction::begin(const Connection& conn) {
  const bool savepoint = sqlite3_get_autocommit(conn.raw()) == 0;
  TRY_OK(run_guard_statement(conn, savepoint ? kSavepoint : kBegin));
  open_guards[conn.raw()].push_back(savepoint);
  return Transaction(&conn);
}

Status Transaction::commit() {
  if (!conn_) return std::unexpected(AppError::db("transaction already finished"));
  const bool savepoint = innermost_is_savepoint(conn_->raw());
  Status r;
  if (CommitWatcher* watcher = savepoint ? nullptr : commit_watcher.load()) {
    const uint64_t token = watcher->before_commit(*conn_);
    r = run_guard_statement(*conn_, kCommit);
    watcher->after_commit(*conn_, token, r.has_value());
  } else {
    r = run_guard_statement(*conn_, savepoint ? kRelease : kCommit);
  }
  if (!r) return r;  // the destructor rolls back
  if (savepoint) {
    auto open = open_guards.find(conn_->raw());
    if (open != open_guards.end()) hand_work_outward(conn_->raw(), open->second.size());
  }
  pop_guard(conn_->raw());
  const Connection* conn = conn_;
  conn_ = nullptr;
  if (!savepoint) run_waiting_work(conn->raw());
  return {};
}

Transaction::~Transaction() {
  if (!conn_) return;
  const bool savepoint = innermost_is_savepoint(conn_->raw());
  auto open = open_guards.find(conn_->raw());
  drop_work_from(conn_->raw(), open == open_guards.end() ? 1 : open->second.size());
  pop_guard(conn_->raw());
  if (savepoint) {
    (void)run_guard_statement(*conn_, kRollbackTo);
    (void)run_guard_statement(*conn_, kRelease);
    return;
  }
  (void)run_guard_statement(*conn_, kRollback);
}

void after_commit(const Connection& conn, std::function<void()> work) {
  auto open = open_guards.find(conn.raw());
  if (sqlite3_get_autocommit(conn.raw()) != 0 || open == open_guards.end() || open->second.empty()) {
    work();
    return;
  }
  waiting_work[conn.raw()].emplace_back(open->second.size(), std::move(work));
}

}  // namespace korva::db
