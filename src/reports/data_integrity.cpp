#include "reports/data_integrity.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "core/money.h"
#include "db/commit_watch.h"
#include "db/storage_problem.h"
#include "db/migrations/company_054.h"
#include "db/migrations/company_059.h"
#include "db/migrations/company_065.h"
#include "db/migrations/company_068.h"
#include "db/migrations/company_069.h"
#include "db/migrations/company_071.h"
#include "engine/kept_balances.h"
#include "reports/kept_stock_costs.h"
#include "reports/stock_summary.h"

namespace korva {

namespace {

constexpr const char* kHigh = "HIGH";
constexpr const char* kMedium = "MEDIUM";
constexpr const char* kImpossible = "Investigate manually — this should be structurally impossible under normal use.";

// The structural checks (1 to 6), each as one query over the whole tables and
// as one over the kept nets and suspects that leads to the same rows: the
// kept form looks every candidate up again in the books, so it finds exactly
// what the whole tables show as long as the kept tables missed nothing.
struct StructureQueries {
  std::string_view unbalanced_posted, orphan_entries, orphan_movements, entries_without_ledger, lines_without_item,
      duplicate_numbers;
};

// Check 1. A posted voucher without entries has NULL sums and is left out.
constexpr StructureQueries kWholeTables{
    "SELECT v.voucher_number, COALESCE(SUM(e.debit_paise),0), COALESCE(SUM(e.credit_paise),0)"
    " FROM vouchers v LEFT JOIN voucher_entries e ON e.voucher_id = v.id"
    " WHERE v.status = 'POSTED' GROUP BY v.id HAVING SUM(e.debit_paise) != SUM(e.credit_paise)"
    " ORDER BY v.voucher_number, v.id",
    "SELECT e.id FROM voucher_entries e LEFT JOIN vouchers v ON v.id = e.voucher_id WHERE v.id IS NULL ORDER BY e.id",
    "SELECT m.id FROM inventory_movements m LEFT JOIN vouchers v ON v.id = m.voucher_id WHERE v.id IS NULL"
    " ORDER BY m.id",
    "SELECT e.id, e.ledger_id FROM voucher_entries e LEFT JOIN ledgers l ON l.id = e.ledger_id WHERE l.id IS NULL"
    " ORDER BY e.id",
    "SELECT l.id, l.item_id FROM voucher_inventory_lines l LEFT JOIN items i ON i.id = l.item_id WHERE i.id IS NULL"
    " ORDER BY l.id",
    "SELECT voucher_type, voucher_number, COUNT(*) FROM vouchers"
    " GROUP BY financial_year_id, voucher_type, voucher_number HAVING COUNT(*) > 1"
    " ORDER BY voucher_number, voucher_type, financial_year_id",
};

constexpr StructureQueries kKept{
    "SELECT v.voucher_number, COALESCE(SUM(e.debit_paise),0), COALESCE(SUM(e.credit_paise),0)"
    // CROSS JOIN keeps the few kept nets outermost: a planner that sees a
    // large book's statistics would otherwise walk every posted voucher.
    " FROM kept_voucher_nets n CROSS JOIN vouchers v ON v.id = n.voucher_id"
    " LEFT JOIN voucher_entries e ON e.voucher_id = v.id"
    " WHERE v.status = 'POSTED' GROUP BY v.id HAVING SUM(e.debit_paise) != SUM(e.credit_paise)"
    " ORDER BY v.voucher_number, v.id",
    "SELECT e.id FROM integrity_suspects s JOIN voucher_entries e ON e.voucher_id = s.key1"
    " WHERE s.kind = 'VOUCHER' AND NOT EXISTS (SELECT 1 FROM vouchers v WHERE v.id = s.key1) ORDER BY e.id",
    "SELECT m.id FROM integrity_suspects s JOIN inventory_movements m ON m.voucher_id = s.key1"
    " WHERE s.kind = 'VOUCHER' AND NOT EXISTS (SELECT 1 FROM vouchers v WHERE v.id = s.key1) ORDER BY m.id",
    "SELECT e.id, e.ledger_id FROM integrity_suspects s JOIN voucher_entries e ON e.ledger_id = s.key1"
    " WHERE s.kind = 'LEDGER' AND NOT EXISTS (SELECT 1 FROM ledgers l WHERE l.id = s.key1) ORDER BY e.id",
    "SELECT l.id, l.item_id FROM integrity_suspects s JOIN voucher_inventory_lines l ON l.item_id = s.key1"
    " WHERE s.kind = 'ITEM' AND NOT EXISTS (SELECT 1 FROM items i WHERE i.id = s.key1) ORDER BY l.id",
    "SELECT v.voucher_type, v.voucher_number, COUNT(*) FROM integrity_suspects s JOIN vouchers v"
    " ON v.financial_year_id = s.key1 AND v.voucher_type = s.key2 AND v.voucher_number = s.key3"
    " WHERE s.kind = 'NUMBER' GROUP BY v.financial_year_id, v.voucher_type, v.voucher_number HAVING COUNT(*) > 1"
    " ORDER BY v.voucher_number, v.voucher_type, v.financial_year_id",
};

// Kept nets that differ from the entries' sums, either way.
constexpr std::string_view kKeptNetsDiffering =
    "WITH whole AS (SELECT voucher_id, SUM(debit_paise) - SUM(credit_paise) AS net FROM voucher_entries"
    " GROUP BY voucher_id HAVING SUM(debit_paise) != SUM(credit_paise))"
    " SELECT (SELECT COUNT(*) FROM (SELECT voucher_id, net FROM whole"
    " EXCEPT SELECT voucher_id, net_paise FROM kept_voucher_nets))"
    " + (SELECT COUNT(*) FROM (SELECT voucher_id, net_paise FROM kept_voucher_nets"
    " EXCEPT SELECT voucher_id, net FROM whole))";

// Check 8 in one query: each bill's settlements summed through the
// against-bill index; only bills settled beyond their amount come back.
constexpr std::string_view kOverAllocatedBills =
    "SELECT bill_reference, amount_paise, settled FROM (SELECT b.id, b.bill_reference, b.amount_paise,"
    " (SELECT COALESCE(SUM(s.amount_paise), 0) FROM bill_allocations s WHERE s.against_bill_id = b.id) AS settled"
    " FROM bill_allocations b WHERE b.reference_type = 'NEW_REF')"
    " WHERE settled > amount_paise ORDER BY bill_reference, id";

// Runs `sql` and appends what `finding` makes of each row.
template <class F>
Status append_findings(const db::Connection& conn, std::string_view sql, std::vector<IntegrityIssue>& out,
                       F&& finding) {
  auto found = TRY(conn.query_all(sql, {}, std::forward<F>(finding)));
  std::move(found.begin(), found.end(), std::back_inserter(out));
  return {};
}

Result<std::vector<IntegrityIssue>> structure_findings(const db::Connection& conn, const StructureQueries& q) {
  std::vector<IntegrityIssue> issues;
  TRY_OK(append_findings(conn, q.unbalanced_posted, issues, [](const db::Row& r) -> Result<IntegrityIssue> {
    return IntegrityIssue{"Posted voucher is unbalanced (Dr " + std::to_string(TRY(r.i64(1))) + " vs Cr " +
                              std::to_string(TRY(r.i64(2))) + ")",
                          kHigh, TRY(r.text(0)), "Reverse with a correcting Journal — never edit posted entries directly."};
  }));
  TRY_OK(append_findings(conn, q.orphan_entries, issues, [](const db::Row& r) -> Result<IntegrityIssue> {
    return IntegrityIssue{"Voucher entry has no parent voucher", kHigh, TRY(r.text(0)), kImpossible};
  }));
  TRY_OK(append_findings(conn, q.orphan_movements, issues, [](const db::Row& r) -> Result<IntegrityIssue> {
    return IntegrityIssue{"Inventory movement has no parent voucher", kHigh, TRY(r.text(0)), kImpossible};
  }));
  TRY_OK(append_findings(conn, q.entries_without_ledger, issues, [](const db::Row& r) -> Result<IntegrityIssue> {
    return IntegrityIssue{"Voucher entry references missing ledger " + TRY(r.text(1)), kHigh, TRY(r.text(0)),
                          "Investigate manually — a ledger this voucher depends on no longer exists."};
  }));
  TRY_OK(append_findings(conn, q.lines_without_item, issues, [](const db::Row& r) -> Result<IntegrityIssue> {
    return IntegrityIssue{"Inventory line references missing item " + TRY(r.text(1)), kHigh, TRY(r.text(0)),
                          "Investigate manually — an item this voucher depends on no longer exists."};
  }));
  TRY_OK(append_findings(conn, q.duplicate_numbers, issues, [](const db::Row& r) -> Result<IntegrityIssue> {
    return IntegrityIssue{std::to_string(TRY(r.i64(2))) + " vouchers share the same number", kHigh,
                          TRY(r.text(0)) + " " + TRY(r.text(1)),
                          "Investigate manually — voucher numbering should be unique per financial year and type."};
  }));

  return issues;
}

// Kept rows that the kept checks would read wrongly: nets that differ from
// the entries, and findings of the whole tables the kept ones missed (the
// kept findings are always some of them, each being looked up in the books).
Result<int64_t> count_kept_structure_differences(const db::Connection& conn, size_t whole_findings) {
  const size_t kept_findings = TRY(structure_findings(conn, kKept)).size();
  return TRY(conn.query_i64(kKeptNetsDiffering)) + static_cast<int64_t>(whole_findings - kept_findings);
}

Status rebuild_search_docs(const db::Connection& conn) {
  return db::in_transaction(conn, [&]() -> Status {
    TRY_OK(conn.exec_script(db::migrations::kSearchDocsClear));
    TRY_OK(conn.exec_script(db::migrations::kWrittenSearchDocsClear));
    TRY_OK(conn.exec_script(db::migrations::kDatedSearchDocsClear));
    TRY_OK(conn.exec_script(db::migrations::kBillReferenceSearchDocsClear));
    TRY_OK(conn.exec_script(db::migrations::kHeldSearchClear));
    TRY_OK(conn.exec_script(db::migrations::kSearchFill));
    TRY_OK(conn.exec_script(db::migrations::kBillReferenceSearchFill));
    TRY_OK(conn.exec_script(db::migrations::kWrittenSearchFill));
    return conn.exec_script(db::migrations::kDatedSearchFill);
  });
}

Status rebuild_kept_structure(const db::Connection& conn) {
  return db::in_transaction(conn, [&]() -> Status {
    TRY_OK(conn.exec_script("DELETE FROM kept_voucher_nets; DELETE FROM integrity_suspects;"));
    return conn.exec_script(db::migrations::kStructureFill);
  });
}

}  // namespace

// The search docs and holds out of step with the records.
Result<int64_t> search_docs_differing(const db::Connection& conn) {
  return TRY(conn.query_i64(db::migrations::kSearchDocsDiffering)) +
         TRY(conn.query_i64(db::migrations::kWrittenSearchDocsDiffering)) +
         TRY(conn.query_i64(db::migrations::kDatedSearchDocsDiffering)) +
         TRY(conn.query_i64(db::migrations::kBillReferenceSearchDocsDiffering)) +
         TRY(conn.query_i64(db::migrations::kHeldSearchLeft));
}

Status rebuild_received_kept_figures(const db::Connection& conn) {
  return db::in_transaction(conn, [&]() -> Status {
    if (TRY(count_kept_balance_differences(conn)) > 0) TRY_OK(rebuild_kept_balances(conn));
    const size_t whole_findings = TRY(structure_findings(conn, kWholeTables)).size();
    if (TRY(count_kept_structure_differences(conn, whole_findings)) > 0) TRY_OK(rebuild_kept_structure(conn));
    if (TRY(search_docs_differing(conn)) > 0) TRY_OK(rebuild_search_docs(conn));
    TRY(check_kept_stock_costs(conn, true));
    return {};
  });
}

Result<std::vector<IntegrityIssue>> scan_structure(const db::Connection& conn) { return structure_findings(conn, kKept); }

Result<std::vector<IntegrityIssue>> scan_data_integrity(const db::Connection& conn, bool allow_negative_stock) {
  std::vector<IntegrityIssue> issues = TRY(structure_findings(conn, kWholeTables));
  // What the closing counts is read from the kept nets and suspects; they
  // are checked against the whole tables here and rebuilt when they differ.
  const int64_t structure_differing = TRY(count_kept_structure_differences(conn, issues.size()));
  if (!allow_negative_stock) {
    for (const StockSummaryRow& row : TRY(stock_summary_rows(conn, std::nullopt))) {
      if (row.closing_qty_scaled.milli() >= 0) continue;
      issues.push_back({"Item has negative stock (" + std::to_string(row.closing_qty_scaled.milli()) + ")", kMedium,
                        row.item_name,
                        "Post a Stock Adjustment to correct quantity, or review the movements that led here."});
    }
  }

  // The kept balances are derived from the entries and movements: a
  // difference is reported and repaired by rebuilding them from the rows.
  if (const int64_t differing = TRY(count_kept_balance_differences(conn)); differing > 0) {
    TRY_OK(rebuild_kept_balances(conn));
    issues.push_back({"Kept balances differed from the entries in " + std::to_string(differing) + " rows", kMedium,
                      "kept balances", "Rebuilt from the entries and stock movements; no action needed."});
  }
  // So are the kept costing states: one that differs from a replay of its
  // item is removed, and the next valuation replays the item again.
  if (const int64_t differing = TRY(check_kept_stock_costs(conn, true)); differing > 0) {
    issues.push_back({"Kept stock costs differed from the movements in " + std::to_string(differing) + " rows",
                      kMedium, "kept stock costs",
                      "Removed; the next valuation replays them from the stock movements. No action needed."});
  }

  if (structure_differing > 0) {
    TRY_OK(rebuild_kept_structure(conn));
    issues.push_back({"Kept structure checks differed from the books in " + std::to_string(structure_differing) +
                          " places",
                      kMedium, "kept structure checks",
                      "Rebuilt from the vouchers, entries and stock lines; no action needed."});
  }

  // The lists' search indexes propose rows only from their docs, so docs
  // out of step with the records, or a hold on the indexes left behind
  // (which keeps new docs out of them), are what can make a search miss a row.
  if (const int64_t differing = TRY(search_docs_differing(conn)); differing > 0) {
    TRY_OK(rebuild_search_docs(conn));
    issues.push_back({"Search indexes differed from the records in " + std::to_string(differing) + " rows", kMedium,
                      "search indexes",
                      "Rebuilt from the vouchers, ledgers, items, compliance records, statement lines, ITC"
                      " records and party bills; no action needed."});
  }

  TRY_OK(append_findings(conn, kOverAllocatedBills, issues, [](const db::Row& r) -> Result<IntegrityIssue> {
    const Money outstanding = TRY(checked_sub(Money(TRY(r.i64(1))), Money(TRY(r.i64(2))), "Bill amount is too large"));
    // Negated in unsigned arithmetic, so even the smallest 64-bit value
    // prints its true magnitude.
    const std::string digits = std::to_string(0ULL - static_cast<unsigned long long>(outstanding.paise()));
    return IntegrityIssue{"Bill is over-allocated by " + digits, kMedium, TRY(r.text(0)),
                          "Review Receipt/Payment allocations against this bill — total allocated exceeds the bill amount."};
  }));
  return issues;
}

namespace {

// ---- files found sound ----
//
// SQLite's check reads the whole file, so its cost grows with the file. A
// file it found sound is remembered with the file system's record of the file
// and its write-ahead log (device, inode, size, modification and change
// times; the log's change time left out, see file_record). Any write to
// either, by this process or any other, changes a size or a time, and the
// change time cannot be set back; so a file whose record
// is the same as when the check found it sound has not been written since,
// and the verdict still holds. Whatever changed, the check runs again. An
// empty log counts as none: SQLite makes one when it opens a file, and it
// holds nothing of the file.
//
// A commit this process makes through SQLite does not make a sound file
// unsound, so each one carries the verdict forward: just before the commit
// the record must still be the remembered one (nobody else wrote since), and
// just after it the new record is remembered instead. So does the closing of
// this process's last connection to the file, which folds the log back into
// it. What another process writes still changes the record unseen and the
// check runs again. The verdict goes whenever a write of someone else could
// hide behind ours: the file system must stamp a write made after a look at
// the file with a time of its own, which a coarse clock does not do within
// one tick (the record after the commit is then kept only if the clock had
// moved on past the commit's writes). A write by someone else during the
// commit itself, between the two looks, cannot be told from the commit's own.
//
// The files of a folder named by keep_verdicts_across_restarts (the
// companies' files) keep their verdict across restarts: beside each, in
// "<file>-verdict", the record is written down when a check finds the file
// sound and again when the connection that closes last leaves it, and a
// later start takes the verdict back the first time it looks at the file,
// only if the file's record is still the one written down. A file changed
// while the program was not running, by anyone, is checked again; a verdict
// written down before a crash no longer matches and costs only a check.

struct FileTimes {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t modified_ns = 0, changed_ns = 0;
  bool operator==(const FileTimes&) const = default;
};

struct DbFileRecord {
  std::optional<FileTimes> main, wal;
  bool operator==(const DbFileRecord&) const = default;
};

int64_t ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

std::optional<FileTimes> file_times(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileTimes{st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

// The connection's main file; empty for a database in memory or a temporary one.
std::string main_file(const db::Connection& conn) {
  const char* name = sqlite3_db_filename(conn.raw(), "main");
  return name ? name : "";
}

// A file named by the program (its paths) as SQLite names the file it opened
// (its full path, links resolved), so a path and a connection find one verdict.
std::string path_as_sqlite_names_it(const std::filesystem::path& file) {
  std::error_code ec;
  const auto full = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
  return ec ? file.string() : full.string();
}

DbFileRecord file_record(const std::string& path) {
  auto wal = file_times(path + "-wal");
  if (wal && wal->size == 0) wal.reset();
  // A connection that opens the log as the superuser gives it the file's
  // owner again, which changes the log's change time and nothing else; any
  // write to the log changes its size or its modification time.
  if (wal) wal->changed_ns = 0;
  return {file_times(path), wal};
}

// The file system stamps writes with a coarse clock, so a write in the same
// tick as an earlier one may leave the times as they were. A record taken at
// `began_ns` shows any later write when both files were last written in an
// earlier tick.
bool written_before(const DbFileRecord& record, int64_t began_ns) {
  for (const auto& f : {record.main, record.wal})
    if (f && (f->modified_ns >= began_ns || f->changed_ns >= began_ns)) return false;
  return record.main.has_value();
}

int64_t coarse_now_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return ns(t);
}

// ---- the verdict written down beside a file ----

constexpr std::string_view kVerdictSuffix = "-verdict";
constexpr std::string_view kVerdictForm = "korva-sqlite-verdict 1";

void append_times(std::string& out, const std::optional<FileTimes>& t) {
  if (!t) {
    out += " -";
    return;
  }
  for (int64_t v : {static_cast<int64_t>(t->dev), static_cast<int64_t>(t->ino), static_cast<int64_t>(t->size),
                    t->modified_ns, t->changed_ns})
    out += " " + std::to_string(v);
}

std::string verdict_text(const DbFileRecord& record) {
  std::string out(kVerdictForm);
  append_times(out, record.main);
  append_times(out, record.wal);
  return out + "\n";
}

// The record written by verdict_text; none for anything else.
std::optional<DbFileRecord> parse_verdict(const std::string& text) {
  std::istringstream in(text);
  std::string form, version;
  if (!(in >> form >> version) || form + " " + version != kVerdictForm) return std::nullopt;
  auto times = [&](std::optional<FileTimes>& t) {
    std::string first;
    if (!(in >> first)) return false;
    if (first == "-") return true;
    int64_t v[5];
    std::istringstream head(first);
    if (!(head >> v[0]) || !head.eof()) return false;
    for (int i = 1; i < 5; ++i)
      if (!(in >> v[i])) return false;
    t = FileTimes{static_cast<dev_t>(v[0]), static_cast<ino_t>(v[1]), static_cast<off_t>(v[2]), v[3], v[4]};
    return true;
  };
  DbFileRecord record;
  if (!times(record.main) || !times(record.wal) || !record.main) return std::nullopt;
  std::string rest;
  if (in >> rest) return std::nullopt;
  return record;
}

std::optional<DbFileRecord> read_written_verdict(const std::string& path) {
  const int fd = ::open((path + std::string(kVerdictSuffix)).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof buf)) return std::nullopt;
  return parse_verdict(std::string(buf, static_cast<size_t>(n)));
}

// Whole or not at all: written aside, then renamed over the old one. Not
// synced: a verdict lost to a crash only costs a check.
void write_verdict(const std::string& path, const DbFileRecord& record) {
  const std::string target = path + std::string(kVerdictSuffix);
  const std::string aside = target + ".new";
  const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const std::string text = verdict_text(record);
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written || ::rename(aside.c_str(), target.c_str()) != 0) ::unlink(aside.c_str());
}

// What is known of a file: `record` as SQLite's check, or this process's
// last write on it, left it. `epoch` tells one remembering from the next,
// so a commit that began under one never touches another. While `checking`,
// a check is reading the file and the verdict is not given yet.
struct Verdict {
  DbFileRecord record;
  uint64_t epoch = 0;
  bool checking = false;
  std::optional<DbFileRecord> written;  // what is written down beside the file
};

// Under the lock of the verdicts: writes the record down when it is not yet.
void write_down(Verdict& v, const std::string& path) {
  if (v.written == v.record) return;
  write_verdict(path, v.record);
  v.written = v.record;
}

struct KnownFiles {
  std::mutex mutex;  // guards the rest; a check's waiters wait on it
  std::map<std::string, Verdict> verdicts;  // by the main file's path
  std::map<dev_t, bool> own_times;          // folder_stamps_every_write, by device
  std::set<std::filesystem::path> kept_folders;  // whose files' verdicts are written down
  std::set<std::string> looked;                  // files whose written verdict was looked for
  uint64_t epochs = 0;
  int64_t checks_run = 0;
};

// Never destroyed: a commit on another thread may still look at it while
// the process ends.
KnownFiles& known_files() {
  static auto* files = new KnownFiles();
  return *files;
}

// A check that finished wakes the callers waiting for its verdict.
std::condition_variable& check_finished() {
  static auto* finished = new std::condition_variable();
  return *finished;
}

// Under `files`' lock.
bool written_down(const KnownFiles& files, const std::string& path) {
  return !files.kept_folders.empty() &&
         files.kept_folders.contains(std::filesystem::path(path).parent_path().lexically_normal());
}

// Under `files`' lock: the verdict written down beside the file, taken back
// the first time this process looks at the file, when its record still matches.
void take_back_written_verdict(KnownFiles& files, const std::string& path) {
  if (!written_down(files, path) || !files.looked.insert(path).second || files.verdicts.contains(path)) return;
  const auto written = read_written_verdict(path);
  if (written && *written == file_record(path)) files.verdicts[path] = Verdict{*written, ++files.epochs, false, *written};
}

// Under `files`' lock.
bool shows_later_writes(KnownFiles& files, const std::string& path, const DbFileRecord& record, int64_t taken_ns) {
  if (written_before(record, taken_ns)) return true;
  if (!record.main) return false;
  auto [it, added] = files.own_times.try_emplace(record.main->dev, false);
  if (added) it->second = folder_stamps_every_write(std::filesystem::path(path).parent_path());
  return it->second;
}

class VerdictCarrier final : public db::CommitWatcher {
 public:
  uint64_t before_commit(const db::Connection& conn) override { return before_write(main_file(conn)); }
  void after_commit(const db::Connection& conn, uint64_t token, bool committed) override {
    after_write(main_file(conn), token, committed, false);
  }
  uint64_t before_close(const db::Connection& conn) override { return before_write(main_file(conn)); }
  void after_close(std::string_view path, uint64_t token) override { after_write(std::string(path), token, true, true); }

