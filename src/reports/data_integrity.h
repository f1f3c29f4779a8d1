// Diagnostics of one company's books: the data scan and SQLite's own check of
// the file. Neither repairs the books; each finding carries what the user
// should do about it. The one repair is of derived data: kept balances that
// differ from the entries are rebuilt from them.
//
// The scan runs its checks in a fixed order, one whole-table query each, and
// appends a finding per row in a full order, so a list is always the same
// list: voucher number then id, row id, item name, bill reference then id:
//   1 posted vouchers whose entries do not balance       HIGH
//   2 voucher entries without their voucher               HIGH
//   3 inventory movements without their voucher           HIGH
//   4 voucher entries whose ledger is gone                HIGH
//   5 inventory lines whose item is gone                  HIGH
//   6 voucher numbers used twice in one year and type     HIGH
//   7 items whose closing stock is below zero             MEDIUM (not run when negative stock is allowed)
//   8 kept balances that differ from the entries          MEDIUM (then rebuilt),
//     kept stock costs that differ from a replay          MEDIUM (then removed),
//     kept structure checks that differ from 1 to 6       MEDIUM (then rebuilt)
//   9 bills with more allocated than their amount         MEDIUM
// Numbers in the texts are plain integers: paise, thousandths, counts.
// Any failed query ends the scan with its error; no partial list is returned.
//
// Year closing, the year-end summary, the Tally import and the company
// export and import call these operations; the commands and the screen that
// show them to the user are elsewhere.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codec/record.h"
#include "db/sqlite.h"

namespace korva {

struct IntegrityIssue {
  std::string issue;
  std::string severity;  // "HIGH" or "MEDIUM"
  std::string reference;
  std::string suggested_action;
};
KORVA_RECORD(IntegrityIssue, FIELD(issue), FIELD(severity), FIELD(reference), FIELD(suggested_action))

struct SqliteIntegrityResult {
  bool ok = false;
  std::vector<std::string> details;  // every line the engine returned, in order
};
KORVA_RECORD(SqliteIntegrityResult, FIELD(ok), FIELD(details))

// The company's connection; reads only, in no transaction of its own, but
// for the rebuild of kept balances found different (a transaction, or a
// savepoint inside the caller's).
Result<std::vector<IntegrityIssue>> scan_data_integrity(const db::Connection& conn, bool allow_negative_stock);

// A company file that is no copy of one the program kept itself (an imported
// company, a backup of the first format, which carries no digest to prove
// its files the program's copies) brings kept figures nobody kept: the kept
// balances, open bills, structure checks and search indexes are compared with
// its rows and rebuilt from them where they differ, and kept costing states
// that differ from a replay of their item removed (the next valuation makes
// them again), in one transaction. Rebuilding what already agrees wrote
// hundreds of megabytes on a large book for nothing.
Status rebuild_received_kept_figures(const db::Connection& conn);

// Checks 1 to 6 alone, the only ones whose findings are HIGH: what the
// year's closing and its summary count. Read from what the writes keep (each
// voucher's net while it is not zero, the keys a fault may hang on), so the
// cost follows the faults, not the books; the same findings in the same order
// as the whole scan's first six checks. Writes nothing.
Result<std::vector<IntegrityIssue>> scan_structure(const db::Connection& conn);

// "PRAGMA integrity_check" on any connection: ok only when its one line is
// "ok". A file found sound is remembered with the file system's record of it
// and its write-ahead log, for sqlite_file_sound below; from then on each
// commit this process makes on the file, and the closing of its connections,
// carry the verdict forward.
Result<SqliteIntegrityResult> run_sqlite_integrity_check(const db::Connection& conn);

// The check's verdict on the connection's file: true without reading it when
// the check found it sound and nobody but this process's commits has written
// the file or its write-ahead log since (sizes and times as those commits
// left them), else the ok of a fresh check. While a check of the file is
// running on another connection, its verdict is awaited. What the year's
// closing and a backup's copy ask.
Result<bool> sqlite_file_sound(const db::Connection& conn);

// The same for a file by its path (as the program opens it).
bool file_known_sound(const std::filesystem::path& file);

// Whether a check of the file is reading it now, on any connection.
bool file_check_running(const std::filesystem::path& file);

// Waits while a check of the file runs, calling `tick` (outside every lock)
// each `step` it goes on; whether there was one to wait for.
bool wait_for_file_check(const std::filesystem::path& file, std::chrono::milliseconds step,
                         const std::function<void()>& tick);

// Folds the write-ahead log into the connection's file (a checkpoint that
// waits for nobody), carrying the file's verdict across as this process's
// commits do: what the file holds is the same. True when the whole log went
// in and was emptied.
Result<bool> fold_log_keeping_verdict(const db::Connection& conn);

// The file at `file` is a copy, byte for byte, of one found sound (a backup's
// file whose digest matched the one taken when the backup was made and
// checked): remembered as sound as a check would have found it, without
// reading it again.
void vouch_for_sound_copy(const std::filesystem::path& file);

// After `from` was renamed to `to`: the verdict of the file goes with it,
// when it is still the same file as the verdict knew it (nothing else wrote
// it, no log beside it). Else nothing is known of `to`.
void carry_verdict_across_rename(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether the verdict above is known and holds now, without a check.
bool sqlite_file_known_sound(const db::Connection& conn);

// From now on the verdicts of the database files directly inside `folder`
// outlive the process: written down beside each file ("<file>-verdict")
// when a check finds it sound and when its last connection closes, and
// taken back by a later start only while the file's record is still the one
// written down, so a file changed while the program was not running is
// checked again. The start-up names the companies' folder.
void keep_verdicts_across_restarts(const std::filesystem::path& folder);

// What a new start of the program knows: no verdict in memory, each written
// one to be taken back again. For tests and benchmarks that start the
// program again within one process.
void forget_remembered_verdicts();

// Whether the file system holding `dir` stamps a write made after a look at
// a file's times with a time of its own, however soon it follows: then a
// record of a file's times shows every write made after it was taken,
// whatever the clock's tick. False when that cannot be tried.
bool folder_stamps_every_write(const std::filesystem::path& dir);

// How many times this process has started SQLite's check of a file: a count
// for tests to read before and after, to see whether a file was read again.
int64_t sqlite_integrity_checks_run();

// Findings whose severity is exactly "HIGH".
int64_t count_high_severity_issues(const std::vector<IntegrityIssue>& issues);

}  // namespace korva
