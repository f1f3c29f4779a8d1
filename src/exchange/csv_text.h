// The one reader of uploaded CSV text: the master and opening import (price
// lists included), the voucher import, the bank statement import, the
// marketplace order files, the Amazon MTR report and the supplier (2B)
// record files all split their text here, and the marketplace files and
// reports read their date cells here. The text arrives already decoded;
// nothing here touches a file.
//
// The dialect is the one spreadsheets write (RFC 4180):
// - Records end at a line feed; a CR directly before it belongs to the
//   break, a lone CR is text. Lines of only white space are skipped
//   wherever they stand (outside quotes).
// - Fields are separated by commas. A field whose first character (after
//   spaces or tabs) is a double quote is quoted: it runs to its closing
//   quote, and commas, line breaks and doubled quotes ("" for one) inside it
//   are text; what follows the closing quote up to the next comma is added
//   as it stands. A quote anywhere else is an ordinary character, so a
//   hand-written 32" screen keeps its inch mark.
// - Every cell is trimmed of Unicode white space at both ends (also inside
//   quotes).
// - A leading UTF-8 byte-order mark (U+FEFF, as spreadsheets save "CSV
//   UTF-8") is dropped: left on the first header cell it would make that
//   column unknown to every reader. One further on is text.
// - A quoted field still open at the end of the text refuses the text: its
//   record would swallow every line after it.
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
// space. Rows keep the number of cells their record had.
struct CsvTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// Validation errors, in order: "Import file is too large (5MB limit)"
// (checked before any scanning), "Row <n> has a quoted value with no closing
// quote", "File is empty", "Too many rows (limit 20000)" (raised when the
// 20,001st data record begins, without reading the rest).
Result<CsvTable> split_csv_text(std::string_view text);

// Every record that is not blank, the header included, split as
// split_csv_text splits it, with no size or row limit and no refusal of an
// empty text: for readers that keep limits and messages of their own. Only
// the unclosed quote is refused, numbered as above.
Result<std::vector<std::vector<std::string>>> split_csv_records(std::string_view text);

// The number a data row is reported under: the header is row 1 and blank
// lines are not counted.
inline int64_t import_row_number(size_t data_row_index) { return static_cast<int64_t>(data_row_index) + 2; }

// The date of an order file's or a marketplace report's date cell as
// YYYY-MM-DD: written year first (2026-04-18) or, as Indian reports write
// it, day first (18-04-2026, 18/04/2026), and a time after a space or a "T"
// (14:20:00) left out. Refusals are the statement dates' own: "Unrecognised date
// '<text>' (expected YYYY-MM-DD or DD-MM-YYYY)", "Invalid month in date
// '<text>'", "Invalid day in date '<text>'".
Result<std::string> read_order_date(std::string_view text);

}  // namespace korva
