// ITC record import: supplier (2B) records, read from CSV or JSON text by
// exchange/itc_file.h, into itc_reconciliation_records, all of a file or none
// of it.
//
// Refusals, in their order: a blank source period, an unknown format, the
// reader's own (a CSV line of fewer than four fields, JSON that does not
// read as an array of ImportRecordJson), then the first record that fails
// its check (GSTIN, invoice number, date, the four amounts in order). Every
// record is checked before the first is written.
//
// A record already present (same company, period, GSTIN and invoice number,
// compared as stored) is left wholly untouched and counted as skipped; a
// record repeated within one file is skipped the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

// One supplier record as read: every value a text, amounts in rupees, read
// as every import reads them (digit groups such as "1,120.00" included).
struct ImportRecordJson {
  std::string supplier_gstin;
  std::string invoice_number;
  std::string invoice_date;
  std::string taxable_value;
  std::string igst = "0";
  std::string cgst = "0";
  std::string sgst = "0";
  std::string document_type = "B2B";
};
KORVA_RECORD(ImportRecordJson, FIELD(supplier_gstin), FIELD(invoice_number), FIELD(invoice_date),
             FIELD(taxable_value), FIELD_DEFAULT(igst), FIELD_DEFAULT(cgst), FIELD_DEFAULT(sgst),
             FIELD_DEFAULT(document_type))

struct ItcImportResult {
  int64_t imported = 0;
  int64_t skipped_duplicates = 0;
};
KORVA_RECORD(ItcImportResult, FIELD(imported), FIELD(skipped_duplicates))

// A record that passed its checks, as it is stored.
struct CheckedItcRow {
  std::string supplier_gstin;  // trimmed, upper case
  std::string invoice_number;  // trimmed
  std::string invoice_date;    // YYYY-MM-DD
  std::string document_type;   // as given
  Money taxable_value_paise;
  Money igst_paise;
  Money cgst_paise;
  Money sgst_paise;
};

// "YYYY-MM-DD" from a date written year first or day first with "-" or "/"
// (5/3/2024, 05-03-2024 and 2024/3/5 all give 2024-03-05); Validation with
// the "Unrecognised date", "Invalid month" or "Invalid day" text otherwise.
Result<std::string> parse_statement_date(std::string_view text);

Result<CheckedItcRow> itc_record_from_import_row(const ImportRecordJson& row);

// "Source period is required" for a blank period: the first refusal of an
// import, before its file is read.
Status check_itc_source_period(std::string_view source_period);

// Checks every record read from a file and inserts them on the caller's
// connection and transaction; the period already checked.
Result<ItcImportResult> import_itc_records(const db::Connection& conn, std::string_view company_id,
                                           const std::string& source_period,
                                           const std::vector<ImportRecordJson>& read);

}  // namespace korva
