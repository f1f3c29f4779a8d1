/*
 * Turns a sales invoice as entered into a voucher draft with its inventory lines, stock movements
 * and ledger entries, and the totals that go with them. build_sales_invoice_voucher prices the
 * freight and then each line, adds the figures up in paise, rounds the grand total to the rupee
 * and books the difference, so that debits equal credits. Item and ledger lookups go through the
 * caller's connection, and the first refusal ends the build. Nothing here stores the draft; it is
 * returned to the caller with the totals.
 */
#include "commands/sales_invoice_builder.h"

#include "db/queries_masters.h"
#include "db/seeds.h"
#include "engine/gst_line.h"

namespace korva {

namespace {

// The is_system test keeps an ordinary ledger that happens to share the name from being picked.
constexpr std::string_view kSystemLedgerId = "SELECT id FROM ledgers WHERE name = ?1 AND is_system = 1";
constexpr std::string_view kLedgerPartyType = "SELECT party_type FROM ledgers WHERE id = ?1";
constexpr std::string_view kItemTaxInfo =
    "SELECT item_type, gst_rate_type, gst_rate_basis_points, track_inventory FROM items WHERE id = ?1";

constexpr std::string_view kTotalTooLarge = "Voucher total is too large";

// The running sums of the lines, freight added at the end.
struct GstTotals {
  MoneySum taxable, cgst, sgst, igst;

