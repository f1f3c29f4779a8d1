/*
 * Turns supplier-statement text into ImportRecordJson rows, from CSV or JSON. read_itc_file picks
 * the reader by format name, and both readers store values through kFields, so that one table
 * fixes the CSV columns and the JSON array positions alike. For JSON, the nlohmann parser reports
 * each token to RecordReader, a small state machine that returns false to stop at the first
 * refusal. The iterators handed to the parser share a counter, from which the refusal gets its
 * line and column. A refusal gives up the whole text, including rows already read.
 */
#include "exchange/itc_file.h"

#include <array>
#include <iterator>
#include <nlohmann/json.hpp>

#include "codec/field_codec.h"
#include "codec/value_text.h"
#include "core/text.h"
#include "exchange/csv_text.h"

namespace korva {

namespace {

// The forms a supplier-statement file comes in, named in any case.
enum class ItcFileFormat { Csv, Json };
// read_itc_file upper-cases the format before looking it up here, so these names must stay in
// upper case.
KORVA_ENUM_NAMES(ItcFileFormat, {ItcFileFormat::Csv, "CSV"}, {ItcFileFormat::Json, "JSON"})

// The fields in declaration order, which is also the order of the CSV
// columns and of the JSON array form.
constexpr std::array<std::string ImportRecordJson::*, 8> kFields = {
    &ImportRecordJson::supplier_gstin, &ImportRecordJson::invoice_number, &ImportRecordJson::invoice_date,
    &ImportRecordJson::taxable_value,  &ImportRecordJson::igst,           &ImportRecordJson::cgst,
    &ImportRecordJson::sgst,           &ImportRecordJson::document_type};
// Counts from the front of kFields: supplier_gstin, invoice_number, invoice_date and taxable_value
// must be present. Reordering kFields would change which fields are required.
constexpr size_t kRequiredFields = 4;

// key() finds an index by this name and set() applies the same index to kFields, so the record
// description must list its fields in the order of kFields.
std::string_view field_name(size_t i) { return codec::record_desc<ImportRecordJson>().fields[i].name; }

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
  // The count lives outside the iterator, behind a pointer, because the parser works on its own
  // copies and the caller still has to see how far they got.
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
  // Only the position is compared: the end iterator carries no counter, yet must equal one that
  // has arrived there.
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
  // JSON text has no binary values; the override is here because the SAX interface demands it.
  bool binary(binary_t&) override { return fail("invalid type: byte array"); }
  bool string(string_t& v) override {
    if (skipping_ > 0) return true;
    // In an object, pending_ names the field that the last key chose; a string under an unknown
    // key is dropped.
    if (at_ == At::Object) {
      if (pending_ < 0) return true;
      return set(size_t(pending_), v);
    }
    if (at_ == At::ArrayRecord) {
      // Values past the eighth are counted but not stored, so that end_array can refuse the record
      // with its true length.
      if (position_ < kFields.size()) set(position_, v);
      ++position_;
      return true;
    }
    return scalar(nlohmann::json(v));
  }

  bool start_object(std::size_t) override { return open(nlohmann::json::object(), true); }
  bool start_array(std::size_t) override { return open(nlohmann::json::array(), false); }

  // A repeat is refused at the key, before its value is read: a second `igst` in one object stops
  // the parse there. Unknown keys may repeat, as they leave pending_ at -1.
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

  // Closes either a skipped value, one level at a time, or the current record. The moved-from
  // current_ is not used again until open() resets it.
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
    // An unskipped closing bracket in state Elements ends the outer array; otherwise it ends an
    // array-form record. Three values give "invalid length 3, expected struct ImportRecordJson
    // with 8 elements", and nine give "invalid length 9, expected fewer elements in array".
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
    // The outer array had already closed, so whatever the parser objects to now stands after it.
    if (done) {
      reason = "trailing characters";
      return false;
    }
    // The parser's own words, without its prefix and position.
    std::string what = e.what();
    const size_t column = what.find("column ");
    const size_t colon = column == std::string::npos ? std::string::npos : what.find(": ", column);
    // A message without a column, such as the one for a number overflow, is kept whole.
    reason = colon == std::string::npos ? what : what.substr(colon + 2);
    return false;
  }

 private:
  // Top waits for the outer array, Elements for a record or the closing bracket; Object and
  // ArrayRecord are inside a record. Skipped values do not change the state, only skipping_.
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

  // Reached by every non-string value, and by a string where no string may stand, as at the top
  // level. It passes only where the value is to be ignored; a null for a known field is refused
  // like any other wrong type.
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
      // A nested value beyond the eighth place counts once, when it opens; whatever lies inside it
      // is not counted. For `[...]` in ninth place position_ goes from 8 to 9 and skipping_ from 0
      // to 1.
      if (at_ == At::ArrayRecord && skipping_ == 0) ++position_;
      ++skipping_;
      return true;
    }
    if (at_ == At::Top && !object) {
      at_ = At::Elements;
      return true;
    }
    if (at_ != At::Elements) return wrong_type(kind);
    // All per-record state is cleared here, so no field or seen mark carries over from the record
    // before.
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

Result<std::vector<ImportRecordJson>> read_itc_csv(std::string_view content) {
  const std::vector<std::vector<std::string>> records = TRY(split_csv_records(content));
  std::vector<ImportRecordJson> rows;
  // Without the test, an empty text would make size() - 1 wrap round to a huge reservation.
  if (records.size() > 1) rows.reserve(records.size() - 1);
  // The first record is the header, never looked at.
  for (size_t i = 1; i < records.size(); ++i) {
    const std::vector<std::string>& fields = records[i];
    if (fields.size() < kRequiredFields)
      return validation_error("CSV row " + std::to_string(import_row_number(i - 1)) + " has too few columns");
    ImportRecordJson row;
    // Columns beyond the eighth are ignored, and a short row leaves its trailing fields at their
    // defaults: five cells fill up to igst.
    for (size_t f = 0; f < kFields.size() && f < fields.size(); ++f) row.*kFields[f] = fields[f];
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<std::vector<ImportRecordJson>> read_itc_json(std::string_view content) {
  RecordReader reader;
  size_t consumed = 0;
  const CountingIterator first(content.data(), content.data(), &consumed);
  // The end iterator gets no counter, so only the reading side moves `consumed`.
  const CountingIterator last(content.data() + content.size(), content.data(), nullptr);
  // When a handler returns false the parser stops without calling parse_error, so the reason set
  // by fail() stands.
  const bool ok = nlohmann::json::sax_parse(first, last, &reader);
  if (ok) return std::move(reader.records);
  if (reader.reason.empty()) reader.reason = "invalid JSON";
  return validation_error("Invalid JSON: " + reader.reason + position_text(content, consumed));
}

Result<std::vector<ImportRecordJson>> read_itc_file(std::string_view format, std::string_view content) {
  const std::string kind = to_unicode_upper(format);
  const auto parsed = codec::enum_from_name<ItcFileFormat>(kind);
  // The message carries the upper-cased name: "xml" is refused as "Unsupported import format:
  // XML".
  if (!parsed) return validation_error("Unsupported import format: " + kind);
  switch (*parsed) {
    case ItcFileFormat::Csv:
      return read_itc_csv(content);
    case ItcFileFormat::Json:
      break;
  }
  return read_itc_json(content);
}

}  // namespace korva
