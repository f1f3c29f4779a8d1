/*
 * Prices a document's lines into a voucher draft and adds up their taxable value and tax. The line
 * checks and arithmetic run in one shared routine, which gets its item through a callable: the
 * single-line path queries the database for each line, while the invoice path reads its items
 * beforehand and looks them up. A priced line then goes into the draft and the running sums
 * together. The sums are narrowed to 64-bit money only when the totals are taken, after the last
 * line and, for an invoice, the taxed freight.
 */
#include "engine/invoice_pricing.h"

#include <map>

#include "db/seeds.h"

namespace korva {

namespace {

constexpr std::string_view kLedgerPartyType = "SELECT party_type FROM ledgers WHERE id = ?1";
// The columns are read by position in tax_info_of, so this query and the one below must keep the
// same first four in the same order.
constexpr std::string_view kItemTaxInfo =
    "SELECT item_type, gst_rate_type, gst_rate_basis_points, track_inventory FROM items WHERE id = ?1";

// The same with the opening quantity, which the posting's checks need next.
constexpr std::string_view kItemTaxInfoOpening =
    "SELECT item_type, gst_rate_type, gst_rate_basis_points, track_inventory, opening_qty_milli FROM items"
    " WHERE id = ?1";

constexpr std::string_view kTotalTooLarge = "Voucher total is too large";

}  // namespace

Result<StoredEnum<PartyType>> ledger_party_type(const db::Connection& conn, std::string_view ledger_id) {
  auto type = conn.query_text(kLedgerPartyType, {ledger_id});
  if (!type) return not_found_error("Ledger " + std::string(ledger_id) + " not found");
  return StoredEnum<PartyType>::read(*type);
}

bool party_trades_as(const StoredEnum<PartyType>& stored, PartyType side) {
  return stored == side || stored == PartyType::Both;
}

namespace {

// The row's tax info from its column `first` on.
Result<ItemTaxInfo> tax_info_of(const db::Row& r, int first) {
  // A NULL rate stays empty here instead of becoming 0; applied_gst_rate later taxes both at 0.
  const auto rate = TRY(r.opt_i64(first + 2));
  return ItemTaxInfo{StoredEnum<ItemType>::read(TRY(r.text(first))),
                     StoredEnum<GstRateType>::read(TRY(r.text(first + 1))),
                     rate ? std::optional<Rate>(Rate(*rate)) : std::nullopt, TRY(r.boolean(first + 3))};
}

std::unexpected<AppError> item_not_found(std::string_view item_id) {
  return not_found_error("Item " + std::string(item_id) + " not found");
}

// The lines' items by id, each read once for the whole document, their
// opening quantities handed to the draft for the posting's checks. An item
// whose row does not read is left out (not found).
using ItemTaxInfos = std::map<std::string, ItemTaxInfo, std::less<>>;
ItemTaxInfos read_item_tax_infos(const db::Connection& conn, std::span<const DocumentLine> lines,
                                 VoucherDraft& draft) {
  ItemTaxInfos out;
  struct Read {
    ItemTaxInfo info;
    int64_t opening;
  };
  for (const DocumentLine& line : lines) {
    // Only items that were read are remembered, so an id that failed is queried again when another
    // line repeats it.
    if (out.contains(line.item_id)) continue;
    auto read = conn.query_one(kItemTaxInfoOpening, {line.item_id}, [](const db::Row& r) -> Result<Read> {
      // A NULL opening quantity counts as 0.
      return Read{TRY(tax_info_of(r, 0)), TRY(r.opt_i64(4)).value_or(0)};
    });
    if (!read) continue;
    out.emplace(std::string(line.item_id), std::move(read->info));
    draft.read_item_openings.insert_or_assign(std::string(line.item_id), read->opening);
  }
  return out;
}

}  // namespace

Result<ItemTaxInfo> load_item_tax_info(const db::Connection& conn, std::string_view item_id) {
  auto info = conn.query_one(kItemTaxInfo, {item_id}, [](const db::Row& r) { return tax_info_of(r, 0); });
  if (!info) return item_not_found(item_id);
  return info;
}

Rate applied_gst_rate(const ItemTaxInfo& info) {
  if (info.gst_rate_type != GstRateType::Taxable || !info.gst_rate_basis_points) return Rate(0);
  return *info.gst_rate_basis_points;
}

void LineSums::add_tax(const GstSplit& split) {
  // Each part is summed as its line rounded it, not split again from the total. Two lines with 901
  // paise of tax within one state give CGST 450 + 450 = 900 and SGST 451 + 451 = 902, where
  // halving 1802 would give 901 each.
  cgst += split.cgst;
  sgst += split.sgst;
  igst += split.igst;
}

namespace {

// The line's checks in their order, its item from `item_of` (after the
// line's own checks, so they refuse first).
template <class ItemOf>
Result<PricedLine> price_line(const DocumentLine& line, bool inter_state, ItemOf&& item_of) {
  if (line.quantity_scaled <= Quantity(0)) return validation_error("Quantity must be positive");
  if (line.rate_paise < Money(0)) return validation_error("Rate cannot be negative");
  if (line.discount_paise < Money(0)) return validation_error("Discount cannot be negative");
  PricedLine priced;
  priced.item = TRY(item_of());
  // The gross is needed before compute_gst_line, which relies on its caller having compared the
  // discount with it. A quantity of 2500 at 10000 paise gives (2500 × 10000 + 500) / 1000 = 25000,
  // so a discount of 25000 passes and 25001 is refused.
  const Money gross = TRY(line_gross(line.quantity_scaled, line.rate_paise));
  // A discount of the whole gross is allowed: the line then carries 0.
  if (line.discount_paise > gross) return validation_error("Discount cannot exceed the line amount");
  priced.rate = applied_gst_rate(priced.item);
  // With an inclusive rate, an amount of 11800 at 1800 basis points holds a taxable value of 10000
  // and a tax of 1800, split 900 and 900 within one state.
  priced.amounts = TRY(compute_gst_line(line.quantity_scaled, line.rate_paise, line.discount_paise,
                                        line.rate_is_inclusive, priced.rate, inter_state));
  return priced;
}

// Appends a priced line to the draft and the sums.
void add_priced_line(const DocumentLine& line, const PricedLine& priced, std::string_view movement_type,
                     VoucherDraft& draft, LineSums& sums) {
  sums.taxable += priced.amounts.taxable;
  sums.add_tax(priced.amounts.split);

  const std::string item_id(line.item_id);
  // The line records the rate applied, not the item's stored one: an item that is not taxable gets
  // 0 even if it has a rate. It must be appended before the movement, whose last field is this
  // line's index, size() - 1.
  draft.inventory_lines.push_back({item_id, line.quantity_scaled, line.rate_paise, line.discount_paise, priced.rate,
                                   line.rate_is_inclusive, std::nullopt, std::nullopt});
  if (priced.item.item_type == ItemType::Goods && priced.item.track_inventory && !line.stock_already_moved)
    draft.movements.push_back({item_id, std::string(movement_type), line.quantity_scaled, std::nullopt, std::nullopt,
                               std::nullopt, draft.inventory_lines.size() - 1});
}

}  // namespace

Result<PricedLine> price_document_line(const db::Connection& conn, const DocumentLine& line, bool inter_state) {
  return price_line(line, inter_state, [&] { return load_item_tax_info(conn, line.item_id); });
}

Status add_document_line(const db::Connection& conn, const DocumentLine& line, bool inter_state,
                         std::string_view movement_type, VoucherDraft& draft, LineSums& sums) {
  // A refused line returns before the append, leaving draft and sums as they were.
  add_priced_line(line, TRY(price_document_line(conn, line, inter_state)), movement_type, draft, sums);
  return {};
}

Result<GstTotals> totals_of(const LineSums& sums) {
  return GstTotals{TRY(sums.taxable.total(kTotalTooLarge)), TRY(sums.cgst.total(kTotalTooLarge)),
                   TRY(sums.sgst.total(kTotalTooLarge)), TRY(sums.igst.total(kTotalTooLarge))};
}

Result<InvoiceTotals> invoice_totals(const LineSums& lines, const std::optional<FreightCharge>& freight) {
  InvoiceTotals t;
  t.lines_taxable = TRY(lines.taxable.total(kTotalTooLarge));
  // The freight goes into a copy, so lines_taxable keeps the lines alone: lines of 100000 with a
  // taxed freight of 5000 give lines_taxable 100000 and with_freight.taxable 105000.
  LineSums all = lines;
  if (freight && freight->taxable) {
    all.taxable += freight->amount_paise;
    all.add_tax({freight->cgst_paise, freight->sgst_paise, freight->igst_paise});
  }
  if (freight && !freight->taxable) t.untaxed_freight = freight->amount_paise;
  t.with_freight = TRY(totals_of(all));
  t.rounded = TRY(round_invoice_total(t.with_freight, t.untaxed_freight));
  return t;
}

Result<InvoiceBody> price_invoice(const db::Connection& conn, std::string_view company_id,
                                  std::string_view company_state, std::string_view place_of_supply,
                                  const FreightChargeInput& freight, std::span<const DocumentLine> lines,
                                  std::string_view movement_type, VoucherDraft& draft) {
  InvoiceBody body;
  const bool inter_state = is_inter_state(company_state, place_of_supply);
  body.freight = TRY(compute_freight_charge(conn, freight, inter_state));
  LineSums sums;
  const ItemTaxInfos items = read_item_tax_infos(conn, lines, draft);
  for (const DocumentLine& line : lines) {
    const PricedLine priced = TRY(price_line(line, inter_state, [&]() -> Result<ItemTaxInfo> {
      const auto found = items.find(line.item_id);
      if (found == items.end()) return item_not_found(line.item_id);
      return found->second;
    }));
    // Lines are appended as they pass, so a refusal at a later line leaves the earlier ones in the
    // caller's draft.
    add_priced_line(line, priced, movement_type, draft, sums);
  }
  TRY_OK(db::ensure_round_off_ledger(conn, company_id));
  body.totals = TRY(invoice_totals(sums, body.freight));
  return body;
}

Money freight_gst(const std::optional<FreightCharge>& freight) {
  if (!freight) return Money(0);
  // Each part is a line tax on the freight amount, so the sum stays far inside 64 bits.
  return Money(freight->cgst_paise.paise() + freight->sgst_paise.paise() + freight->igst_paise.paise());
}

}  // namespace korva
