// The one thin layer between the program and SQLite.
//
// SQL is always a constant text with numbered parameters (?1, ?2, ...); values
// travel only as bound parameters. Column reads are strict: each form accepts
// only the storage classes listed with it and converts nothing, so a column
// holding the wrong kind of value is a Db error, never a silent guess.
// Each connection keeps its statements for reuse (see the statement cache
// in sqlite.cpp); a statement is reset and its values cleared when handed back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "core/money.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korva::codec {
struct RecordDesc;
struct Cell;
}  // namespace korva::codec

namespace korva::db {

using Blob = std::vector<unsigned char>;

// A parameter value: one of SQLite's five storage classes. Booleans bind as
// 1/0, money, quantities and rates as their integers, absent optionals as NULL.
class Value {
 public:
  enum class Kind { Null, Integer, Real, Text, Blob };
  Value() : kind_(Kind::Null) {}
  Value(std::nullptr_t) : kind_(Kind::Null) {}
  Value(int v) : kind_(Kind::Integer), i_(v) {}
  Value(long v) : kind_(Kind::Integer), i_(v) {}
  Value(long long v) : kind_(Kind::Integer), i_(v) {}
  Value(unsigned v) : kind_(Kind::Integer), i_(v) {}
  Value(bool v) : kind_(Kind::Integer), i_(v ? 1 : 0) {}
  Value(double v) : kind_(Kind::Real), d_(v) {}
  Value(const char* v) : kind_(Kind::Text), s_(v) {}
  Value(std::string v) : kind_(Kind::Text), s_(std::move(v)) {}
  Value(std::string_view v) : kind_(Kind::Text), s_(v) {}
  Value(Blob v) : kind_(Kind::Blob), b_(std::move(v)) {}
  Value(Money v) : kind_(Kind::Integer), i_(v.paise()) {}
  Value(Quantity v) : kind_(Kind::Integer), i_(v.milli()) {}
  Value(Rate v) : kind_(Kind::Integer), i_(v.basis_points()) {}
  template <class T>
  Value(const std::optional<T>& v) : Value() {
    if (v) *this = Value(*v);
  }

  Kind kind() const { return kind_; }
  int64_t integer() const { return i_; }
  double real() const { return d_; }
  const std::string& text() const { return s_; }
  const Blob& blob() const { return b_; }

 private:
  Kind kind_;
  int64_t i_ = 0;
  double d_ = 0;
  std::string s_;
  Blob b_;
};

using Params = std::initializer_list<Value>;

// The current row of a running statement. Valid only inside the mapper call.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  Result<std::string> text(int col) const;
  Result<std::optional<std::string>> opt_text(int col) const;
  Result<int64_t> i64(int col) const;
  Result<std::optional<int64_t>> opt_i64(int col) const;
  Result<bool> boolean(int col) const;
  Result<std::optional<bool>> opt_boolean(int col) const;
  Result<double> real(int col) const;
  Result<std::optional<double>> opt_real(int col) const;
  Result<Blob> blob(int col) const;
  Result<std::optional<Blob>> opt_blob(int col) const;

  // Column lookup by name: the first result column whose name matches
  // without regard to ASCII case.
  Result<int> index(std::string_view name) const;
  // Reads by column name (g++ 12's std::expected has no and_then yet).
  Result<std::string> text(std::string_view name) const { return text(TRY(index(name))); }
  Result<std::optional<std::string>> opt_text(std::string_view name) const { return opt_text(TRY(index(name))); }
  Result<int64_t> i64(std::string_view name) const { return i64(TRY(index(name))); }
  Result<std::optional<int64_t>> opt_i64(std::string_view name) const { return opt_i64(TRY(index(name))); }
  Result<bool> boolean(std::string_view name) const { return boolean(TRY(index(name))); }
  int column_count() const;

 private:
  friend class RecordReader;
  Status check_column(int col) const;
  codec::Cell cell(int col) const;
  sqlite3_stmt* stmt_;
};

// Reads a described record (KORVA_RECORD) from rows through the record's own
// description. Each field takes the result column of its name, matched as
// Row::index matches, and a flattened record's fields take theirs from the
// same row; columns no field names are ignored. A column is read as the
// field's kind reads a cell (text from TEXT, integers and flags from INTEGER,
// an enum from TEXT by name), with SQL NULL as none for an optional field.
// What does not fit is the Db error the Row reads give: a missing column, a
// wrong storage class (NULL in a required field too), text that is not
// UTF-8; a value the kind refuses (an unknown enum name, an integer out of
// range) names its column.
//
// The columns are matched on the first row read and kept: one reader serves
// the rows of one statement.
class RecordReader {
 public:
  explicit RecordReader(const codec::RecordDesc& desc) : desc_(&desc) {}
  Status read(const Row& row, void* record);

 private:
  const codec::RecordDesc* desc_;
  std::vector<int> columns_;  // one per field, flattened records expanded in place
  bool resolved_ = false;
};

