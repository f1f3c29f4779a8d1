/*
 * Turns a delivery note into a sales invoice and a receipt note into a purchase invoice. Both
 * conversions take the same path: find the scope, load the note, refuse one already converted,
 * copy its header and lines into an ordinary invoice input, give that to the side's invoice core,
 * then stamp the note with the new voucher's id. NoteTable holds the SQL and messages that differ.
 * The status is tested twice, early on the loaded note and finally in the UPDATE, whose row count
 * decides.
 */
#include "commands/purchase/goods_note_conversion.h"
#include "commands/purchase/register.h"

#include "commands/purchase/goods_note.h"
#include "commands/purchase/purchase_invoice.h"
#include "commands/sales/sales_invoice.h"
#include "core/timestamp.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// Only a note not yet converted is marked: no row changed means another
// conversion came first, and the whole conversion is refused.
struct NoteTable {
  Module module;
  // Matches the company as well as the id, so a note of another company gives no year and is
  // reported with the missing text.
  std::string_view year_sql;
  std::string_view mark_sql;
  std::string_view missing;
  std::string_view already_converted;
};

// A NoteTable here, whereas goods_note.cpp gives the same name to its list query; the unnamed
// namespaces keep the two apart.
constexpr NoteTable kDeliveryNotes{
    Module::Sales,
    "SELECT financial_year_id FROM delivery_notes WHERE id = ?1 AND company_id = ?2",
    "UPDATE delivery_notes SET status = 'CONVERTED', converted_voucher_id = ?1, updated_at = ?2"
    " WHERE id = ?3 AND status <> 'CONVERTED'",
    "Delivery note not found",
    "This delivery note has already been converted to an invoice",
};

constexpr NoteTable kReceiptNotes{
    Module::Purchase,
    "SELECT financial_year_id FROM receipt_notes WHERE id = ?1 AND company_id = ?2",
    "UPDATE receipt_notes SET status = 'CONVERTED', converted_voucher_id = ?1, updated_at = ?2"
    " WHERE id = ?3 AND status <> 'CONVERTED'",
    "Receipt note not found",
    "This receipt note has already been converted to an invoice",
};

// Where a conversion books, found in this order behind the binding's gate
// with the side's POST grant: that the invoice is to be posted; the note in
// the company, whose year is the invoice's; then the master side of that year.
Result<ConversionScope> note_conversion_scope(AppState& state, const db::Connection& conn, std::string_view company_id,
                                              const std::string& id, const NoteTable& table,
                                              const std::string& invoice_status) {
  return read_conversion_scope(state, conn, company_id, id, {table.year_sql, table.missing}, invoice_status);
}

Status refuse_converted(const NoteTable& table, std::string_view status) {
  // An early answer that spares building an invoice; ACTIVE passes. It is not the last word, since
  // mark_converted tests the status again.
  if (codec::enum_from_name<GoodsNoteStatus>(status) == GoodsNoteStatus::Converted)
    return validation_error(std::string(table.already_converted));
  return {};
}

// The note marked with the invoice, in the conversion's transaction after the
// posting; a note converted meanwhile refuses the whole conversion.
Status mark_converted(const db::Connection& conn, const NoteTable& table, const std::string& id,
                      const Voucher& invoice) {
  // The count is 1 for a note just marked and 0 when the status test in the WHERE clause fails.
  // Returning an error makes the caller's TRY_OK fail the command, which undoes the invoice posted
  // just before.
  if (TRY(conn.execute(table.mark_sql, {invoice.header.id, now_rfc3339(), id})) == 0)
    return validation_error(std::string(table.already_converted));
  return {};
}

