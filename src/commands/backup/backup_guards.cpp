#include "commands/backup/backup_guards.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <set>
#include <span>

#include "commands/team_client/team_config.h"
#include "core/fs_ops.h"
#include "core/sha256.h"
#include "db/migrate.h"
#include "db/migration.h"
#include "reports/data_integrity.h"

namespace korva {

namespace fs = std::filesystem;

Status ensure_backup_restore_allowed(const db::Connection& master) {
  auto config = TRY(load_team_config(master));
  if (codec::enum_from_name<TeamMode>(config.mode) == TeamMode::Team && !config.server_enabled) return validation_error(std::string(kTeamClientBackupMessage));
  return {};
}

namespace {

constexpr std::string_view kCodeQuery = "SELECT coalesce(sql, '') FROM sqlite_schema WHERE type IN ('trigger', 'view')";

// Every trigger and view our own migrations have ever created, as SQLite
// stores their text: gathered once by applying the migration lists step by
// step to an empty database. A file may hold these and no other code.
const std::set<std::string>& code_our_migrations_create() {
  static const std::set<std::string> known = [] {
    std::set<std::string> out;
    for (auto list : {db::master_migrations(), db::company_migrations()}) {
      auto scratch = db::Connection::open(":memory:", db::kOpenReadWriteCreate);
      if (!scratch) continue;
      for (size_t n = 1; n <= list.size(); ++n) {
        if (!db::run_migrations(*scratch, list.first(n))) break;
        auto texts = scratch->query_all(kCodeQuery, {}, [](const db::Row& row) { return row.text(0); });
        if (texts) out.insert(texts->begin(), texts->end());
      }
    }
    return out;
  }();
  return known;
}

// The checks of one opened file; any failure is simply "not sound".
bool sqlite_file_is_sound(const db::Connection& conn, bool integrity_known) {
  int enabled = 0;
  if (sqlite3_db_config(conn.raw(), SQLITE_DBCONFIG_DEFENSIVE, 1, &enabled) != SQLITE_OK || enabled != 1) return false;
  if (!conn.exec_script("PRAGMA trusted_schema = OFF;")) return false;
  // Any other trigger or view would bring foreign code into the live books.
  auto code = conn.query_all(kCodeQuery, {}, [](const db::Row& row) { return row.text(0); });
  if (!code) return false;
  const auto& known = code_our_migrations_create();
  if (!std::all_of(code->begin(), code->end(), [&](const std::string& sql) { return known.contains(sql); }))
    return false;
  if (integrity_known) return true;
  // A step of its own for the fault plan: a device failing here is a file
  // that cannot be trusted.
  if (!FsOps::announce("integrity check")) return false;
  auto check = run_sqlite_integrity_check(conn);
  return check && check->ok;
}

}  // namespace

Status copy_database(const db::Connection& source, const fs::path& target) {
  TRY_OK(FsOps::announce("backup step"));
  auto dest = TRY(db::Connection::open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  sqlite3_backup* backup = sqlite3_backup_init(dest.raw(), "main", source.raw(), "main");
  if (!backup) return std::unexpected(db::sqlite_error(dest.raw(), "backup of the database"));
  const int stepped = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE) return std::unexpected(db::sqlite_error(dest.raw(), "backup of the database"));
  TRY(dest.query_all("PRAGMA journal_mode = DELETE", {}, [](const db::Row& r) { return r.text(0); }));
  return {};
}

Status check_sqlite_file(const fs::path& path, bool integrity_known) {
  std::error_code ec;
  if (auto status = fs::status(path, ec); ec || !fs::exists(status)) return validation_error(std::string(kBackupIncompleteMessage));
  auto conn = db::Connection::open_configured(path, db::kOpenReadOnly);
  if (!conn || !sqlite_file_is_sound(*conn, integrity_known)) return validation_error(std::string(kBackupCorruptedMessage));
  return {};
}

Status validate_backup_name(std::string_view name) {
  auto safe = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  };
  if (name.empty() || !std::all_of(name.begin(), name.end(), safe))
    return validation_error("Invalid or unsafe name: " + std::string(name));
  return {};
}

Result<fs::path> resolve_backup_dir(const AppState& state, std::string_view name) {
  TRY_OK(validate_backup_name(name));
  auto folder = state.paths.backups_dir / std::string(name);
  // A symbolic link is not a backup folder: nothing may lead a restore outside.
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec)))
    return not_found_error("Backup " + std::string(name) + " not found");
  return folder;
}

Result<std::string> file_sha256_hex(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return io_error("cannot open " + path.string());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return io_error("cannot start SHA-256");
  std::array<char, 65536> block;
  while (in) {
    in.read(block.data(), block.size());
    if (in.bad()) return io_error("cannot read " + path.string());
    if (in.gcount() > 0 && EVP_DigestUpdate(ctx.get(), block.data(), static_cast<size_t>(in.gcount())) != 1)
      return io_error("cannot hash " + path.string());
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) return io_error("cannot finish SHA-256");
  return digest_hex(std::span(digest.data(), length));
}

}  // namespace korva
