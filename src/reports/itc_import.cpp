#include "reports/itc_import.h"

#include <array>
#include <iterator>
#include <nlohmann/json.hpp>

#include "codec/value_text.h"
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

// The fields in declaration order, which is also the order of the CSV
// columns and of the JSON array form.
constexpr std::array<std::string ImportRecordJson::*, 8> kFields = {
    &ImportRecordJson::supplier_gstin, &ImportRecordJson::invoice_number, &ImportRecordJson::invoice_date,
    &ImportRecordJson::taxable_value,  &ImportRecordJson::igst,           &ImportRecordJson::cgst,
    &ImportRecordJson::sgst,           &ImportRecordJson::document_type};
constexpr size_t kRequiredFields = 4;

std::string_view field_name(size_t i) { return codec::record_desc<ImportRecordJson>().fields[i].name; }

// ---- dates ----

bool all_ascii_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int digits_value(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

std::string padded(int value, size_t width) {
  std::string s = std::to_string(value);
  return std::string(width > s.size() ? width - s.size() : 0, '0') + s;
}

// ---- the JSON reader ----

// A character iterator that tells how far the parser has read, so that a
// refusal can say where it stands.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* p, const char* base, size_t* consumed) : p_(p), base_(base), consumed_(consumed) {}
  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    ++p_;
    if (consumed_) *consumed_ = size_t(p_ - base_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& o) const { return p_ == o.p_; }

 private:
  const char* p_ = nullptr;
  const char* base_ = nullptr;
  size_t* consumed_ = nullptr;
};