Result<SalesInvoiceResult> convert_delivery_note_to_sales_invoice(AppState& state, const db::Connection& conn,
                                                                  std::string_view company_id, const std::string& id,
                                                                  const std::string& invoice_status) {
  const ConversionScope at = TRY(note_conversion_scope(state, conn, company_id, id, kDeliveryNotes, invoice_status));
  // Comes after the scope because the loader looks up by id alone; the match with the company was
  // made by the year query.
  const DeliveryNoteDetail note = TRY(load_delivery_note(conn, id));
  const DeliveryNote& h = note.note;
  TRY_OK(refuse_converted(kDeliveryNotes, h.status));
  NewSalesInvoiceInput in;
  in.financial_year_id = at.year;
  in.voucher_date = h.delivery_date;
  in.customer_ledger_id = h.customer_ledger_id;
  // A note without a place of supply hands over an empty string.
  in.place_of_supply = h.place_of_supply.value_or("");
  in.reference_number = h.delivery_note_number;
  in.reference_date = h.delivery_date;
  in.delivery_note_number = h.delivery_note_number;
  in.narration = h.narration;
  in.status = invoice_status;
  // The already_delivered flag keeps the goods from leaving twice: for a line of 5 the note's
  // voucher took out 5, and without the flag the invoice would take out 5 more.
  for (const GoodsNoteLine& l : note.lines)
    in.lines.push_back({l.item_id, l.quantity_scaled, l.rate_paise, /*already_delivered=*/true, Money(0),
                        /*rate_is_inclusive=*/false});
  SalesInvoiceResult invoice = TRY(create_sales_invoice_impl(conn, at.scope, in, std::nullopt));
  // Must follow the posting, since the mark stores the id of the invoice's voucher.
  TRY_OK(mark_converted(conn, kDeliveryNotes, id, invoice.voucher));
  return invoice;
}

Result<PurchaseInvoiceResult> convert_receipt_note_to_purchase_invoice(
    AppState& state, const db::Connection& conn, std::string_view company_id, const std::string& id,
    const std::string& supplier_invoice_number, const std::string& supplier_invoice_date,
    const std::string& invoice_status) {
  const ConversionScope at = TRY(note_conversion_scope(state, conn, company_id, id, kReceiptNotes, invoice_status));
  const ReceiptNoteDetail note = TRY(load_receipt_note(conn, id));
  const ReceiptNote& h = note.note;
  TRY_OK(refuse_converted(kReceiptNotes, h.status));
  NewPurchaseInvoiceInput in;
  in.financial_year_id = at.year;
  in.voucher_date = h.receipt_date;
  in.supplier_ledger_id = h.supplier_ledger_id;
  in.place_of_supply = h.place_of_supply.value_or("");
  // Number and date come from the caller because a receipt note does not hold them.
  in.supplier_invoice_number = supplier_invoice_number;
  in.supplier_invoice_date = supplier_invoice_date;
  in.narration = h.narration;
  in.status = invoice_status;
  for (const GoodsNoteLine& l : note.lines)
    in.lines.push_back({l.item_id, l.quantity_scaled, l.rate_paise, /*already_received=*/true, Money(0),
                        /*rate_is_inclusive=*/false});
  // The core refuses a supplier invoice number already recorded for this supplier in the note's
  // year. The note then stays unmarked and can be converted again with another number.
  PurchaseInvoiceResult invoice = TRY(create_purchase_invoice_impl(conn, at.scope, in, std::nullopt));
  TRY_OK(mark_converted(conn, kReceiptNotes, id, invoice.voucher));
  return invoice;
}

}  // namespace

void register_goods_note_conversion(Registry& registry) {
  // The grant is fixed at POST, not worked out from the status sent, because a conversion accepts
  // no status but posted.
  bind_company_command(registry, "convert_delivery_note_to_sales_invoice", &convert_delivery_note_to_sales_invoice,
                       {.grant = Grant{kDeliveryNotes.module, Action::Post}, .writes = true});
  bind_company_command(registry, "convert_receipt_note_to_purchase_invoice", &convert_receipt_note_to_purchase_invoice,
                       {.grant = Grant{kReceiptNotes.module, Action::Post}, .writes = true});
}

}  // namespace korva
