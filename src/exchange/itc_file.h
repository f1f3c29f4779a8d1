// The reader of supplier (2B) record files: CSV or JSON text into the ITC
// import's records, nothing checked beyond the file's own form (the records'
// checks are the import's, reports/itc_import.h).
//
// The CSV is split by the one CSV reader (exchange/csv_text.h), so a trade
// name holding a comma in quotes stays one field; its first record is always
// taken as the header and dropped, and a record of fewer than four fields
// refuses the text, numbered as the imports number their rows. The JSON reader is strict: string values only, no key twice in a
// record, four to eight values in the array form, nothing after the array;
// its refusals name the field and end with the position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "reports/itc_import.h"

namespace korva {

// The records of CSV text; the first record is the header.
Result<std::vector<ImportRecordJson>> read_itc_csv(std::string_view content);
// The records of a JSON array; refusals begin "Invalid JSON: ".
Result<std::vector<ImportRecordJson>> read_itc_json(std::string_view content);
// The records of a file of the named format ("CSV" or "JSON", any case);
// "Unsupported import format: <FORMAT>" for any other, before the text is read.
Result<std::vector<ImportRecordJson>> read_itc_file(std::string_view format, std::string_view content);

}  // namespace korva
