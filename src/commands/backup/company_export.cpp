/*
 * Packs one company into a single file and hands that file back as base64. An export looks up the
 * profile and years in the master, copies the company database to a working file, checks the copy,
 * adds the manifest row and renames the result into the exports folder. Export and read-back go
 * through the same path check, so the rules on who may reach a package stay in one place. The
 * serializers and parsers are the two ends of the JSON texts that a package carries and an import
 * reads.
 */
#include "commands/backup/company_export.h"
#include "commands/backup/register.h"

#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "auth/access.h"
#include "codec/json_writer.h"
#include "commands/backup/backup.h"
#include "commands/backup/backup_guards.h"
#include "core/app_config.h"
#include "core/app_paths.h"
#include "core/base64.h"
#include "core/fs_ops.h"
#include "core/timestamp.h"
#include "db/permission_catalogue.h"
#include "db/writer_pause.h"
#include "dispatch/command_binding.h"
#include "reports/data_integrity.h"

namespace korva {

namespace fs = std::filesystem;

namespace {

// Asked for by the shared path check, so it guards the read-back as well as the export.
constexpr Grant kExportGrant{Module::BackupRestore, Action::Create};

// An inactive company gives no row, and the export then answers as it does for an unknown one.
constexpr std::string_view kProfile =
    "SELECT name, legal_name, gstin, pan, address, state, country, currency, fy_start_month"
    " FROM companies WHERE id = ?1 AND is_active = 1";
constexpr std::string_view kYears =
    "SELECT start_date, end_date, is_current, is_closed FROM financial_years WHERE company_id = ?1"
    " ORDER BY start_date";
// The check on `id`, with the fixed id 1 and OR REPLACE of the insert, keeps the table at one row
// even when the copied database already brought the table along.
constexpr std::string_view kCreateManifest =
    "CREATE TABLE IF NOT EXISTS export_manifest (id INTEGER PRIMARY KEY CHECK (id = 1),"
    " format_version INTEGER NOT NULL, app_version TEXT NOT NULL, schema_version INTEGER NOT NULL,"
    " company_id TEXT NOT NULL, company_name TEXT NOT NULL, company_profile_json TEXT NOT NULL,"
    " financial_years_json TEXT NOT NULL, exported_at TEXT NOT NULL)";
constexpr std::string_view kWriteManifest =
    "INSERT OR REPLACE INTO export_manifest (id, format_version, app_version, schema_version, company_id,"
    " company_name, company_profile_json, financial_years_json, exported_at)"
    " VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

std::unexpected<AppError> company_not_found() { return not_found_error("Company not found"); }

template <class T>
std::string compact_json(const T& value) {
  JsonWriter w;
  codec::FieldCodec<T>::encode(w, value);
  return w.take();
}

// Two steps share one error type: text that is not valid JSON fails in the parser, while JSON that
// does not fit T fails in the decoder, whose message is wrapped together with the text.
template <class T>
std::expected<T, codec::StrictJsonError> parse_record(std::string_view text) {
  auto value = codec::parse_strict_json(text);
  if (!value) return std::unexpected(std::move(value).error());
  T out{};
  std::string err;
  if (!codec::FieldCodec<T>::decode(out, *value, err)) return std::unexpected(codec::end_of_value_error(text, err));
  return out;
}

// Only a signed-in member holding the right reaches a registered company's
// file; any other id is "Company not found" before a path is formed.
Result<fs::path> checked_package_path(AppState& state, const db::Connection& master, const std::string& company_id,
                                      std::string_view suffix) {
  TRY(require_session());
  // The id becomes part of a file name below, so its form is settled before it is looked up or
  // joined to a path.
  if (!is_canonical_uuid(company_id)) return company_not_found();
  if (!TRY(master.exists("SELECT 1 FROM companies WHERE id = ?1", {company_id}))) return company_not_found();
  TRY_OK(require_company_access(master, company_id));
  TRY_OK(require_permission(master, kExportGrant));
  return state.paths.exports_dir / (company_id + std::string(suffix));
}

// Writes the manifest row into the working copy; returns the schema version
// it declares, the copy's own.
Result<int64_t> write_manifest(const fs::path& working, const std::string& company_id, const CompanyProfile& profile,
                               const std::vector<FyRecord>& years, const std::string& exported_at) {
  TRY_OK(FsOps::announce("export manifest"));
  auto conn = TRY(db::Connection::open(working, SQLITE_OPEN_READWRITE));
  const int64_t schema_version = read_db_schema_version(conn);
  TRY_OK(conn.exec_script(kCreateManifest));
  TRY(conn.execute(kWriteManifest, {kCompanyPackageFormatVersion, std::string(kAppVersion), schema_version, company_id,
                                    profile.name, serialize_company_profile(profile), serialize_fy_records(years),
                                    exported_at}));
  return schema_version;
}

// Steps 5 on: the working copy, checked and finished, renamed into place.
Result<CompanyExportResult> assemble_package(AppState& state, const std::string& company_id,
                                             const fs::path& source_path, const fs::path& working,
                                             const fs::path& final_path, const CompanyProfile& profile,
                                             const std::vector<FyRecord>& years) {
  {
    // The block lets go of the source once the copy is taken; the later steps work on the copy
    // alone.
    auto source = TRY(state.companies.use(source_path, company_id));
    TRY_OK(copy_database(source, working));
  }
  {
    TRY_OK(FsOps::announce("integrity check"));
    // This connection closes with the block, before the manifest step opens the same file again.
    auto copy = TRY(db::Connection::open(working, SQLITE_OPEN_READWRITE));
    if (!TRY(run_sqlite_integrity_check(copy)).ok)
      return validation_error("Cannot export: the company database failed its integrity check");
  }
  // Taken once, so the manifest row and the returned result carry the same time.
  const std::string exported_at = now_rfc3339();
  const int64_t schema_version = TRY(write_manifest(working, company_id, profile, years, exported_at));
  // From here the order matters: the file is made private and synced under its working name, so it
  // is finished before it appears under the final one.
  TRY_OK(FsOps::make_private(working));
  TRY_OK(FsOps::sync_file(working));
  // Read after the last write to the file, so the reported size includes the manifest.
  const uint64_t size = TRY(FsOps::stat(working)).size_bytes;
  // The rename does not replace an existing file, so the previous package has to go first.
  TRY_OK(FsOps::remove_tree(final_path));
  TRY_OK(FsOps::rename_noreplace(working, final_path));
  // Syncing the file covers its content; the new name lives in the folder, which needs a sync of
  // its own.
  TRY_OK(FsOps::sync_dir(state.paths.exports_dir));
  return CompanyExportResult{company_id, profile.name, final_path.string(), size, schema_version, exported_at};
}

}  // namespace

std::string serialize_company_profile(const CompanyProfile& profile) { return compact_json(profile); }
std::string serialize_fy_records(const std::vector<FyRecord>& years) { return compact_json(years); }

std::expected<CompanyProfile, codec::StrictJsonError> parse_company_profile(std::string_view text) {
  return parse_record<CompanyProfile>(text);
}
std::expected<std::vector<FyRecord>, codec::StrictJsonError> parse_fy_records(std::string_view text) {
  return parse_record<std::vector<FyRecord>>(text);
}

Result<CompanyExportResult> export_company(AppState& state, const std::string& company_id) {
  // The Team Mode server posts nothing while the copy is taken, so the copy
  // is not restarted by its writes; paused before the master lock is taken,
  // which its work may need. The company's kept connection stays open: the
  // export only reads it.
  WriterPause paused;
  return with_master(state, [&](const db::Connection& master) -> Result<CompanyExportResult> {
    const fs::path final_path = TRY(checked_package_path(state, master, company_id, ".korvabackup"));
    auto profile = master.query_opt<CompanyProfile>(kProfile, {company_id});
    // A failed query and a missing row get the same answer.
    if (!profile || !*profile) return company_not_found();
    const auto years = TRY(master.query_all(kYears, {company_id}, [](const db::Row& r) -> Result<FyRecord> {
      // The two flags are stored as integers, and any value but 0 reads as true.
      return FyRecord{TRY(r.text(0)), TRY(r.text(1)), TRY(r.i64(2)) != 0, TRY(r.i64(3)) != 0};
    }));

    const fs::path source_path = TRY(company_db_path(state.paths, company_id));
    if (!FsOps::stat(source_path)) return not_found_error("Company database file not found");
    TRY_OK(FsOps::make_dirs(state.paths.exports_dir));
    const fs::path working = state.paths.exports_dir / (company_id + ".export-tmp");
    // The working name is fixed per company, so what an interrupted run left there is cleared
    // before the new copy is made.
    TRY_OK(FsOps::remove_tree(working));

    auto result = assemble_package(state, company_id, source_path, working, final_path, **profile, years);
    // The outcome of the cleanup is dropped, so the caller sees the error that stopped the export.
    if (!result) (void)FsOps::remove_tree(working);
    return result;
  });
}

Result<std::string> read_company_export_file(AppState& state, const std::string& company_id) {
  // The master lock covers the checks alone; the file, which may be large, is read after it is
  // released.
  const fs::path path = TRY(with_master(state, [&](const db::Connection& master) {
    return checked_package_path(state, master, company_id, ".korvabackup");
  }));
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    // Asked after the open has failed, to tell a package that was never exported from one that
    // cannot be read.
    if (!fs::exists(path, ec)) return not_found_error("Export file not found — export the company first");
    return io_error("cannot read " + path.string());
  }
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration. The package is held whole in memory for the encoding.
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return io_error("cannot read " + path.string());
  return base64_encode(bytes);
}

void register_company_export(Registry& registry) {
  // Hand-written: the package is the master's record and a copy of the
  // file, not the books through the company gate.
  bind_command(registry, "export_company", &export_company);
  bind_command(registry, "read_company_export_file", &read_company_export_file);
}

}  // namespace korva
