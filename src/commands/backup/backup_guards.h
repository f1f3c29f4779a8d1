// The small checks every backup, restore and upload shares: who may touch
// backups at all, whether a database file is sound, which folder names are
// safe, and the digest that proves a copied file unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "db/app_state.h"

namespace korva {

inline constexpr std::string_view kBackupIncompleteMessage =
    "This backup is incomplete. One or more company databases are missing.";
inline constexpr std::string_view kBackupCorruptedMessage = "This backup database is corrupted.";
inline constexpr std::string_view kTeamClientBackupMessage =
    "Backup and restore are blocked on Team clients. Only the authoritative Team server may access the central "
    "accounting database.";

// A team client keeps no books of its own, so it may neither back up nor
// restore. The caller holds the master mutex.
Status ensure_backup_restore_allowed(const db::Connection& master);

// Whether the file is a sound SQLite database that brings no code with it:
// opened read-only and defensively, it must hold no trigger or view of its
// own and its integrity check must begin with "ok". Every failure is the one
// "corrupted" text (a missing file the "incomplete" one), never the engine's.
// `integrity_known`: the file is a page-for-page copy of one whose check's
// verdict still holds (sqlite_file_known_sound), so its pages are not read
// again.
Status check_sqlite_file(const std::filesystem::path& path, bool integrity_known = false);

// A page-for-page copy of the source's main database (its write-ahead log
// included) through SQLite's online backup, into a new file at `target` that
// keeps a rollback journal, so reading it later leaves no side file.
Status copy_database(const db::Connection& source, const std::filesystem::path& target);

// Non-empty, ASCII letters, digits, "-" and "_" only: what keeps a backup
// path inside the backups folder.
Status validate_backup_name(std::string_view name);

// The backup folder of that name; a plain file or nothing there is not found.
Result<std::filesystem::path> resolve_backup_dir(const AppState& state, std::string_view name);

// The SHA-256 of the file's bytes as 64 lower-case hexadecimal characters.
Result<std::string> file_sha256_hex(const std::filesystem::path& path);

}  // namespace korva
