#include "commands/purchase/purchase_invoice_builder.h"

#include "core/text.h"
#include "db/queries_masters.h"
#include "engine/place_of_supply.h"

namespace korva {

Result<InvoiceBuild> build_purchase_invoice_voucher(const db::Connection& conn, std::string_view company_id,
                                                    std::string_view company_state,
                                                    const NewPurchaseInvoiceInput& input) {
  // 1-3. The checks made before any line is read.
  if (input.lines.empty()) return validation_error("Invoice must have at least one line");
  if (trim_unicode_space(input.supplier_invoice_number).empty())
    return validation_error("Supplier invoice number is required");
  if (!party_trades_as(TRY(ledger_party_type(conn, input.supplier_ledger_id)), PartyType::Supplier))
    return validation_error("Selected ledger is not a Supplier/Both party");

  InvoiceBuild build;
  build.freight_input = input.freight;
  // The supplier's number and date become the voucher's reference, unchanged.
  build.draft = draft_header(input, VoucherType::Purchase, input.supplier_invoice_number, input.supplier_invoice_date);
  VoucherDraft& d = build.draft;
  // A blank place is the supplier's state (else the company's), so the tax follows where the supplier is.
  d.place_of_supply = TRY(place_of_receipt(conn, company_state, input.supplier_ledger_id, input.place_of_supply));

  // 4-8. Freight, lines, the Round Off ledger, totals. Stock a receipt note
  // already brought in is not brought in again.
  const std::vector<DocumentLine> lines = document_lines(input.lines, &PurchaseLineInput::already_received);
  const InvoiceBody body = TRY(price_invoice(conn, company_id, company_state, *d.place_of_supply, input.freight,
                                             lines, "PURCHASE_IN", d));
  const InvoiceTotals& totals = body.totals;
  build.freight = body.freight;
  copy_invoice_totals(build, totals);

  // 9. Entries, in their fixed order: the goods and the input tax, then what
  // was added to them, then what is owed to the supplier.
  d.entries.push_back(
      {TRY(system_ledger_id(conn, "Purchase")), totals.lines_taxable, Money(0), std::nullopt, std::nullopt});
  TRY_OK(add_gst_entries(conn, d.entries, "Input", EntrySide::Debit, totals.with_freight));
  if (build.freight)
    d.entries.push_back({build.freight->ledger_id, build.freight->amount_paise, Money(0),
                         std::string("Shipping / Freight"), std::nullopt});
  TRY_OK(add_round_off_entry(conn, d.entries, totals.rounded, EntrySide::Credit));
  d.entries.push_back({input.supplier_ledger_id, Money(0), build.grand_total_paise, std::nullopt, std::nullopt});

  // 10. Advisory: an unreadable credit period is no credit period.
  auto days = db::query_ledger_credit_days(conn, input.supplier_ledger_id);
  build.party_credit_days = days ? *days : std::nullopt;
  d.status = TRY(voucher_status_of(input.status));
  return build;
}

}  // namespace korva
