// What a backup folder would restore, read from its validated manifest: the
// answer of the restore's preview and of an upload.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/record.h"
#include "commands/backup/backup_manifest.h"

namespace korva {

struct BackupPreview {
  std::string name;
  std::string created_at;
  int64_t package_version = 0;
  int64_t master_schema_version = 0;
  std::vector<BackupManifestCompany> companies;
  uint64_t size_bytes = 0;
};
KORVA_RECORD(BackupPreview, FIELD(name), FIELD(created_at), FIELD(package_version), FIELD(master_schema_version),
             FIELD(companies), FIELD(size_bytes))

// The preview of the backup folder `folder`, from its validated manifest.
BackupPreview backup_preview_of(const std::filesystem::path& folder, BackupManifest manifest);

}  // namespace korva
