#include "commands/backup/backup_guards.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <array>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <span>

#include "commands/team_client/team_config.h"
#include "core/fs_ops.h"
#include "core/sha256.h"
#include "db/company_file_reading.h"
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
  // Read as the company's connection reads, its cache and the map: the
  // whole file's check was about three times slower on SQLite's defaults.
  auto conn = open_company_file_to_read_whole(path);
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

namespace {

// A SHA-256 taken piece by piece.
class Sha256Stream {
 public:
  Sha256Stream() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) == 1;
  }
  void add(std::span<const char> bytes) {
    ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) == 1;
  }
  Result<std::string> hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned int length = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest.data(), &length) != 1) return io_error("cannot take SHA-256");
    return digest_hex(std::span(digest.data(), length));
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
  bool ok_ = false;
};

// Bytes 18 and 19 of a database file's header: 2 for a file that keeps a
// write-ahead log, 1 for one that keeps a rollback journal.
constexpr size_t kFormatBytesAt = 18;

}  // namespace

Result<std::string> file_sha256_hex(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return io_error("cannot open " + path.string());
  Sha256Stream digest;
  std::array<char, 65536> block;
  while (in) {
    in.read(block.data(), block.size());
    if (in.bad()) return io_error("cannot read " + path.string());
    digest.add(std::span(block.data(), static_cast<size_t>(in.gcount())));
  }
  return digest.hex();
}

Result<std::string> copy_file_with_sha256(const fs::path& from, const fs::path& to, uint64_t length,
                                          const std::function<void(uint64_t done)>& progress) {
  Sha256Stream digest;
  uint64_t done = 0;
  TRY_OK(FsOps::copy_file_seen(from, to, length, [&](std::span<char> block) {
    digest.add(block);
    done += block.size();
    if (progress) progress(done);
  }));
  return digest.hex();
}

Result<std::optional<std::string>> copy_sound_database(const db::Connection& live, const fs::path& target,
                                                       const std::function<void(uint64_t done)>& progress) {
  if (!TRY(fold_log_keeping_verdict(live))) return std::nullopt;
  const fs::path file = sqlite3_db_filename(live.raw(), "main");
  // A read that began on an empty log reads the file alone, and while it
  // lasts no checkpoint may write into the file: later commits stay in the
  // log, so the file's bytes are this one state of the books.
  TRY_OK(live.exec_script("BEGIN"));
  struct EndRead {
    const db::Connection& conn;
    ~EndRead() { (void)conn.exec_script("ROLLBACK"); }
  } end_read{live};
  TRY(live.query_i64("SELECT count(*) FROM sqlite_schema"));
  const int64_t pages = TRY(live.query_i64("PRAGMA page_count"));
  const int64_t page_size = TRY(live.query_i64("PRAGMA page_size"));
  std::error_code ec;
  const uint64_t log_size = fs::file_size(fs::path(file.string() + "-wal"), ec);
  if (!ec && log_size > 0) return std::nullopt;  // a commit came between the fold and the read
  TRY_OK(FsOps::remove_tree(target));
  Sha256Stream digest;
  bool first = true;
  uint64_t done = 0;
  TRY_OK(FsOps::copy_file_seen(file, target, static_cast<uint64_t>(pages * page_size), [&](std::span<char> block) {
    // The copy keeps a rollback journal, as a copy through SQLite does, so
    // reading it later leaves no side file.
    if (first && block.size() > kFormatBytesAt + 1 && block[kFormatBytesAt] == 2 && block[kFormatBytesAt + 1] == 2)
      block[kFormatBytesAt] = block[kFormatBytesAt + 1] = 1;
    first = false;
    digest.add(block);
    done += block.size();
    if (progress) progress(done);
  }));
  return TRY(digest.hex());
}

}  // namespace korva
