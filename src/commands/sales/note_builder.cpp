/*
 * Turns a credit or debit note's input into a voucher draft with its tax totals, reading the
 * company's ledgers and items but writing nothing. Both builders start in build_note, which checks
 * the party, settles the place of supply and prices the lines into the draft. Each then adds its
 * ledger entries, which need those totals, and sets the status last. The first refusal ends the
 * build, and the half-filled draft is dropped with it.
 */
#include "commands/sales/note_builder.h"

#include "engine/place_of_supply.h"

namespace korva {

namespace {

using credit_debit_note::NoteLineInput;

constexpr std::string_view kTotalTooLarge = "Voucher total is too large";

// Steps 1-3 of either note: the party, the state, the lines.
template <class Input>
Result<NoteBuild> build_note(const db::Connection& conn, std::string_view company_state, const Input& input,
                             const std::string& party_ledger_id, PartyType own_party_type,
                             std::string_view party_refusal, VoucherType voucher_type,
                             std::string_view movement_type) {
  if (!party_trades_as(TRY(ledger_party_type(conn, party_ledger_id)), own_party_type))
    return validation_error(std::string(party_refusal));
  const std::string place_of_supply =
      TRY(place_of_supply_or_state(conn, company_state, party_ledger_id, input.place_of_supply));
  // Decides the kind of tax for the whole note: under GST a supply to another state bears IGST,
  // one within the state CGST and SGST.
  const bool inter_state = is_inter_state(company_state, place_of_supply);
  NoteBuild build;
  build.draft = draft_header(input, voucher_type, input.original_invoice_reference, input.original_invoice_date);
  // The draft keeps the place as resolved above, which is also the one the tax was chosen by, not
  // the text as sent.
  build.draft.place_of_supply = place_of_supply;
  const GstTotals totals = TRY(price_note_lines(conn, input.lines, inter_state, movement_type, build.draft));
  build.taxable_paise = totals.taxable;
  build.cgst_paise = totals.cgst;
  build.sgst_paise = totals.sgst;
  build.igst_paise = totals.igst;
  return build;
}

GstTotals taxes_of(const NoteBuild& build) {
  return {build.taxable_paise, build.cgst_paise, build.sgst_paise, build.igst_paise};
}

}  // namespace

namespace {

Result<Money> exact_total(const NoteBuild& build) {
  MoneySum sum;
  // The four parts are added first and the range is checked once on the sum, in total().
  for (Money m : {build.taxable_paise, build.cgst_paise, build.sgst_paise, build.igst_paise}) sum += m;
  return sum.total(kTotalTooLarge);
}

}  // namespace

Result<Money> note_grand_total(const NoteBuild& build) {
  // With parts of 100000, 9020 and 9020 paise the exact sum is 118040: a credit note gives 118000,
  // a debit note stays at 118040. The choice rests on the draft's voucher type, so the draft
  // header must be filled before this is called.
  const Money exact = TRY(exact_total(build));
  // A credit note is owed to the rupee, as the sales invoice it corrects is.
  return build.draft.voucher_type == VoucherType::CreditNote ? round_to_rupee(exact) : exact;
}

Result<GstTotals> price_note_lines(const db::Connection& conn, const std::vector<NoteLineInput>& lines,
                                   bool inter_state, std::string_view movement_type, VoucherDraft& draft) {
  if (lines.empty()) return validation_error("Note must have at least one line");
  // A note line was never delivered or received separately: every tracked good moves.
  LineSums sums;
  // Each line adds to both the draft and the sums. A refused line stops the loop with the earlier
  // ones already in `draft`, so the caller must discard it on an error.
  for (const DocumentLine& line : document_lines(lines))
    TRY_OK(add_document_line(conn, line, inter_state, movement_type, draft, sums));
  return totals_of(sums);
}

Result<NoteBuild> build_credit_note_voucher(const db::Connection& conn, std::string_view company_state,
                                            const NewCreditNoteInput& input) {
  NoteBuild build = TRY(build_note(conn, company_state, input, input.customer_ledger_id, PartyType::Customer,
                                   "Selected ledger is not a Customer/Both party", VoucherType::CreditNote,
                                   "SALES_RETURN_IN"));
  // Both figures are needed. For 100000 taxable and 9020 each of CGST and SGST the debits come to
  // 118040, while the customer is credited 118000; the "Round Off" entry carries the 40 paise that
  // balance the voucher.
  const Money exact = TRY(exact_total(build));
  const Money total = TRY(note_grand_total(build));
  auto& entries = build.draft.entries;
  // "Sales" stands even at 0, unlike the generated entries after it.
  entries.push_back({TRY(system_ledger_id(conn, "Sales")), build.taxable_paise, Money(0), std::nullopt, std::nullopt});
  TRY_OK(add_gst_entries(conn, entries, "Output", EntrySide::Debit, taxes_of(build)));
  entries.push_back({input.customer_ledger_id, Money(0), total, std::nullopt, std::nullopt});
  TRY_OK(add_round_off_entry(conn, entries, RoundedTotal{exact, total}, EntrySide::Credit));
  // Read last, so a status that is not accepted is reported only after the party, the lines and
  // the ledgers have passed.
  build.draft.status = TRY(voucher_status_of(input.status));
  return build;
}

Result<NoteBuild> build_debit_note_voucher(const db::Connection& conn, std::string_view company_state,
                                           const NewDebitNoteInput& input) {
  NoteBuild build = TRY(build_note(conn, company_state, input, input.supplier_ledger_id, PartyType::Supplier,
                                   "Selected ledger is not a Supplier/Both party", VoucherType::DebitNote,
                                   "PURCHASE_RETURN_OUT"));
  // The total of a debit note is exact, so the supplier's debit equals "Purchase" plus the taxes
  // and no "Round Off" entry is needed. Rounding it in note_grand_total would unbalance the
  // voucher unless such an entry were added here.
  const Money total = TRY(note_grand_total(build));
  auto& entries = build.draft.entries;
  entries.push_back({input.supplier_ledger_id, total, Money(0), std::nullopt, std::nullopt});
  entries.push_back({TRY(system_ledger_id(conn, "Purchase")), Money(0), build.taxable_paise, std::nullopt, std::nullopt});
  TRY_OK(add_gst_entries(conn, entries, "Input", EntrySide::Credit, taxes_of(build)));
  build.draft.status = TRY(voucher_status_of(input.status));
  return build;
}

}  // namespace korva
