// "manifest.json" of a full backup folder: what the folder holds, which
// program and schema versions wrote it, and the size and SHA-256 of every
// database file in it; its one written form, and the validation that
// decides whether a folder is a usable backup.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "codec/strict_json.h"
#include "core/app_error.h"

namespace korva {

enum class BackupScope { FullLocal, TeamServerFull };
KORVA_ENUM_NAMES(BackupScope, {BackupScope::FullLocal, "FULL_LOCAL"}, {BackupScope::TeamServerFull, "TEAM_SERVER_FULL"})

struct BackupManifestCompany {
  std::string id;
  std::string name;
  std::string db_file;  // "companies/" + id + ".db"
  int64_t schema_version = 0;
  bool operator==(const BackupManifestCompany&) const = default;
};
KORVA_RECORD(BackupManifestCompany, FIELD(id), FIELD(name), FIELD(db_file), FIELD(schema_version))

struct BackupFile {
  std::string path;  // relative to the folder, "/" separated
  uint64_t size_bytes = 0;
  std::string sha256;
  bool operator==(const BackupFile&) const = default;
};
KORVA_RECORD(BackupFile, FIELD(path), FIELD(size_bytes), FIELD(sha256))

struct BackupManifest {
  int64_t package_version = 0;
  int64_t backup_format_version = 1;  // a manifest without one is of the first format
  std::string korva_erp_version;
  std::optional<BackupScope> backup_scope;
  std::string created_at;
  std::string master_db_file;
  int64_t master_schema_version = 0;
  std::vector<BackupManifestCompany> companies;
  std::vector<BackupFile> files;
  bool complete = false;
  bool operator==(const BackupManifest&) const = default;
};
KORVA_RECORD(BackupManifest, FIELD(package_version), FIELD_DEFAULT(backup_format_version),
             FIELD_DEFAULT(korva_erp_version), FIELD_DEFAULT_NONE(backup_scope), FIELD(created_at),
             FIELD(master_db_file), FIELD(master_schema_version), FIELD(companies), FIELD_DEFAULT(files),
             FIELD_DEFAULT(complete))

inline constexpr std::string_view kBackupNotValidMessage = "This folder does not contain a valid KORVA backup.";
inline constexpr std::string_view kBackupUnsupportedMessage = "This backup was created by an unsupported KORVA version.";
inline constexpr std::string_view kBackupInvalidReferenceMessage =
    "This backup contains an invalid file reference and cannot be restored.";

// What a manifest may hold, checked before its text is parsed: a backup
// holds at most kMostBackupCompanies companies, and its manifest at most
// kMostManifestBytes (that many companies with names of the longest kind
// take about 20 MB). A larger text, or one of more records and lists than so
// many companies make, is no backup this program made, and is refused at
// once.
inline constexpr size_t kMostBackupCompanies = 10'000;
inline constexpr uint64_t kMostManifestBytes = 32 * 1024 * 1024;

// The manifest's text: pretty JSON, members in field order, no final line
// feed. A manifest past either bound is refused: no backup is made that
// could not be read.
Result<std::string> write_backup_manifest(const BackupManifest& manifest);

// The text read by the manifest's rules: strict JSON, unknown keys skipped,
// positional arrays for any record, and `backup_scope` also as
// {"FULL_LOCAL": null}.
std::expected<BackupManifest, codec::StrictJsonError> decode_backup_manifest(std::string_view text);

// How far read_backup_manifest reads the folder's database files.
enum class BackupFileCheck {
  // Not at all: the manifest alone, for the lists of backups, whose folders
  // were checked when they were made.
  None,
  // Each listed file's size and SHA-256, which prove it the file that was
  // checked when the folder was made: a preview, a restore.
  Digests,
  // Also every database's own soundness: a folder from elsewhere.
  Databases,
};

// The folder's manifest, once the folder has shown itself a usable backup:
// versions this build knows, safe file references, its companies and its
// files in agreement (all decided before any database file is opened), and
// then, as far as `check` asks, every database sound and, from the second
// format on, every listed file of its size and digest. Reads only.
Result<BackupManifest> read_backup_manifest(const std::filesystem::path& folder,
                                            BackupFileCheck check = BackupFileCheck::Databases);

}  // namespace korva