template <class R>
concept DescribedRecord = requires { korva_record_desc(static_cast<const R*>(nullptr)); };

// A row mapper for the query helpers that reads R; one per statement.
template <DescribedRecord R>
class RecordMapper {
 public:
  Result<R> operator()(const Row& row) {
    R out{};
    TRY_OK(reader_.read(row, &out));
    return out;
  }

 private:
  RecordReader reader_{korva_record_desc(static_cast<const R*>(nullptr))};
};

// One row as R, its columns matched by name for this row alone.
template <DescribedRecord R>
Result<R> read_record(const Row& row) {
  return RecordMapper<R>()(row);
}

// A prepared statement, finalized on destruction.
class Statement {
 public:
  Statement() = default;
  Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }
  Statement& operator=(Statement&& o) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds the values in parameter order; the count must equal the statement's
  // parameter count (the largest ?N used).
  Status bind(std::span<const Value> params);
  // Steps once: true when a row is ready, false when the statement finished.
  Result<bool> step();
  Status reset();
  Row row() const { return Row(stmt_); }
  sqlite3_stmt* raw() const { return stmt_; }

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// The rows of one query read one at a time as R, for a reply written while
// its rows are read. The query has been prepared and bound when the object
// is made; each next() steps once and reads that row into the caller's
// record, which keeps its strings' room from row to row. The statement (and
// the read it holds open) lasts as long as this object, which must not
// outlive its connection.
template <DescribedRecord R>
class Rows {
 public:
  explicit Rows(Statement stmt) : stmt_(std::move(stmt)) {}

  // True with `out` set to the next row; false once the rows are done.
  Result<bool> next(R& out) {
    if (!TRY(stmt_.step())) return false;
    TRY_OK(reader_.read(stmt_.row(), &out));
    return true;
  }

 private:
  Statement stmt_;
  RecordReader reader_{korva_record_desc(static_cast<const R*>(nullptr))};
};

// Open flags: read-write + create + no per-connection mutex (every use of a
// connection is serialised by its owner), or read-only alone. No URI file
// names: every path is a plain path, and a name beginning "file:" must never
// be read as options (open() also makes the path absolute, because the
// system's SQLite may enable URIs by default).
inline constexpr int kOpenReadWriteCreate = 0x00000002 | 0x00000004 | 0x00008000;
inline constexpr int kOpenReadWrite = 0x00000002 | 0x00008000;
inline constexpr int kOpenReadOnly = 0x00000001;

// How long a statement waits on a file another connection has locked (the
// Team Mode server's connections share the files) before it fails.
inline constexpr int kBusyTimeoutMs = 5000;

class Connection {
 public:
  Connection() = default;
  Connection(Connection&& o) noexcept : db_(o.db_), hold_(std::move(o.hold_)) { o.db_ = nullptr; }
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  static Result<Connection> open(const std::filesystem::path& path, int flags);
  // Opens a file the way every connection of the program is opened: `flags`,
  // then the busy timeout, then (unless read-only) "PRAGMA foreign_keys = ON;"
  // before any other statement, and the write-ahead log with a full sync at
  // every commit (a commit is on disk before it is acknowledged, and readers
  // never wait for a writer). A read-only opening sets no pragma.
  static Result<Connection> open_configured(const std::filesystem::path& path, int flags);

  // A use of a connection someone else keeps open: the handle is not closed
  // by this object; `hold` (the owner's lock on it, say) is released when
  // this object is destroyed.
  static Connection borrow(const Connection& owner, std::shared_ptr<void> hold) {
    Connection c(owner.db_);
    c.hold_ = std::move(hold);
    return c;
  }

  bool is_open() const { return db_ != nullptr; }
  sqlite3* raw() const { return db_; }

  Result<Statement> prepare(std::string_view sql) const;
  // Runs a script of one or more statements without parameters (pragmas,
  // migration bodies).
  Status exec_script(std::string_view sql) const;
  // Runs one statement that yields no rows; returns the rows it changed.
  Result<int64_t> execute(std::string_view sql, Params params = {}) const;
  Result<int64_t> execute(std::string_view sql, std::span<const Value> params) const;

  // Runs a query and maps its first row; no row is the no-rows Db error.
  template <class F>
  auto query_one(std::string_view sql, Params params, F&& mapper) const
      -> std::invoke_result_t<F, const Row&> {
    return query_one(sql, std::span<const Value>(params.begin(), params.size()), std::forward<F>(mapper));
  }
  template <class F>
  auto query_one(std::string_view sql, std::span<const Value> params, F&& mapper) const
      -> std::invoke_result_t<F, const Row&> {
    auto stmt = TRY(prepare(sql));
    TRY_OK(stmt.bind(params));
    if (!TRY(stmt.step())) return std::unexpected(AppError::db_no_rows());
    return mapper(stmt.row());
  }