  // Adds tax only. Taxable amounts are added separately, because the lines' taxable total has to
  // be read before freight joins it.
  void add(const GstSplit& split) {
    cgst += split.cgst;
    sgst += split.sgst;
    igst += split.igst;
  }
};

// The line checks in their order, then the line's amounts.
Result<GstLineAmounts> price_line(const db::Connection& conn, const SalesLineInput& line, bool inter_state,
                                  ItemTaxInfo& info) {
  if (line.quantity_scaled <= Quantity(0)) return validation_error("Quantity must be positive");
  if (line.rate_paise < Money(0)) return validation_error("Rate cannot be negative");
  if (line.discount_paise < Money(0)) return validation_error("Discount cannot be negative");
  // The item's tax facts go back through info, so the caller takes the stored rate and the stock
  // decision from the same read that priced the line.
  info = TRY(load_item_tax_info(conn, line.item_id));
  const Money gross = TRY(line_gross(line.quantity_scaled, line.rate_paise));
  // A discount may use up the whole line: against a gross of 1,000 paise, 1,000 passes and 1,001
  // is refused.
  if (line.discount_paise > gross) return validation_error("Discount cannot exceed the line amount");
  return compute_gst_line(line.quantity_scaled, line.rate_paise, line.discount_paise, line.rate_is_inclusive,
                          applied_gst_rate(info), inter_state);
}

// A generated entry on a system ledger, looked up only when it is made.
Status credit_system_ledger(const db::Connection& conn, std::vector<VoucherEntryDraft>& entries,
                            std::string_view name, Money amount) {
  // A tax that does not apply, such as IGST on an intra-state sale, adds no entry and does not
  // need its ledger to exist.
  if (amount <= Money(0)) return {};
  entries.push_back({TRY(system_ledger_id(conn, name)), Money(0), amount, std::nullopt, std::nullopt});
  return {};
}

// Books the gap between the exact sum and the rounded total on the side that balances the voucher.
// When 10,049 paise is rounded to 10,000, the customer is debited 49 less than the credits, so 49
// is debited here; when 10,060 becomes 10,100, 40 is credited.
Status round_off_entry(const db::Connection& conn, std::vector<VoucherEntryDraft>& entries, Money unrounded,
                       Money grand_total) {
  if (grand_total == unrounded) return {};
  const std::string ledger = TRY(system_ledger_id(conn, "Round Off"));
  const Money debit(grand_total < unrounded ? unrounded.paise() - grand_total.paise() : 0);
  const Money credit(grand_total > unrounded ? grand_total.paise() - unrounded.paise() : 0);
  entries.push_back({ledger, debit, credit, std::string("Invoice round off"), std::nullopt});
  return {};
}

VoucherDraft draft_header(const NewSalesInvoiceInput& input) {
  VoucherDraft d;
  d.financial_year_id = input.financial_year_id;
  d.voucher_type = "SALES";
  d.voucher_date = input.voucher_date;
  d.reference_number = input.reference_number;
  d.reference_date = input.reference_date;
  d.narration = input.narration;
  d.source = "MANUAL";
  d.status = input.status;
  d.place_of_supply = input.place_of_supply;
  d.buyer_order_number = input.buyer_order_number;
  d.buyer_order_date = input.buyer_order_date;
  d.delivery_note_number = input.delivery_note_number;
  d.dispatch_doc_number = input.dispatch_doc_number;
  d.dispatched_through = input.dispatched_through;
  d.destination = input.destination;
  d.payment_terms = input.payment_terms;
  d.delivery_terms = input.delivery_terms;
  d.other_reference = input.other_reference;
  return d;
}

}  // namespace

std::string default_voucher_status() { return "DRAFT"; }

Result<std::string> system_ledger_id(const db::Connection& conn, std::string_view name) {
  auto id = conn.query_text(kSystemLedgerId, {name});
  // Any failure of the read ends in this message, not just a missing row.
  if (!id) return not_found_error("System ledger '" + std::string(name) + "' not found");
  return id;
}

Result<std::string> ledger_party_type(const db::Connection& conn, std::string_view ledger_id) {
  auto type = conn.query_text(kLedgerPartyType, {ledger_id});
  if (!type) return not_found_error("Ledger " + std::string(ledger_id) + " not found");
  return type;
}

Result<ItemTaxInfo> load_item_tax_info(const db::Connection& conn, std::string_view item_id) {
  auto info = conn.query_one(kItemTaxInfo, {item_id}, [](const db::Row& r) -> Result<ItemTaxInfo> {
    // A NULL rate is kept apart from a stored 0 here; applied_gst_rate later treats both as 0. The
    // column numbers follow the order of the SELECT in kItemTaxInfo.
    const auto rate = TRY(r.opt_i64(2));
    return ItemTaxInfo{TRY(r.text(0)), TRY(r.text(1)), rate ? std::optional<Rate>(Rate(*rate)) : std::nullopt,
                       TRY(r.boolean(3))};
  });
  if (!info) return not_found_error("Item " + std::string(item_id) + " not found");
  return info;
}

// A rate counts only on a TAXABLE item: 1800 stored on an item of another type still gives 0.
// Pricing and the stored inventory line both use this function, so they cannot disagree.
Rate applied_gst_rate(const ItemTaxInfo& info) {
  if (info.gst_rate_type != "TAXABLE" || !info.gst_rate_basis_points) return Rate(0);
  return *info.gst_rate_basis_points;
}

Result<SalesInvoiceBuild> build_sales_invoice_voucher(const db::Connection& conn, std::string_view company_id,
                                                      std::string_view company_state,
                                                      const NewSalesInvoiceInput& input) {
  SalesInvoiceBuild build;
  build.freight_input = input.freight;
  build.draft = draft_header(input);
  // A reference into build, so whatever is pushed to d below is part of the returned result.
  VoucherDraft& d = build.draft;

  // 1-2. The state decides the split; freight is judged before any line.
  const bool inter_state = is_inter_state(company_state, input.place_of_supply);
  build.freight = TRY(compute_freight_charge(conn, input.freight, inter_state));

  // 3. Lines, in input order: the first bad line decides the message.
  GstTotals sums;
  for (const SalesLineInput& line : input.lines) {
    ItemTaxInfo info;
    const GstLineAmounts amounts = TRY(price_line(conn, line, inter_state, info));
    sums.taxable += amounts.taxable;
    sums.add(amounts.split);
    d.inventory_lines.push_back({line.item_id, line.quantity_scaled, line.rate_paise, line.discount_paise,
                                 applied_gst_rate(info), line.rate_is_inclusive, std::nullopt, std::nullopt});
    // Stock moves only for tracked goods that have not left already; a line marked
    // already_delivered would otherwise be taken out of stock twice. The quantity is above 0, as
    // price_line has checked, and SALE_OUT gives the direction.
    if (info.item_type == "GOODS" && info.track_inventory && !line.already_delivered)
      d.movements.push_back({line.item_id, "SALE_OUT", line.quantity_scaled, std::nullopt, std::nullopt, std::nullopt});
  }
  // Read before freight is added to the same sum: Sales is credited with the lines alone, and
  // freight is credited to its own ledger.
  const Money lines_taxable = TRY(sums.taxable.total(kTotalTooLarge));
  const Money freight_amount = build.freight ? build.freight->amount_paise : Money(0);

  // 4. The freight's tax joins the lines'.
  if (build.freight) sums.add({build.freight->cgst_paise, build.freight->sgst_paise, build.freight->igst_paise});

  // 5. On every build that got this far, whether or not it needs rounding.
  TRY_OK(db::ensure_round_off_ledger(conn, company_id));

  // 6. Totals.
  sums.taxable += freight_amount;
  build.taxable_paise = TRY(sums.taxable.total(kTotalTooLarge));
  build.cgst_paise = TRY(sums.cgst.total(kTotalTooLarge));
  build.sgst_paise = TRY(sums.sgst.total(kTotalTooLarge));
  build.igst_paise = TRY(sums.igst.total(kTotalTooLarge));
  // Summed with its own check, because four figures that each fit can still be too large together.
  MoneySum unrounded_sum;
  for (Money m : {build.taxable_paise, build.cgst_paise, build.sgst_paise, build.igst_paise}) unrounded_sum += m;
  const Money unrounded = TRY(unrounded_sum.total(kTotalTooLarge));
  build.grand_total_paise = round_to_rupee(unrounded);

  // 7. An advance equal to the total is accepted.
  if (input.advance_applied_paise > build.grand_total_paise)
    return validation_error("Advance applied cannot exceed the invoice's grand total");

  // 8. Entries, in their fixed order.
  d.entries.push_back({input.customer_ledger_id, build.grand_total_paise, Money(0), std::nullopt, std::nullopt});
  // The credits from here on add up to the customer's debit. For example, lines of 99,900 paise,
  // freight of 5,000 and CGST and SGST of 9,441 each make 123,782, rounded to 123,800; Round Off
  // is credited 18, and both sides come to 123,800.
  d.entries.push_back({TRY(system_ledger_id(conn, "Sales")), Money(0), lines_taxable, std::nullopt, std::nullopt});
  if (build.freight)
    d.entries.push_back({build.freight->ledger_id, Money(0), freight_amount, std::string("Shipping / Freight"),
                         std::nullopt});
  TRY_OK(credit_system_ledger(conn, d.entries, "Output CGST", build.cgst_paise));
  TRY_OK(credit_system_ledger(conn, d.entries, "Output SGST", build.sgst_paise));
  TRY_OK(credit_system_ledger(conn, d.entries, "Output IGST", build.igst_paise));
  TRY_OK(round_off_entry(conn, d.entries, unrounded, build.grand_total_paise));

  // 9. Advisory: an unreadable credit period is no credit period.
  auto days = db::query_ledger_credit_days(conn, input.customer_ledger_id);
  build.customer_credit_days = days ? *days : std::nullopt;
  return build;
}

}  // namespace korva
