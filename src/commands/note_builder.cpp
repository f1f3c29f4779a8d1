/*
 * Turns the input of a credit or debit note into a balanced voucher draft plus its tax totals,
 * without storing anything. build_note checks the party and decides between inter-state and
 * intra-state tax, and build_note_lines prices the lines and collects the inventory lines and
 * stock movements. The two public builders then add the ledger entries, which mirror each other: a
 * credit note debits Sales and output tax and credits the customer, while a debit note debits the
 * supplier and credits Purchase and input tax. The party entry is the sum of the others, which is
 * what keeps the draft in balance.
 */
#include "commands/note_builder.h"

#include "engine/gst_line.h"

namespace korva {

namespace {

using credit_debit_note::NoteLineInput;

// Shared by the per-tax totals and the grand total, so the user sees the same message whichever
// sum is too large.
constexpr std::string_view kTotalTooLarge = "Voucher total is too large";

// The line checks in their order, then the line's amounts. The sales
// invoice builder keeps its own copy for its line record.
Result<GstLineAmounts> price_note_line(const db::Connection& conn, const NoteLineInput& line, bool inter_state,
                                       ItemTaxInfo& info) {
  // The checks that need only the input come before the item is read, so a bad number is refused
  // without a query. Zero is refused for the quantity but allowed for the rate and the discount.
  if (line.quantity_scaled <= Quantity(0)) return validation_error("Quantity must be positive");
  if (line.rate_paise < Money(0)) return validation_error("Rate cannot be negative");
  if (line.discount_paise < Money(0)) return validation_error("Discount cannot be negative");
  info = TRY(load_item_tax_info(conn, line.item_id));
  // The discount is held against the amount before it is taken off. A discount equal to the gross
  // passes; one paisa more is refused.
  const Money gross = TRY(line_gross(line.quantity_scaled, line.rate_paise));
  if (line.discount_paise > gross) return validation_error("Discount cannot exceed the line amount");
  return compute_gst_line(line.quantity_scaled, line.rate_paise, line.discount_paise, line.rate_is_inclusive,
                          applied_gst_rate(info), inter_state);
}

enum class Side { Debit, Credit };

// Exactly one side carries the amount and the other is zero. The notification hooks rely on this
// when they add debit and credit to get a note's amount.
VoucherEntryDraft entry(std::string ledger_id, Side side, Money amount) {
  return side == Side::Debit ? VoucherEntryDraft{std::move(ledger_id), amount, Money(0), std::nullopt, std::nullopt}
                             : VoucherEntryDraft{std::move(ledger_id), Money(0), amount, std::nullopt, std::nullopt};
}

// The three tax entries on one side, each only when above 0 and its ledger
// looked up only then.
Status tax_entries(const db::Connection& conn, std::vector<VoucherEntryDraft>& entries, Side side,
                   const NoteBuild& build, std::string_view prefix) {
  const std::pair<std::string_view, Money> taxes[] = {
      {"CGST", build.cgst_paise}, {"SGST", build.sgst_paise}, {"IGST", build.igst_paise}};
  for (const auto& [tax, amount] : taxes) {
    // An intra-state note has no IGST and an inter-state note no CGST or SGST, so this skip keeps
    // empty tax entries out of the voucher.
    if (amount <= Money(0)) continue;
    // The prefix and the tax make the ledger's name, such as "Output CGST" or "Input IGST", and
    // the system ledger has to exist under just that name.
    const std::string name = std::string(prefix) + " " + std::string(tax);
    entries.push_back(entry(TRY(system_ledger_id(conn, name)), side, amount));
  }
  return {};
}

// The header both notes share; the type is the caller's.
template <class Input>
VoucherDraft draft_header(const Input& input, std::string_view voucher_type) {
  VoucherDraft d;
  d.financial_year_id = input.financial_year_id;
  d.voucher_type = std::string(voucher_type);
  d.voucher_date = input.voucher_date;
  // The reference fields carry the original invoice's number and date, not the note's own.
  d.reference_number = input.original_invoice_reference;
  d.reference_date = input.original_invoice_date;
  d.narration = input.narration;
  d.source = "MANUAL";
  d.status = input.status;
  d.place_of_supply = input.place_of_supply;
  return d;
}

// Steps 1-3 of either note: the party, the state, the lines.
template <class Input>
Result<NoteBuild> build_note(const db::Connection& conn, std::string_view company_state, const Input& input,
                             const std::string& party_ledger_id, std::string_view own_party_type,
                             std::string_view party_refusal, std::string_view voucher_type,
                             std::string_view movement_type) {
  // The party type as stored, case and all.
  const std::string party_type = TRY(ledger_party_type(conn, party_ledger_id));
  // A party of both kinds is accepted for either note. The check comes before the lines are
  // priced, so a wrong party is reported ahead of any line error.
  if (party_type != own_party_type && party_type != "BOTH") return validation_error(std::string(party_refusal));
  // One place of supply applies to the whole note, so all its lines are taxed the same way.
  const bool inter_state = is_inter_state(company_state, input.place_of_supply);
  NoteLines lines = TRY(build_note_lines(conn, input.lines, inter_state, movement_type));
  // The draft's entries are still empty when this is returned. Each public builder adds them,
  // because the sides and ledgers differ by note type.
  NoteBuild build;
  build.draft = draft_header(input, voucher_type);
  build.draft.inventory_lines = std::move(lines.inventory_lines);
  build.draft.movements = std::move(lines.movements);
  build.taxable_paise = lines.taxable_paise;
  build.cgst_paise = lines.cgst_paise;
  build.sgst_paise = lines.sgst_paise;
  build.igst_paise = lines.igst_paise;
  return build;
}

}  // namespace

Result<Money> note_grand_total(const NoteBuild& build) {
  MoneySum sum;
  for (Money m : {build.taxable_paise, build.cgst_paise, build.sgst_paise, build.igst_paise}) sum += m;
  return sum.total(kTotalTooLarge);
}

Result<NoteLines> build_note_lines(const db::Connection& conn, const std::vector<NoteLineInput>& lines,
                                   bool inter_state, std::string_view movement_type) {
  if (lines.empty()) return validation_error("Note must have at least one line");
  NoteLines out;
  // Each tax is summed from the lines' own amounts and not worked out again from the total taxable
  // value, so the totals agree with the lines.
  MoneySum taxable, cgst, sgst, igst;
  for (const NoteLineInput& line : lines) {
    // Filled by price_note_line, and read below only after that call has succeeded.
    ItemTaxInfo info;
    const GstLineAmounts amounts = TRY(price_note_line(conn, line, inter_state, info));
    taxable += amounts.taxable;
    cgst += amounts.split.cgst;
    sgst += amounts.split.sgst;
    igst += amounts.split.igst;
    // No godown or batch: the engine puts the company's default godown in.
    out.inventory_lines.push_back({line.item_id, line.quantity_scaled, line.rate_paise, line.discount_paise,
                                   applied_gst_rate(info), line.rate_is_inclusive, std::nullopt, std::nullopt});
    // A note line was never delivered separately: every tracked good moves.
    if (info.item_type == "GOODS" && info.track_inventory)
      out.movements.push_back({line.item_id, std::string(movement_type), line.quantity_scaled, std::nullopt,
                               std::nullopt, std::nullopt});
  }
  // Every sum is checked here by itself, but the four together can still be too large, which
  // note_grand_total checks again.
  out.taxable_paise = TRY(taxable.total(kTotalTooLarge));
  out.cgst_paise = TRY(cgst.total(kTotalTooLarge));
  out.sgst_paise = TRY(sgst.total(kTotalTooLarge));
  out.igst_paise = TRY(igst.total(kTotalTooLarge));
  return out;
}

Result<NoteBuild> build_credit_note_voucher(const db::Connection& conn, std::string_view company_state,
                                            const NewCreditNoteInput& input) {
  NoteBuild build = TRY(build_note(conn, company_state, input, input.customer_ledger_id, "CUSTOMER",
                                   "Selected ledger is not a Customer/Both party", "CREDIT_NOTE", "SALES_RETURN_IN"));
  // The total is taken before any ledger is looked up. With taxable 100000, CGST 9000 and SGST
  // 9000 paise, the debits below are those three amounts and the customer is credited 118000.
  const Money total = TRY(note_grand_total(build));
  auto& entries = build.draft.entries;
  entries.push_back(entry(TRY(system_ledger_id(conn, "Sales")), Side::Debit, build.taxable_paise));
  TRY_OK(tax_entries(conn, entries, Side::Debit, build, "Output"));
  entries.push_back(entry(input.customer_ledger_id, Side::Credit, total));
  return build;
}

Result<NoteBuild> build_debit_note_voucher(const db::Connection& conn, std::string_view company_state,
                                           const NewDebitNoteInput& input) {
  NoteBuild build = TRY(build_note(conn, company_state, input, input.supplier_ledger_id, "SUPPLIER",
                                   "Selected ledger is not a Supplier/Both party", "DEBIT_NOTE", "PURCHASE_RETURN_OUT"));
  const Money total = TRY(note_grand_total(build));
  auto& entries = build.draft.entries;
  // The supplier's entry comes first here, while the credit note puts its party last. With a total
  // of 118000 paise the supplier is debited that, against credits of 100000, 9000 and 9000.
  entries.push_back(entry(input.supplier_ledger_id, Side::Debit, total));
  entries.push_back(entry(TRY(system_ledger_id(conn, "Purchase")), Side::Credit, build.taxable_paise));
  TRY_OK(tax_entries(conn, entries, Side::Credit, build, "Input"));
  return build;
}

}  // namespace korva
