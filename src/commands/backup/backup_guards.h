// The small checks every backup, restore and upload shares: who may touch
// backups at all, whether a database file is sound, which folder names are
// safe, and the digest that proves a copied file unchanged.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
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

// The first `length` bytes of `from` copied into a new file `to` in large
// requests and synced, with their SHA-256 taken in the same pass; `progress`
// (if any) is told the bytes copied so far after each request.
Result<std::string> copy_file_with_sha256(const std::filesystem::path& from, const std::filesystem::path& to,
                                          uint64_t length, const std::function<void(uint64_t done)>& progress = {});

// A copy of a live database file whose verdict says it is sound, made as a
// file copy: its write-ahead log folded in first (the verdict carried
// across), then its bytes, under a read that keeps every later commit out of
// the file, in large requests with their SHA-256 taken in the same pass. The
// copy keeps a rollback journal, as copy_database's does, and is synced.
// None when the log could not be emptied first (another connection was
// reading it): the caller copies through SQLite instead.
Result<std::optional<std::string>> copy_sound_database(const db::Connection& live, const std::filesystem::path& target,
                                                       const std::function<void(uint64_t done)>& progress = {});

}  // namespace korva
