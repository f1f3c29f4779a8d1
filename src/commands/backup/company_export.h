// Company transfer, the export side: one company as a single ".korvabackup"
// file that the user carries to another installation.
//
// A package is the company's own database, copied through SQLite's online
// backup (the live file is in WAL mode, so a file copy could miss committed
// pages), switched to a rollback journal so the package is one file, plus
// one table, `export_manifest`, with exactly one row (id 1): the format and
// program versions, the company schema version this build knows, the
// company's id and name, its profile and financial years from the master as
// two compact JSON texts, and the export time. The source is only read.
//
// The package is assembled as "<id>.export-tmp" in the exports folder,
// synced, made private and renamed to "<id>.korvabackup", replacing the
// previous package; the working copy goes on any failure (and a crash's
// leftover goes at the next start, or at the next export of the company).
//
// Who may: a signed-in member of the company whose role holds BACKUP_RESTORE
// CREATE, for the export and for reading the package back. An id that is not
// a registered company's canonical id is "Company not found"; no path is
// ever made from other text. The export holds the master lock for its run
// and writes no audit row.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "codec/strict_json.h"
#include "db/app_state.h"

namespace korva {

// The company's row of the master, as it travels in a package.
struct CompanyProfile {
  std::string name;
  std::optional<std::string> legal_name;
  std::optional<std::string> gstin;
  std::optional<std::string> pan;
  std::optional<std::string> address;
  std::optional<std::string> state;
  std::string country;
  std::string currency;
  int64_t fy_start_month = 0;
  bool operator==(const CompanyProfile&) const = default;
};
KORVA_RECORD(CompanyProfile, FIELD(name), FIELD_OPTIONAL(legal_name), FIELD_OPTIONAL(gstin), FIELD_OPTIONAL(pan),
             FIELD_OPTIONAL(address), FIELD_OPTIONAL(state), FIELD(country), FIELD(currency), FIELD(fy_start_month))

// One financial year of the company, without its id: the import gives it a new one.
struct FyRecord {
  std::string start_date;
  std::string end_date;
  bool is_current = false;
  bool is_closed = false;
  bool operator==(const FyRecord&) const = default;
};
KORVA_RECORD(FyRecord, FIELD(start_date), FIELD(end_date), FIELD(is_current), FIELD(is_closed))

struct CompanyExportResult {
  std::string company_id;
  std::string company_name;
  std::string file_path;
  uint64_t file_size_bytes = 0;
  int64_t schema_version = 0;
  std::string exported_at;
};
KORVA_RECORD(CompanyExportResult, FIELD(company_id), FIELD(company_name), FIELD(file_path), FIELD(file_size_bytes),
             FIELD(schema_version), FIELD(exported_at))

// A package declares its company file's own schema version (the highest
// migration recorded in it); an import refuses one above this build's.
inline constexpr int64_t kCompanyPackageFormatVersion = 1;

// Compact JSON, every member present (an absent text is null).
std::string serialize_company_profile(const CompanyProfile& profile);
std::string serialize_fy_records(const std::vector<FyRecord>& years);

// The strict reader's rules: one value, unknown keys skipped, a key twice
// an error, positional arrays of exactly the record's length; the error's
// text() is "<message> at line L column C".
std::expected<CompanyProfile, codec::StrictJsonError> parse_company_profile(std::string_view text);
std::expected<std::vector<FyRecord>, codec::StrictJsonError> parse_fy_records(std::string_view text);

Result<CompanyExportResult> export_company(AppState& state, const std::string& company_id);
// The package's bytes as one standard base64 text.
Result<std::string> read_company_export_file(AppState& state, const std::string& company_id);

}  // namespace korva
