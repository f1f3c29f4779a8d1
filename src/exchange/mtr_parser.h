// The Amazon Merchant Tax Report (MTR): its CSV text to normalized rows, and
// rows to voucher groups, one future sales voucher per invoice and one
// future credit note per refund document (never one voucher per row).
//
// Both operations are pure: no database, no state. The import stores the
// parsed rows under the canonical column names below; the preview and the
// posting reload them and group them again.
//
// What the reader keeps to:
// - The text is split by the one CSV reader (exchange/csv_text.h): a
//   byte-order mark dropped, CRLF a line end, blank lines skipped and never
//   counted, quoted fields with commas, doubled quotes and line breaks,
//   every cell trimmed of Unicode white space (no-break space too), also
//   inside quotes. The first non-blank line is the header.
// - Header cells are compared by their ASCII letters and digits only,
//   lower-cased; of two cells that compare alike the leftmost wins.
// - Only "Shipment" and "Refund" rows (exact case) become records; "Cancel"
//   and every other type are counted and skipped. Every number is kept as
//   its absolute value, so refunds written negative become positive records.
// - Dates are kept as YYYY-MM-DD, read from a date written year first or
//   day first (18-04-2026), with or without a time; a blank date stays
//   blank, and one that cannot be read refuses the file naming its row.
// - A refund is never added to a sale: with a credit-note number it is that
//   credit note's group, and without one the group of a credit note against
//   its sale (keyed by the sale's number and "::REFUND"), so a sale and its
//   refund post an invoice and a credit note that cancel out, also when the
//   refund comes in a later report than the sale.
// - Amounts and quantities are read as every import reads them, digit
//   groups included ("1,120.00", "1,25,000.50"). A numeric cell that does
//   not parse (the three TCS amounts included, though they are not kept)
//   rejects the whole file.
// - Group sums and line rates are formed in 128 bits; one outside 64 bits is
//   refused ("MTR amounts are too large to add up"), at the parse already,
//   so a stored file always groups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/app_error.h"
#include "core/money.h"

namespace korva {

struct MtrRecord {
  std::string source_kind;  // "B2B" or "B2C", the file's kind
  std::string transaction_type;  // "Shipment" or "Refund"
  std::string invoice_number;
  std::string invoice_date;  // as written in the file
  std::string order_id;
  std::string hsn;
  std::string item_description;
  std::string sku;
  std::string asin;
  std::string ship_to_state;
  std::string bill_to_state;
  std::string bill_to_city;
  std::string buyer_name;
  std::string buyer_gstin;
  std::string credit_note_no;
  std::string credit_note_date;
  Quantity quantity{1000};
  Money taxable{0};
  Money cgst{0};
  Money sgst{0};
  Money igst{0};
  Money invoice_amount{0};
};

struct ParsedMtrFile {
  std::vector<MtrRecord> records;  // file order
  int64_t total_rows = 0;          // non-blank lines after the header
  int64_t skipped_cancel = 0;
  int64_t skipped_unknown_type = 0;
};

struct MtrGroupLine {
  std::string sku;
  std::string hsn;
  std::string item_description;
  std::string mapping_key;
  Quantity quantity;
  Money taxable;
  // taxable × 1000 ÷ quantity (÷ 1000 when the quantity is 0), truncated.
  Money rate;
};

struct MtrGroup {
  std::string group_key;
  std::string source_kind;
  std::string voucher_kind;  // "SALES" or "CREDIT_NOTE"
  std::string voucher_number;
  std::string voucher_date;
  std::string order_id;
  // The number of the sale a refund returns (its invoice, else its order),
  // as the sale's own group is numbered; empty for a sale.
  std::string sale_number;
  std::string buyer_name;
  std::string buyer_gstin;
  std::string bill_to_city;
  bool is_b2b = false;
  std::string state;
  std::string gst_nature;  // "Intrastate" or "Interstate"
  std::vector<MtrGroupLine> lines;
  Money taxable;
  Money cgst;
  Money sgst;
  Money igst;
  Money invoice_amount;
};

// The canonical columns, in the order their aliases are matched.
inline constexpr std::string_view kMtrColumns[] = {
    "invoice_number",  "invoice_date",     "transaction_type", "order_id",        "hsn",
    "item_description", "sku",             "asin",             "quantity",        "ship_to_city",
    "ship_to_state",   "invoice_amount",   "tax_exclusive_gross", "cgst_rate",    "sgst_rate",
    "igst_rate",       "cgst_tax",         "sgst_tax",         "igst_tax",        "tcs_cgst_amount",
    "tcs_sgst_amount", "tcs_igst_amount",  "credit_note_no",   "credit_note_date", "buyer_name",
    "bill_to_state",   "bill_to_city",     "buyer_gstin"};

// Canonical column -> its position in the header.
using MtrColumnMap = std::unordered_map<std::string_view, size_t>;

// The cell's ASCII letters and digits, letters lower-cased.
std::string normalize_mtr_header(std::string_view cell);
// The trimmed cell of `column`; empty when the header or the row lacks it.
std::string find_mtr_column(const MtrColumnMap& columns, const std::vector<std::string>& cells,
                            std::string_view column);

// The key a row's product is mapped under: its sku, else its asin, else
// hsn + "-" + item_description.
std::string mtr_mapping_key(const MtrRecord& record);
// source_kind + "::" + the document number (a refund's credit note, else
// the invoice, else the order), and "::REFUND" for a refund without a
// credit-note number.
std::string mtr_group_key(const MtrRecord& record);

// Refusals: the reader's unclosed quote, "File is empty", "This doesn't look
// like an Amazon MTR export — missing required column(s): <names>", the
// number parsers' texts, "Row <n>: " and a date's refusal, "MTR amounts are
// too large to add up".
Result<ParsedMtrFile> parse_mtr_csv(std::string_view content);

// Groups in the order their keys first appear, lines in record order.
// Refuses only sums outside 64 bits.
Result<std::vector<MtrGroup>> build_mtr_voucher_groups(const std::vector<MtrRecord>& records);

}  // namespace korva
