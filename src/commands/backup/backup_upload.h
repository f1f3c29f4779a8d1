// A full backup folder picked anywhere by the user (a removable drive, say),
// sent file by file as base64 and kept as a new folder of the backups folder
// once it has shown itself a sound backup.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "commands/backup/backup_preview.h"
#include "db/app_state.h"

namespace korva {

struct BackupUploadFile {
  std::string relative_path;  // inside the backup folder, "/" or "\" between parts
  std::string content_base64;
};
KORVA_RECORD(BackupUploadFile, FIELD(relative_path), FIELD(content_base64))

// Only the ASCII letters and digits, "_" and "-" of the text, in order.
std::string keep_filename_chars(std::string_view text);

// Stores the files under "uploaded-" + the cleaned name (a UTC time when
// nothing is left of it; a UUID added when the name is taken) after checking
// every path, decoding and validating everything in a dot-named staging
// folder that no failure outlives. Restores nothing and writes no audit row.
Result<BackupPreview> upload_full_backup_snapshot(AppState& state, const std::string& requested_name,
                                                  const std::vector<BackupUploadFile>& files);

}  // namespace korva