  // As query_one, with no row giving nullopt.
  template <class F>
  auto query_opt(std::string_view sql, Params params, F&& mapper) const
      -> Result<std::optional<typename std::invoke_result_t<F, const Row&>::value_type>> {
    auto r = query_one(sql, params, std::forward<F>(mapper));
    if (!r) {
      if (r.error().is_no_rows()) return std::nullopt;
      return std::unexpected(std::move(r).error());
    }
    return std::optional(std::move(*r));
  }

  // Maps every row, in the statement's order.
  template <class F>
  auto query_all(std::string_view sql, Params params, F&& mapper) const
      -> Result<std::vector<typename std::invoke_result_t<F, const Row&>::value_type>> {
    return query_all(sql, std::span<const Value>(params.begin(), params.size()), std::forward<F>(mapper));
  }
  template <class F>
  auto query_all(std::string_view sql, std::span<const Value> params, F&& mapper) const
      -> Result<std::vector<typename std::invoke_result_t<F, const Row&>::value_type>> {
    std::vector<typename std::invoke_result_t<F, const Row&>::value_type> out;
    auto stmt = TRY(prepare(sql));
    TRY_OK(stmt.bind(params));
    while (TRY(stmt.step())) out.push_back(TRY(mapper(stmt.row())));
    return out;
  }

  // The same three, reading each row as a described record (RecordReader).
  template <DescribedRecord R>
  Result<R> query_one(std::string_view sql, Params params = {}) const {
    return query_one(sql, params, RecordMapper<R>());
  }
  template <DescribedRecord R>
  Result<R> query_one(std::string_view sql, std::span<const Value> params) const {
    return query_one(sql, params, RecordMapper<R>());
  }
  template <DescribedRecord R>
  Result<std::optional<R>> query_opt(std::string_view sql, Params params = {}) const {
    return query_opt(sql, params, RecordMapper<R>());
  }
  template <DescribedRecord R>
  Result<std::vector<R>> query_all(std::string_view sql, Params params = {}) const {
    return query_all(sql, params, RecordMapper<R>());
  }
  template <DescribedRecord R>
  Result<std::vector<R>> query_all(std::string_view sql, std::span<const Value> params) const {
    return query_all(sql, params, RecordMapper<R>());
  }

  // Prepares and binds a query whose rows are read one at a time (Rows).
  template <DescribedRecord R>
  Result<Rows<R>> query_rows(std::string_view sql, std::span<const Value> params = {}) const {
    auto stmt = TRY(prepare(sql));
    TRY_OK(stmt.bind(params));
    return Rows<R>(std::move(stmt));
  }

  // The common one-column shapes.
  Result<std::string> query_text(std::string_view sql, Params params = {}) const;
  Result<std::optional<std::string>> query_opt_text(std::string_view sql, Params params = {}) const;
  Result<int64_t> query_i64(std::string_view sql, Params params = {}) const;
  Result<std::optional<int64_t>> query_opt_i64(std::string_view sql, Params params = {}) const;
  Result<bool> query_bool(std::string_view sql, Params params = {}) const;
  // True when the statement yields at least one row.
  Result<bool> exists(std::string_view sql, Params params = {}) const;

  int64_t last_insert_rowid() const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  void release();
  sqlite3* db_ = nullptr;
  std::shared_ptr<void> hold_;  // set on a borrowed connection
};

// One write transaction, or a savepoint inside the caller's. Outside a
// transaction, begin() runs BEGIN IMMEDIATE (so two writers wait for each
// other within the busy timeout) and commit() runs COMMIT. Inside one (the
// binding's, an importer's), begin() opens a SAVEPOINT, commit() RELEASEs it
// into the outer transaction, and a failure rolls back to the savepoint and
// releases it: the inner work is undone and the outer transaction goes on,
// for its owner to decide. Destroyed without a commit, either form rolls back.
class Transaction {
 public:
  static Result<Transaction> begin(const Connection& conn);
  Transaction(Transaction&& o) noexcept : conn_(o.conn_) { o.conn_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();
  Status commit();

 private:
  explicit Transaction(const Connection* conn) : conn_(conn) {}
  const Connection* conn_;
};

// Runs `body` (returning a Result or Status) in one write transaction, or in
// a savepoint when the connection is already in one: committed (released)
// when it succeeds, rolled back when it fails.
template <class F>
auto in_transaction(const Connection& conn, F&& body) -> decltype(body()) {
  auto txn = Transaction::begin(conn);
  if (!txn) return std::unexpected(std::move(txn).error());
  auto result = body();
  if (!result) return result;
  if (auto committed = txn->commit(); !committed) return std::unexpected(std::move(committed).error());
  return result;
}

// Converts the connection's current error into a Db AppError.
AppError sqlite_error(sqlite3* db, std::string_view context);

// A Db error of a statement SQLite refused for a constraint of any kind
// (UNIQUE, NOT NULL, CHECK, FOREIGN KEY, ...), and for a foreign key only.
bool is_constraint_violation(const AppError& e);
bool is_foreign_key_violation(const AppError& e);

}  // namespace korva::db
