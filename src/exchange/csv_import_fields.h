// The six types of the CSV master import: for each, its fields in template
// order and the header names each field is recognised under. The table lives
// once, in ui/src/shared/import_fields.json, which the build compiles in and
// the import screen reads for its mapping step.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "exchange/csv_text.h"

namespace korva {

struct ImportField {
  std::string key;
  std::vector<std::string> aliases;  // lower case; the first heads the template column
};

struct ImportTypeColumns {
  std::string type;
  std::string sample_row;
  std::vector<ImportField> fields;
};

// The columns of a type, compared exactly; else the Validation error
// "Unknown import type '<type as sent>'".
Result<const ImportTypeColumns*> import_alias_table(std::string_view import_type);

// The header line (each field's first alias), LF, the sample row, LF.
std::string import_template_text(const ImportTypeColumns& columns);

// For each field in order, the left-most header cell equal to one of its
// aliases after folding ASCII A-Z; the cell's text as split. Fields with no
// match are left out.
std::map<std::string, std::string> suggest_import_mapping(const ImportTypeColumns& columns,
                                                          const std::vector<std::string>& header);

// One data row by field key, with its row number. A key is present when the
// mapping names a header cell (exactly; the right-most of equal cells) and
// the row has a cell there. `overflow` is set when the row holds a non-empty
// cell beyond the header's width: an unquoted comma inside a value that
// would shift every later column into the wrong field. Such a row is
// refused with kRowWiderThanHeader.
struct ImportRow {
  int64_t row = 0;
  std::map<std::string, std::string> values;
  bool overflow = false;
  std::string first_cell;
};

inline constexpr std::string_view kRowWiderThanHeader =
    "This row has more values than the header has columns; put a value holding a comma in double quotes";

std::vector<ImportRow> import_row_records(const CsvTable& table, const std::map<std::string, std::string>& mapping);

}  // namespace korva
