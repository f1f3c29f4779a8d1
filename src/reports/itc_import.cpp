/*
 * Turns supplier records held as text into checked rows and inserts them for one company and
 * period. import_itc_records sends the whole list through itc_record_from_import_row, which relies
 * on parse_statement_date for the date, and only then prepares the single insert statement that it
 * binds, steps and resets for each row. The first failing check or database call ends the import
 * with its error. The inserts run inside with_search_indexes_held, and the two counters of the
 * result are filled there.
 */
#include "reports/itc_import.h"

#include <array>

#include "core/decimal.h"
#include "core/tax_ids.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/search_index_hold.h"

namespace korva {

namespace {

// RETURNING yields a row only for a record actually inserted, so a skipped
// duplicate is told from a new record without a second statement.
constexpr std::string_view kInsertRecord =
    "INSERT OR IGNORE INTO itc_reconciliation_records (id, company_id, supplier_gstin, invoice_number, invoice_date,"
    " taxable_value_paise, igst_paise, cgst_paise, sgst_paise, document_type, source_period, match_status,"
    " imported_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 'MISSING_IN_BOOKS', ?12) RETURNING id";

// ---- dates ----

bool all_ascii_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Expects a short run of ASCII digits that all_ascii_digits has already passed. The longest given
// here is a four-digit year, so the int cannot overflow; "05" gives 5.
int digits_value(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// Pads on the left and never cuts, so padded(5, 2) is "05" and a wider number comes back whole.
// The widths are compared before they are subtracted because size_t would wrap below zero.
std::string padded(int value, size_t width) {
  std::string s = std::to_string(value);
  return std::string(width > s.size() ? width - s.size() : 0, '0') + s;
}

}  // namespace

Result<std::string> parse_statement_date(std::string_view raw) {
  const std::string text(trim_unicode_space(raw));
  const auto unrecognised = [&] {
    return validation_error("Unrecognised date '" + text + "' (expected YYYY-MM-DD or DD-MM-YYYY)");
  };
  // A dash anywhere wins over a slash, so "5/3-2024" splits on the dash into two parts and is
  // refused.
  const char sep = text.find('-') != std::string::npos ? '-' : text.find('/') != std::string::npos ? '/' : '\0';
  if (sep == '\0') return unrecognised();
  std::vector<std::string_view> parts;
  std::string_view rest = text;
  // The loop takes the text before each separator and the push after it adds the tail, so empty
  // parts are kept: "5--2024" gives "5", "" and "2024", and the empty month then fails
  // short_number. The parts are views into text and must not outlive it.
  for (size_t at; (at = rest.find(sep)) != std::string_view::npos; rest.remove_prefix(at + 1))
    parts.push_back(rest.substr(0, at));
  parts.push_back(rest);
  if (parts.size() != 3) return unrecognised();
  std::string_view year, month, day;
  // The part of four characters is the year, with the front tried first. "05-03-24" has no such
  // part and is refused, so a two-digit year is never given a century.
  if (parts[0].size() == 4) {
    year = parts[0], month = parts[1], day = parts[2];
  } else if (parts[2].size() == 4) {
    day = parts[0], month = parts[1], year = parts[2];
  } else {
    return unrecognised();
  }
  const auto short_number = [](std::string_view s) { return !s.empty() && s.size() <= 2 && all_ascii_digits(s); };
  if (!all_ascii_digits(year) || !short_number(month) || !short_number(day)) return unrecognised();
  const int y = digits_value(year), m = digits_value(month), d = digits_value(day);
  // The month has to be checked before it indexes kDays below, which holds twelve entries.
  if (m < 1 || m > 12) return validation_error("Invalid month in date '" + text + "'");
  // A century year is leap only when 400 divides it: 29-02-2000 is accepted, 29-02-1900 is an
  // invalid day.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int length = m == 2 && leap ? 29 : kDays[m - 1];
  if (d < 1 || d > length) return validation_error("Invalid day in date '" + text + "'");
  // The fixed width makes text order equal date order and lets matching compare dates as plain
  // strings.
  return padded(y, 4) + "-" + padded(m, 2) + "-" + padded(d, 2);
}

Result<CheckedItcRow> itc_record_from_import_row(const ImportRecordJson& row) {
  if (!is_valid_gstin(row.supplier_gstin))
    return validation_error("Invalid supplier GSTIN: '" + row.supplier_gstin + "'");
  CheckedItcRow out;
  out.supplier_gstin = std::string(trim_unicode_space(row.supplier_gstin));
  // Duplicates are compared as stored, so folding the case here makes two spellings of one GSTIN
  // the same supplier. The invoice number keeps its case, so "inv-1" and "INV-1" remain different
  // records.
  for (char& c : out.supplier_gstin)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  out.invoice_number = std::string(trim_unicode_space(row.invoice_number));
  if (out.invoice_number.empty()) return validation_error("Invoice number is required");
  out.invoice_date = TRY(parse_statement_date(row.invoice_date));
  // Each amount text is paired with the field it fills. The order of this list decides which bad
  // amount is reported when several are.
  const std::pair<const std::string*, Money*> amounts[] = {{&row.taxable_value, &out.taxable_value_paise},
                                                           {&row.igst, &out.igst_paise},
                                                           {&row.cgst, &out.cgst_paise},
                                                           {&row.sgst, &out.sgst_paise}};
  for (const auto& [text, into] : amounts) {
    auto paise = parse_grouped_amount_paise(*text);
    if (!paise) return validation_error(paise.error());
    *into = Money(*paise);
  }
  out.document_type = row.document_type;
  return out;
}

Status check_itc_source_period(std::string_view source_period) {
  if (trim_unicode_space(source_period).empty()) return validation_error("Source period is required");
  return {};
}

Result<ItcImportResult> import_itc_records(const db::Connection& conn, std::string_view company_id,
                                           const std::string& source_period,
                                           const std::vector<ImportRecordJson>& read) {
  std::vector<CheckedItcRow> rows;
  rows.reserve(read.size());
  for (const ImportRecordJson& r : read) rows.push_back(TRY(itc_record_from_import_row(r)));

  // Taken once, so every row of one import carries the same imported_at.
  const std::string imported_at = now_rfc3339();
  auto insert = TRY(conn.prepare(kInsertRecord));
  ItcImportResult result;
  // A failure inside the lambda returns from the lambda only; the outer TRY_OK then passes it on
  // to the caller.
  TRY_OK(db::with_search_indexes_held(conn, [&]() -> Status {
    for (const CheckedItcRow& r : rows) {
      // The order must follow ?1 to ?12 of kInsertRecord, where IGST stands before CGST and SGST.
      // The match status is a literal in the statement, so a new record counts as missing from the
      // books until matching runs.
      const std::array<db::Value, 12> params{
          db::Value(new_uuid_v4()), db::Value(company_id), db::Value(r.supplier_gstin), db::Value(r.invoice_number),
          db::Value(r.invoice_date), db::Value(r.taxable_value_paise), db::Value(r.igst_paise), db::Value(r.cgst_paise),
          db::Value(r.sgst_paise), db::Value(r.document_type), db::Value(source_period), db::Value(imported_at)};
      TRY_OK(insert.bind(params));
      if (TRY(insert.step()))
        ++result.imported;
      else
        ++result.skipped_duplicates;
      // After a returned row the statement is still active, and SQLite refuses new bindings until
      // it is reset.
      TRY_OK(insert.reset());
    }
    return {};
  }));
  return result;
}

}  // namespace korva