  // A write of this process that is no commit (a checkpoint), carried the same way.
  static uint64_t before_own_write(const std::string& path) { return before_write(path); }
  static void after_own_write(const std::string& path, uint64_t token) { after_write(path, token, true, false); }

  static void forget(KnownFiles& files, std::map<std::string, Verdict>::iterator found) {
    const bool was_checking = found->second.checking;
    files.verdicts.erase(found);
    if (was_checking) check_finished().notify_all();
  }

 private:
  static uint64_t before_write(const std::string& path) {
    if (path.empty()) return 0;
    KnownFiles& files = known_files();
    std::lock_guard held(files.mutex);
    take_back_written_verdict(files, path);
    const auto found = files.verdicts.find(path);
    if (found == files.verdicts.end()) return 0;
    // Anything but the remembered record: someone else wrote (or this
    // transaction's pages spilled into the log before its commit).
    if (file_record(path) != found->second.record) {
      forget(files, found);
      return 0;
    }
    return found->second.epoch;
  }

  // `closed`: the write was a connection's closing, after which the record
  // is written down for the next start.
  static void after_write(const std::string& path, uint64_t token, bool committed, bool closed) {
    if (token == 0) return;
    const int64_t taken = coarse_now_ns();
    const DbFileRecord now = file_record(path);
    KnownFiles& files = known_files();
    std::lock_guard held(files.mutex);
    const auto found = files.verdicts.find(path);
    if (found == files.verdicts.end() || found->second.epoch != token) return;
    if (!committed || !shows_later_writes(files, path, now, taken)) return forget(files, found);
    found->second.record = now;
    if (closed && !found->second.checking && written_down(files, path)) write_down(found->second, path);
  }
};

// Installed with the first check, or when verdicts are to be kept across
// restarts: until then there is nothing to carry.
void carry_verdicts() {
  static VerdictCarrier carrier;
  static std::once_flag once;
  std::call_once(once, [] { db::watch_commits(&carrier); });
}

}  // namespace

