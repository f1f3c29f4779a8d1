#include "commands/backup/integrity.h"
#include "commands/backup/register.h"

#include <sqlite3.h>

#include "auth/company_gate.h"
#include "core/app_paths.h"
#include "db/company_file_reading.h"
#include "core/timestamp.h"
#include "db/storage_problem.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// The one kind of scan kept today: the full data scan.
constexpr std::string_view kDataScan = "DATA";

struct KeptScan {
  std::string scanned_at;
  std::string issues_json;
};
KORVA_RECORD(KeptScan, FIELD(scanned_at), FIELD(issues_json))

}  // namespace

Result<bool> allows_negative_stock(const db::Connection& master, const std::string& company_id) {
  auto flag = TRY(master.query_opt("SELECT allow_negative_stock FROM companies WHERE id = ?1", {company_id},
                                   [](const db::Row& r) { return r.i64(0); }));
  return flag.value_or(0) != 0;
}

// The setting comes from the master, read after the gate.
Result<std::vector<IntegrityIssue>> data_integrity_check(AppState& state, const db::Connection& conn,
                                                         std::string_view company_id) {
  const bool allow_negative = TRY(with_master(state, [&](const db::Connection& master) {
    return allows_negative_stock(master, std::string(company_id));
  }));
  auto issues = TRY(scan_data_integrity(conn, allow_negative));
  TRY_OK(in_transaction(conn, [&]() -> Status {
    TRY(conn.execute("INSERT OR REPLACE INTO integrity_scan_results (scan_kind, scanned_at, issues_json)"
                     " VALUES (?1, ?2, ?3)",
                     {std::string(kDataScan), now_rfc3339(), codec::encode_json(issues)}));
    return {};
  }));
  return issues;
}

Result<std::optional<LastIntegrityScan>> get_last_integrity_scan(const db::Connection& conn, std::string_view) {
  auto kept = TRY(conn.query_opt<KeptScan>(
      "SELECT scanned_at, issues_json FROM integrity_scan_results WHERE scan_kind = ?1", {std::string(kDataScan)}));
  if (!kept) return std::nullopt;
  LastIntegrityScan last{.scanned_at = std::move(kept->scanned_at), .issues = {}};
  const nlohmann::json parsed = nlohmann::json::parse(kept->issues_json, nullptr, false);
  std::string err;
  if (parsed.is_discarded() || !codec::FieldCodec<std::vector<IntegrityIssue>>::decode(last.issues, parsed, err))
    return std::nullopt;
  return last;
}

Result<SqliteIntegrityResult> sqlite_integrity_check(AppState& state, const std::string& company_id) {
  auto conn = open_company_db(state, company_id);
  if (conn) return run_sqlite_integrity_check(*conn);
  // A file too damaged for the company's connection to open (its schema or
  // its default rows unreadable) is checked as it lies, on a connection of
  // its own that only reads: what SQLite finds there is the answer. The
  // gate's own refusals came first and stand.
  if (!db::is_damaged_file(conn.error())) return std::unexpected(std::move(conn).error());
  auto raw = open_company_file_to_read_whole(TRY(company_db_path(state.paths, company_id)), true);
  if (!raw && db::is_damaged_file(raw.error()))
    return SqliteIntegrityResult{false, {sqlite3_errstr(raw.error().sqlite_code())}};
  return run_sqlite_integrity_check(TRY(std::move(raw)));
}

void register_integrity(Registry& registry) {
  // The scan keeps its findings in a short transaction of its own.
  bind_company_command(registry, "data_integrity_check", &data_integrity_check, {});
  bind_company_command(registry, "get_last_integrity_scan", &get_last_integrity_scan, {});
  // The gate by hand: a damaged file must still be checked where the
  // company's connection cannot open it.
  bind_command(registry, "sqlite_integrity_check", &sqlite_integrity_check);
}

}  // namespace korva
