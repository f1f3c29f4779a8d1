#include "exchange/mtr_parser.h"

#include <algorithm>
#include <cstdint>

#include "core/decimal.h"
#include "core/text.h"
#include "exchange/csv_text.h"

namespace korva {

namespace {

// Checked in this order, and missing ones reported in this order.
constexpr std::string_view kRequiredColumns[] = {"transaction_type", "invoice_date", "order_id",     "sku",
                                                 "quantity",         "tax_exclusive_gross", "ship_to_state"};

constexpr std::string_view kMtrTooLarge = "MTR amounts are too large to add up";

// The alias of a canonical column is its own name without the underscores,
// except for the two whose headers are spelled otherwise.
std::string alias_of(std::string_view column) {
  if (column == "hsn") return "hsnsac";
  if (column == "buyer_gstin") return "customerbilltogstid";
  std::string alias;
  for (char c : column)
    if (c != '_') alias += c;
  return alias;
}

MtrColumnMap map_header(const std::vector<std::string>& header) {
  std::vector<std::string> normalized;
  normalized.reserve(header.size());
  for (const std::string& cell : header) normalized.push_back(normalize_mtr_header(cell));
  MtrColumnMap columns;
  for (std::string_view column : kMtrColumns) {
    const auto found = std::find(normalized.begin(), normalized.end(), alias_of(column));
    if (found != normalized.end()) columns.emplace(column, static_cast<size_t>(found - normalized.begin()));
  }
  return columns;
}

// A blank cell keeps `fallback`; any other is parsed and its magnitude kept.
// The parsers never give a magnitude beyond the 64-bit maximum, so the
// absolute value always fits.
Result<int64_t> read_number(const std::string& cell, int64_t fallback,
                            std::expected<int64_t, std::string> (*parse)(std::string_view)) {
  if (cell.empty()) return fallback;
  auto value = parse(cell);
  if (!value) return validation_error(value.error());
  return *value < 0 ? -*value : *value;
}

Result<int64_t> read_amount(const std::string& cell) { return read_number(cell, 0, &parse_grouped_amount_paise); }

std::string or_default(std::string text, std::string_view fallback) {
  return text.empty() ? std::string(fallback) : text;
}

// A date cell as YYYY-MM-DD (blank stays blank); one that cannot be read
// refuses the file naming its row.
Result<std::string> read_date(const std::string& cell, int64_t row) {
  if (cell.empty()) return cell;
  auto date = read_order_date(cell);
  if (!date) return validation_error("Row " + std::to_string(row) + ": " + date.error().message());
  return date;
}

Result<MtrRecord> read_record(const MtrColumnMap& columns, const std::vector<std::string>& cells,
                              const std::string& kind, std::string type, int64_t row) {
  auto cell = [&](std::string_view column) { return find_mtr_column(columns, cells, column); };
  MtrRecord r;
  r.source_kind = kind;
  r.transaction_type = std::move(type);
  // The numbers in the order their errors are reported.
  r.quantity = Quantity(TRY(read_number(cell("quantity"), 1000, &parse_grouped_quantity_milli)));
  r.cgst = Money(TRY(read_amount(cell("cgst_tax"))));
  r.sgst = Money(TRY(read_amount(cell("sgst_tax"))));
  r.igst = Money(TRY(read_amount(cell("igst_tax"))));
  // Validated only: a file with a broken TCS cell is not a file to trust.
  for (std::string_view tcs : {"tcs_cgst_amount", "tcs_sgst_amount", "tcs_igst_amount"})
    TRY(read_amount(cell(tcs)));
  r.taxable = Money(TRY(read_amount(cell("tax_exclusive_gross"))));
  r.invoice_amount = Money(TRY(read_amount(cell("invoice_amount"))));

  r.invoice_number = cell("invoice_number");
  r.invoice_date = TRY(read_date(cell("invoice_date"), row));
  r.order_id = cell("order_id");
  r.hsn = or_default(cell("hsn"), "0000");
  r.item_description = or_default(cell("item_description"), "Unnamed item");
  r.sku = cell("sku");
  r.asin = cell("asin");
  const std::string ship_to = cell("ship_to_state");
  r.ship_to_state = or_default(ship_to, "Unknown");
  // The buyer's state falls back to the cell as read, not to "Unknown".
  r.bill_to_state = or_default(cell("bill_to_state"), ship_to);
  r.bill_to_city = cell("bill_to_city");
  r.buyer_name = cell("buyer_name");
  r.buyer_gstin = cell("buyer_gstin");
  r.credit_note_no = cell("credit_note_no");
  r.credit_note_date = TRY(read_date(cell("credit_note_date"), row));
  return r;
}

// A date and time keeps its first 10 bytes (the date); a cut that would
// split a multi-byte character backs off to the character's start.
std::string voucher_date_of(const MtrRecord& first) {
  const bool refund_date = first.transaction_type == "Refund" && !first.credit_note_date.empty();
  std::string_view date = trim_unicode_space(refund_date ? first.credit_note_date : first.invoice_date);
  if (date.size() > 10) {
    size_t cut = 10;
    while (cut > 0 && (static_cast<unsigned char>(date[cut]) & 0xC0) == 0x80) --cut;
    date = date.substr(0, cut);
  }
  return std::string(date);
}

std::string document_number_of(const MtrRecord& r) {
  if (r.transaction_type == "Refund" && !r.credit_note_no.empty()) return r.credit_note_no;
  if (!r.invoice_number.empty()) return r.invoice_number;
  return r.order_id;
}

// taxable × 1000 ÷ quantity, a quantity of 0 counting as one unit.
Result<Money> line_rate(Money taxable, Quantity quantity) {
  const __int128 divisor = quantity.milli() == 0 ? 1000 : quantity.milli();
  const __int128 rate = static_cast<__int128>(taxable.paise()) * 1000 / divisor;
  if (rate > INT64_MAX || rate < INT64_MIN) return validation_error(std::string(kMtrTooLarge));
  return Money(static_cast<int64_t>(rate));
}

struct GroupSums {
  MoneySum taxable, cgst, sgst, igst, invoice_amount;
};

}  // namespace

std::string normalize_mtr_header(std::string_view cell) {
  std::string out;
  for (char c : cell) {
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

std::string find_mtr_column(const MtrColumnMap& columns, const std::vector<std::string>& cells,
                            std::string_view column) {
  const auto found = columns.find(column);
  if (found == columns.end() || found->second >= cells.size()) return {};
  return std::string(trim_unicode_space(cells[found->second]));
}

std::string mtr_mapping_key(const MtrRecord& record) {
  if (!record.sku.empty()) return record.sku;
  if (!record.asin.empty()) return record.asin;
  return record.hsn + "-" + record.item_description;
}

std::string mtr_group_key(const MtrRecord& record) {
  std::string key = record.source_kind + "::" + document_number_of(record);
  // A refund with no credit-note number is a credit note against its sale,
  // never a line of the sale's own invoice.
  if (record.transaction_type == "Refund" && record.credit_note_no.empty()) key += "::REFUND";
  return key;
}

Result<ParsedMtrFile> parse_mtr_csv(std::string_view content) {
  const std::vector<std::vector<std::string>> rows = TRY(split_csv_records(content));
  if (rows.empty()) return validation_error("File is empty");
  const MtrColumnMap columns = map_header(rows.front());

  std::string missing;
  for (std::string_view column : kRequiredColumns)
    if (!columns.contains(column)) missing += (missing.empty() ? "" : ", ") + std::string(column);
  if (!missing.empty())
    return validation_error("This doesn't look like an Amazon MTR export — missing required column(s): " + missing);

  const std::string kind = columns.contains("buyer_name") && columns.contains("buyer_gstin") ? "B2B" : "B2C";
  ParsedMtrFile parsed;
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string>& cells = rows[i];
    ++parsed.total_rows;
    std::string type = find_mtr_column(columns, cells, "transaction_type");
    if (type == "Shipment" || type == "Refund")
      parsed.records.push_back(TRY(read_record(columns, cells, kind, std::move(type), import_row_number(i - 1))));
    else if (type == "Cancel") ++parsed.skipped_cancel;
    else ++parsed.skipped_unknown_type;
  }
  // A file whose groups cannot be added up is refused now, not at preview.
  if (auto grouped = build_mtr_voucher_groups(parsed.records); !grouped) return std::unexpected(grouped.error());
  return parsed;
}

Result<std::vector<MtrGroup>> build_mtr_voucher_groups(const std::vector<MtrRecord>& records) {
  std::vector<MtrGroup> groups;
  std::vector<GroupSums> sums;
  std::unordered_map<std::string, size_t> index;
  for (const MtrRecord& r : records) {
    if (r.transaction_type != "Shipment" && r.transaction_type != "Refund") continue;
    std::string key = mtr_group_key(r);
    auto [slot, fresh] = index.try_emplace(key, groups.size());
    if (fresh) {
      MtrGroup g;
      g.group_key = std::move(key);
      g.source_kind = r.source_kind;
      g.voucher_kind = r.transaction_type == "Refund" ? "CREDIT_NOTE" : "SALES";
      g.voucher_number = document_number_of(r);
      g.voucher_date = voucher_date_of(r);
      g.order_id = r.order_id;
      if (r.transaction_type == "Refund") g.sale_number = r.invoice_number.empty() ? r.order_id : r.invoice_number;
      g.buyer_name = r.buyer_name;
      g.buyer_gstin = r.buyer_gstin;
      g.bill_to_city = r.bill_to_city;
      g.is_b2b = r.source_kind == "B2B" && !r.buyer_gstin.empty();
      g.state = g.is_b2b ? r.bill_to_state : r.ship_to_state;
      groups.push_back(std::move(g));
      sums.emplace_back();
    }
    MtrGroup& g = groups[slot->second];
    GroupSums& s = sums[slot->second];
    g.lines.push_back(MtrGroupLine{r.sku, r.hsn, r.item_description, mtr_mapping_key(r), r.quantity, r.taxable,
                                   TRY(line_rate(r.taxable, r.quantity))});
    s.taxable += r.taxable;
    s.cgst += r.cgst;
    s.sgst += r.sgst;
    s.igst += r.igst;
    s.invoice_amount += r.invoice_amount;
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    MtrGroup& g = groups[i];
    g.taxable = TRY(sums[i].taxable.total(kMtrTooLarge));
    g.cgst = TRY(sums[i].cgst.total(kMtrTooLarge));
    g.sgst = TRY(sums[i].sgst.total(kMtrTooLarge));
    g.igst = TRY(sums[i].igst.total(kMtrTooLarge));
    g.invoice_amount = TRY(sums[i].invoice_amount.total(kMtrTooLarge));
    g.gst_nature = g.igst > Money(0) ? "Interstate" : "Intrastate";
  }
  return groups;
}

}  // namespace korva