Result<SqliteIntegrityResult> run_sqlite_integrity_check(const db::Connection& conn) {
  carry_verdicts();
  const std::string path = main_file(conn);
  const int64_t began = coarse_now_ns();
  uint64_t epoch = 0;
  {
    KnownFiles& files = known_files();
    std::lock_guard held(files.mutex);
    ++files.checks_run;
    if (!path.empty()) {
      files.looked.insert(path);  // what this check finds replaces what was written down
      epoch = ++files.epochs;
      const DbFileRecord before = file_record(path);
      Verdict& v = files.verdicts[path];
      if (v.checking) check_finished().notify_all();  // the earlier check's callers look again
      v = Verdict{before, epoch, true};
      if (!shows_later_writes(files, path, before, began)) files.verdicts.erase(path);
    }
  }
  auto details = conn.query_all("PRAGMA integrity_check;", {}, [](const db::Row& r) { return r.text(0); });
  // A page broken badly enough stops the check itself: that is its finding,
  // in the engine's words, not a failure to check.
  if (!details && db::is_damaged_file(details.error()))
    details = std::vector<std::string>{sqlite3_errstr(details.error().sqlite_code())};
  SqliteIntegrityResult result;
  if (details) {
    result.details = std::move(*details);
    result.ok = result.details.size() == 1 && result.details[0] == "ok";
  }
  if (!path.empty()) {
    const DbFileRecord after = file_record(path);
    KnownFiles& files = known_files();
    std::lock_guard held(files.mutex);
    const auto found = files.verdicts.find(path);
    if (found != files.verdicts.end() && found->second.epoch == epoch) {
      // Our commits during the check carried the record along; any other
      // write left it behind.
      if (result.ok && found->second.record == after) {
        found->second.checking = false;
        if (written_down(files, path)) write_down(found->second, path);
      } else {
        files.verdicts.erase(found);
      }
      check_finished().notify_all();
    }
  }
  if (!details) return std::unexpected(std::move(details).error());
  return result;
}

