// The CSV import of masters and opening data: the templates, the preview with
// its suggested mapping, the validation (the whole run, rolled back), the
// commit (kept only when every row passed) and the history of commit runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "codec/string_map_codec.h"
#include "core/app_error.h"
#include "db/app_state.h"
#include "db/sqlite.h"
#include "exchange/csv_import_fields.h"

namespace korva {

using ColumnMapping = std::map<std::string, std::string>;

// One failed row: `field` empty when writing the row failed as a whole.
struct ImportRowError {
  int64_t row = 0;
  std::string field;
  std::string value;
  std::string reason;
};
KORVA_RECORD(ImportRowError, FIELD(row), FIELD(field), FIELD(value), FIELD(reason))

// With errors, nothing was kept and both other counts are 0.
struct DataImportResult {
  int64_t success_count = 0;
  int64_t failed_count = 0;
  int64_t skipped_count = 0;
  std::vector<ImportRowError> errors;
};
KORVA_RECORD(DataImportResult, FIELD(success_count), FIELD(failed_count), FIELD(skipped_count), FIELD(errors))

struct DataImportPreview {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> sample_rows;
  ColumnMapping suggested_mapping;
  int64_t row_count = 0;
};
KORVA_RECORD(DataImportPreview, FIELD(headers), FIELD(sample_rows), FIELD(suggested_mapping), FIELD(row_count))

struct ImportBatch {
  std::string id;
  std::string import_type;
  std::optional<std::string> file_name;
  std::optional<std::string> performed_by;
  int64_t row_count = 0;
  int64_t success_count = 0;
  int64_t failed_count = 0;
  int64_t skipped_count = 0;
  std::string status;
  std::string created_at;
};
KORVA_RECORD(ImportBatch, FIELD(id), FIELD(import_type), FIELD_OPTIONAL(file_name), FIELD_OPTIONAL(performed_by),
             FIELD(row_count), FIELD(success_count), FIELD(failed_count), FIELD(skipped_count), FIELD(status),
             FIELD(created_at))

// The import history entry of one commit run.
struct ImportBatchEntry {
  std::string import_type;
  std::optional<std::string> file_name;
  int64_t row_count = 0;
};

// Writes the history row of a commit run with its counts: "FAILED" when any
// row failed, else "COMPLETED"; the current user as performer.
Status insert_import_batch(const db::Connection& conn, std::string_view company_id, const ImportBatchEntry& batch,
                           const DataImportResult& result);

// How a run of an importer that keeps history ends. `write` makes the run's
// writes and answers its counts and row errors; they go into one savepoint
// of the caller's transaction (the binding's), or a transaction of their own
// where none is open, with the search indexes held. A commit run (`batch`
// given) where no row failed is kept, its history row written in the same
// transaction; any other run is undone whole, and a commit run's history row
// ("FAILED") is then written on its own. `refresh_statistics`: the planner's
// statistics are refreshed once a kept run is committed.
Result<DataImportResult> finish_import_run(const db::Connection& conn, std::string_view company_id,
                                           const std::optional<ImportBatchEntry>& batch, bool refresh_statistics,
                                           const std::function<Result<DataImportResult>()>& write);

// Every row of one file inside the caller's write transaction; each row in a
// savepoint of its own, so a failed row leaves nothing for the rows after it
// to see. The policy is checked first ("Duplicate policy must be one of:
// SKIP_EXISTING, UPDATE_ALLOWED_FIELDS, CREATE_ONLY"). The run ends as
// finish_import_run says: undone when validating or when a row failed.
// `batch` is none for a validation.
Result<DataImportResult> commit_data_import_rows(const db::Connection& conn, std::string_view company_id,
                                                 std::string_view import_type, const std::vector<ImportRow>& rows,
                                                 std::string_view duplicate_policy,
                                                 const std::optional<ImportBatchEntry>& batch);

// ---- commands ----

Result<std::string> get_import_template(const std::string& import_type);
// Needs no session and reads no database: `company_id` is not used.
Result<DataImportPreview> preview_data_import(const std::string& company_id, const std::string& import_type,
                                              const std::string& csv_content);
// The type and the text are checked before the company gate, so a bad file
// reports itself even without a session (the row's argument check); the
// gate opened the company's file and its write transaction, which a
// validation leaves as it found it. Validation needs only membership.
Result<DataImportResult> validate_data_import(const db::Connection& conn, std::string_view company_id,
                                              const std::string& import_type, const std::string& csv_content,
                                              const ColumnMapping& mapping, const std::string& duplicate_policy);
// Also the type's grant (PARTIES or ITEMS; CREATE, EDIT for openings, both
// for an update run), checked after the gate and before any row.
Result<DataImportResult> commit_data_import(const db::Connection& conn, std::string_view company_id,
                                            const std::string& import_type, const std::string& csv_content,
                                            const ColumnMapping& mapping, const std::string& duplicate_policy,
                                            const std::optional<std::string>& file_name);
// Newest first; equal times in insertion order reversed.
Result<db::Rows<ImportBatch>> query_import_history(const db::Connection& conn, std::string_view company_id);

}  // namespace korva
