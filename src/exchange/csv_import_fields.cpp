/*
 * Parses the compiled-in field table once and derives from it a type's columns, its template text
 * and a suggested mapping from field key to header cell. import_row_records then applies a mapping
 * to split text. The two sides join on the header text itself, so a mapping has to carry header
 * cells exactly as they were split, case included.
 */
#include "exchange/csv_import_fields.h"

#include <nlohmann/json.hpp>

#include "core/ascii.h"
#include "core/text.h"
#include "exchange/import_fields_text.h"

namespace korva {
namespace {

// Built on the first call and unchanged afterwards, so the pointers import_alias_table returns
// stay good while the program runs. A missing member makes `at` throw on that first call.
const std::vector<ImportTypeColumns>& field_table() {
  static const std::vector<ImportTypeColumns> table = [] {
    std::vector<ImportTypeColumns> out;
    for (const auto& t : nlohmann::json::parse(kImportFieldsJson)) {
      ImportTypeColumns columns{t.at("type").get<std::string>(), t.at("sample").get<std::string>(), {}};
      for (const auto& f : t.at("fields"))
        columns.fields.push_back({f.at("key").get<std::string>(), f.at("aliases").get<std::vector<std::string>>()});
      out.push_back(std::move(columns));
    }
    return out;
  }();
  return table;
}


}  // namespace

Result<const ImportTypeColumns*> import_alias_table(std::string_view import_type) {
  for (const auto& columns : field_table())
    if (columns.type == import_type) return &columns;
  return validation_error("Unknown import type '" + std::string(import_type) + "'");
}

std::string import_template_text(const ImportTypeColumns& columns) {
  std::string out;
  for (size_t i = 0; i < columns.fields.size(); ++i) {
    if (i > 0) out += ',';
    // front() requires every field to have at least one alias.
    out += columns.fields[i].aliases.front();
  }
  out += '\n';
  out += columns.sample_row;
  out += '\n';
  return out;
}

std::map<std::string, std::string> suggest_import_mapping(const ImportTypeColumns& columns,
                                                          const std::vector<std::string>& header) {
  std::map<std::string, std::string> mapping;
  for (const auto& field : columns.fields) {
    for (const auto& cell : header) {
      const std::string_view trimmed = trim_unicode_space(cell);
      bool matched = false;
      for (const auto& alias : field.aliases) matched = matched || equals_ignoring_ascii_case(trimmed, alias);
      if (matched) {
        // The cell is stored in its own spelling, not the alias's, because import_row_records
        // finds it by exact text.
        mapping.emplace(field.key, cell);
        break;
      }
    }
  }
  return mapping;
}

std::vector<ImportRow> import_row_records(const CsvTable& table, const std::map<std::string, std::string>& mapping) {
  std::map<std::string_view, size_t> column_of;
  for (size_t i = 0; i < table.header.size(); ++i) column_of[table.header[i]] = i;  // the right-most wins
  std::vector<std::pair<const std::string*, size_t>> columns;
  for (const auto& [key, header_text] : mapping)
    if (auto found = column_of.find(header_text); found != column_of.end()) columns.emplace_back(&key, found->second);

  std::vector<ImportRow> records;
  records.reserve(table.rows.size());
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const auto& cells = table.rows[r];
    ImportRow record;
    record.row = import_row_number(r);
    for (const auto& [key, column] : columns)
      if (column < cells.size()) record.values.emplace(*key, std::string(trim_unicode_space(cells[column])));
    // Empty extra cells are tolerated: under a three-column header, `a,b,c,,` leaves overflow
    // false while `a,b,c,,d` sets it.
    for (size_t c = table.header.size(); c < cells.size(); ++c) record.overflow = record.overflow || !cells[c].empty();
    // Overflow implies at least one cell, so front() has something to return.
    if (record.overflow) record.first_cell = cells.front();
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace korva