Result<bool> fold_log_keeping_verdict(const db::Connection& conn) {
  const std::string path = main_file(conn);
  const uint64_t token = VerdictCarrier::before_own_write(path);
  struct Folded {
    int64_t busy = 0, log = 0, folded = 0;
  };
  auto folded = conn.query_one("PRAGMA wal_checkpoint(TRUNCATE)", {}, [](const db::Row& r) -> Result<Folded> {
    return Folded{TRY(r.i64(0)), TRY(r.i64(1)), TRY(r.i64(2))};
  });
  VerdictCarrier::after_own_write(path, token);
  if (!folded) return std::unexpected(std::move(folded).error());
  return folded->busy == 0 && folded->log == folded->folded;
}

void vouch_for_sound_copy(const std::filesystem::path& file) {
  carry_verdicts();
  const std::string path = path_as_sqlite_names_it(file);
  const int64_t taken = coarse_now_ns();
  const DbFileRecord now = file_record(path);
  KnownFiles& files = known_files();
  std::lock_guard held(files.mutex);
  files.looked.insert(path);
  if (!now.main || !shows_later_writes(files, path, now, taken)) return;
  Verdict& v = files.verdicts[path];
  if (v.checking) check_finished().notify_all();
  v = Verdict{now, ++files.epochs, false, v.written};
  if (written_down(files, path)) write_down(v, path);
}

