#include "commands/sales/sales_invoice_builder.h"

#include "db/queries_masters.h"
#include "engine/place_of_supply.h"

namespace korva {

Result<InvoiceBuild> build_sales_invoice_voucher(const db::Connection& conn, std::string_view company_id,
                                                 std::string_view company_state,
                                                 const NewSalesInvoiceInput& input) {
  InvoiceBuild build;
  build.freight_input = input.freight;
  build.draft = draft_header(input, VoucherType::Sales, input.reference_number, input.reference_date);
  VoucherDraft& d = build.draft;

  // The place the tax is split for, and the one the invoice keeps.
  const std::string place_of_supply =
      TRY(place_of_supply_or_state(conn, company_state, input.customer_ledger_id, input.place_of_supply));
  d.place_of_supply = place_of_supply;

  // 1-5. Freight, lines, the Round Off ledger, totals.
  const std::vector<DocumentLine> lines = document_lines(input.lines, &SalesLineInput::already_delivered);
  const InvoiceBody body = TRY(price_invoice(conn, company_id, company_state, place_of_supply, input.freight,
                                             lines, "SALE_OUT", d));
  const InvoiceTotals& totals = body.totals;
  build.freight = body.freight;
  copy_invoice_totals(build, totals);

  // 6. An advance equal to the total is accepted.
  if (input.advance_applied_paise > build.grand_total_paise)
    return validation_error("Advance applied cannot exceed the invoice's grand total");

  // 7. Entries, in their fixed order.
  d.entries.push_back({input.customer_ledger_id, build.grand_total_paise, Money(0), std::nullopt, std::nullopt});
  d.entries.push_back(
      {TRY(system_ledger_id(conn, "Sales")), Money(0), totals.lines_taxable, std::nullopt, std::nullopt});
  if (build.freight)
    d.entries.push_back({build.freight->ledger_id, Money(0), build.freight->amount_paise,
                         std::string("Shipping / Freight"), std::nullopt});
  TRY_OK(add_gst_entries(conn, d.entries, "Output", EntrySide::Credit, totals.with_freight));
  TRY_OK(add_round_off_entry(conn, d.entries, totals.rounded, EntrySide::Debit));

  // 8. Advisory: an unreadable credit period is no credit period.
  auto days = db::query_ledger_credit_days(conn, input.customer_ledger_id);
  build.party_credit_days = days ? *days : std::nullopt;
  d.status = TRY(voucher_status_of(input.status));
  return build;
}

}  // namespace korva
