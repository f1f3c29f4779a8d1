// A table's stored rows as one comparable text, for tests that must show
// that a file holds exactly the rows it held before (or another file's).
#pragma once

#include <sqlite3.h>

#include <string>

#include "db/sqlite.h"

namespace korva::testing {

// Every row of the table, in the order of its first column, each column's
// text followed by "|", a line a row; "unreadable" when it cannot be read.
inline std::string table_rows(const db::Connection& conn, const std::string& table) {
  auto stmt = conn.prepare("SELECT * FROM " + table + " ORDER BY 1");
  if (!stmt) return "unreadable";
  std::string out;
  while (auto row = stmt->step()) {
    if (!*row) break;
    for (int c = 0; c < sqlite3_column_count(stmt->raw()); ++c) {
      const unsigned char* text = sqlite3_column_text(stmt->raw(), c);
      out += text ? reinterpret_cast<const char*>(text) : "NULL";
      out += '|';
    }
    out += '\n';
  }
  return out;
}

}  // namespace korva::testing