void carry_verdict_across_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::string old_path = path_as_sqlite_names_it(from), new_path = path_as_sqlite_names_it(to);
  const int64_t taken = coarse_now_ns();
  const DbFileRecord now = file_record(new_path);
  KnownFiles& files = known_files();
  std::lock_guard held(files.mutex);
  const auto found = files.verdicts.find(old_path);
  if (found == files.verdicts.end()) return;
  const Verdict was = found->second;
  files.verdicts.erase(found);
  // A rename moves the name alone: the same file (device and inode), of the
  // same size and written at the same time, with no log beside either name.
  const auto same_file = [](const std::optional<FileTimes>& a, const std::optional<FileTimes>& b) {
    return a && b && a->dev == b->dev && a->ino == b->ino && a->size == b->size && a->modified_ns == b->modified_ns;
  };
  if (was.checking || was.record.wal || now.wal || !same_file(was.record.main, now.main)) return;
  files.looked.insert(new_path);
  if (!shows_later_writes(files, new_path, now, taken)) return;
  Verdict& v = files.verdicts[new_path];
  if (v.checking) check_finished().notify_all();
  v = Verdict{now, ++files.epochs, false, v.written};
  if (written_down(files, new_path)) write_down(v, new_path);
}

bool sqlite_file_known_sound(const db::Connection& conn) {
  const std::string path = main_file(conn);
  return !path.empty() && file_known_sound(path);
}

