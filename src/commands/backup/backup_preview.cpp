/*
 * Fills the preview by moving the texts and companies out of a manifest taken by value, and
 * measures the folder itself for the size.
 */
#include "commands/backup/backup_preview.h"

#include "commands/backup/backup.h"

namespace korva {

BackupPreview backup_preview_of(const std::filesystem::path& folder, BackupManifest manifest) {
  return BackupPreview{folder.filename().string(),
                       std::move(manifest.created_at),
                       manifest.package_version,
                       manifest.master_schema_version,
                       std::move(manifest.companies),
                       folder_size_bytes(folder)};
}

}  // namespace korva
