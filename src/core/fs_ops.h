// Every file operation of backup, restore, upload, export and import goes
// through here, and so does each step of theirs that SQLite performs (a
// VACUUM INTO, a backup step, an integrity check, a migration, a commit),
// which announces itself. In a normal run each call is the plain system
// call; a test run with a fault plan makes operation number N fail, as a
// full disk would, or kills the process on the spot, so that tests can show
// that no step of a flow loses or half-writes anything.
//
// Folders made here are 0700 and files 0600: the books are nobody else's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"

namespace korva {

struct FsEntryInfo {
  bool is_dir = false;
  bool is_symlink = false;  // about the entry itself; nothing here follows a link
  uint64_t size_bytes = 0;
  int64_t modified_unix_ns = 0;
  std::optional<int64_t> created_unix_ns;  // when the file system keeps it
};

class FsOps {
 public:
  // The folder and any missing parents; an existing folder is fine.
  static Status make_dirs(const std::filesystem::path& dir);
  // A copy of a file that is not a database (a database is copied through
  // SQLite, which also sees its write-ahead log). Fails if `to` exists.
  static Status copy_file(const std::filesystem::path& from, const std::filesystem::path& to);
  // The first `length` bytes of `from` into a new file `to` (which must not
  // exist), read and written in large requests and synced: a copy at about
  // the disk's own speed. `see` is shown each block before it is written,
  // and may change its bytes (a digest taken in the same pass, a header
  // mended); a file shorter than `length` fails.
  static Status copy_file_seen(const std::filesystem::path& from, const std::filesystem::path& to, uint64_t length,
                               const std::function<void(std::span<char> block)>& see);
  // Renames a file or folder; fails when `to` exists, never replacing it.
  static Status rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to);
  // Swaps two existing entries in one step.
  static Status exchange(const std::filesystem::path& a, const std::filesystem::path& b);
  // Writes the whole file (made or replaced) and syncs it to the disk.
  static Status write_file(const std::filesystem::path& path, std::string_view bytes);
  // As write_file, with the bytes given in pieces: `fill` calls `write` once
  // for each piece in order, and what it returns decides the outcome.
  static Status write_file_pieces(
      const std::filesystem::path& path,
      const std::function<Status(const std::function<Status(std::string_view)>& write)>& fill);
  static Status sync_file(const std::filesystem::path& path);
  // Syncs a folder, so that the names made or renamed in it last.
  static Status sync_dir(const std::filesystem::path& dir);
  // The names in a folder ("." and ".." left out), in no particular order.
  static Result<std::vector<std::string>> list(const std::filesystem::path& dir);
  // The entry itself, a symbolic link included.
  static Result<FsEntryInfo> stat(const std::filesystem::path& path);
  // Removes a file, or a folder with everything in it; a symbolic link is
  // removed as a link, never followed. A missing entry is fine.
  static Status remove_tree(const std::filesystem::path& path);
  // Makes the caller's own file 0600 (SQLite creates files by the umask).
  static Status make_private(const std::filesystem::path& path);
  // A step SQLite is about to take, counted like a file operation.
  static Status announce(std::string_view step);
};

// ---- test runs only ----

// Slow: every operation waits `at` milliseconds first, so that a test can
// see what the program does while a long file operation is under way.
enum class FaultMode { Fail, Crash, Slow };
struct FaultPlan {
  uint64_t at = 0;  // the operation number that fails, from 1 (Slow: the wait)
  FaultMode mode = FaultMode::Fail;
};

// "fail:N", "crash:N" or "slow:MS"; none for anything else.
std::optional<FaultPlan> parse_fault_plan(std::string_view text);
// From now on (and with the count restarted), the plan holds; none ends it.
void install_fault_plan(std::optional<FaultPlan> plan);
// How many operations went through the seam since the last install.
uint64_t fs_operations_seen();

}  // namespace korva
