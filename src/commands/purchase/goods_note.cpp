/*
 * Creates, lists and reads delivery and receipt notes along one shared path. A NoteKind constant
 * carries what differs between the two sides, and create_note runs the same steps for both: scope,
 * checks and voucher draft, posting, header row, line rows, then a read back through the loader
 * that the get commands use too. The note's rows take the posted voucher's id and number, so the
 * posting has to come first. The connection passed in holds the notes and vouchers; the
 * negative-stock switch is read through the master connection.
 */
#include "commands/purchase/goods_note.h"
#include "commands/purchase/register.h"

#include "auth/company_gate.h"
#include "commands/vouchers/document_gate.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"
#include "engine/invoice_pricing.h"

namespace korva {

namespace {

using delivery_receipt::NoteLineInput;

constexpr std::string_view kAllowNegativeStock = "SELECT allow_negative_stock FROM companies WHERE id = ?1";

// How the two note kinds differ; everything else is told once.
struct NoteKind {
  // Read only at registration, for the POST grant; create_note and its checks never look at it.
  Module module;
  VoucherType voucher_type;
  std::string_view movement_type;
  bool follows_negative_stock;  // a receipt only brings stock in
  PartyType party_type;  // besides a party of both types
  std::string_view wrong_party;
  std::string_view no_lines;
  // One call site binds each statement for both kinds, so the two texts must keep the same
  // parameter order. In the header's, ?10 fills created_at and updated_at alike.
  std::string_view insert_note;
  std::string_view insert_line;
};

// Filled by position: the values must follow NoteKind's member order. Neighbours such as
// wrong_party and no_lines share a type, so a swap would compile and show the wrong message.
constexpr NoteKind kDelivery{
    Module::Sales,
    VoucherType::DeliveryNote,
    "SALE_OUT",
    true,
    PartyType::Customer,
    "Selected ledger is not a Customer/Both party",
    "Delivery note must have at least one line",
    "INSERT INTO delivery_notes (id, company_id, financial_year_id, voucher_id, delivery_note_number,"
    " delivery_date, customer_ledger_id, place_of_supply, narration, status, created_at, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'ACTIVE', ?10, ?10)",
    "INSERT INTO delivery_note_lines (id, delivery_note_id, item_id, quantity_scaled, rate_paise, line_order)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
};

constexpr NoteKind kReceipt{
    Module::Purchase,
    VoucherType::ReceiptNote,
    "PURCHASE_IN",
    false,
    PartyType::Supplier,
    "Selected ledger is not a Supplier/Both party",
    "Receipt note must have at least one line",
    "INSERT INTO receipt_notes (id, company_id, financial_year_id, voucher_id, receipt_note_number,"
    " receipt_date, supplier_ledger_id, place_of_supply, narration, status, created_at, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'ACTIVE', ?10, ?10)",
    "INSERT INTO receipt_note_lines (id, receipt_note_id, item_id, quantity_scaled, rate_paise, line_order)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
};

constexpr std::string_view kDeliveryNote = "SELECT * FROM delivery_notes WHERE id = ?1";
// line_order is numbered from 0 in input order by create_note, so this sort gives the lines back
// as they were sent.
constexpr std::string_view kDeliveryNoteLines =
    "SELECT * FROM delivery_note_lines WHERE delivery_note_id = ?1 ORDER BY line_order";
constexpr std::string_view kReceiptNote = "SELECT * FROM receipt_notes WHERE id = ?1";
constexpr std::string_view kReceiptNoteLines =
    "SELECT * FROM receipt_note_lines WHERE receipt_note_id = ?1 ORDER BY line_order";
// Newest date first, the higher number first within a date; numbers are the
// vouchers', unique in the company file.
constexpr std::string_view kDeliveryNotes =
    "SELECT * FROM delivery_notes ORDER BY delivery_date DESC, delivery_note_number DESC";
constexpr std::string_view kReceiptNotes =
    "SELECT * FROM receipt_notes ORDER BY receipt_date DESC, receipt_note_number DESC";

// Either note's header as sent.
struct NoteHeader {
  // References into the caller's input, not copies, so that input must outlive the header. The
  // create functions hold it as their own parameter for the whole call to create_note.
  const std::string& financial_year_id;
  const std::string& date;
  const std::string& party_ledger_id;
  const std::optional<std::string>& place_of_supply;
  const std::optional<std::string>& narration;
  const std::vector<NoteLineInput>& lines;
};

// Off unless the switch reads as on: a failed read never lets stock go below
// zero.
Result<bool> company_allows_negative_stock(AppState& state, std::string_view company_id) {
  // The lambda turns a failed query into false instead of an error, so a delivery still goes on,
  // under the stricter rule. A stored 0 gives false, a nonzero value true.
  return with_master(state, [&](const db::Connection& master) -> Result<bool> {
    const auto allow = master.query_i64(kAllowNegativeStock, {company_id});
    return allow && *allow != 0;
  });
}

Status ensure_stock_tracked_goods(const db::Connection& conn, const std::string& item_id) {
  const ItemTaxInfo item = TRY(load_item_tax_info(conn, item_id));
  // Both conditions must hold: a goods item with tracking off is refused just like an item of
  // another type. An item that cannot be loaded has already left through TRY with its own error.
  if (item.item_type == ItemType::Goods && item.track_inventory) return {};
  return validation_error("Item " + item_id +
                          " is not a stock-tracked goods item \u2014 Delivery/Receipt Notes only apply to physical "
                          "stock movement");
}

// The checks before anything is written, in order, and the stock voucher:
// one movement per line in the company's system godown, no entries.
Result<VoucherDraft> note_voucher(const db::Connection& conn, const NoteKind& kind, const NoteHeader& note) {
  // Without this the loop below would not run for an empty note, and a voucher with no movement
  // would be drafted.
  if (note.lines.empty()) return validation_error(std::string(kind.no_lines));
  if (!party_trades_as(TRY(ledger_party_type(conn, note.party_ledger_id)), kind.party_type))
    return validation_error(std::string(kind.wrong_party));
  VoucherDraft d;
  d.financial_year_id = note.financial_year_id;
  d.voucher_type = kind.voucher_type;
  d.voucher_date = note.date;
  d.source = VoucherSource::Manual;
  // Posted at once: a note's input has no status field, so there is no draft form to choose.
  d.status = VoucherStatus::Posted;
  d.place_of_supply = note.place_of_supply;
  d.narration = note.narration;
  for (const NoteLineInput& line : note.lines) {
    // Zero and negative quantities both fall below Quantity(1). A rate of zero passes the next
    // check, which refuses negatives only.
    if (line.quantity_scaled < Quantity(1)) return validation_error("Quantity must be positive");
    if (line.rate_paise < Money(0)) return validation_error("Rate cannot be negative");
    TRY_OK(ensure_stock_tracked_goods(conn, line.item_id));
    // Lines are not merged: two lines of one item give two movements. The rate is left out here
    // and goes only into the note's line row.
    d.movements.push_back(
        {line.item_id, std::string(kind.movement_type), line.quantity_scaled, std::nullopt, std::nullopt, std::nullopt});
  }
  return d;
}

// Behind the binding's gate and in its transaction: the scope, the checks,
// the voucher, then the note's rows; the new note as `load` reads it.
template <class Detail>
Result<Detail> create_note(AppState& state, const db::Connection& conn, std::string_view company_id,
                           const NoteKind& kind, const NoteHeader& note,
                           Result<Detail> (*load)(const db::Connection&, std::string_view)) {
  const DocumentScope scope = TRY(read_document_scope(state, company_id, note.financial_year_id));
  PostingScope posting = document_posting_scope(scope);
  // Starts as allowed, and only a delivery replaces it with the company's switch. With the switch
  // at 0 a delivery posts with false, while a receipt keeps true and the switch is not read.
  posting.allow_negative_stock = true;
  if (kind.follows_negative_stock) posting.allow_negative_stock = TRY(company_allows_negative_stock(state, company_id));
  const VoucherDraft draft = TRY(note_voucher(conn, kind, note));
  const Voucher v = TRY(create_voucher(conn, posting, draft));
  // Made here because the header row, every line row and the final load need the same id.
  const std::string id = new_uuid_v4();
  // The note's number is the voucher's own, so a note has no counter of its own to keep in step.
  TRY(conn.execute(kind.insert_note, {id, company_id, note.financial_year_id, v.header.id, v.header.voucher_number,
                                      note.date, note.party_ledger_id, note.place_of_supply, note.narration,
                                      now_rfc3339()}));
  // Three lines are stored as 0, 1 and 2; the increment takes effect after the value is bound.
  int64_t line_order = 0;
  for (const NoteLineInput& l : note.lines)
    TRY(conn.execute(kind.insert_line, {new_uuid_v4(), id, l.item_id, l.quantity_scaled, l.rate_paise, line_order++}));
  // Read on the connection that wrote the rows, so they are visible before the transaction
  // commits, and the reply has the same shape as a later get.
  return load(conn, id);
}

Result<DeliveryNoteDetail> create_delivery_note(AppState& state, const db::Connection& conn,
                                                std::string_view company_id, NewDeliveryNoteInput input) {
  // The braces fill NoteHeader by position. Year, date and ledger id are all strings, so a wrong
  // order would compile. The loader passed last also fixes the template's Detail type.
  return create_note(state, conn, company_id, kDelivery,
                     {input.financial_year_id, input.delivery_date, input.customer_ledger_id, input.place_of_supply,
                      input.narration, input.lines},
                     &load_delivery_note);
}

Result<ReceiptNoteDetail> create_receipt_note(AppState& state, const db::Connection& conn,
                                              std::string_view company_id, NewReceiptNoteInput input) {
  return create_note(state, conn, company_id, kReceipt,
                     {input.financial_year_id, input.receipt_date, input.supplier_ledger_id, input.place_of_supply,
                      input.narration, input.lines},
                     &load_receipt_note);
}

Result<db::Rows<DeliveryNote>> query_delivery_notes(const db::Connection& conn, std::string_view) {
  return conn.query_rows<DeliveryNote>(kDeliveryNotes);
}
Result<db::Rows<ReceiptNote>> query_receipt_notes(const db::Connection& conn, std::string_view) {
  return conn.query_rows<ReceiptNote>(kReceiptNotes);
}

Result<DeliveryNoteDetail> get_delivery_note(const db::Connection& conn, std::string_view, const std::string& id) {
  return load_delivery_note(conn, id);
}
Result<ReceiptNoteDetail> get_receipt_note(const db::Connection& conn, std::string_view, const std::string& id) {
  return load_receipt_note(conn, id);
}

}  // namespace

Result<DeliveryNoteDetail> load_delivery_note(const db::Connection& conn, std::string_view id) {
  // A failed query leaves through TRY with its own error; a query that finds no row is no failure
  // and becomes NotFound below.
  auto note = TRY(conn.query_opt<DeliveryNote>(kDeliveryNote, {id}));
  if (!note) return not_found_error("Delivery note not found");
  DeliveryNoteDetail detail{std::move(*note), {}};
  detail.lines = TRY(conn.query_all<GoodsNoteLine>(kDeliveryNoteLines, {id}));
  return detail;
}

// Outside the unnamed namespace because the conversion of a receipt note loads the note through it
// as well.
Result<ReceiptNoteDetail> load_receipt_note(const db::Connection& conn, std::string_view id) {
  auto note = TRY(conn.query_opt<ReceiptNote>(kReceiptNote, {id}));
  if (!note) return not_found_error("Receipt note not found");
  ReceiptNoteDetail detail{std::move(*note), {}};
  detail.lines = TRY(conn.query_all<GoodsNoteLine>(kReceiptNoteLines, {id}));
  return detail;
}

void register_goods_note(Registry& registry) {
  // The creating commands need the POST grant of their side and are bound as writing, which puts
  // the posting and the note's rows in one transaction.
  bind_company_command(registry, "create_delivery_note", &create_delivery_note,
                       {.grant = Grant{kDelivery.module, Action::Post}, .writes = true});
  bind_company_command(registry, "create_receipt_note", &create_receipt_note,
                       {.grant = Grant{kReceipt.module, Action::Post}, .writes = true});
  const CompanyCommand sales_view{.grant = Grant{Module::Sales, Action::View}};
  const CompanyCommand purchase_view{.grant = Grant{Module::Purchase, Action::View}};
  bind_company_list(registry, "list_delivery_notes", &query_delivery_notes, sales_view);
  bind_company_list(registry, "list_receipt_notes", &query_receipt_notes, purchase_view);
  bind_company_command(registry, "get_delivery_note", &get_delivery_note, sales_view);
  bind_company_command(registry, "get_receipt_note", &get_receipt_note, purchase_view);
}

}  // namespace korva
