// Delivery and receipt notes: goods that leave for a customer or arrive from a
// supplier before the invoice. Each note posts a voucher of its own type
// ("DELIVERY_NOTE" numbered "DN/24-25/00001", "RECEIPT_NOTE" numbered "RN/…")
// that carries one stock movement per line and no ledger entry, and keeps a
// document row with its lines (item, quantity, rate) under the voucher's
// number. The invoice made from a note later (goods_note_conversion.h) moves
// no stock again.
//
// The voucher, the note and its lines are written in one transaction (the
// binding's; the note's rows follow the posting), so a failure anywhere
// leaves neither the stock moved nor a note, and uses no number.
//
// A delivery note follows the company's negative-stock switch; a receipt note
// only brings stock in and is never checked against it. A note's lines never
// change; its status goes once from ACTIVE to CONVERTED.
//
// create_delivery_note (SALES POST) / create_receipt_note (PURCHASE POST),
// refusals in order:
//   "Company <id> not found", "Authentication required.", "You do not have access to this company.",
//   "You do not have permission to POST SALES." (PURCHASE), NotFound "Financial year not found";
//   "Delivery note must have at least one line" ("Receipt note …"),
//   NotFound "Ledger <id> not found", "Selected ledger is not a Customer/Both party" ("Supplier/Both"),
//   then per line in input order: "Quantity must be positive", "Rate cannot be negative" (a negative
//   rate could never be invoiced), NotFound "Item <id> not found", "Item <id> is not a stock-tracked goods
//   item — Delivery/Receipt Notes only apply to physical stock movement"; then the engine's (closed year,
//   date, lock date, insufficient stock for a delivery).
// list_delivery_notes / get_delivery_note need SALES VIEW, the receipt twins
// PURCHASE VIEW; an unknown id is NotFound "Delivery note not found" /
// "Receipt note not found". Lists put the latest date first and, within a
// date, the highest number first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

// ---- records ----

// Credit and debit notes have a line record of the same short name and other
// fields; the namespace keeps them apart in C++ and in the UI's types
// (DeliveryReceiptNoteLineInput), while errors name both "NoteLineInput".
namespace delivery_receipt {

// One line as sent; the command judges the signs.
struct NoteLineInput {
  std::string item_id;
  Quantity quantity_scaled;
  Money rate_paise;  // per unit, kept for the invoice
};
KORVA_RECORD_SCOPED(delivery_receipt, NoteLineInput, FIELD(item_id), FIELD(quantity_scaled), FIELD(rate_paise))

}  // namespace delivery_receipt

struct NewDeliveryNoteInput {
  std::string financial_year_id;
  std::string delivery_date;
  std::string customer_ledger_id;
  std::optional<std::string> place_of_supply;  // stored as sent
  std::optional<std::string> narration;
  std::vector<delivery_receipt::NoteLineInput> lines;
};
KORVA_RECORD(NewDeliveryNoteInput, FIELD(financial_year_id), FIELD(delivery_date), FIELD(customer_ledger_id),
             FIELD_DEFAULT_NONE(place_of_supply, ONE_LINE), FIELD_DEFAULT_NONE(narration), FIELD(lines))

struct NewReceiptNoteInput {
  std::string financial_year_id;
  std::string receipt_date;
  std::string supplier_ledger_id;
  std::optional<std::string> place_of_supply;
  std::optional<std::string> narration;
  std::vector<delivery_receipt::NoteLineInput> lines;
};
KORVA_RECORD(NewReceiptNoteInput, FIELD(financial_year_id), FIELD(receipt_date), FIELD(supplier_ledger_id),
             FIELD_DEFAULT_NONE(place_of_supply, ONE_LINE), FIELD_DEFAULT_NONE(narration), FIELD(lines))

// A delivery or receipt note is ACTIVE until an invoice is made from it.
// The tables do not hold the column to this set, so the records keep the
// stored text and the conversions decode it where they decide.
enum class GoodsNoteStatus { Active, Converted };
KORVA_ENUM_NAMES(GoodsNoteStatus, {GoodsNoteStatus::Active, "ACTIVE"}, {GoodsNoteStatus::Converted, "CONVERTED"})

// A delivery_notes row as the screens see it (no company, year or timestamps).
struct DeliveryNote {
  std::string id;
  std::string voucher_id;  // the DELIVERY_NOTE voucher that moved the goods out
  std::string delivery_note_number;
  std::string delivery_date;
  std::string customer_ledger_id;
  std::optional<std::string> place_of_supply;
  std::optional<std::string> narration;
  std::string status;                                // a GoodsNoteStatus name, as stored
  std::optional<std::string> converted_voucher_id;  // the sales invoice made from it
};
KORVA_RECORD(DeliveryNote, FIELD(id), FIELD(voucher_id), FIELD(delivery_note_number), FIELD(delivery_date),
             FIELD(customer_ledger_id), FIELD_OPTIONAL(place_of_supply), FIELD_OPTIONAL(narration), FIELD(status),
             FIELD_OPTIONAL(converted_voucher_id))

struct ReceiptNote {
  std::string id;
  std::string voucher_id;  // the RECEIPT_NOTE voucher that took the goods in
  std::string receipt_note_number;
  std::string receipt_date;
  std::string supplier_ledger_id;
  std::optional<std::string> place_of_supply;
  std::optional<std::string> narration;
  std::string status;                                // a GoodsNoteStatus name, as stored
  std::optional<std::string> converted_voucher_id;  // the purchase invoice made from it
};
KORVA_RECORD(ReceiptNote, FIELD(id), FIELD(voucher_id), FIELD(receipt_note_number), FIELD(receipt_date),
             FIELD(supplier_ledger_id), FIELD_OPTIONAL(place_of_supply), FIELD_OPTIONAL(narration), FIELD(status),
             FIELD_OPTIONAL(converted_voucher_id))

struct GoodsNoteLine {
  std::string id;
  std::string item_id;
  Quantity quantity_scaled;
  Money rate_paise;
};
KORVA_RECORD(GoodsNoteLine, FIELD(id), FIELD(item_id), FIELD(quantity_scaled), FIELD(rate_paise))

struct DeliveryNoteDetail {
  DeliveryNote note;
  std::vector<GoodsNoteLine> lines;  // in line order
};
KORVA_RECORD(DeliveryNoteDetail, FIELD_FLATTEN(note), FIELD(lines))

struct ReceiptNoteDetail {
  ReceiptNote note;
  std::vector<GoodsNoteLine> lines;  // in line order
};
KORVA_RECORD(ReceiptNoteDetail, FIELD_FLATTEN(note), FIELD(lines))

// ---- shared operations ----

// The note and its lines; NotFound "Delivery note not found" / "Receipt note
// not found".
Result<DeliveryNoteDetail> load_delivery_note(const db::Connection& conn, std::string_view id);
Result<ReceiptNoteDetail> load_receipt_note(const db::Connection& conn, std::string_view id);

}  // namespace korva