bool file_known_sound(const std::filesystem::path& file) {
  const std::string path = path_as_sqlite_names_it(file);
  KnownFiles& files = known_files();
  std::lock_guard held(files.mutex);
  take_back_written_verdict(files, path);
  const auto found = files.verdicts.find(path);
  return found != files.verdicts.end() && !found->second.checking && found->second.record.main &&
         found->second.record == file_record(path);
}

Result<bool> sqlite_file_sound(const db::Connection& conn) {
  if (const std::string path = main_file(conn); !path.empty()) {
    KnownFiles& files = known_files();
    std::unique_lock held(files.mutex);
    take_back_written_verdict(files, path);
    for (;;) {
      const auto found = files.verdicts.find(path);
      if (found == files.verdicts.end()) break;
      if (found->second.checking) {
        // A check is reading the file now: waiting for its verdict costs no
        // more than reading the file again.
        check_finished().wait(held);
        continue;
      }
      if (found->second.record == file_record(path) && found->second.record.main) return true;
      break;
    }
  }
  return TRY(run_sqlite_integrity_check(conn)).ok;
}

bool file_check_running(const std::filesystem::path& file) {
  KnownFiles& files = known_files();
  std::lock_guard held(files.mutex);
  const auto found = files.verdicts.find(path_as_sqlite_names_it(file));
  return found != files.verdicts.end() && found->second.checking;
}

