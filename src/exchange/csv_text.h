// The one reader of uploaded CSV text (the master import, the voucher
// import and the bank statement import). The dialect is the one our templates write: one record per line,
// fields separated by commas, no quoting. The text arrives already decoded;
// nothing here touches a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"

namespace korva {

inline constexpr size_t kCsvMaxBytes = 5'242'880;  // 5 MiB of UTF-8
inline constexpr size_t kCsvMaxRows = 20'000;      // data rows; the header and blank lines do not count

// The header cells and the data rows, each cell trimmed of Unicode white
// space. Rows keep the number of cells their line had.
struct CsvTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// Splits at LF (dropping one CR before it; a lone CR stays in its cell) and at
// every comma; blank lines are skipped everywhere. A leading byte-order mark
// is not white space and stays in the first header cell. Validation errors,
// in order: "Import file is too large (5MB limit)" (checked before any
// scanning), "File is empty", "Too many rows (limit 20000)" (raised at the
// 20,001st data line, without reading the rest).
Result<CsvTable> split_csv_text(std::string_view text);

// Every line that is not blank, the header included, split as split_csv_text
// splits it, with no size or row limit and no refusal of an empty text: for a
// reader that keeps limits and messages of its own (bank statements).
std::vector<std::vector<std::string>> split_csv_lines(std::string_view text);

// The number a data row is reported under: the header is row 1 and blank
// lines are not counted.
inline int64_t import_row_number(size_t data_row_index) { return static_cast<int64_t>(data_row_index) + 2; }

}  // namespace korva
