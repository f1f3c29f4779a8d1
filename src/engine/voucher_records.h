// The voucher as the whole system passes it around.
//
// Every feature that books something (invoices, notes, receipts and the other
// simple vouchers, stock adjustments, manufacturing, imports, Team Mode)
// hands the engine a VoucherDraft and gets a Voucher back. A voucher has up
// to three kinds of lines:
// - ledger entries: one debit or credit on one ledger each (the accounting);
// - inventory lines: the priced item lines of a document (what is printed and
//   what GST is computed on);
// - movements: the change of stock of one item in one godown (what stock
//   figures, costing and the negative-stock check count).
//
// The draft holds its type, status and source as the enums below: a feature
// that takes one of them as text from outside (a command's argument, an
// import file, a Team Mode request) decodes it where it arrives, with the
// refusal the engine gave before ("Invalid voucher status" and so on). A
// movement's type is still text, checked by the engine. The stored header
// holds its type, source and status as the same enums (read from the row and
// written to the wire as the same texts).
//
// The Voucher's JSON members are in the order the screens and the Team Mode
// clients read them: the 23 header members, then entries, inventory lines and
// movements. Results that carry a voucher (an invoice's totals and so on)
// flatten it in front of their own members.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.h"
#include "core/money.h"

namespace korva {

// ---- closed sets ----

enum class VoucherType {
  Sales,
  Purchase,
  Receipt,
  Payment,
  Contra,
  Journal,
  Opening,
  CreditNote,
  DebitNote,
  StockJournal,
  DeliveryNote,
  ReceiptNote,
  ManufacturingEntry,
};
KORVA_ENUM_NAMES(VoucherType, {VoucherType::Sales, "SALES"}, {VoucherType::Purchase, "PURCHASE"},
                 {VoucherType::Receipt, "RECEIPT"}, {VoucherType::Payment, "PAYMENT"},
                 {VoucherType::Contra, "CONTRA"}, {VoucherType::Journal, "JOURNAL"},
                 {VoucherType::Opening, "OPENING"}, {VoucherType::CreditNote, "CREDIT_NOTE"},
                 {VoucherType::DebitNote, "DEBIT_NOTE"}, {VoucherType::StockJournal, "STOCK_JOURNAL"},
                 {VoucherType::DeliveryNote, "DELIVERY_NOTE"}, {VoucherType::ReceiptNote, "RECEIPT_NOTE"},
                 {VoucherType::ManufacturingEntry, "MANUFACTURING_ENTRY"})

// The year-end carry: the OPENING voucher that year closing posts on the
// first day of the year after the one it closes, bringing that year's income
// and expense ledgers to zero into the reserves and its closing stock into
// the next year's books. Nothing else posts a voucher of that type, so the
// type is its mark. It is no trade of any period: a report of a period's
// sales, purchases, income or expense adds KORVA_NOT_YEAR_END_CARRY to its
// condition, on the column that holds the voucher's type.
#define KORVA_IS_YEAR_END_CARRY(TYPE_COLUMN) " " TYPE_COLUMN " = 'OPENING'"
#define KORVA_NOT_YEAR_END_CARRY(TYPE_COLUMN) " AND " TYPE_COLUMN " <> 'OPENING'"

// A voucher is created DRAFT or POSTED; only cancelling makes it CANCELLED.
enum class VoucherStatus { Draft, Posted, Cancelled };
KORVA_ENUM_NAMES(VoucherStatus, {VoucherStatus::Draft, "DRAFT"}, {VoucherStatus::Posted, "POSTED"},
                 {VoucherStatus::Cancelled, "CANCELLED"})

enum class VoucherSource { Manual, Amazon, Import, System, Flipkart };
KORVA_ENUM_NAMES(VoucherSource, {VoucherSource::Manual, "MANUAL"}, {VoucherSource::Amazon, "AMAZON"},
                 {VoucherSource::Import, "IMPORT"}, {VoucherSource::System, "SYSTEM"},
                 {VoucherSource::Flipkart, "FLIPKART"})

enum class MovementType {
  SaleOut,
  PurchaseIn,
  PurchaseReturnOut,
  SalesReturnIn,
  TransferIn,
  TransferOut,
  AdjustmentIn,
  AdjustmentOut,
  ProductionIn,
  ConsumptionOut,
};
KORVA_ENUM_NAMES(MovementType, {MovementType::SaleOut, "SALE_OUT"}, {MovementType::PurchaseIn, "PURCHASE_IN"},
                 {MovementType::PurchaseReturnOut, "PURCHASE_RETURN_OUT"},
                 {MovementType::SalesReturnIn, "SALES_RETURN_IN"}, {MovementType::TransferIn, "TRANSFER_IN"},
                 {MovementType::TransferOut, "TRANSFER_OUT"}, {MovementType::AdjustmentIn, "ADJUSTMENT_IN"},
                 {MovementType::AdjustmentOut, "ADJUSTMENT_OUT"}, {MovementType::ProductionIn, "PRODUCTION_IN"},
                 {MovementType::ConsumptionOut, "CONSUMPTION_OUT"})

// The five "_IN" types add stock; the five "_OUT" types take it away.
bool is_inbound_movement(MovementType type);
// The same for a stored text: anything that is not one of the "_IN" names
// (an "_OUT" type, or whatever else a row may hold) takes stock away.
bool is_inbound_movement(std::string_view movement_type);

// ---- the engine's input (in memory only, never decoded from the wire) ----

struct VoucherEntryDraft {
  std::string ledger_id;
  Money debit_paise;
  Money credit_paise;
  std::optional<std::string> description;
  std::optional<std::string> cost_centre_id;
};

struct VoucherInventoryLineDraft {
  std::string item_id;
  Quantity quantity_scaled;
  Money rate_paise;  // per whole unit; GST-inclusive when rate_is_inclusive
  Money discount_paise;
  Rate gst_rate_basis_points;  // only to bring an inclusive rate back to the taxable amount; not stored
  bool rate_is_inclusive = false;
  std::optional<std::string> godown_id;  // none: the company's system godown
  std::optional<std::string> batch_id;
};

// A movement has no date of its own: it takes the voucher's. A movement that
// carries the stock of one of the draft's inventory lines names it by its
// position, so an item on two lines is valued at each line, not at one of
// them twice; a movement without a priced line (an adjustment, a transfer, a
// consumed component) names none.
struct InventoryMovementDraft {
  std::string item_id;
  std::string movement_type;
  Quantity quantity_scaled;
  std::optional<std::string> reference;
  std::optional<std::string> godown_id;  // none: the company's system godown
  std::optional<std::string> batch_id;
  std::optional<size_t> line_index;  // into the draft's inventory_lines, of the same item
};

// Present only for a write that arrives through the Team Mode server. The
// server fills it from the authenticated session, so the engine never reads
// the workstation's own session for such a write. The key is recorded with
// the voucher type as its request type and the digest of the request; a
// later write with the same key replays that voucher only when its type and
// its digest are the same (a key recorded without a digest: its type only).
struct TeamWriteContext {
  std::string idempotency_key;  // the client's key, used exactly as received
  std::string session_id;
  std::string device_id;
  std::optional<std::string> user_id;    // stored as created_by / posted_by
  std::optional<std::string> user_name;  // the audit row's actor
  std::optional<std::string> request_digest;  // what the request asked for, as the server reads it
};

// What a feature hands the engine. It carries no number, company, year dates
// or switches: those are arguments of the create forms.
struct VoucherDraft {
  std::string financial_year_id;
  VoucherType voucher_type = VoucherType::Journal;
  std::string voucher_date;
  std::optional<std::string> reference_number;
  std::optional<std::string> reference_date;
  std::optional<std::string> narration;
  VoucherSource source = VoucherSource::Manual;
  VoucherStatus status = VoucherStatus::Posted;  // never CANCELLED: the engine refuses it
  std::optional<std::string> place_of_supply;
  std::optional<std::string> buyer_order_number;
  std::optional<std::string> buyer_order_date;
  std::optional<std::string> delivery_note_number;
  std::optional<std::string> dispatch_doc_number;
  std::optional<std::string> dispatched_through;
  std::optional<std::string> destination;
  std::optional<std::string> payment_terms;
  std::optional<std::string> delivery_terms;
  std::optional<std::string> other_reference;
  std::vector<VoucherEntryDraft> entries;
  std::vector<VoucherInventoryLineDraft> inventory_lines;
  std::vector<InventoryMovementDraft> movements;
  std::optional<TeamWriteContext> team_context;
  // Items the draft's builder has read in the posting's own transaction, with
  // their opening quantity (thousandths): the engine takes them as found and
  // does not read them again. Empty for a draft built without reading items.
  std::map<std::string, int64_t, std::less<>> read_item_openings;
};

// ---- the stored voucher ----

struct VoucherEntry {
  std::string id;
  std::string ledger_id;
  std::string ledger_name;  // the ledger's current name
  Money debit_paise;
  Money credit_paise;
  std::optional<std::string> description;
  int64_t line_order = 0;
  std::optional<std::string> cost_centre_id;
};
KORVA_RECORD(VoucherEntry, FIELD(id), FIELD(ledger_id), FIELD(ledger_name), FIELD(debit_paise), FIELD(credit_paise),
             FIELD_OPTIONAL(description), FIELD(line_order), FIELD_OPTIONAL(cost_centre_id))

struct VoucherInventoryLine {
  std::string id;
  std::string item_id;
  Quantity quantity_scaled;
  Money rate_paise;
  Money discount_paise;
  bool rate_is_inclusive = false;
  Money amount_paise;
  int64_t line_order = 0;
  std::string godown_id;
  std::optional<std::string> batch_id;
};
KORVA_RECORD(VoucherInventoryLine, FIELD(id), FIELD(item_id), FIELD(quantity_scaled), FIELD(rate_paise),
             FIELD(discount_paise), FIELD(rate_is_inclusive), FIELD(amount_paise), FIELD(line_order),
             FIELD(godown_id), FIELD_OPTIONAL(batch_id))

struct InventoryMovement {
  std::string id;
  std::string item_id;
  std::string movement_type;
  Quantity quantity_scaled;
  std::string movement_date;
  std::optional<std::string> reference;
  std::string godown_id;
  std::optional<std::string> batch_id;
  std::optional<std::string> inventory_line_id;  // the voucher's line whose stock this is
};
KORVA_RECORD(InventoryMovement, FIELD(id), FIELD(item_id), FIELD(movement_type), FIELD(quantity_scaled),
             FIELD(movement_date), FIELD_OPTIONAL(reference), FIELD(godown_id), FIELD_OPTIONAL(batch_id),
             FIELD_OPTIONAL(inventory_line_id))

// The 23 header members, read from a vouchers row by column name. The row's
// company, Team Mode columns and posted_at are not part of it.
struct VoucherHeader {
  std::string id;
  std::string financial_year_id;
  VoucherType voucher_type = VoucherType::Journal;
  std::string voucher_number;
  std::string voucher_date;
  std::optional<std::string> reference_number;
  std::optional<std::string> reference_date;
  std::optional<std::string> narration;
  VoucherSource source = VoucherSource::Manual;
  VoucherStatus status = VoucherStatus::Posted;
  std::optional<std::string> place_of_supply;
  std::optional<std::string> buyer_order_number;
  std::optional<std::string> buyer_order_date;
  std::optional<std::string> delivery_note_number;
  std::optional<std::string> dispatch_doc_number;
  std::optional<std::string> dispatched_through;
  std::optional<std::string> destination;
  std::optional<std::string> payment_terms;
  std::optional<std::string> delivery_terms;
  std::optional<std::string> other_reference;
  std::string created_at;
  std::string updated_at;
  int64_t version = 1;
};
KORVA_RECORD(VoucherHeader, FIELD(id), FIELD(financial_year_id), FIELD(voucher_type), FIELD(voucher_number),
             FIELD(voucher_date), FIELD_OPTIONAL(reference_number), FIELD_OPTIONAL(reference_date),
             FIELD_OPTIONAL(narration), FIELD(source), FIELD(status), FIELD_OPTIONAL(place_of_supply),
             FIELD_OPTIONAL(buyer_order_number), FIELD_OPTIONAL(buyer_order_date),
             FIELD_OPTIONAL(delivery_note_number), FIELD_OPTIONAL(dispatch_doc_number),
             FIELD_OPTIONAL(dispatched_through), FIELD_OPTIONAL(destination), FIELD_OPTIONAL(payment_terms),
             FIELD_OPTIONAL(delivery_terms), FIELD_OPTIONAL(other_reference), FIELD(created_at), FIELD(updated_at),
             FIELD(version))

// Entries and inventory lines in line order, movements in insertion order.
struct Voucher {
  VoucherHeader header;
  std::vector<VoucherEntry> entries;
  std::vector<VoucherInventoryLine> inventory_lines;
  std::vector<InventoryMovement> movements;
};
KORVA_RECORD(Voucher, FIELD_FLATTEN(header), FIELD(entries), FIELD(inventory_lines), FIELD(movements))

}  // namespace korva
