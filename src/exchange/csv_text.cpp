#include "exchange/csv_text.h"

#include "core/text.h"

namespace korva {
namespace {

std::vector<std::string> split_line(std::string_view line) {
  std::vector<std::string> cells;
  size_t start = 0;
  while (true) {
    const size_t comma = line.find(',', start);
    const std::string_view field = line.substr(start, comma == std::string_view::npos ? line.npos : comma - start);
    cells.emplace_back(trim_unicode_space(field));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return cells;
}

// Calls `take` with every line that is not blank, in order, until it
// answers false.
template <class F>
void for_each_filled_line(std::string_view text, F&& take) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t lf = text.find('\n', pos);
    const size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(pos, end - pos);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
    if (trim_unicode_space(line).empty()) continue;
    if (!take(line)) return;
  }
}

}  // namespace

Result<CsvTable> split_csv_text(std::string_view text) {
  if (text.size() > kCsvMaxBytes) return validation_error("Import file is too large (5MB limit)");
  CsvTable table;
  bool have_header = false;
  bool too_many = false;
  for_each_filled_line(text, [&](std::string_view line) {
    if (!have_header) {
      table.header = split_line(line);
      have_header = true;
      return true;
    }
    if (table.rows.size() == kCsvMaxRows) {
      too_many = true;
      return false;
    }
    table.rows.push_back(split_line(line));
    return true;
  });
  if (too_many) return validation_error("Too many rows (limit 20000)");
  if (!have_header) return validation_error("File is empty");
  return table;
}

std::vector<std::vector<std::string>> split_csv_lines(std::string_view text) {
  std::vector<std::vector<std::string>> lines;
  for_each_filled_line(text, [&](std::string_view line) {
    lines.push_back(split_line(line));
    return true;
  });
  return lines;
}

}  // namespace korva