bool wait_for_file_check(const std::filesystem::path& file, std::chrono::milliseconds step,
                         const std::function<void()>& tick) {
  const std::string path = path_as_sqlite_names_it(file);
  KnownFiles& files = known_files();
  std::unique_lock held(files.mutex);
  bool waited = false;
  for (;;) {
    const auto found = files.verdicts.find(path);
    if (found == files.verdicts.end() || !found->second.checking) return waited;
    waited = true;
    if (check_finished().wait_for(held, step) == std::cv_status::timeout && tick) {
      held.unlock();
      tick();
      held.lock();
    }
  }
}

void keep_verdicts_across_restarts(const std::filesystem::path& folder) {
  carry_verdicts();
  KnownFiles& files = known_files();
  std::lock_guard held(files.mutex);
  files.kept_folders.insert(std::filesystem::absolute(folder).lexically_normal());
}

void forget_remembered_verdicts() {
  KnownFiles& files = known_files();
  std::lock_guard held(files.mutex);
  files.verdicts.clear();
  files.looked.clear();
  check_finished().notify_all();
}

int64_t sqlite_integrity_checks_run() {
  KnownFiles& files = known_files();
  std::lock_guard held(files.mutex);
  return files.checks_run;
}

bool folder_stamps_every_write(const std::filesystem::path& dir) {
  // Tried on an unnamed file in the folder, which leaves nothing behind.
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool own_times = true;
  // Three tries: on a coarse clock at least one pair falls in one tick.
  for (int i = 0; i < 3 && own_times; ++i) {
    struct stat seen {}, after {};
    own_times = ::pwrite(fd, "k", 1, 0) == 1 && ::fstat(fd, &seen) == 0 && ::pwrite(fd, "k", 1, 0) == 1 &&
                ::fstat(fd, &after) == 0 && ns(seen.st_ctim) != ns(after.st_ctim) &&
                ns(seen.st_mtim) != ns(after.st_mtim);
  }
  ::close(fd);
  return own_times;
}

int64_t count_high_severity_issues(const std::vector<IntegrityIssue>& issues) {
  return std::ranges::count_if(issues, [](const IntegrityIssue& i) { return i.severity == kHigh; });
}

}  // namespace korva
