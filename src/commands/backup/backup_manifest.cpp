#include "commands/backup/backup_manifest.h"

#include <algorithm>
#include <fstream>
#include <set>

#include "codec/json_pretty.h"
#include "codec/json_writer.h"
#include "commands/backup/backup_guards.h"
#include "core/utf8.h"
#include "db/migration.h"

namespace korva {

namespace fs = std::filesystem;

Result<std::string> write_backup_manifest(const BackupManifest& manifest) {
  constexpr std::string_view kTooLarge = "A backup holds at most 10,000 companies and a manifest of 32 MB";
  if (manifest.companies.size() > kMostBackupCompanies) return validation_error(std::string(kTooLarge));
  JsonWriter w;
  codec::FieldCodec<BackupManifest>::encode(w, manifest);
  std::string text = codec::pretty_json(w.str());
  if (text.size() > kMostManifestBytes) return validation_error(std::string(kTooLarge));
  return text;
}

namespace {

// {"FULL_LOCAL": null} is an older spelling of the scope "FULL_LOCAL".
void unwrap_scope_object(codec::json& scope) {
  if (!scope.is_object() || scope.size() != 1) return;
  const auto& [key, value] = *scope.get_ref<const codec::json::object_t&>().begin();
  if (value.is_null() && codec::enum_from_name<BackupScope>(key)) scope = key;
}

std::unexpected<AppError> refused(std::string_view message) { return validation_error(std::string(message)); }

}  // namespace

std::expected<BackupManifest, codec::StrictJsonError> decode_backup_manifest(std::string_view text) {
  auto value = codec::parse_strict_json(text);
  if (!value) return std::unexpected(std::move(value).error());
  if (value->is_object() && value->contains("backup_scope")) unwrap_scope_object((*value)["backup_scope"]);
  if (value->is_array() && value->size() > 3) unwrap_scope_object((*value)[3]);
  BackupManifest manifest;
  std::string err;
  if (!codec::decode_record(codec::record_desc<BackupManifest>(), &manifest, *value, err))
    return std::unexpected(codec::end_of_value_error(text, std::move(err)));
  return manifest;
}

namespace {

// The manifest's own rules, before any database file of the folder is
// opened: its versions, its file references, and its companies and files in
// agreement (each company once, each database file listed once, none but
// them). A manifest that fails here costs one read of its own text, however
// many entries it repeats.
Status check_manifest_itself(BackupManifest& manifest) {
  // The limits are this build's own migration lists.
  const int64_t master_schema_limit = db::master_migrations().back().version;
  const int64_t company_schema_limit = db::company_migrations().back().version;

  if (manifest.package_version != 1 || manifest.backup_format_version > 2) return refused(kBackupUnsupportedMessage);
  if (manifest.master_db_file != "master.db") return refused(kBackupNotValidMessage);
  if (manifest.backup_format_version >= 2) {
    if (!manifest.complete || manifest.files.empty()) return refused(kBackupIncompleteMessage);
    if (!manifest.backup_scope) {
      if (manifest.files.size() != manifest.companies.size() + 1) return refused(kBackupNotValidMessage);
      manifest.backup_scope = BackupScope::FullLocal;
    }
  } else if (!manifest.backup_scope) {
    return refused(kBackupNotValidMessage);
  }
  if (manifest.master_schema_version > master_schema_limit) return refused(kBackupUnsupportedMessage);

  std::set<std::string_view> company_files;
  for (const auto& company : manifest.companies) {
    if (!validate_backup_name(company.id)) return refused(kBackupInvalidReferenceMessage);
    if (company.db_file != "companies/" + company.id + ".db") return refused(kBackupInvalidReferenceMessage);
    if (company.schema_version > company_schema_limit) return refused(kBackupUnsupportedMessage);
    // One company twice would be restored twice over one file.
    if (!company_files.insert(company.db_file).second) return refused(kBackupInvalidReferenceMessage);
  }
  if (manifest.backup_format_version < 2) return {};

  // Each database file listed exactly once: a repeated entry would let a
  // company file pass without its digest ever being checked.
  std::set<std::string_view> listed;
  for (const auto& file : manifest.files) {
    if (file.path != "master.db" && !company_files.contains(file.path)) return refused(kBackupInvalidReferenceMessage);
    if (!listed.insert(file.path).second) return refused(kBackupIncompleteMessage);
  }
  if (manifest.files.size() != manifest.companies.size() + 1) return refused(kBackupIncompleteMessage);
  return {};
}

// The objects and arrays of a JSON text, counted without parsing it (the
// brackets outside its strings): a manifest of n companies has about 2n.
size_t json_containers(std::string_view text) {
  size_t count = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++count;
    }
  }
  return count;
}

// The whole file, or one byte past the bound when it is longer (whatever it
// is: a file that grew since, or no file at all); an empty one is read as the
// empty text.
Result<std::string> read_manifest_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return io_error("cannot read " + path.string());
  std::string content;
  char chunk[64 * 1024];
  while (content.size() <= kMostManifestBytes && in.read(chunk, sizeof chunk)) content.append(chunk, sizeof chunk);
  if (in.bad()) return io_error("cannot read " + path.string());
  if (content.size() <= kMostManifestBytes) content.append(chunk, static_cast<size_t>(in.gcount()));
  return content;
}

}  // namespace

Result<BackupManifest> read_backup_manifest(const fs::path& folder, BackupFileCheck check) {
  const fs::path manifest_path = folder / "manifest.json";
  std::error_code ec;
  if (auto status = fs::status(manifest_path, ec); ec || !fs::exists(status)) return refused(kBackupNotValidMessage);
  // Bounded as it is read, and its records before it is parsed.
  const std::string content = TRY(read_manifest_text(manifest_path));
  if (content.size() > kMostManifestBytes || json_containers(content) > 2 * kMostBackupCompanies + 16)
    return refused(kBackupNotValidMessage);
  if (!is_utf8(content)) return io_error(manifest_path.string() + " is not UTF-8 text");

  auto decoded = decode_backup_manifest(content);
  if (!decoded) return refused(kBackupNotValidMessage);
  BackupManifest manifest = std::move(*decoded);
  TRY_OK(check_manifest_itself(manifest));
  if (check == BackupFileCheck::None) return manifest;

  if (check == BackupFileCheck::Databases) {
    TRY_OK(check_sqlite_file(folder / "master.db"));
    for (const auto& company : manifest.companies) TRY_OK(check_sqlite_file(folder / company.db_file));
  }
  for (const auto& file : manifest.files) {
    std::error_code size_ec;
    const auto size = fs::file_size(folder / file.path, size_ec);
    if (size_ec || size != file.size_bytes) {
      // A listed file that is not there at all is a missing database.
      if (!fs::exists(fs::symlink_status(folder / file.path, size_ec))) return refused(kBackupIncompleteMessage);
      return refused(kBackupCorruptedMessage);
    }
    if (TRY(file_sha256_hex(folder / file.path)) != file.sha256) return refused(kBackupCorruptedMessage);
  }
  return manifest;
}

}  // namespace korva
