/*
 * Takes an uploaded company file, either a portable package with a manifest or a bare company
 * database, and previews it or turns it into a new company. The upload is decoded into a staging
 * file that deletes itself, then checked and read through a restricted connection. To register it,
 * the staging file is moved under a new id, re-keyed, migrated and checked, and after that the
 * master rows are written, inside one master transaction. The two formats differ in the
 * Registration they fill and the rows they insert; the rest of the path is shared. A commit stages
 * and reads its upload afresh and relies on no earlier preview.
 */
#include "commands/backup/company_import.h"
#include "commands/backup/register.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "auth/access.h"
#include "auth/audit_log.h"
#include "commands/backup/backup_guards.h"
#include "commands/backup/backup_manifest.h"
#include "commands/companies/company.h"
#include "commands/backup/company_export.h"
#include "core/base64.h"
#include "core/date.h"
#include "core/fs_ops.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/migrate.h"
#include "db/migration.h"
#include "db/permission_catalogue.h"
#include "db/seeds.h"
#include "db/writer_pause.h"
#include "dispatch/command_binding.h"
#include "reports/data_integrity.h"

namespace korva {

namespace fs = std::filesystem;

namespace {

// Bringing a company in asks for the Edit right, where the export asks for Create.
constexpr Grant kRestoreGrant{Module::BackupRestore, Action::Edit};

constexpr std::string_view kMasterDatabaseMessage =
    "This is a KORVA application database, not a standalone company backup. Use Backup & Restore for a complete "
    "KORVA backup.";
// Used for packages; a file whose format is still being detected gets the shorter text below for
// the same failed check.
constexpr std::string_view kTamperedMessage =
    "Uploaded file failed its SQLite integrity check — it may be corrupted or tampered with";
constexpr std::string_view kCorruptedMessage = "Backup database is corrupted";

// ---- the staging file ----

// The decoded upload in the exports folder, removed when the command is done
// with it (unless it was moved away into the companies folder).
class StagedUpload {
 public:
  // Text that does not decode is refused before a folder or file is made. The object exists before
  // the write begins, so a write that fails halfway is cleaned up by the destructor.
  static Result<StagedUpload> write(const AppState& state, std::string_view file_base64) {
    auto bytes = base64_decode(file_base64);
    if (!bytes) return validation_error("Could not decode uploaded file");
    TRY_OK(FsOps::make_dirs(state.paths.exports_dir));
    // The UUID keeps simultaneous uploads apart, and the name has the form the start-up sweep
    // looks for, so a crash leaves nothing for good.
    StagedUpload staged(state.paths.exports_dir / ("import-staging-" + new_uuid_v4() + ".db"));
    TRY_OK(FsOps::write_file(staged.path_,
                             std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
    return staged;
  }
  // Clearing the source path is what keeps the moved-from object from deleting the file: a
  // moved-from path is valid, but its content is not specified.
  StagedUpload(StagedUpload&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  StagedUpload& operator=(StagedUpload&&) = delete;
  // Also right after a successful registration: the file has by then been renamed away, and
  // removing a name that does not exist is no error. Errors go to `ec` because a destructor must
  // not throw.
  ~StagedUpload() {
    if (path_.empty()) return;
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(fs::path(path_.string() + suffix), ec);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit StagedUpload(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// ---- looking into an uploaded file ----

// Read-only, defensive and without a trusted schema: how every look into an
// uploaded file is made, after the soundness check.
Result<db::Connection> open_untrusted(const fs::path& path) {
  auto conn = TRY(db::Connection::open_configured(path, db::kOpenReadOnly));
  int enabled = 0;
  // The setting is read back through `enabled` as well, so a library that accepts the call without
  // switching the mode on is refused.
  if (sqlite3_db_config(conn.raw(), SQLITE_DBCONFIG_DEFENSIVE, 1, &enabled) != SQLITE_OK || enabled != 1)
    return db_error("cannot open the uploaded file defensively");
  // Keeps SQL inside the file's own schema from calling functions or virtual tables that are not
  // marked harmless.
  TRY_OK(conn.exec_script("PRAGMA trusted_schema = OFF;"));
  return conn;
}

// Asked before the soundness check, so a missing file gets its own text and is not reported as a
// damaged one.
Status require_present(const fs::path& path) {
  if (!FsOps::stat(path)) return validation_error("Uploaded file is missing");
  return {};
}

// The shared soundness check (no foreign trigger or view, integrity "ok"),
// whose every failure is the command's own text.
Status require_sound(const fs::path& path, std::string_view failure_text) {
  // The detail of what failed is dropped; the caller's text is what the user reads.
  if (!check_sqlite_file(path)) return validation_error(std::string(failure_text));
  return {};
}

// A view of the same name does not count, and the name is compared with its case.
Result<bool> table_exists(const db::Connection& conn, std::string_view table) {
  return conn.exists("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", {table});
}

// The highest company migration this build has: a bare company database
// recorded above it comes from a newer program.
int64_t latest_company_schema() { return db::company_migrations().back().version; }

// A package's manifest after its checks, with the two JSON texts decoded. The schema version is
// the one the package declares.
struct ExportManifest {
  std::string app_version;
  int64_t schema_version = 0;
  std::string company_id;
  std::string company_name;
  std::string exported_at;
  bool needs_migration = false;
  CompanyProfile profile;
  std::vector<FyRecord> financial_years;
};

// The row as stored, with profile and years still as text, so the versions can be judged before
// the JSON is decoded.
struct ManifestRow {
  int64_t format_version = 0;
  std::string app_version;
  int64_t schema_version = 0;
  std::string company_id, company_name, profile_json, years_json, exported_at;
};

constexpr std::string_view kNoManifestMessage =
    "This file has no export manifest — it is not a valid company export package";

// The order is the rule here: presence, soundness, the table, its row, the format version, the
// schema versions, and the JSON last. A package of a newer program is thus reported as unsupported
// and not as a corrupt profile.
Result<ExportManifest> read_export_manifest(const fs::path& path) {
  TRY_OK(require_present(path));
  TRY_OK(require_sound(path, kTamperedMessage));
  auto conn = TRY(open_untrusted(path));
  // An empty file reads as an empty database: neither is a package.
  if (!TRY(table_exists(conn, "export_manifest"))) return validation_error(std::string(kNoManifestMessage));
  auto row = TRY(conn.query_opt(
      "SELECT format_version, app_version, schema_version, company_id, company_name, company_profile_json,"
      " financial_years_json, exported_at FROM export_manifest WHERE id = 1",
      {}, [](const db::Row& r) -> Result<ManifestRow> {
        return ManifestRow{TRY(r.i64(0)),  TRY(r.text(1)), TRY(r.i64(2)), TRY(r.text(3)),
                           TRY(r.text(4)), TRY(r.text(5)), TRY(r.text(6)), TRY(r.text(7))};
      }));
  // A table without the row of id 1 is treated like a missing table.
  if (!row) return validation_error(std::string(kNoManifestMessage));
  // The match is exact, so both a lower and a higher format version are refused.
  if (row->format_version != kCompanyPackageFormatVersion)
    return validation_error("Unsupported package format version " + std::to_string(row->format_version) +
                            " (this app supports version " + std::to_string(kCompanyPackageFormatVersion) + ")");
  // A package declares its file's schema version; the file's own record is
  // read as well, so a package that understates it is refused all the same,
  // as a full backup of a newer program is.
  const int64_t file_schema =
      TRY(table_exists(conn, "schema_migrations"))
          ? TRY(conn.query_i64("SELECT COALESCE(MAX(version), 0) FROM schema_migrations"))
          : 0;
  // With a build at schema 7, a package that declares 5 over a file recorded at 9 is refused by
  // the second test. A version equal to the build's passes.
  if (row->schema_version > latest_company_schema() || file_schema > latest_company_schema())
    return validation_error(std::string(kBackupUnsupportedMessage));
  auto profile = parse_company_profile(row->profile_json);
  if (!profile) return validation_error("Corrupt company profile in package: " + profile.error().text());
  auto years = parse_fy_records(row->years_json);
  if (!years) return validation_error("Corrupt financial year list in package: " + years.error().text());
  return ExportManifest{row->app_version,
                        row->schema_version,
                        row->company_id,
                        row->company_name,
                        row->exported_at,
                        row->schema_version < latest_company_schema(),
                        std::move(*profile),
                        std::move(*years)};
}

// Gives an empty text when the file cannot be examined, so a preview does not fail over a missing
// time.
std::string modified_at(const fs::path& path) {
  auto info = FsOps::stat(path);
  if (!info) return {};
  return format_rfc3339(UtcTime(std::chrono::nanoseconds(info->modified_unix_ns)));
}

// Decides between "PORTABLE" and "RAW_LEGACY", on which a restore then branches. The manifest
// table is looked for first; a file without it has to pass as a bare company database by the
// tables it holds and its recorded schema version.
Result<BackupFilePreview> detect_company_file_format(const fs::path& path) {
  TRY_OK(require_present(path));
  TRY_OK(require_sound(path, kCorruptedMessage));
  const std::string source_modified_at = modified_at(path);
  auto conn = TRY(open_untrusted(path));
  if (TRY(table_exists(conn, "export_manifest"))) {
    // Runs the presence and soundness checks once more, on a connection of its own, because this
    // reader is also called alone by the package commands.
    const ExportManifest manifest = TRY(read_export_manifest(path));
    return BackupFilePreview{"PORTABLE",
                             manifest.company_name,
                             manifest.schema_version,
                             manifest.needs_migration,
                             static_cast<int64_t>(manifest.financial_years.size()),
                             manifest.exported_at,
                             source_modified_at};
  }
  // `app_settings` is made by the master's first migration and by no company
  // migration: with `companies` it marks the application's own database.
  if (TRY(table_exists(conn, "companies")) && TRY(table_exists(conn, "app_settings")))
    return validation_error(std::string(kMasterDatabaseMessage));
  // The first table missing ends the check; all four are needed.
  for (std::string_view table : {"schema_migrations", "account_groups", "ledgers", "vouchers"})
    if (!TRY(table_exists(conn, table))) return validation_error("Not a valid KORVA backup");
  // An empty migrations table counts as version 0, which is accepted and marked as needing
  // migration.
  const int64_t version = TRY(conn.query_i64("SELECT COALESCE(MAX(version), 0) FROM schema_migrations"));
  if (version > latest_company_schema())
    return validation_error("Backup version is not supported (schema " + std::to_string(version) +
                            ", this app supports up to schema " + std::to_string(latest_company_schema()) +
                            ") — update KORVA ERP before restoring it");
  std::optional<std::string> name;
  // The name is optional: without this table, or with no row, a null or a blank text in it, the
  // preview carries none and a restore needs one from the user.
  if (TRY(table_exists(conn, "company_tax_profile"))) {
    auto legal = TRY(conn.query_opt("SELECT legal_name FROM company_tax_profile LIMIT 1", {},
                                    [](const db::Row& r) { return r.opt_text(0); }));
    if (legal && *legal && !trim_unicode_space(**legal).empty()) name = **legal;
  }
  // Newer versions were refused above, so `!=` here means older. The two empty values are the year
  // count and the export time, which a bare database does not carry.
  return BackupFilePreview{"RAW_LEGACY", name, version, version != latest_company_schema(), std::nullopt,
                           std::nullopt, source_modified_at};
}

// ---- company ids inside a file ----

std::string quoted_identifier(std::string_view name) {
  // Table names come from the uploaded file and cannot be bound as parameters, so they are quoted:
  // a"b becomes "a""b", with inner quotes doubled.
  std::string out = "\"";
  for (char c : name) out += (c == '"') ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The tables that carry a `company_id` column.
Result<std::vector<std::string>> company_scoped_tables(const db::Connection& conn) {
  // Joining the schema to each table's column list finds these tables in whatever schema version
  // the file has, with no fixed list to keep up to date.
  return conn.query_all(
      "SELECT m.name FROM sqlite_schema m, pragma_table_info(m.name) p"
      " WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' AND p.name = 'company_id' ORDER BY m.name",
      {}, [](const db::Row& r) { return r.text(0); });
}

// The one company a bare company database belongs to, by the ids its
// company-scoped rows carry; none when it holds no such row.
Result<std::optional<std::string>> single_company_id(const fs::path& path) {
  auto conn = TRY(open_untrusted(path));
  const auto tables = TRY(company_scoped_tables(conn));
  // With no table to read, the query built below would have an empty FROM.
  if (tables.empty()) return std::optional<std::string>();
  std::string sql;
  for (const std::string& table : tables) {
    if (!sql.empty()) sql += " UNION ";
    sql += "SELECT company_id FROM " + quoted_identifier(table) + " WHERE company_id IS NOT NULL";
  }
  // Two rows are enough to tell one company from several, hence the LIMIT. If `ledgers` holds id A
  // and `vouchers` holds A and B, both ids come back and the file is refused. The cast compares
  // ids as text however they are stored.
  const auto ids = TRY(conn.query_all("SELECT DISTINCT CAST(company_id AS TEXT) FROM (" + sql + ") LIMIT 2", {},
                                      [](const db::Row& r) { return r.text(0); }));
  if (ids.size() > 1)
    return validation_error("This backup holds data of more than one company and cannot be restored as one company");
  if (ids.empty()) return std::optional<std::string>();
  return std::optional<std::string>(ids.front());
}

// ---- registering ----

// What differs between an imported package and a restored legacy file.
struct Registration {
  // The final name: the override or the file's own, with any suffix already added.
  std::string name;
  std::optional<std::string> source_company_id;  // rows under it move to the new id
  bool drop_manifest = false;
  // The text of a copy that fails after migration; none leaves the Db error.
  std::string failed_check_message;
  // Set for a legacy restore: a failure to open, re-key or migrate then gives the text above in
  // place of its own error.
  bool migration_failure_is_check_failure = false;
  std::string audit_action;
  std::string audit_summary;
  // Reads what it needs from the migrated, checked file before it closes.
  std::function<void(const db::Connection&)> inspect;
};

// On the moved file: rows re-keyed and the manifest dropped in one
// transaction, then the migrations, then the integrity check.
Status prepare_company_file(const fs::path& file, const std::string& new_id, const Registration& reg) {
  // Routes the errors of the steps below. A check that runs and finds damage does not pass through
  // here, since its text is the same for both kinds.
  auto failed = [&](AppError e) -> Status {
    if (reg.migration_failure_is_check_failure) return validation_error(reg.failed_check_message);
    return std::unexpected(std::move(e));
  };
  auto opened = db::Connection::open(file, db::kOpenReadWrite);
  if (!opened) return failed(std::move(opened).error());
  const db::Connection& conn = *opened;
  // Together in one transaction, so a failure cannot leave some tables under the old id and others
  // under the new one.
  auto rekeyed = db::in_transaction(conn, [&]() -> Status {
    TRY_OK(FsOps::announce("re-key"));
    if (reg.drop_manifest) TRY_OK(conn.exec_script("DROP TABLE IF EXISTS export_manifest;"));
    // Skipped when the file named no company or already carries the new id. The table list is read
    // from the file before migration, so it fits the schema the rows are in at this point.
    if (reg.source_company_id && *reg.source_company_id != new_id)
      for (const std::string& table : TRY(company_scoped_tables(conn)))
        TRY(conn.execute("UPDATE " + quoted_identifier(table) + " SET company_id = ?1 WHERE company_id = ?2",
                         {new_id, *reg.source_company_id}));
    return {};
  });
  if (!rekeyed) return failed(std::move(rekeyed).error());
  if (auto step = FsOps::announce("migration"); !step) return failed(std::move(step).error());
  if (auto migrated = db::run_migrations(conn, db::company_migrations()); !migrated)
    return failed(std::move(migrated).error());
  // Placed between the migrations and the integrity check, so the check also covers what this step
  // wrote.
  if (auto rebuilt = rebuild_received_kept_figures(conn); !rebuilt) return failed(std::move(rebuilt).error());
  if (auto step = FsOps::announce("integrity check"); !step) return failed(std::move(step).error());
  auto verdict = run_sqlite_integrity_check(conn);
  if (!verdict) return failed(std::move(verdict).error());
  if (!verdict->ok) return validation_error(reg.failed_check_message);
  // Last, while the connection is still open: what it reads comes from a file that has been
  // migrated and has passed its check.
  if (reg.inspect) reg.inspect(conn);
  return {};
}

// The staged file becomes "<new id>.db" and the company is registered, all
// inside one master transaction; `insert_rows` writes the `companies` and
// `financial_years` rows and returns how many years it wrote. The caller
// holds the master lock.
template <class InsertRows>
Result<CompanyImportResult> register_company(AppState& state, const db::Connection& master, StagedUpload& staged,
                                             const Registration& reg, InsertRows&& insert_rows) {
  // A fresh id on each call, so importing the same package twice makes two companies and never
  // overwrites an existing file.
  const std::string new_id = new_uuid_v4();
  const fs::path file = TRY(company_db_path(state.paths, new_id));
  // Tells the cleanup whether `file` is ours: if the rename itself fails, nothing at that path
  // came from this call.
  bool moved = false;
  auto result = db::in_transaction(master, [&]() -> Result<CompanyImportResult> {
    TRY_OK(FsOps::make_dirs(state.paths.companies_dir));
    // The staging object still holds its old path after this, where its destructor will find
    // nothing to remove.
    TRY_OK(FsOps::rename_noreplace(staged.path(), file));
    moved = true;
    // The file is prepared before `insert_rows` runs. The legacy restore depends on it: its year
    // row is worked out by `inspect` during this step.
    TRY_OK(prepare_company_file(file, new_id, reg));
    // File and folder are synced before the master commits, so a committed company row does not
    // point at a file that a power loss took away.
    TRY_OK(FsOps::sync_file(file));
    TRY_OK(FsOps::sync_dir(state.paths.companies_dir));
    const std::string now = now_rfc3339();
    const int64_t years = TRY(insert_rows(new_id, now));
    TRY_OK(db::backfill_company_roles(master));
    TRY_OK(write_audit_log(master, new_id, "COMPANY", new_id, reg.audit_action, reg.audit_summary));
    TRY_OK(FsOps::announce("commit"));
    return CompanyImportResult{new_id, reg.name, years};
  });
  // The transaction undoes the master rows but knows nothing of the file, which is removed here.
  // This also covers a failure of the commit itself.
  if (!result && moved) remove_company_files(file);
  return result;
}

// Whether an active company already has the name, ignoring case.
Result<bool> active_company_named(const db::Connection& master, const std::string& name) {
  // An inactive company does not hold its name. NOCASE folds ASCII letters alone, so names that
  // differ in the case of an accented letter count as different.
  return master.exists("SELECT 1 FROM companies WHERE name = ?1 COLLATE NOCASE AND is_active = 1", {name});
}

// If "Acme" is taken, an import becomes "Acme (Imported)" and a legacy restore "Acme (Restored)";
// a free name stays as it is.
Result<std::string> unique_name(const db::Connection& master, const std::string& name, std::string_view suffix) {
  if (TRY(active_company_named(master, name))) return name + std::string(suffix);
  return name;
}

// Missing, empty and made of spaces alone mean the same: no name was given.
bool blank(const std::optional<std::string>& text) { return !text || trim_unicode_space(*text).empty(); }

Result<CompanyImportResult> import_company_file(AppState& state, const db::Connection& master, StagedUpload& staged,
                                                const std::optional<std::string>& name_override) {
  const ExportManifest manifest = TRY(read_export_manifest(staged.path()));
  Registration reg;
  // A name given by the user is taken over without a suffix; the package's own gets one when an
  // active company already has it.
  reg.name = blank(name_override) ? TRY(unique_name(master, manifest.profile.name, " (Imported)")) : *name_override;
  reg.source_company_id = manifest.company_id;
  // The manifest describes the package and not the company's books, so the registered file does
  // not keep it.
  reg.drop_manifest = true;
  reg.failed_check_message =
      "Imported company database failed its post-migration integrity check — import aborted, nothing was registered";
  reg.audit_action = "IMPORTED";
  reg.audit_summary = "Company '" + reg.name + "' imported from a portable export (source schema " +
                      std::to_string(manifest.schema_version) + ", app " + manifest.app_version + ")";
  const CompanyProfile& p = manifest.profile;
  // Runs inside the master transaction after the file is ready. `manifest` and `reg` are captured
  // by reference, which holds because register_company has finished with the lambda when it
  // returns.
  return register_company(state, master, staged, reg, [&](const std::string& id, const std::string& now) -> Result<int64_t> {
    TRY(master.execute(
        "INSERT INTO companies (id, name, legal_name, gstin, pan, address, state, country, currency, fy_start_month,"
        " is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 1, ?11, ?11)",
        {id, reg.name, p.legal_name, p.gstin, p.pan, p.address, p.state, p.country, p.currency, p.fy_start_month,
         now}));
    for (const FyRecord& year : manifest.financial_years)
      TRY(master.execute(
          "INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at)"
          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
          {new_uuid_v4(), id, year.start_date, year.end_date, int64_t{year.is_current}, int64_t{year.is_closed},
           now}));
    return static_cast<int64_t>(manifest.financial_years.size());
  });
}

// The financial year a date falls in, by its starting calendar year (April on).
int fy_start_year(const Date& date) { return date.month() >= 4 ? date.year() : date.year() - 1; }

// First and last day as year-month-day texts, the form in which `financial_years` stores them.
struct YearSpan {
  std::string start, end;
};

// One year wide enough for every voucher of the file and for today; a bound
// that cannot be read or is no date is left out.
YearSpan derived_financial_year(const db::Connection& conn) {
  // Today sets both bounds, and the vouchers can then only widen them: the oldest may lower
  // `first`, the newest may raise `last`.
  const auto today = Date::parse(local_today());
  int first = today ? fy_start_year(*today) : 0;
  int last = first;
  // A failed query, the NULL that MIN and MAX give for an empty table, and a text that is no date
  // all come out as no bound.
  auto bound = [&](std::string_view sql) -> std::optional<Date> {
    auto text = conn.query_opt_text(sql);
    if (!text || !*text) return std::nullopt;
    return Date::parse(**text);
  };
  // With today in June 2025, an oldest voucher of February 2023 falls in the year that began in
  // April 2022, so `first` drops from 2025 to 2022.
  if (auto min = bound("SELECT MIN(voucher_date) FROM vouchers")) first = std::min(first, fy_start_year(*min));
  if (auto max = bound("SELECT MAX(voucher_date) FROM vouchers")) last = std::max(last, fy_start_year(*max));
  char start[16], end[16];
  std::snprintf(start, sizeof start, "%04d-04-01", first);
  // The year that starts in `last` ends in the following March: a `first` of 2022 and a `last` of
  // 2025 give 2022-04-01 to 2026-03-31.
  std::snprintf(end, sizeof end, "%04d-03-31", last + 1);
  return YearSpan{start, end};
}

Result<CompanyImportResult> restore_legacy_company(AppState& state, const db::Connection& master,
                                                   StagedUpload& staged, const std::optional<std::string>& name_override,
                                                   const BackupFilePreview& preview) {
  Registration reg;
  if (!blank(name_override)) {
    reg.name = std::string(trim_unicode_space(*name_override));
  } else {
    // Refused before the staging file is moved or the master is written, so the user can repeat
    // the restore with a name.
    if (!preview.company_name)
      return validation_error("Enter a name for the restored company — this backup does not include one");
    reg.name = TRY(unique_name(master, *preview.company_name, " (Restored)"));
  }
  // Read while the file is still in staging; a file of several companies is thus refused before
  // anything moves. No id means there are no rows to re-key.
  reg.source_company_id = TRY(single_company_id(staged.path()));
  reg.failed_check_message = "Restore failed; no data was changed";
  reg.migration_failure_is_check_failure = true;
  reg.audit_action = "RESTORED_FROM_LEGACY_BACKUP";
  reg.audit_summary = "Company '" + reg.name + "' restored from a legacy KORVA backup database (schema " +
                      std::to_string(preview.schema_version) + ")";
  YearSpan year;
  // Hands the span to the insert below through `year`, which both lambdas capture by reference. It
  // is filled in time because register_company prepares the file before it inserts rows.
  reg.inspect = [&](const db::Connection& conn) { year = derived_financial_year(conn); };
  return register_company(state, master, staged, reg, [&](const std::string& id, const std::string& now) -> Result<int64_t> {
    // A bare database brings no company row of its own, so country, currency and start month are
    // fixed values. Month 4 agrees with the April start used for the derived year.
    TRY(master.execute(
        "INSERT INTO companies (id, name, country, currency, fy_start_month, is_active, created_at, updated_at)"
        " VALUES (?1, ?2, 'India', 'INR', 4, 1, ?3, ?3)",
        {id, reg.name, now}));
    // The single derived year is made current and open.
    TRY(master.execute(
        "INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at)"
        " VALUES (?1, ?2, ?3, ?4, 1, 0, ?5)",
        {new_uuid_v4(), id, year.start, year.end, now}));
    return int64_t{1};
  });
}

// Called before an upload is decoded, so a user without the right costs no disk space. The master
// lock is held for this question alone and is free again while the upload is staged.
Status require_restore_right(AppState& state) {
  TRY(require_session());
  return with_master(state, [](const db::Connection& master) { return require_permission(master, kRestoreGrant); });
}

}  // namespace

// Registers nothing: the staging file goes when `staged` leaves scope, on success as on failure.
Result<CompanyImportPreview> preview_company_import(AppState& state, const std::string& file_base64) {
  TRY_OK(require_restore_right(state));
  StagedUpload staged = TRY(StagedUpload::write(state, file_base64));
  const ExportManifest m = TRY(read_export_manifest(staged.path()));
  return CompanyImportPreview{m.company_id, m.company_name,    m.schema_version,
                              m.app_version, m.exported_at,   m.needs_migration,
                              static_cast<int64_t>(m.financial_years.size())};
}

// The upload is staged before the writer is paused and the master locked, so decoding a large file
// holds up neither.
Result<CompanyImportResult> commit_company_import(AppState& state, const std::string& file_base64,
                                                  const std::optional<std::string>& company_name) {
  TRY_OK(require_restore_right(state));
  StagedUpload staged = TRY(StagedUpload::write(state, file_base64));
  // The Team Mode server writes nothing while the company is registered;
  // paused before the master lock is taken, which its work may need.
  WriterPause paused;
  return with_master(state, [&](const db::Connection& master) {
    return import_company_file(state, master, staged, company_name);
  });
}

// Takes both formats, where the package preview above insists on a manifest.
Result<BackupFilePreview> preview_backup_file(AppState& state, const std::string& file_base64) {
  TRY_OK(require_restore_right(state));
  StagedUpload staged = TRY(StagedUpload::write(state, file_base64));
  return detect_company_file_format(staged.path());
}

Result<CompanyImportResult> restore_backup_file(AppState& state, const std::string& file_base64,
                                                const std::optional<std::string>& company_name) {
  TRY_OK(require_restore_right(state));
  StagedUpload staged = TRY(StagedUpload::write(state, file_base64));
  // Paused before the master lock is taken, in the same order as the package import.
  WriterPause paused;
  return with_master(state, [&](const db::Connection& master) -> Result<CompanyImportResult> {
    // The format is detected again from this upload, and what was found decides the path: a
    // package given to this command is imported just as commit_company_import would do it.
    const BackupFilePreview preview = TRY(detect_company_file_format(staged.path()));
    if (preview.format == "PORTABLE") return import_company_file(state, master, staged, company_name);
    return restore_legacy_company(state, master, staged, company_name, preview);
  });
}

void register_company_import(Registry& registry) {
  // Hand-written: the company's file is moved into place and registered in
  // one master transaction, and removed again when that fails.
  bind_command(registry, "preview_company_import", &preview_company_import);
  bind_command(registry, "commit_company_import", &commit_company_import);
  bind_command(registry, "preview_backup_file", &preview_backup_file);
  bind_command(registry, "restore_backup_file", &restore_backup_file);
}

}  // namespace korva
