// The CSV import of vouchers: the template, a validation run that writes
// nothing and a commit run that posts every voucher of the file or none.
//
// Rows with the same type and number (wherever they stand in the file) make
// one voucher; the file's number becomes the voucher's outside reference and
// the engine numbers the voucher as usual. The import never creates masters,
// never reads tax from the file (the create operations compute it) and
// queues no notification or compliance job.
//
// Errors that end a run, in order: "Company <id> not found", "Financial year
// not found", the CSV splitter's texts, "No data rows found", "Row <n> is
// missing voucher_type or voucher_number", "Row <n>: unknown voucher_type
// '<TYPE>' — must be one of SALES, ...", the company gate's texts; a commit
// then refuses a Team Mode client and a user without POST on any of the
// file's types. Everything else is an entry of the result's `errors`, one per
// voucher at its first row, and then nothing is posted.
//
// A commit posts in one transaction, the vouchers made ready by their
// features' prepare operations and posted through the engine's batch
// (import_road.h): the first refusal rolls the whole file back (numbers,
// audit rows and bills included) and is the run's only error, the voucher
// and the text its own create operation gives. Every commit run that
// reaches the voucher checks leaves one "VOUCHERS" history row; a kept run
// writes it inside its transaction.
#pragma once

#include <optional>
#include <string>

#include "commands/imports/data_import.h"
#include "core/app_error.h"
#include "db/app_state.h"

namespace korva {

// The five lines, each ending in LF.
Result<std::string> get_voucher_import_template();
Result<DataImportResult> validate_voucher_import(AppState& state, const std::string& company_id,
                                                 const std::string& financial_year_id, const std::string& csv_content);
Result<DataImportResult> commit_voucher_import(AppState& state, const std::string& company_id,
                                               const std::string& financial_year_id, const std::string& csv_content,
                                               const std::optional<std::string>& file_name);

}  // namespace korva
