#include "commands/printing/printable_document.h"
#include "commands/printing/register.h"

#include <algorithm>

#include "auth/access.h"
#include "auth/company_gate.h"
#include "commands/companies/company_images.h"
#include "commands/masters/ledger.h"
#include "commands/purchase/purchase_order.h"
#include "commands/sales/quotation.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/text.h"
#include "db/queries_masters.h"
#include "dispatch/command_binding.h"
#include "engine/billing.h"
#include "engine/gst_line.h"
#include "engine/voucher_store.h"

namespace korva {

namespace {

constexpr std::string_view kTotalTooLarge = "Document total is too large";

constexpr std::string_view kPartyType = "SELECT party_type FROM ledgers WHERE id = ?1";
constexpr std::string_view kCostCentreName = "SELECT name FROM cost_centres WHERE id = ?1";
// A voucher has at most one freight charge.
constexpr std::string_view kFreight =
    "SELECT amount_paise, CASE WHEN taxable = 1 THEN COALESCE(gst_rate_basis_points, 0) ELSE 0 END,"
    " cgst_paise, sgst_paise, igst_paise, sac_code, taxable <> 0"
    " FROM voucher_charges WHERE voucher_id=?1 AND charge_type='FREIGHT'";
// A voucher opens at most one bill; the order only makes the answer certain.
constexpr std::string_view kOpenedBill =
    "SELECT id, due_date FROM bill_allocations WHERE source_voucher_id = ?1 AND reference_type = 'NEW_REF'"
    " ORDER BY created_at, id LIMIT 1";

// The note a delivery- or receipt-note voucher was made from, and its lines.
// Two fixed pairs of statements: no table name is ever put together.
struct NoteTables {
  std::string_view note_of_voucher;
  std::string_view lines_of_note;
};
constexpr NoteTables kDeliveryNote{
    "SELECT id FROM delivery_notes WHERE voucher_id = ?1 ORDER BY created_at, id LIMIT 1",
    "SELECT item_id, quantity_scaled, rate_paise FROM delivery_note_lines WHERE delivery_note_id = ?1"
    " ORDER BY line_order, id"};
constexpr NoteTables kReceiptNote{
    "SELECT id FROM receipt_notes WHERE voucher_id = ?1 ORDER BY created_at, id LIMIT 1",
    "SELECT item_id, quantity_scaled, rate_paise FROM receipt_note_lines WHERE receipt_note_id = ?1"
    " ORDER BY line_order, id"};


struct DocumentKind {
  PrintedDocumentType document_type;
  std::string_view title;
};

// A stored voucher type, read once; none for a text no type is named (it
// prints as a plain voucher that no module guards).
std::optional<VoucherType> stored_voucher_type(std::string_view text) {
  return codec::enum_from_name<VoucherType>(text);
}

DocumentKind document_kind(std::optional<VoucherType> type) {
  using T = PrintedDocumentType;
  if (!type) return {T::Other, "Voucher"};
  switch (*type) {
    case VoucherType::Sales: return {T::SalesInvoice, "Tax Invoice"};
    case VoucherType::Purchase: return {T::PurchaseInvoice, "Purchase Invoice"};
    case VoucherType::CreditNote: return {T::CreditNote, "Credit Note"};
    case VoucherType::DebitNote: return {T::DebitNote, "Debit Note"};
    case VoucherType::DeliveryNote: return {T::DeliveryNote, "Delivery Note"};
    case VoucherType::ReceiptNote: return {T::ReceiptNote, "Receipt Note"};
    case VoucherType::Receipt: return {T::Receipt, "Receipt Voucher"};
    case VoucherType::Payment: return {T::Payment, "Payment Voucher"};
    case VoucherType::Contra: return {T::Contra, "Contra Voucher"};
    case VoucherType::Journal: return {T::Journal, "Journal Voucher"};
    case VoucherType::StockJournal: return {T::Other, "Stock Journal"};
    case VoucherType::Opening: return {T::Other, "Year-end Carry"};
    case VoucherType::ManufacturingEntry: break;
  }
  return {T::Other, "Voucher"};
}

// The module whose VIEW reading a voucher of this type needs, as the
// voucher's own screens check it; none for the types no module guards.
std::optional<Module> voucher_view_module(std::optional<VoucherType> type) {
  if (!type) return std::nullopt;
  switch (*type) {
    case VoucherType::Sales:
    case VoucherType::DeliveryNote: return Module::Sales;
    case VoucherType::Purchase:
    case VoucherType::ReceiptNote: return Module::Purchase;
    case VoucherType::CreditNote: return Module::CreditNote;
    case VoucherType::DebitNote: return Module::DebitNote;
    case VoucherType::Receipt: return Module::Receipt;
    case VoucherType::Payment: return Module::Payment;
    case VoucherType::Contra: return Module::Contra;
    case VoucherType::Journal: return Module::Journal;
    case VoucherType::Opening:
    case VoucherType::StockJournal:
    case VoucherType::ManufacturingEntry: break;
  }
  return std::nullopt;
}


// What every document starts from: the letterhead, the company's file and
// its print settings with the default bank ledger laid over them.
struct PrintableCompanyContext {
  const db::Connection& conn;
  db::CompanyPrintHeaderRow header;
  PrintTemplateSettings settings;
};

// The default bank ledger's details replace all four stored bank fields
// (a null among them too) and switch the bank block on; a ledger that cannot
// be read leaves the stored settings as they are.
void apply_default_bank_ledger(const db::Connection& conn, const std::optional<std::string>& bank_ledger_id,
                               PrintTemplateSettings& settings) {
  if (!bank_ledger_id) return;
  auto bank = db::query_bank_ledger_details(conn, *bank_ledger_id);
  if (!bank) return;
  settings.bank_name = std::move(bank->first);
  settings.bank_account_number = std::move(bank->second);
  settings.bank_ifsc = std::move(bank->third);
  settings.bank_branch = std::move(bank->fourth);
  settings.show_bank_details = true;
}

// After the gate: the letterhead from the master file, the print settings
// from the company's.
Result<PrintableCompanyContext> load_printable_company(AppState& state, const db::Connection& conn,
                                                       std::string_view company_id) {
  auto header = TRY(with_master(state, [&](const db::Connection& master) {
    return db::query_company_print_header(master, company_id);
  }));
  PrintTemplateSettings settings = TRY(load_print_template_settings(conn, company_id));
  apply_default_bank_ledger(conn, header.default_bank_ledger_id, settings);
  return PrintableCompanyContext{conn, std::move(header), std::move(settings)};
}

PrintableCompany printable_company(const AppPaths& paths, const db::CompanyPrintHeaderRow& h) {
  DocumentImage logo = image_mime_and_base64(paths, h.logo_asset);
  DocumentImage signature = image_mime_and_base64(paths, h.signature_asset);
  return PrintableCompany{h.name,  h.address, h.state, h.gstin, h.pan, h.phone, h.email, std::move(logo.base64),
                          std::move(logo.mime), std::move(signature.base64), std::move(signature.mime)};
}

// A goods line priced by its source, described by the item as it is now.
Result<PrintableLine> printable_line(const db::Connection& conn, std::string_view item_id, Quantity quantity,
                                     Money rate, Money discount, Money taxable) {
  const db::PrintItemRow item = TRY(db::query_print_item(conn, item_id));
  return PrintableLine{item.name,     item.hsn_sac, quantity,
                       item.unit_code, rate,        discount,
                       taxable,        Rate(item.gst_rate_basis_points.value_or(0))};
}

struct NoteLine {
  std::string item_id;
  Quantity quantity;
  Money rate;
};

// The lines of the note a note voucher was made from: no discount, no GST
// rate, the taxable value quantity × rate rounded half up. No note, no lines.
Result<std::vector<PrintableLine>> note_lines_for_print(const db::Connection& conn, const NoteTables& tables,
                                                        std::string_view voucher_id) {
  const auto note_id = TRY(conn.query_opt(tables.note_of_voucher, {voucher_id}, [](const db::Row& r) { return r.text(0); }));
  if (!note_id) return std::vector<PrintableLine>{};
  const auto rows = TRY(conn.query_all(tables.lines_of_note, {*note_id}, [](const db::Row& r) -> Result<NoteLine> {
    return NoteLine{TRY(r.text(0)), Quantity(TRY(r.i64(1))), Money(TRY(r.i64(2)))};
  }));
  std::vector<PrintableLine> lines;
  lines.reserve(rows.size());
  for (const NoteLine& row : rows) {
    const db::TextOptTextText item = TRY(db::query_note_line_item(conn, row.item_id));
    const Money taxable = TRY(line_value(row.quantity, row.rate, kTotalTooLarge));
    lines.push_back(PrintableLine{item.first, item.second, row.quantity, item.third, row.rate, Money(0), taxable,
                                  Rate(0)});
  }
  return lines;
}

Result<std::vector<PrintableLine>> voucher_lines(const db::Connection& conn, const Voucher& voucher) {
  std::vector<PrintableLine> lines;
  if (voucher.inventory_lines.empty()) {
    const std::optional<VoucherType> type = voucher.header.voucher_type;
    if (type == VoucherType::DeliveryNote) return note_lines_for_print(conn, kDeliveryNote, voucher.header.id);
    if (type == VoucherType::ReceiptNote) return note_lines_for_print(conn, kReceiptNote, voucher.header.id);
    return lines;
  }
  for (const VoucherInventoryLine& l : voucher.inventory_lines)
    lines.push_back(
        TRY(printable_line(conn, l.item_id, l.quantity_scaled, l.rate_paise, l.discount_paise, l.amount_paise)));
  return lines;
}

// The given party as it is, else the first entry's ledger (in line order)
// that is a customer or supplier; an entry whose ledger cannot be read is
// passed over.
std::optional<std::string> voucher_party_id(const db::Connection& conn, const Voucher& voucher,
                                            const std::optional<std::string>& given) {
  if (given) return given;
  for (const VoucherEntry& e : voucher.entries) {
    auto type = conn.query_opt(kPartyType, {e.ledger_id}, [](const db::Row& r) { return r.opt_text(0); });
    if (!type || !*type || !**type) continue;
    const std::optional<PartyType> party = codec::enum_from_name<PartyType>(***type);
    if (party && *party != PartyType::None) return e.ledger_id;
  }
  return std::nullopt;
}

std::optional<std::string> credit_period(const db::Connection& conn, const std::optional<std::string>& party_id) {
  if (!party_id) return std::nullopt;
  auto days = db::query_ledger_credit_days(conn, *party_id);
  if (!days || !*days) return std::nullopt;
  return std::to_string(**days) + " Days";
}

std::vector<PrintableEntry> printable_entries(const db::Connection& conn, const Voucher& voucher) {
  std::vector<PrintableEntry> entries;
  entries.reserve(voucher.entries.size());
  for (const VoucherEntry& e : voucher.entries) {
    std::optional<std::string> cost_centre;
    if (e.cost_centre_id) {
      auto name = conn.query_opt(kCostCentreName, {*e.cost_centre_id}, [](const db::Row& r) { return r.text(0); });
      if (name) cost_centre = std::move(*name);
    }
    entries.push_back(PrintableEntry{e.ledger_name, e.debit_paise, e.credit_paise, std::move(cost_centre)});
  }
  return entries;
}

// The bill the voucher opened: its due date, and what is still outstanding
// on it (none when that cannot be worked out).
struct OpenedBill {
  std::optional<std::string> due_date;
  std::optional<Money> balance_due;
};

Result<OpenedBill> opened_bill(const db::Connection& conn, std::string_view voucher_id) {
  struct Row {
    std::string id;
    std::optional<std::string> due_date;
  };
  const auto bill = TRY(conn.query_opt(kOpenedBill, {voucher_id}, [](const db::Row& r) -> Result<Row> {
    return Row{TRY(r.text(0)), TRY(r.opt_text(1))};
  }));
  if (!bill) return OpenedBill{};
  auto outstanding = bill_outstanding_paise(conn, bill->id);
  return OpenedBill{bill->due_date, outstanding ? std::optional<Money>(*outstanding) : std::nullopt};
}

// The voucher's freight charge; all zero without one.
Result<DocumentFreight> voucher_freight(const db::Connection& conn, std::string_view voucher_id) {
  auto charge = TRY(conn.query_opt(kFreight, {voucher_id}, [](const db::Row& r) -> Result<DocumentFreight> {
    DocumentFreight f{Money(TRY(r.i64(0))), Money(0), TRY(r.text(5)), Rate(TRY(r.i64(1))),
                      Money(TRY(r.i64(2))), Money(TRY(r.i64(3))), Money(TRY(r.i64(4))), TRY(r.i64(6)) != 0};
    MoneySum gst;
    gst += f.cgst_paise;
    gst += f.sgst_paise;
    gst += f.igst_paise;
    f.gst_paise = TRY(gst.total(kTotalTooLarge));
    return f;
  }));
  return charge.value_or(DocumentFreight{});
}

// A quotation or order: totals as stored, no entries, no round-off, no bill.
PrintableTotals stored_totals(Money taxable, Money discount, Money cgst, Money sgst, Money igst, Money grand) {
  return PrintableTotals{taxable, discount, cgst, sgst, igst, grand, grand, Money(0), Money(0), Money(0)};
}

// What the preview and the PDF both print beyond the stored figures: each
// line's tax, the tax summary by HSN/SAC and rate with its total, and the rows
// of the totals table in their order. Optional rows appear only when they
// change something: freight and taxes above zero; the round-off pair only
// when there was rounding; the advance pair only when the invoice itself
// applied an advance.
Status finish_document(PrintableDocument& doc, const DocumentFreight& freight = {}) {
  // Lines are split as the document's tax was booked, so their columns agree
  // with its totals; an untaxed document keeps the place-of-supply reading.
  const PrintableTotals& booked = doc.totals;
  if (booked.igst_paise > Money(0))
    doc.interstate = true;
  else if (booked.cgst_paise > Money(0) || booked.sgst_paise > Money(0))
    doc.interstate = false;
  struct Sums {
    MoneySum taxable, cgst, sgst, igst;
  };
  std::vector<Sums> sums;
  Sums all, lines;
  // Into the row of its code and rate (made where the pair first appears)
  // and the total.
  auto add = [&](const std::optional<std::string>& hsn_sac, Rate rate, Money taxable, const GstSplit& split) {
    auto same = [&](const PrintableTaxRow& r) { return r.hsn_sac == hsn_sac && r.gst_rate_basis_points == rate; };
    auto found = std::find_if(doc.tax_summary.begin(), doc.tax_summary.end(), same);
    if (found == doc.tax_summary.end()) {
      doc.tax_summary.push_back(PrintableTaxRow{hsn_sac, rate, {}, {}, {}, {}});
      sums.emplace_back();
      found = doc.tax_summary.end() - 1;
    }
    for (Sums* s : {&sums[static_cast<size_t>(found - doc.tax_summary.begin())], &all}) {
      s->taxable += taxable;
      s->cgst += split.cgst;
      s->sgst += split.sgst;
      s->igst += split.igst;
    }
  };
  for (PrintableLine& line : doc.lines) {
    const Money gst = TRY(line_gst(line.taxable_paise, line.gst_rate_basis_points, kTotalTooLarge));
    const GstSplit split = split_gst(gst, doc.interstate);
    line.cgst_paise = split.cgst;
    line.sgst_paise = split.sgst;
    line.igst_paise = split.igst;
    add(line.hsn_sac, line.gst_rate_basis_points, line.taxable_paise, split);
    lines.taxable += line.taxable_paise;
    lines.cgst += split.cgst;
    lines.sgst += split.sgst;
    lines.igst += split.igst;
  }
  // A taxed freight is a supply of its own under its SAC, at its own rate
  // and with its tax as booked; one charged without GST is no taxable supply.
  if (freight.amount_paise != Money(0) && freight.taxable)
    add(freight.sac_code, freight.gst_rate_basis_points, freight.amount_paise,
        GstSplit{freight.cgst_paise, freight.sgst_paise, freight.igst_paise});
  auto fill = [](PrintableTaxRow& row, const Sums& s) -> Status {
    row.taxable_paise = TRY(s.taxable.total(kTotalTooLarge));
    row.cgst_paise = TRY(s.cgst.total(kTotalTooLarge));
    row.sgst_paise = TRY(s.sgst.total(kTotalTooLarge));
    row.igst_paise = TRY(s.igst.total(kTotalTooLarge));
    return {};
  };
  for (size_t i = 0; i < sums.size(); ++i) TRY_OK(fill(doc.tax_summary[i], sums[i]));
  TRY_OK(fill(doc.tax_summary_total, all));
  TRY_OK(fill(doc.lines_total, lines));

  // Each amount once: the goods' taxable value and taxes are the totals less
  // the freight's share of them (a freight without GST is in no taxable value).
  const PrintableTotals& t = doc.totals;
  std::vector<PrintableSummaryRow>& rows = doc.summary_rows;
  const Money taxed_freight = freight.taxable ? freight.amount_paise : Money(0);
  rows.push_back({"Taxable Amount", TRY(checked_sub(t.taxable_paise, taxed_freight, kTotalTooLarge))});
  for (const auto& [label, amount] :
       {std::pair<const char*, Money>{"Shipping / Freight", t.shipping_freight_paise},
        {"Shipping GST", t.shipping_gst_paise},
        {"CGST Amount", TRY(checked_sub(t.cgst_paise, freight.cgst_paise, kTotalTooLarge))},
        {"SGST Amount", TRY(checked_sub(t.sgst_paise, freight.sgst_paise, kTotalTooLarge))},
        {"IGST Amount", TRY(checked_sub(t.igst_paise, freight.igst_paise, kTotalTooLarge))}})
    if (amount > Money(0)) rows.push_back({label, amount});
  if (t.round_off_paise != Money(0)) {
    rows.push_back({"Amount Before Round Off", t.amount_before_round_off_paise});
    rows.push_back({"Round Off", t.round_off_paise});
  }
  rows.push_back({"Grand Total", t.grand_total_paise, true});
  if (doc.advance_applied_paise && *doc.advance_applied_paise > Money(0)) {
    rows.push_back({"Advance Applied", *doc.advance_applied_paise});
    rows.push_back({"Balance Due", TRY(checked_sub(t.grand_total_paise, *doc.advance_applied_paise, kTotalTooLarge))});
  }
  return {};
}

PrintableDocument company_document(const PrintableCompanyContext& company, const AppPaths& paths) {
  PrintableDocument doc;
  doc.company = printable_company(paths, company.header);
  doc.settings = company.settings;
  return doc;
}

// What a quotation or an order prints of itself; every voucher field it
// lacks (references, dispatch, credit period, entries, bill) stays null or
// empty.
struct StoredDocument {
  PrintedDocumentType type;
  std::string_view title;
  std::string number, date, status;
  std::optional<std::string> due_date, place_of_supply, narration, terms;
  db::PrintableParty party;
  std::vector<PrintableLine> lines;
  PrintableTotals totals;
};

Result<PrintableDocument> stored_document(const PrintableCompanyContext& company, const AppPaths& paths,
                                          StoredDocument s) {
  PrintableDocument doc = company_document(company, paths);
  doc.voucher_type = codec::enum_name(s.type);
  doc.document_type = codec::enum_name(s.type);
  doc.document_title = s.title;
  doc.document_number = std::move(s.number);
  doc.document_date = std::move(s.date);
  doc.status = std::move(s.status);
  doc.due_date = std::move(s.due_date);
  doc.interstate = is_interstate(company.header.state, s.place_of_supply);
  doc.place_of_supply = std::move(s.place_of_supply);
  doc.party = std::move(s.party);
  doc.lines = std::move(s.lines);
  doc.totals = s.totals;
  doc.narration = std::move(s.narration);
  doc.document_terms = std::move(s.terms);
  TRY_OK(finish_document(doc));
  return doc;
}

}  // namespace

// ---- shared pieces ----

DocumentImage image_mime_and_base64(const AppPaths& paths, const std::optional<std::string>& asset_name) {
  if (!asset_name) return {};
  const auto bytes = read_company_asset(paths, *asset_name);
  if (!bytes) return {};
  const size_t dot = asset_name->rfind('.');
  const std::string ext =
      ascii_upper(dot == std::string::npos ? std::string_view(*asset_name) : std::string_view(*asset_name).substr(dot + 1));
  std::string mime = "image/png";
  if (ext == "JPG" || ext == "JPEG") mime = "image/jpeg";
  if (ext == "WEBP") mime = "image/webp";
  return DocumentImage{base64_encode(*bytes), std::move(mime)};
}

bool is_interstate(const std::optional<std::string>& company_state, const std::optional<std::string>& place_of_supply) {
  // A stored document without either is not known to cross states; the rule itself is the engine's.
  return company_state && place_of_supply && is_inter_state(*company_state, *place_of_supply);
}

Result<PrintableTotals> voucher_totals(const Voucher& voucher, DocumentFreight freight) {
  MoneySum cgst, sgst, igst, debits, credits, discount;
  std::optional<Money> round_off;
  const VoucherType type = voucher.header.voucher_type;
  for (const VoucherEntry& e : voucher.entries) {
    debits += e.debit_paise;
    credits += e.credit_paise;
    const std::string name = ascii_upper(e.ledger_name);
    const Money larger = std::max(e.debit_paise, e.credit_paise);
    if (name.find("CGST") != std::string::npos)
      cgst += larger;
    else if (name.find("SGST") != std::string::npos)
      sgst += larger;
    else if (name.find("IGST") != std::string::npos)
      igst += larger;
    // The first "Round Off" entry only, and only on the rounded types: what
    // rounding added to a sale is credited, to a purchase or a credit note
    // (the customer's credit) debited.
    if (!round_off && name == "ROUND OFF") {
      if (type == VoucherType::Sales)
        round_off = TRY(checked_sub(e.credit_paise, e.debit_paise, kTotalTooLarge));
      else if (type == VoucherType::Purchase || type == VoucherType::CreditNote)
        round_off = TRY(checked_sub(e.debit_paise, e.credit_paise, kTotalTooLarge));
      else
        round_off = Money(0);
    }
  }
  for (const VoucherInventoryLine& l : voucher.inventory_lines) discount += l.discount_paise;

  PrintableTotals t;
  t.cgst_paise = TRY(cgst.total(kTotalTooLarge));
  t.sgst_paise = TRY(sgst.total(kTotalTooLarge));
  t.igst_paise = TRY(igst.total(kTotalTooLarge));
  t.round_off_paise = round_off.value_or(Money(0));
  // The total is what the party owes or is owed. A round-off that lowers the
  // total is booked on the party's side of the voucher, so that side exceeds
  // the party's amount by it; one that raises the total sits on the other side.
  const Money larger_side = std::max(TRY(debits.total(kTotalTooLarge)), TRY(credits.total(kTotalTooLarge)));
  t.grand_total_paise = TRY(checked_add(larger_side, std::min(t.round_off_paise, Money(0)), kTotalTooLarge));
  t.discount_paise = TRY(discount.total(kTotalTooLarge));
  t.amount_before_round_off_paise = TRY(checked_sub(t.grand_total_paise, t.round_off_paise, kTotalTooLarge));
  MoneySum taxable;
  taxable += t.grand_total_paise;
  taxable -= t.round_off_paise;
  taxable -= t.cgst_paise;
  taxable -= t.sgst_paise;
  taxable -= t.igst_paise;
  if (!freight.taxable) taxable -= freight.amount_paise;
  t.taxable_paise = TRY(taxable.total(kTotalTooLarge));
  t.shipping_freight_paise = freight.amount_paise;
  t.shipping_gst_paise = freight.gst_paise;
  return t;
}

// ---- commands ----

Result<std::optional<Grant>> printable_voucher_grant(const db::Connection& conn, std::string_view voucher_id) {
  const auto type =
      TRY(conn.query_opt("SELECT voucher_type FROM vouchers WHERE id = ?1", {voucher_id},
                         [](const db::Row& r) { return r.text(0); }));
  if (!type) return std::optional<Grant>();  // the operation answers for an unknown voucher
  const auto module = voucher_view_module(stored_voucher_type(*type));
  if (!module) return std::optional<Grant>();
  return Grant{*module, Action::View};
}

Result<PrintableDocument> get_printable_document(AppState& state, const db::Connection& conn,
                                                 std::string_view company_id, const std::string& voucher_id,
                                                 const std::optional<std::string>& party_ledger_id) {
  PrintableCompanyContext company = TRY(load_printable_company(state, conn, company_id));
  // Another company's voucher is never found: its file does not hold it.
  const Voucher voucher = TRY(db::message_if_no_rows(load_voucher(conn, voucher_id),
                                                      [] { return AppError::not_found("Voucher not found"); }));
  const VoucherHeader& h = voucher.header;

  const std::optional<std::string> party_id = voucher_party_id(conn, voucher, party_ledger_id);
  std::optional<db::PrintableParty> party;
  if (party_id) party = TRY(db::query_party_address(conn, *party_id));
  std::vector<PrintableLine> lines = TRY(voucher_lines(conn, voucher));
  const DocumentFreight freight = TRY(voucher_freight(conn, h.id));
  const PrintableTotals totals = TRY(voucher_totals(voucher, freight));
  OpenedBill bill = TRY(opened_bill(conn, h.id));

  PrintableDocument doc = company_document(company, state.paths);
  const std::optional<VoucherType> type = h.voucher_type;
  const DocumentKind kind = document_kind(type);
  doc.voucher_type = codec::enum_name(h.voucher_type);
  doc.document_type = codec::enum_name(kind.document_type);
  doc.document_title = kind.title;
  doc.document_number = h.voucher_number;
  doc.document_date = h.voucher_date;
  doc.status = codec::enum_name(h.status);
  doc.reference_number = h.reference_number;
  doc.reference_date = h.reference_date;
  doc.buyer_order_number = h.buyer_order_number;
  doc.buyer_order_date = h.buyer_order_date;
  doc.delivery_note_number = h.delivery_note_number;
  doc.dispatch_doc_number = h.dispatch_doc_number;
  doc.dispatched_through = h.dispatched_through;
  doc.destination = h.destination;
  doc.payment_terms = h.payment_terms;
  doc.credit_period = credit_period(conn, party_id);
  doc.due_date = std::move(bill.due_date);
  doc.delivery_terms = h.delivery_terms;
  doc.other_reference = h.other_reference;
  doc.place_of_supply = h.place_of_supply;
  doc.interstate = is_interstate(company.header.state, h.place_of_supply);
  doc.party = std::move(party);
  doc.lines = std::move(lines);
  doc.entries = printable_entries(conn, voucher);
  doc.totals = totals;
  doc.balance_due_paise = bill.balance_due;
  if (type == VoucherType::Sales) {
    const Money advance = TRY(advance_applied_on_invoice(conn, h.id));
    if (advance > Money(0)) doc.advance_applied_paise = advance;
  }
  doc.narration = h.narration;
  TRY_OK(finish_document(doc, freight));
  return doc;
}

Result<PrintableDocument> get_quotation_printable_document(AppState& state, const db::Connection& conn,
                                                           std::string_view company_id,
                                                           const std::string& quotation_id) {
  PrintableCompanyContext company = TRY(load_printable_company(state, conn, company_id));
  const QuotationDetail detail = TRY(load_quotation(conn, quotation_id));
  const Quotation& q = detail.quotation;
  db::PrintableParty party = TRY(db::query_party_address(conn, q.customer_ledger_id));
  std::vector<PrintableLine> lines;
  MoneySum discount;
  for (const QuotationLine& l : detail.lines) {
    lines.push_back(
        TRY(printable_line(conn, l.item_id, l.quantity_scaled, l.rate_paise, l.discount_paise, l.taxable_paise)));
    discount += l.discount_paise;
  }

  const Money discount_total = TRY(discount.total(kTotalTooLarge));
  // Exactly these eight capitals; any other spelling is a quotation.
  const bool proforma = codec::enum_from_name<QuotationMode>(q.document_mode) == QuotationMode::Proforma;
  const std::string_view title = proforma ? "Proforma Invoice" : "Quotation";
  return stored_document(company, state.paths,
                         {PrintedDocumentType::Quotation, title, q.quotation_number, q.quotation_date, q.status, q.valid_until,
                          q.place_of_supply, q.narration, q.terms, std::move(party), std::move(lines),
                          stored_totals(q.taxable_paise, discount_total, q.cgst_paise,
                                        q.sgst_paise, q.igst_paise, q.grand_total_paise)});
}

Result<PrintableDocument> get_purchase_order_printable_document(AppState& state, const db::Connection& conn,
                                                                std::string_view company_id,
                                                                const std::string& purchase_order_id) {
  PrintableCompanyContext company = TRY(load_printable_company(state, conn, company_id));
  const PurchaseOrderDetail detail = TRY(load_purchase_order(conn, purchase_order_id));
  const PurchaseOrder& o = detail.order;
  db::PrintableParty party = TRY(db::query_party_address(conn, o.supplier_ledger_id));
  std::vector<PrintableLine> lines;
  // The ordered quantity, however much has been received.
  for (const PurchaseOrderLine& l : detail.lines)
    lines.push_back(TRY(printable_line(conn, l.item_id, l.quantity_scaled, l.rate_paise, Money(0), l.taxable_paise)));

  return stored_document(company, state.paths,
                         {PrintedDocumentType::PurchaseOrder, "Purchase Order", o.order_number, o.order_date, o.status,
                          o.expected_delivery_date, o.place_of_supply, o.narration, o.terms, std::move(party),
                          std::move(lines),
                          stored_totals(o.taxable_paise, Money(0), o.cgst_paise, o.sgst_paise, o.igst_paise,
                                        o.grand_total_paise)});
}

namespace {

// Printing asks PRINT_PDF on the row, then the VIEW of the document's own
// module once the company's file is open.
const CompanyCommand kPrint{.grant = Grant{Module::PrintPdf, Action::View}};

Result<std::optional<Grant>> voucher_print_grant(const db::Connection& conn, std::string_view,
                                                 const std::string& voucher_id, const std::optional<std::string>&) {
  return printable_voucher_grant(conn, voucher_id);
}

Result<std::optional<Grant>> quotation_print_grant(const db::Connection&, std::string_view, const std::string&) {
  return Grant{Module::Sales, Action::View};
}

Result<std::optional<Grant>> purchase_order_print_grant(const db::Connection&, std::string_view, const std::string&) {
  return Grant{Module::Purchase, Action::View};
}

}  // namespace

void register_printable_document(Registry& registry) {
  bind_company_command(registry, "get_printable_document", &get_printable_document, kPrint, &voucher_print_grant);
  bind_company_command(registry, "get_quotation_printable_document", &get_quotation_printable_document, kPrint,
                       &quotation_print_grant);
  bind_company_command(registry, "get_purchase_order_printable_document", &get_purchase_order_printable_document,
                       kPrint, &purchase_order_print_grant);
}

}  // namespace korva
