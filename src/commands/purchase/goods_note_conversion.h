// Invoices made from delivery and receipt notes: a note is invoiced whole,
// once. The invoice is posted through its side's invoice core (sales for a
// delivery note, purchase for a receipt note) with every line marked already
// delivered or received, so it moves no stock: the note's own voucher did.
// It is dated with the note's date, booked in the note's year, carries the
// note's rates as tax-exclusive and is priced afresh from the items' current
// tax data; a delivery note's number becomes the sales invoice's reference
// and delivery note number.
//
// The note is marked CONVERTED, naming the invoice, inside the invoice's own
// transaction and only while it is not yet converted, so a failure leaves
// neither the invoice nor the mark, and two conversions of one note cannot
// both succeed. From then on the voucher engine refuses to edit or cancel the
// invoice. Conversions post only: a draft could never be posted later and
// would use up its note.
//
// Refusals in order, after the company gate ("Company <id> not found",
// "Authentication required.", "You do not have access to this company."):
// "You do not have permission to POST SALES." (PURCHASE for a receipt note),
// "Converted invoices must be posted", NotFound "Delivery note not found" /
// "Receipt note not found", NotFound "Financial year not found", "This
// delivery note has already been converted to an invoice" / "This receipt
// note has already been converted to an invoice", then the invoice core's
// (the supplier invoice number missing or already recorded, a closed year,
// the lock date, ...).
#pragma once

namespace korva {

}  // namespace korva
