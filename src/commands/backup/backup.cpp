#include "commands/backup/backup.h"
#include "commands/backup/register.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <thread>

#include "auth/access.h"
#include "auth/audit_log.h"
#include "commands/backup/backup_automatic.h"
#include "commands/backup/backup_guards.h"
#include "commands/backup/backup_manifest.h"
#include "commands/backup/restore.h"
#include "commands/team_client/team_config.h"
#include "core/app_config.h"
#include "core/fs_ops.h"
#include "core/timestamp.h"
#include "db/storage_problem.h"
#include "dispatch/command_binding.h"
#include "reports/data_integrity.h"

namespace korva {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBackupFailedSummary = "Backup failed during snapshot, package write, or verification";

// The folder's creation time as the file system reports it; empty when the
// file system keeps none.
std::string creation_time_text(const fs::path& path) {
  struct statx info {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return "";
  // Some file systems (overlays, older ones) keep no birth time; a backup
  // folder is not written after it gets its name, so its change time serves.
  const statx_timestamp& when = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
  if (!(info.stx_mask & (STATX_BTIME | STATX_MTIME))) return "";
  const auto t = UtcTime(std::chrono::seconds(when.tv_sec) + std::chrono::nanoseconds(when.tv_nsec));
  return format_rfc3339(t);
}

struct CompanyToCopy {
  std::string id;
  std::string name;
};

Result<std::vector<CompanyToCopy>> companies_to_copy(const db::Connection& master) {
  return master.query_all("SELECT id, name FROM companies ORDER BY id", {},
                          [](const db::Row& row) -> Result<CompanyToCopy> {
                            return CompanyToCopy{TRY(row.text(0)), TRY(row.text(1))};
                          });
}

// The scope's own name, as the audit summary writes it (the manifest keeps
// the stored form).
std::string_view scope_summary_name(BackupScope scope) {
  return scope == BackupScope::TeamServerFull ? "TeamServerFull" : "FullLocal";
}

// Everything of the manifest but its files, the company list ordered by id
// as the copies are. Each schema version is read from the copy, not the
// live file.
Result<BackupManifest> build_backup_manifest(const fs::path& folder, const db::Connection& master) {
  BackupManifest manifest;
  manifest.package_version = 1;
  manifest.backup_format_version = 2;
  manifest.korva_erp_version = std::string(kAppVersion);
  manifest.master_db_file = "master.db";
  manifest.master_schema_version = read_db_schema_version(master);
  for (auto& company : TRY(companies_to_copy(master))) {
    BackupManifestCompany entry{company.id, std::move(company.name), "companies/" + company.id + ".db", 0};
    std::error_code ec;
    if (fs::exists(folder / entry.db_file, ec)) {
      auto copy = TRY(db::Connection::open_configured(folder / entry.db_file, db::kOpenReadOnly));
      entry.schema_version = read_db_schema_version(copy);
    }
    manifest.companies.push_back(std::move(entry));
  }
  const auto team = TRY(load_team_config(master));
  manifest.backup_scope =
      hosts_team_server(team) ? BackupScope::TeamServerFull : BackupScope::FullLocal;
  manifest.created_at = now_rfc3339();
  return manifest;
}

Result<BackupFile> describe_backup_file(const fs::path& folder, const std::string& relative) {
  const auto info = TRY(FsOps::stat(folder / relative));
  return BackupFile{relative, info.size_bytes, TRY(file_sha256_hex(folder / relative))};
}

// Steps from the copies to the final name, on a staging folder that this
// call made; the caller removes it on failure.
Result<BackupManifest> assemble_backup(AppState& state, const std::vector<CompanyToCopy>& companies,
                                       const fs::path& staging, const fs::path& final_dir) {
  TRY_OK(FsOps::make_dirs(staging / "companies"));
  TRY_OK(with_master(state, [&](const db::Connection& master) { return vacuum_into_file(master, staging / "master.db"); }));
  std::map<std::string, std::string> digests;  // by company id, where the copy took one

  for (const auto& company : companies) {
    TRY_OK(validate_backup_name(company.id));
    const fs::path live = TRY(company_db_path(state.paths, company.id));
    auto info = FsOps::stat(live);
    if (!info || info->is_dir || info->is_symlink)
      return validation_error("KORVA ERP detected a database problem. Registered company database is missing: " +
                              company.name);
    // A connection of its own, never the company's kept one, which may be
    // serving other work; opening never creates the file and runs no
    // migration. In WAL mode the copy reads one committed state while
    // writers go on.
    auto conn = TRY(db::Connection::open_configured(live, db::kOpenReadWrite));
    auto copied = copy_company_file(conn, staging / "companies" / (company.id + ".db"));
    if (!copied && copied.error().kind() == AppErrorKind::Validation &&
        copied.error().text() == db::kDamagedFileMessage)
      return validation_error("Cannot back up " + company.name + ": " + std::string(db::kDamagedFileMessage));
    if (auto digest = TRY(std::move(copied))) digests[company.id] = std::move(*digest);
  }

  auto manifest = TRY(with_master(state, [&](const db::Connection& master) { return build_backup_manifest(staging, master); }));
  // Sizes and digests read only the copies: a large file's digest must not
  // hold every other user of the master connection. Each file is read for
  // its digest once, a company file copied as a file in the same pass.
  manifest.files.push_back(TRY(describe_backup_file(staging, manifest.master_db_file)));
  for (const auto& company : manifest.companies) {
    if (auto taken = digests.find(company.id); taken != digests.end()) {
      manifest.files.push_back(
          BackupFile{company.db_file, TRY(FsOps::stat(staging / company.db_file)).size_bytes, taken->second});
    } else {
      manifest.files.push_back(TRY(describe_backup_file(staging, company.db_file)));
    }
  }
  manifest.complete = true;

  auto text = write_backup_manifest(manifest);
  if (!text) return validation_error("Failed to write backup manifest: " + text.error().message());
  TRY_OK(FsOps::write_file(staging / "manifest.json", *text));
  TRY_OK(FsOps::sync_dir(staging / "companies"));
  TRY_OK(FsOps::sync_dir(staging));

  // The folder validated once, as it is made: the manifest written reads
  // back by the manifest's rules as the one just built, whose files were
  // checked and described above (reading them again would find the same).
  if (TRY(read_backup_manifest(staging, BackupFileCheck::None)) != manifest)
    return validation_error(std::string(kBackupNotValidMessage));
  TRY_OK(FsOps::rename_noreplace(staging, final_dir));
  TRY_OK(FsOps::sync_dir(state.paths.backups_dir));
  return manifest;
}

}  // namespace

// The user's own clock: a backup named for the hour on the wall is found by
// that hour (in India a UTC name runs 05:30 behind).
std::string backup_time_text(UtcTime t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

int64_t read_db_schema_version(const db::Connection& conn) {
  auto version = conn.query_i64("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  return version ? *version : 0;
}

Result<std::optional<std::string>> copy_company_file(const db::Connection& live, const fs::path& target) {
  const auto sound = sqlite_file_sound(live);
  if (!sound && !db::is_damaged_file(sound.error()))
    return std::unexpected(std::move(sound).error());
  if (!sound || !*sound) {
    // What VACUUM INTO can still read whole makes a sound copy; a file it
    // cannot copy is damaged, and is named so.
    if (!sound) return validation_error(std::string(db::kDamagedFileMessage));
    auto vacuumed = vacuum_into_file(live, target);
    if (vacuumed) return std::nullopt;
    const StorageProblem problem = vacuumed.error().storage_problem();
    if (problem == StorageProblem::DiskFull || problem == StorageProblem::ReadOnly)
      return std::unexpected(std::move(vacuumed).error());
    return validation_error(std::string(db::kDamagedFileMessage));
  }
  if (auto digest = TRY(copy_sound_database(live, target))) {
    TRY_OK(check_sqlite_file(target, sqlite_file_known_sound(live)));
    return digest;
  }
  TRY_OK(FsOps::remove_tree(target));
  TRY_OK(copy_database(live, target));
  TRY_OK(FsOps::make_private(target));
  TRY_OK(FsOps::sync_file(target));
  // Written by another hand while it was copied: the copy is read whole.
  TRY_OK(check_sqlite_file(target, sqlite_file_known_sound(live)));
  return std::nullopt;
}

Status vacuum_into_file(const db::Connection& conn, const fs::path& target) {
  TRY_OK(FsOps::remove_tree(target));
  TRY_OK(FsOps::announce("VACUUM INTO"));
  // The target is a bound parameter: no path ever becomes SQL text.
  TRY(conn.execute("VACUUM INTO ?1", {target.string()}));
  TRY_OK(FsOps::make_private(target));
  TRY_OK(FsOps::sync_file(target));
  return check_sqlite_file(target);
}

// `prefix` and the local second, waiting out the second while its name is
// taken. A clock that does not move (a fixed test clock) stops after a few
// tries with the taken name, which the caller refuses.
std::string wait_for_free_backup_name(const fs::path& backups_dir, std::string_view prefix) {
  for (int attempt = 0;; ++attempt) {
    const UtcTime now = utc_now();
    std::string name = std::string(prefix) + backup_time_text(now);
    std::error_code ec;
    if (attempt == 3 || !fs::exists(backups_dir / name, ec)) return name;
    std::this_thread::sleep_for(std::chrono::ceil<std::chrono::milliseconds>(std::chrono::ceil<std::chrono::seconds>(now) - now) +
                                std::chrono::milliseconds(1));
  }
}

Result<BackupEntry> create_backup_snapshot(AppState& state, std::string_view prefix) {
  const std::string name = wait_for_free_backup_name(state.paths.backups_dir, prefix);
  const fs::path staging = state.paths.backups_dir / ("." + name + ".partial");
  const fs::path final_dir = state.paths.backups_dir / name;
  bool staged = false;

  auto made = [&]() -> Result<BackupManifest> {
    auto companies = TRY(with_master(state, [&](const db::Connection& master) -> Result<std::vector<CompanyToCopy>> {
      TRY_OK(ensure_backup_restore_allowed(master));
      TRY_OK(require_permission(master, Grant{Module::BackupRestore, Action::Create}));
      return companies_to_copy(master);
    }));
    std::error_code ec;
    if (fs::exists(final_dir, ec)) return validation_error("A backup named " + name + " already exists. Please try again.");
    staged = true;
    return assemble_backup(state, companies, staging, final_dir);
  }();

  if (!made) {
    if (staged) (void)FsOps::remove_tree(staging);
    with_master(state, [&](const db::Connection& master) {
      (void)write_audit_log(master, std::nullopt, "BACKUP", name, "BACKUP_FAILED", kBackupFailedSummary);
    });
    return std::unexpected(std::move(made).error());
  }

  // The backup is made and verified under its name; a failure to record it
  // does not make it less of a backup, so it is not reported as one.
  with_master(state, [&](const db::Connection& master) {
    (void)write_audit_log(master, std::nullopt, "BACKUP", name, "BACKUP_CREATED",
                          "Verified backup created; scope " + std::string(scope_summary_name(*made->backup_scope)) +
                              "; " + std::to_string(made->companies.size()) + " companies");
  });
  return BackupEntry{name, final_dir.string(), made->created_at, folder_size_bytes(final_dir)};
}

Result<BackupEntry> create_backup(AppState& state) { return create_backup_snapshot(state); }

Result<bool> renew_backup_master(AppState& state, const BackupEntry& backup) {
  const fs::path folder = backup.path;
  BackupManifest manifest = TRY(read_backup_manifest(folder, BackupFileCheck::None));
  const fs::path fresh = folder / (manifest.master_db_file + ".renewed");
  const fs::path fresh_manifest = folder / "manifest.json.renewed";
  auto renewed = [&]() -> Result<bool> {
    TRY_OK(with_master(state, [&](const db::Connection& master) { return vacuum_into_file(master, fresh); }));
    // The master's list of companies as the copy holds it, the companies'
    // schema versions read from their copies as when the backup was made.
    auto now = TRY(db::Connection::open_configured(fresh, db::kOpenReadOnly));
    const BackupManifest listed = TRY(build_backup_manifest(folder, now));
    const auto ids = [](const BackupManifest& m) {
      std::vector<std::string> out;
      for (const auto& company : m.companies) out.push_back(company.id);
      return out;
    };
    if (ids(listed) != ids(manifest)) return false;
    manifest.master_schema_version = listed.master_schema_version;
    manifest.companies = listed.companies;
    manifest.backup_scope = listed.backup_scope;
    BackupFile master_file = TRY(describe_backup_file(folder, fresh.filename().string()));
    master_file.path = manifest.master_db_file;
    for (auto& file : manifest.files)
      if (file.path == manifest.master_db_file) file = master_file;
    auto text = write_backup_manifest(manifest);
    if (!text) return validation_error("Failed to write backup manifest: " + text.error().message());
    TRY_OK(FsOps::write_file(fresh_manifest, *text));
    // Each file exchanged whole with its new version; between the two the
    // folder's digest of the master is the old one, and a restore refuses it.
    TRY_OK(FsOps::exchange(fresh, folder / manifest.master_db_file));
    TRY_OK(FsOps::exchange(fresh_manifest, folder / "manifest.json"));
    TRY_OK(FsOps::sync_dir(folder));
    if (TRY(read_backup_manifest(folder, BackupFileCheck::None)) != manifest)
      return validation_error(std::string(kBackupNotValidMessage));
    return true;
  }();
  (void)FsOps::remove_tree(fresh);
  (void)FsOps::remove_tree(fresh_manifest);
  return renewed;
}


Result<std::vector<BackupEntry>> list_backups(AppState& state) {
  TRY_OK(with_master(state, [](const db::Connection& master) { return ensure_backup_restore_allowed(master); }));
  return list_backup_entries(state.paths.backups_dir);
}

uint64_t folder_size_bytes(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  uint64_t total = 0;
  for (const auto& entry : it) {
    std::error_code entry_ec;
    if (entry.is_directory(entry_ec) && !entry.is_symlink(entry_ec)) {
      total += folder_size_bytes(entry.path());
    } else if (auto size = entry.file_size(entry_ec); !entry_ec) {
      total += size;
    }
  }
  return total;
}

Result<std::vector<BackupEntry>> list_backup_entries(const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) return std::vector<BackupEntry>{};
  std::vector<BackupEntry> out;
  fs::directory_iterator it(folder, ec);
  if (ec) return io_error("cannot list " + folder.string() + ": " + ec.message());
  for (const auto& entry : it) {
    if (!entry.is_directory(ec)) {
      if (ec) return io_error("cannot read " + entry.path().string() + ": " + ec.message());
      continue;
    }
    out.push_back({entry.path().filename().string(), entry.path().string(), creation_time_text(entry.path()),
                   folder_size_bytes(entry.path())});
  }
  std::stable_sort(out.begin(), out.end(), [](const BackupEntry& a, const BackupEntry& b) { return a.name > b.name; });
  return out;
}

Result<std::string> get_data_dir(AppState& state) { return state.paths.app_data_dir.string(); }

namespace {

// The company's file only for a registered company that the signed-in user
// may open: anyone else learns nothing of which files exist.
std::optional<fs::path> visible_company_file(AppState& state, const std::string& company_id) {
  auto path = company_db_path(state.paths, company_id);
  if (!path) return std::nullopt;
  const bool visible = with_master(state, [&](const db::Connection& master) {
    auto registered = master.exists("SELECT 1 FROM companies WHERE id = ?1", {company_id});
    return registered && *registered && require_company_access(master, company_id).has_value();
  });
  if (!visible) return std::nullopt;
  return *path;
}

}  // namespace

Result<DataStorageInfo> get_data_storage_info(AppState& state, const std::optional<std::string>& company_id) {
  DataStorageInfo info;
  info.app_data_dir = state.paths.app_data_dir.string();
  info.master_db_path = state.paths.master_db.string();
  info.backup_dir = state.paths.backups_dir.string();
  if (company_id) {
    if (auto path = visible_company_file(state, *company_id)) {
      info.company_db_path = path->string();
      std::error_code ec;
      if (auto size = fs::file_size(*path, ec); !ec) info.company_db_size_bytes = size;
    }
  }
  // The last backup is the one made last, whatever its kind of name; working
  // folders (a leading dot) are no backup.
  auto backups = TRY(list_backup_entries(state.paths.backups_dir));
  const BackupEntry* last = nullptr;
  for (const auto& entry : backups) {
    if (entry.name.starts_with('.')) continue;
    if (!last || std::tie(entry.created_at, entry.name) > std::tie(last->created_at, last->name)) last = &entry;
  }
  if (last) {
    info.last_backup_at = last->created_at;
    info.last_backup_name = last->name;
  }
  return info;
}

void register_backup(Registry& registry) {
  bind_command(registry, "create_backup", &create_backup);
  bind_command(registry, "list_backups", &list_backups);
  bind_command(registry, "get_data_dir", &get_data_dir);
  bind_command(registry, "get_data_storage_info", &get_data_storage_info);
  register_automatic_backup(registry);
  register_restore(registry);
}

}  // namespace korva
