// The steps every trading document's builder shares: one line's checks in
// their fixed order, its GST (engine/gst_line.h), the inventory line and the
// stock movement it adds to the draft; the sums of the lines; an invoice's
// totals with its freight and its rounding to the rupee; and the generated
// entries on system ledgers (GST, "Round Off").
//
// What differs between documents stays with each builder: the party and its
// check, the empty-document message, the movement type, which side each entry
// takes and the order of the entries. Sales and purchase invoices use all of
// this; a note uses the line step, the sums and the GST entries, and neither
// freight nor rounding.
//
// add_document_line, refusals in order (the first failing line wins; no text
// names the line):
//   "Quantity must be positive", "Rate cannot be negative", "Discount cannot be negative",
//   NotFound "Item <id> not found", "Discount cannot exceed the line amount",
//   "Line amount is too large" (past 64 bits)
// The sums refuse "Voucher total is too large"; an entry on a system ledger
// NotFound "System ledger '<name>' not found", looked up only when the entry
// is made.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"
#include "engine/gst_line.h"
#include "engine/voucher_freight.h"
#include "engine/voucher_records.h"

namespace korva {

// "DRAFT": the status of an invoice, purchase or note input that names none.
std::string default_voucher_status();

// ---- lookups the sales and purchase documents share ----

// What a line needs of its item.
struct ItemTaxInfo {
  std::string item_type;
  std::string gst_rate_type;
  std::optional<Rate> gst_rate_basis_points;
  bool track_inventory = false;
};

// Each refuses any failure (no row or a storage error) as NotFound with its
// fixed text: "System ledger '<name>' not found", "Ledger <id> not found",
// "Item <id> not found".
Result<std::string> system_ledger_id(const db::Connection& conn, std::string_view name);
Result<std::string> ledger_party_type(const db::Connection& conn, std::string_view ledger_id);
Result<ItemTaxInfo> load_item_tax_info(const db::Connection& conn, std::string_view item_id);

// The item's rate applies only when its type is exactly "TAXABLE" and a rate
// is stored; otherwise the line is taxed at 0.
Rate applied_gst_rate(const ItemTaxInfo& info);

// The place of supply a sales document or note is taxed and stored with: the
// one given when it is not blank, else the party's state, else the company's,
// so that a blank place never reads as another state (and IGST). Refused with
// kPlaceOfSupplyRequired when none of the three is known.
inline constexpr std::string_view kPlaceOfSupplyRequired =
    "Place of supply is required: neither the party nor the company has a state";
Result<std::string> place_of_supply_or_state(const db::Connection& conn, std::string_view company_state,
                                             std::string_view party_ledger_id, std::string_view place_of_supply);

// ---- lines ----

// One line of a document as its input record holds it.
struct DocumentLine {
  std::string_view item_id;
  Quantity quantity_scaled;
  Money rate_paise;
  Money discount_paise;
  bool rate_is_inclusive = false;
  bool stock_already_moved = false;  // a delivery or receipt note moved the goods before
};

// The lines of an input record, whose flag `stock_already_moved` names
// (already_delivered, already_received); a line record without one passes none.
template <class Line>
std::vector<DocumentLine> document_lines(const std::vector<Line>& lines, bool Line::*stock_already_moved = nullptr) {
  std::vector<DocumentLine> out;
  out.reserve(lines.size());
  for (const Line& l : lines)
    out.push_back({l.item_id, l.quantity_scaled, l.rate_paise, l.discount_paise, l.rate_is_inclusive,
                   stock_already_moved && l.*stock_already_moved});
  return out;
}

// Taxable value and GST of the lines so far, in 128 bits.
struct LineSums {
  MoneySum taxable, cgst, sgst, igst;

  void add_tax(const GstSplit& split);
};

// Checks one line in the fixed order and prices it: its item, the GST rate
// that applies and the line's taxable value and tax.
struct PricedLine {
  ItemTaxInfo item;
  Rate rate;
  GstLineAmounts amounts;
};
Result<PricedLine> price_document_line(const db::Connection& conn, const DocumentLine& line, bool inter_state);

// Checks and prices one line, appends its inventory line to the draft (every
// line) and a movement of `movement_type` (stock-tracked goods whose stock was
// not moved before), and adds it to the sums.
Status add_document_line(const db::Connection& conn, const DocumentLine& line, bool inter_state,
                         std::string_view movement_type, VoucherDraft& draft, LineSums& sums);

// The checked totals of a set of sums.
struct GstTotals {
  Money taxable, cgst, sgst, igst;
};
Result<GstTotals> totals_of(const LineSums& sums);

// ---- invoice totals ----

struct InvoiceTotals {
  Money lines_taxable;  // the lines alone: the "Sales" or "Purchase" entry
  GstTotals with_freight;  // taxable and taxes with the freight's added
  Money unrounded;
  Money grand_total;  // to the nearest rupee
};
Result<InvoiceTotals> invoice_totals(const LineSums& lines, const std::optional<FreightCharge>& freight);

// What both invoice builders compute between their own checks and their own
// entries, in this order: the inter-state test; the freight, judged before
// any line; the lines in input order, each added to the draft; the "Round
// Off" ledger, made when missing on every build that gets this far (it stays
// even when the invoice is refused later); the totals.
struct InvoiceBody {
  std::optional<FreightCharge> freight;  // none without freight
  InvoiceTotals totals;
};
Result<InvoiceBody> price_invoice(const db::Connection& conn, std::string_view company_id,
                                  std::string_view company_state, std::string_view place_of_supply,
                                  const FreightChargeInput& freight, std::span<const DocumentLine> lines,
                                  std::string_view movement_type, VoucherDraft& draft);

// The totals as an invoice's build and result carry them.
template <class Build>
void copy_invoice_totals(Build& build, const InvoiceTotals& totals) {
  build.taxable_paise = totals.with_freight.taxable;
  build.cgst_paise = totals.with_freight.cgst;
  build.sgst_paise = totals.with_freight.sgst;
  build.igst_paise = totals.with_freight.igst;
  build.grand_total_paise = totals.grand_total;
}

// The freight's CGST + SGST + IGST; 0 without freight.
Money freight_gst(const std::optional<FreightCharge>& freight);

// ---- generated entries ----

enum class EntrySide { Debit, Credit };

// An entry on a system ledger; nothing (and no lookup) when `amount` is 0 or less.
Status add_system_ledger_entry(const db::Connection& conn, std::vector<VoucherEntryDraft>& entries,
                               std::string_view name, EntrySide side, Money amount);

// "<prefix> CGST", "<prefix> SGST", "<prefix> IGST" in that order, each only
// when its amount is above 0: "Output" for sales, "Input" for purchases.
Status add_gst_entries(const db::Connection& conn, std::vector<VoucherEntryDraft>& entries, std::string_view prefix,
                       EntrySide side, const GstTotals& taxes);

// "Round Off" with "Invoice round off" when the total was rounded: a rounding
// down lies on the party's side (it lowers what the party's entry carries), a
// rounding up on the other.
Status add_round_off_entry(const db::Connection& conn, std::vector<VoucherEntryDraft>& entries, Money unrounded,
                           Money grand_total, EntrySide party_side);

}  // namespace korva
