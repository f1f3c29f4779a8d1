#include "commands/backup/backup_upload.h"
#include "commands/backup/register.h"

#include <algorithm>
#include <optional>

#include "auth/access.h"
#include "commands/backup/backup.h"
#include "commands/backup/backup_guards.h"
#include "core/base64.h"
#include "core/fs_ops.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace fs = std::filesystem;

namespace {

std::unexpected<AppError> not_a_backup() { return validation_error(std::string(kBackupNotValidMessage)); }

// The path inside the folder if it is one a full backup holds: "master.db",
// "manifest.json" or "companies/<safe name>.db", compared exactly, after
// backslashes become slashes. Anything else (another file, a deeper folder,
// a dot segment, an absolute path) could reach outside the staging folder or
// smuggle in what no restore reads.
std::optional<std::string> accepted_path(std::string_view raw) {
  std::string path(raw);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path == "master.db" || path == "manifest.json") return path;
  constexpr std::string_view kFolder = "companies/", kSuffix = ".db";
  if (!path.starts_with(kFolder) || !path.ends_with(kSuffix) || path.size() < kFolder.size() + kSuffix.size())
    return std::nullopt;
  const std::string_view name = std::string_view(path).substr(kFolder.size(), path.size() - kFolder.size() - kSuffix.size());
  if (!validate_backup_name(name)) return std::nullopt;
  return path;
}

// The decoded bytes go to the file as they are decoded.
Status write_decoded(const fs::path& target, std::string_view text) {
  bool canonical = true;
  TRY_OK(FsOps::write_file_pieces(target, [&](const auto& write) -> Status {
    Status written;
    canonical = base64_decode_pieces(text, [&](std::span<const unsigned char> piece) {
      written = write(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
      return written.has_value();
    });
    TRY_OK(written);
    // Checked before the first piece, so nothing of a refused text is written.
    if (!canonical) return not_a_backup();
    return {};
  }));
  return {};
}

std::string uploaded_name(const fs::path& backups_dir, std::string_view requested) {
  std::string cleaned = keep_filename_chars(requested);
  std::string name = "uploaded-" + (cleaned.empty() ? backup_time_text(utc_now()) : cleaned);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(backups_dir / name, ec))) {
    std::string simple = new_uuid_v4();
    std::erase(simple, '-');
    name += "-" + simple;
  }
  return name;
}

// From the staging folder's making to the final name; the caller removes
// the staging folder on failure.
Result<BackupPreview> stage_upload(const fs::path& backups_dir, const fs::path& staging, std::string_view requested,
                                 const std::vector<BackupUploadFile>& files) {
  TRY_OK(FsOps::make_dirs(staging / "companies"));
  for (const auto& file : files) {
    const auto path = accepted_path(file.relative_path);
    if (!path) return not_a_backup();
    TRY_OK(write_decoded(staging / *path, file.content_base64));
  }
  TRY_OK(FsOps::sync_dir(staging / "companies"));
  TRY_OK(FsOps::sync_dir(staging));
  auto manifest = TRY(read_backup_manifest(staging));
  const fs::path folder = backups_dir / uploaded_name(backups_dir, requested);
  TRY_OK(FsOps::rename_noreplace(staging, folder));
  TRY_OK(FsOps::sync_dir(backups_dir));
  return backup_preview_of(folder, std::move(manifest));
}

}  // namespace

std::string keep_filename_chars(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (keep) out += c;
  }
  return out;
}

Result<BackupPreview> upload_full_backup_snapshot(AppState& state, const std::string& requested_name,
                                                  const std::vector<BackupUploadFile>& files) {
  TRY_OK(with_master(state, [](const db::Connection& master) -> Status {
    TRY_OK(require_permission(master, Grant{Module::BackupRestore, Action::Edit}));
    return ensure_backup_restore_allowed(master);
  }));
  if (files.empty()) return not_a_backup();

  const fs::path& backups_dir = state.paths.backups_dir;
  const fs::path staging = backups_dir / (".upload-staging-" + new_uuid_v4());
  auto preview = stage_upload(backups_dir, staging, requested_name, files);
  if (!preview) (void)FsOps::remove_tree(staging);
  return preview;
}

void register_backup_upload(Registry& registry) {
  bind_command(registry, "upload_full_backup_snapshot", &upload_full_backup_snapshot);
}

}  // namespace korva
