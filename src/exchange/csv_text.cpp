#include "exchange/csv_text.h"

#include <optional>

#include "core/text.h"
#include "reports/itc_import.h"

namespace korva {
namespace {

// The record that begins at `pos` (on a line that is not blank), its cells
// in `cells`; `pos` is left after the record's line break. False when a
// quoted field is still open at the end of the text.
bool read_record(std::string_view text, size_t& pos, std::vector<std::string>& cells) {
  std::string cell;
  bool quoted = false;
  bool at_field_start = true;  // nothing but spaces and tabs yet
  const auto end_cell = [&] {
    cells.emplace_back(trim_unicode_space(cell));
    cell.clear();
    at_field_start = true;
  };
  while (pos < text.size()) {
    const char c = text[pos++];
    if (quoted) {
      if (c != '"') {
        cell += c;
      } else if (pos < text.size() && text[pos] == '"') {
        cell += '"';
        ++pos;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '\n') break;  // a CR before it is trimmed with the cell
    if (c == ',') {
      end_cell();
      continue;
    }
    if (c == '"' && at_field_start) {
      quoted = true;
      at_field_start = false;
      cell.clear();  // the spaces before the quote
      continue;
    }
    if (c != ' ' && c != '\t') at_field_start = false;
    cell += c;
  }
  if (quoted) return false;
  end_cell();
  return true;
}

bool blank_line_at(std::string_view text, size_t pos, size_t& next) {
  const size_t lf = text.find('\n', pos);
  next = lf == std::string_view::npos ? text.size() : lf + 1;
  return trim_unicode_space(text.substr(pos, (lf == std::string_view::npos ? text.size() : lf) - pos)).empty();
}

// Calls `take(index)` before each record that is not blank (index 0 is the
// header) and, when it answers true, reads the record into `into(index)`.
// Stops when `take` answers false. Answers the index of a record whose
// quote never closes.
template <class Take, class Into>
std::optional<size_t> for_each_record(std::string_view text, Take&& take, Into&& into) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  for (size_t index = 0; pos < text.size();) {
    size_t next = 0;
    if (blank_line_at(text, pos, next)) {
      pos = next;
      continue;
    }
    if (!take(index)) return std::nullopt;
    if (!read_record(text, pos, into(index))) return index;
    ++index;
  }
  return std::nullopt;
}

std::unexpected<AppError> unclosed_quote(size_t record_index) {
  return validation_error("Row " + std::to_string(record_index + 1) + " has a quoted value with no closing quote");
}

}  // namespace

Result<CsvTable> split_csv_text(std::string_view text) {
  if (text.size() > kCsvMaxBytes) return validation_error("Import file is too large (5MB limit)");
  CsvTable table;
  bool too_many = false;
  const auto unclosed = for_each_record(
      text,
      [&](size_t index) {
        too_many = index > kCsvMaxRows;
        return !too_many;
      },
      [&](size_t index) -> std::vector<std::string>& {
        if (index == 0) return table.header;
        return table.rows.emplace_back();
      });
  if (unclosed) return unclosed_quote(*unclosed);
  if (too_many) return validation_error("Too many rows (limit 20000)");
  if (table.header.empty()) return validation_error("File is empty");
  return table;
}

Result<std::vector<std::vector<std::string>>> split_csv_records(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  const auto unclosed = for_each_record(
      text, [](size_t) { return true; }, [&](size_t) -> std::vector<std::string>& { return records.emplace_back(); });
  if (unclosed) return unclosed_quote(*unclosed);
  return records;
}

Result<std::string> read_order_date(std::string_view text) {
  std::string_view date = trim_unicode_space(text);
  // A time follows a space or a "T" and holds a colon; anything else after
  // a space belongs to the text the refusal quotes.
  if (const size_t cut = date.find_first_of(" T");
      cut != std::string_view::npos && date.find(':', cut) != std::string_view::npos)
    date = date.substr(0, cut);
  return parse_statement_date(date);
}

}  // namespace korva
