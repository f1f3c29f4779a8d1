// Invoice pricing: the stage of a trading document that turns its lines into
// the draft's inventory lines and stock movements and sums their taxable
// value and GST (engine/gst_line.h does each line's arithmetic); for an
// invoice also its freight and its total rounded to the rupee
// (engine/round_off.h).
//
// What differs between documents stays with each builder: the party and its
// check, the empty-document message, the movement type, and the entries.
// Sales and purchase invoices use price_invoice; a note prices its lines one
// by one with add_document_line and has neither freight nor rounding; orders
// and quotations price a line with price_document_line and keep it in their
// own tables.
//
// add_document_line, refusals in order (the first failing line wins; no text
// names the line):
//   "Quantity must be positive", "Rate cannot be negative", "Discount cannot be negative",
//   NotFound "Item <id> not found", "Discount cannot exceed the line amount",
//   "Line amount is too large" (past 64 bits)
// The sums refuse "Voucher total is too large".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "core/money.h"
#include "db/closed_sets.h"
#include "db/sqlite.h"
#include "engine/gst_entries.h"
#include "engine/gst_line.h"
#include "engine/round_off.h"
#include "engine/voucher_freight.h"
#include "engine/voucher_records.h"

namespace korva {

// ---- lookups the documents share ----

// What a line needs of its item.
struct ItemTaxInfo {
  StoredEnum<ItemType> item_type;
  StoredEnum<GstRateType> gst_rate_type;
  std::optional<Rate> gst_rate_basis_points;
  bool track_inventory = false;
};

// Each refuses any failure (no row or a storage error) as NotFound with its
// fixed text: "Ledger <id> not found", "Item <id> not found".
Result<StoredEnum<PartyType>> ledger_party_type(const db::Connection& conn, std::string_view ledger_id);
Result<ItemTaxInfo> load_item_tax_info(const db::Connection& conn, std::string_view item_id);

// Whether a party of the stored type may stand on `side` of a trade: a party
// of that type or of both; any other text, whatever its case, may not.
bool party_trades_as(const StoredEnum<PartyType>& stored, PartyType side);

// The item's rate applies only when its type is TAXABLE (stored exactly so)
// and a rate is stored; otherwise the line is taxed at 0.
Rate applied_gst_rate(const ItemTaxInfo& info);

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
Result<GstTotals> totals_of(const LineSums& sums);

// ---- invoices ----

struct InvoiceTotals {
  Money lines_taxable;     // the lines alone: the "Sales" or "Purchase" entry
  GstTotals with_freight;  // taxable and taxes with a taxed freight's added
  Money untaxed_freight;   // a freight charged without GST: in the total only
  RoundedTotal rounded;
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

// What an invoice's builder hands on, sales and purchase alike: the draft the
// engine posts and the totals the reply carries.
struct InvoiceBuild {
  FreightChargeInput freight_input;
  VoucherDraft draft;
  std::optional<FreightCharge> freight;  // none without freight
  Money taxable_paise;                   // the lines' taxable values plus a taxed freight's amount
  Money cgst_paise, sgst_paise, igst_paise;
  Money grand_total_paise;                   // to the rupee
  std::optional<int64_t> party_credit_days;  // the customer's or supplier's credit period
};

// The totals as an invoice's build carries them.
inline void copy_invoice_totals(InvoiceBuild& build, const InvoiceTotals& totals) {
  build.taxable_paise = totals.with_freight.taxable;
  build.cgst_paise = totals.with_freight.cgst;
  build.sgst_paise = totals.with_freight.sgst;
  build.igst_paise = totals.with_freight.igst;
  build.grand_total_paise = totals.rounded.grand_total;
}

// The freight's CGST + SGST + IGST; 0 without freight.
Money freight_gst(const std::optional<FreightCharge>& freight);

}  // namespace korva
