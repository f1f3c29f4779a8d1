// Company transfer, the import side: an uploaded single-company file becomes
// a brand-new company of this installation. Two kinds of file are taken: a
// company package (".korvabackup", made by the export, recognised by its
// `export_manifest` table) and the bare company database of an older
// installation ("legacy"). The Company Transfer page takes only packages;
// the first-run wizard's restore step takes either.
//
// The upload is decoded into "import-staging-<uuid>.db" in the exports
// folder, which the command removes before it returns. Every look into that
// file is made read-only and defensively (no trusted schema) and starts with
// the shared soundness check, which refuses any trigger or view that this
// program's own migrations never made: a file cannot bring code along.
//
// Registering (commit and restore) holds the master lock throughout and
// runs in one master write transaction, during which the checked staging
// file is moved to "<new id>.db" in the companies folder, its rows are moved
// from the source company's id to the new one, a package's manifest is
// dropped, the company migrations bring it up to date and its integrity is
// checked; then the `companies` and `financial_years` rows, a membership for
// every user with their global role (so the company opens at once) and the
// audit row are written, and the transaction commits. Any failure rolls the
// rows back and removes the file; a crash before the commit leaves a file no
// row names, which the next start sets aside.
//
// Who may: a signed-in user whose role holds BACKUP_RESTORE EDIT, for all
// four commands (the first-run wizard runs with its new Owner signed in).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "codec/record.h"
#include "db/app_state.h"

namespace korva {

struct BackupFilePreview {
  std::string format;  // "PORTABLE" or "RAW_LEGACY"
  std::optional<std::string> company_name;
  int64_t schema_version = 0;
  bool needs_migration = false;
  std::optional<int64_t> financial_year_count;
  std::optional<std::string> exported_at;
  std::string source_modified_at;
};
KORVA_RECORD(BackupFilePreview, FIELD(format), FIELD(company_name), FIELD(schema_version), FIELD(needs_migration),
             FIELD(financial_year_count), FIELD(exported_at), FIELD(source_modified_at))

struct CompanyImportPreview {
  std::string company_id;
  std::string company_name;
  int64_t schema_version = 0;
  std::string app_version;
  std::string exported_at;
  bool needs_migration = false;
  int64_t financial_year_count = 0;
};
KORVA_RECORD(CompanyImportPreview, FIELD(company_id), FIELD(company_name), FIELD(schema_version),
             FIELD(app_version), FIELD(exported_at), FIELD(needs_migration), FIELD(financial_year_count))

struct CompanyImportResult {
  std::string new_company_id;
  std::string company_name;
  int64_t financial_years_imported = 0;
};
KORVA_RECORD(CompanyImportResult, FIELD(new_company_id), FIELD(company_name), FIELD(financial_years_imported))

Result<CompanyImportPreview> preview_company_import(AppState& state, const std::string& file_base64);
Result<CompanyImportResult> commit_company_import(AppState& state, const std::string& file_base64,
                                                  const std::optional<std::string>& company_name);
Result<BackupFilePreview> preview_backup_file(AppState& state, const std::string& file_base64);
Result<CompanyImportResult> restore_backup_file(AppState& state, const std::string& file_base64,
                                                const std::optional<std::string>& company_name);

}  // namespace korva