// Walks the text as events into records. Values of keys that are not fields
// are skipped whatever they hold.
class RecordReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<ImportRecordJson> records;
  std::string reason;  // set when the reader stopped the parse
  bool done = false;   // the outer array has closed

  bool null() override { return scalar(nlohmann::json(nullptr)); }
  bool boolean(bool v) override { return scalar(nlohmann::json(v)); }
  bool number_integer(number_integer_t v) override { return scalar(nlohmann::json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(nlohmann::json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(nlohmann::json(v)); }
  bool binary(binary_t&) override { return fail("invalid type: byte array"); }
  bool string(string_t& v) override {
    if (skipping_ > 0) return true;
    if (at_ == At::Object) {
      if (pending_ < 0) return true;
      return set(size_t(pending_), v);
    }
    if (at_ == At::ArrayRecord) {
      if (position_ < kFields.size()) set(position_, v);
      ++position_;
      return true;
    }
    return scalar(nlohmann::json(v));
  }

  bool start_object(std::size_t) override { return open(nlohmann::json::object(), true); }
  bool start_array(std::size_t) override { return open(nlohmann::json::array(), false); }

  bool key(string_t& k) override {
    if (skipping_ > 0) return true;
    pending_ = -1;
    for (size_t i = 0; i < kFields.size(); ++i) {
      if (field_name(i) != k) continue;
      if (seen_[i]) return fail("duplicate field `" + k + "`");
      pending_ = int(i);
    }
    return true;
  }

  bool end_object() override {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    for (size_t i = 0; i < kRequiredFields; ++i)
      if (!seen_[i]) return fail("missing field `" + std::string(field_name(i)) + "`");
    records.push_back(std::move(current_));
    at_ = At::Elements;
    return true;
  }

  bool end_array() override {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    if (at_ == At::Elements) {
      at_ = At::Done;
      done = true;
      return true;
    }
    // The array form of a record.
    if (position_ < kRequiredFields)
      return fail("invalid length " + std::to_string(position_) + ", expected struct ImportRecordJson with " +
                  std::to_string(kFields.size()) + " elements");
    if (position_ > kFields.size())
      return fail("invalid length " + std::to_string(position_) + ", expected fewer elements in array");
    records.push_back(std::move(current_));
    at_ = At::Elements;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    if (done) {
      reason = "trailing characters";
      return false;
    }
    // The parser's own words, without its prefix and position.
    std::string what = e.what();
    const size_t column = what.find("column ");
    const size_t colon = column == std::string::npos ? std::string::npos : what.find(": ", column);
    reason = colon == std::string::npos ? what : what.substr(colon + 2);
    return false;
  }

 private:
  enum class At { Top, Elements, Object, ArrayRecord, Done };

  bool fail(std::string text) {
    reason = std::move(text);
    return false;
  }

  std::string expected_here() const {
    switch (at_) {
      case At::Top:
        return "a sequence";
      case At::Elements:
        return "struct ImportRecordJson";
      default:
        return "a string";
    }
  }

  bool set(size_t field, const std::string& value) {
    current_.*kFields[field] = value;
    seen_[field] = true;
    return true;
  }

  // A value other than a string, or the start of an object or array.
  bool wrong_type(const nlohmann::json& found) {
    return fail("invalid type: " + describe_found_value(found) + ", expected " + expected_here());
  }

  bool scalar(const nlohmann::json& v) {
    if (skipping_ > 0) return true;
    if (at_ == At::Object && pending_ < 0) return true;
    if (at_ == At::ArrayRecord && position_ >= kFields.size()) {
      ++position_;
      return true;
    }
    return wrong_type(v);
  }

  bool open(const nlohmann::json& kind, bool object) {
    if (skipping_ > 0 || (at_ == At::Object && pending_ < 0) ||
        (at_ == At::ArrayRecord && position_ >= kFields.size())) {
      if (at_ == At::ArrayRecord && skipping_ == 0) ++position_;
      ++skipping_;
      return true;
    }
    if (at_ == At::Top && !object) {
      at_ = At::Elements;
      return true;
    }
    if (at_ != At::Elements) return wrong_type(kind);
    current_ = ImportRecordJson{};
    seen_.fill(false);
    pending_ = -1;
    position_ = 0;
    at_ = object ? At::Object : At::ArrayRecord;
    return true;
  }

  At at_ = At::Top;
  ImportRecordJson current_;
  std::array<bool, kFields.size()> seen_{};
  int pending_ = -1;     // the field the next value sets, -1 for a key that is no field
  size_t position_ = 0;  // values read of an array-form record
  int skipping_ = 0;     // depth inside a value that is being skipped
};

// " at line L column C" of the byte offset `consumed`.
std::string position_text(std::string_view content, size_t consumed) {
  consumed = std::min(consumed, content.size());
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < consumed; ++i)
    if (content[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  return " at line " + std::to_string(line) + " column " + std::to_string(consumed - line_start);
}

}  // namespace

Result<std::string> parse_statement_date(std::string_view raw) {
  const std::string text(trim_unicode_space(raw));
  const auto unrecognised = [&] {
    return validation_error("Unrecognised date '" + text + "' (expected YYYY-MM-DD or DD-MM-YYYY)");
  };
  const char sep = text.find('-') != std::string::npos ? '-' : text.find('/') != std::string::npos ? '/' : '\0';
  if (sep == '\0') return unrecognised();
  std::vector<std::string_view> parts;
  std::string_view rest = text;
  for (size_t at; (at = rest.find(sep)) != std::string_view::npos; rest.remove_prefix(at + 1))
    parts.push_back(rest.substr(0, at));
  parts.push_back(rest);
  if (parts.size() != 3) return unrecognised();
  std::string_view year, month, day;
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
  if (m < 1 || m > 12) return validation_error("Invalid month in date '" + text + "'");
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int length = m == 2 && leap ? 29 : kDays[m - 1];
  if (d < 1 || d > length) return validation_error("Invalid day in date '" + text + "'");
  return padded(y, 4) + "-" + padded(m, 2) + "-" + padded(d, 2);
}

Result<std::vector<ImportRecordJson>> read_itc_csv(std::string_view content) {
  std::vector<ImportRecordJson> rows;
  int64_t row_number = 0;  // among the non-blank lines, the header being 1
  while (!content.empty()) {
    const size_t lf = content.find('\n');
    std::string_view line = content.substr(0, lf);
    content.remove_prefix(lf == std::string_view::npos ? content.size() : lf + 1);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (trim_unicode_space(line).empty()) continue;
    if (++row_number == 1) continue;  // the header, never looked at

    std::vector<std::string_view> fields;
    for (size_t at; (at = line.find(',')) != std::string_view::npos; line.remove_prefix(at + 1))
      fields.push_back(trim_unicode_space(line.substr(0, at)));
    fields.push_back(trim_unicode_space(line));
    if (fields.size() < kRequiredFields)
      return validation_error("CSV row " + std::to_string(row_number) + " has too few columns");
    ImportRecordJson row;
    for (size_t i = 0; i < kFields.size() && i < fields.size(); ++i) row.*kFields[i] = std::string(fields[i]);
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<std::vector<ImportRecordJson>> read_itc_json(std::string_view content) {
  RecordReader reader;
  size_t consumed = 0;
  const CountingIterator first(content.data(), content.data(), &consumed);
  const CountingIterator last(content.data() + content.size(), content.data(), nullptr);
  const bool ok = nlohmann::json::sax_parse(first, last, &reader);
  if (ok) return std::move(reader.records);
  if (reader.reason.empty()) reader.reason = "invalid JSON";
  return validation_error("Invalid JSON: " + reader.reason + position_text(content, consumed));
}

Result<CheckedItcRow> itc_record_from_import_row(const ImportRecordJson& row) {
  if (!is_valid_gstin(row.supplier_gstin))
    return validation_error("Invalid supplier GSTIN: '" + row.supplier_gstin + "'");
  CheckedItcRow out;
  out.supplier_gstin = std::string(trim_unicode_space(row.supplier_gstin));
  for (char& c : out.supplier_gstin)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  out.invoice_number = std::string(trim_unicode_space(row.invoice_number));
  if (out.invoice_number.empty()) return validation_error("Invoice number is required");
  out.invoice_date = TRY(parse_statement_date(row.invoice_date));
  const std::pair<const std::string*, Money*> amounts[] = {{&row.taxable_value, &out.taxable_value_paise},
                                                           {&row.igst, &out.igst_paise},
                                                           {&row.cgst, &out.cgst_paise},
                                                           {&row.sgst, &out.sgst_paise}};
  for (const auto& [text, into] : amounts) {
    auto paise = parse_amount_paise(*text);
    if (!paise) return validation_error(paise.error());
    *into = Money(*paise);
  }
  out.document_type = row.document_type;
  return out;
}

Result<ItcImportResult> import_itc_rows(const db::Connection& conn, std::string_view company_id,
                                        const std::string& source_period, const std::string& format,
                                        const std::string& content) {
  if (trim_unicode_space(source_period).empty()) return validation_error("Source period is required");
  const std::string kind = to_unicode_upper(format);
  std::vector<ImportRecordJson> read;
  if (kind == "CSV")
    read = TRY(read_itc_csv(content));
  else if (kind == "JSON")
    read = TRY(read_itc_json(content));
  else
    return validation_error("Unsupported import format: " + kind);

  std::vector<CheckedItcRow> rows;
  rows.reserve(read.size());
  for (const ImportRecordJson& r : read) rows.push_back(TRY(itc_record_from_import_row(r)));

  const std::string imported_at = now_rfc3339();
  auto insert = TRY(conn.prepare(kInsertRecord));
  ItcImportResult result;
  TRY_OK(db::with_search_indexes_held(conn, [&]() -> Status {
    for (const CheckedItcRow& r : rows) {
      const std::array<db::Value, 12> params{
          db::Value(new_uuid_v4()), db::Value(company_id), db::Value(r.supplier_gstin), db::Value(r.invoice_number),
          db::Value(r.invoice_date), db::Value(r.taxable_value_paise), db::Value(r.igst_paise), db::Value(r.cgst_paise),
          db::Value(r.sgst_paise), db::Value(r.document_type), db::Value(source_period), db::Value(imported_at)};
      TRY_OK(insert.bind(params));
      if (TRY(insert.step()))
        ++result.imported;
      else
        ++result.skipped_duplicates;
      TRY_OK(insert.reset());
    }
    return {};
  }));
  return result;
}

}  // namespace korva
