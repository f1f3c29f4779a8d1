// The GSTR-1 and GSTR-3B workings of a date range and the GST validation
// warnings that stand in their way. All three are folds over the GST
// register rows (gst_registers.h), so a return, its warnings and the
// registers can never disagree about a voucher.
//
// These are the internal entry points: the command wrappers
// (commands/gst/gstr_workings.h) check the grant and open the company; tax
// working preparation, the GSTR-1/3B reconciliation and the Tally export's
// validation call these directly on their own connection, with no check.
//
// Text semantics, kept on purpose:
//   - the date bounds are inclusive text comparisons and are not checked; a
//     reversed or malformed range selects nothing (the company-wide warnings
//     still come);
//   - a document series' first and last numbers are the byte-order minimum
//     and maximum of the numbers ("SI-10" before "SI-9"), pooled over every
//     financial year the range touches.
//
// Sums are taken in 128 bits; a figure outside 64 bits is refused rather
// than wrapped. Negative sums keep their sign.
//
// Every list has a full order: the register lists by voucher date, number
// and id; the warnings by their step, then voucher date, number and id.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"
#include "reports/gst_registers.h"

namespace korva {

struct DocumentSeriesSummary {
  std::string voucher_type;  // "SALES", "CREDIT_NOTE" or "DEBIT_NOTE"
  int64_t count = 0;
  std::optional<std::string> first_number;  // none when count is 0
  std::optional<std::string> last_number;
};
KORVA_RECORD(DocumentSeriesSummary, FIELD(voucher_type), FIELD(count), FIELD_OPTIONAL(first_number),
             FIELD_OPTIONAL(last_number))

// The supplies of the range that bear no GST (a freight charged without it),
// by where they go: "INTER_B2B", "INTRA_B2B", "INTER_B2C", "INTRA_B2C", the
// rows of the return's nil rated, exempted and non-GST table.
struct NilExemptRow {
  std::string supply_type;
  Money non_taxable_paise;
};
KORVA_RECORD(NilExemptRow, FIELD(supply_type), FIELD(non_taxable_paise))

struct Gstr1Working {
  std::string from_date;
  std::string to_date;
  std::vector<GstRegisterRow> b2b;
  std::vector<GstRegisterRow> b2c;
  std::vector<GstRegisterRow> credit_notes;
  std::vector<GstRegisterRow> debit_notes;  // both sides, each with its is_purchase_side
  std::vector<HsnSummaryRow> hsn_summary;
  std::vector<DocumentSeriesSummary> document_summary;  // always SALES, CREDIT_NOTE, DEBIT_NOTE
  std::vector<NilExemptRow> nil_exempt;                 // always the four supply types, in that order
};
KORVA_RECORD(Gstr1Working, FIELD(from_date), FIELD(to_date), FIELD(b2b), FIELD(b2c), FIELD(credit_notes),
             FIELD(debit_notes), FIELD(hsn_summary), FIELD(document_summary), FIELD(nil_exempt))

struct Gstr3bWorking {
  std::string from_date;
  std::string to_date;
  Money outward_intrastate_taxable_paise;  // sales rows without IGST (also untaxed rows)
  Money outward_interstate_taxable_paise;  // sales rows with IGST > 0, whatever else they carry
  Money outward_non_taxable_paise;         // the sales rows' value charged without GST
  Money output_cgst_paise;
  Money output_sgst_paise;
  Money output_igst_paise;
  Money credit_note_taxable_paise;
  Money credit_note_cgst_paise;
  Money credit_note_sgst_paise;
  Money credit_note_igst_paise;
  Money debit_note_output_cgst_paise;  // sales-side debit notes
  Money debit_note_output_sgst_paise;
  Money debit_note_output_igst_paise;
  Money net_output_cgst_paise;  // output + sales-side debit notes - credit notes
  Money net_output_sgst_paise;
  Money net_output_igst_paise;
  Money input_cgst_paise;
  Money input_sgst_paise;
  Money input_igst_paise;
  Money debit_note_input_cgst_paise;  // purchase-side debit notes
  Money debit_note_input_sgst_paise;
  Money debit_note_input_igst_paise;
  Money net_input_cgst_paise;  // input - purchase-side debit notes
  Money net_input_sgst_paise;
  Money net_input_igst_paise;
};
KORVA_RECORD(Gstr3bWorking, FIELD(from_date), FIELD(to_date), FIELD(outward_intrastate_taxable_paise),
             FIELD(outward_interstate_taxable_paise), FIELD(outward_non_taxable_paise), FIELD(output_cgst_paise),
             FIELD(output_sgst_paise), FIELD(output_igst_paise), FIELD(credit_note_taxable_paise), FIELD(credit_note_cgst_paise),
             FIELD(credit_note_sgst_paise), FIELD(credit_note_igst_paise), FIELD(debit_note_output_cgst_paise),
             FIELD(debit_note_output_sgst_paise), FIELD(debit_note_output_igst_paise), FIELD(net_output_cgst_paise),
             FIELD(net_output_sgst_paise), FIELD(net_output_igst_paise), FIELD(input_cgst_paise),
             FIELD(input_sgst_paise), FIELD(input_igst_paise), FIELD(debit_note_input_cgst_paise),
             FIELD(debit_note_input_sgst_paise), FIELD(debit_note_input_igst_paise), FIELD(net_input_cgst_paise),
             FIELD(net_input_sgst_paise), FIELD(net_input_igst_paise))

struct GstValidationWarning {
  std::string voucher_id;      // "" for a company-wide finding
  std::string voucher_number;  // "" for a company-wide finding
  std::string severity;        // "ERROR", "WARNING" or "INFO"
  std::string issue;
  std::string detail;
};
KORVA_RECORD(GstValidationWarning, FIELD(voucher_id), FIELD(voucher_number), FIELD(severity), FIELD(issue),
             FIELD(detail))

// Master connection (caller holds its lock). The company's state trimmed of
// Unicode white space; none when the row is missing, the state is NULL or
// blank, or the read fails: a state that cannot be read only changes the
// interstate test, it never fails a report.
std::optional<std::string> load_company_state(const db::Connection& master, std::string_view company_id);

// Master connection (caller holds its lock). The company's GSTIN as stored;
// none when missing, NULL or unreadable.
std::optional<std::string> load_company_gstin(const db::Connection& master, std::string_view company_id);

// The three document series of the range, SALES, CREDIT_NOTE, DEBIT_NOTE, in
// that order, each present even with count 0.
Result<std::vector<DocumentSeriesSummary>> document_series_summary(const db::Connection& conn,
                                                                   const std::string& from_date,
                                                                   const std::string& to_date);

// The GSTR-1 working; `company_state` may be empty (the HSN summary and the
// nil rated and exempt table then treat every place of supply as another
// state's).
Result<Gstr1Working> build_gstr1_working(const db::Connection& conn, std::string_view company_state,
                                         const std::string& from_date, const std::string& to_date);

// The GSTR-3B working; nothing in it depends on the company's own state.
Result<Gstr3bWorking> build_gstr3b_working(const db::Connection& conn, const std::string& from_date,
                                           const std::string& to_date);

// The findings, in check order (see gstr_warnings.cpp for the table of
// texts). A database failure anywhere before the party-state count returns
// the error and no partial list; that count's failure only skips its finding.
Result<std::vector<GstValidationWarning>> gst_validation_warnings(const db::Connection& conn,
                                                                  const std::optional<std::string>& company_state,
                                                                  const std::optional<std::string>& company_gstin,
                                                                  const std::string& from_date,
                                                                  const std::string& to_date);

// Party-typed ledgers (CUSTOMER, SUPPLIER, BOTH) whose state is NULL or "",
// whatever their status and whether used or not.
Result<int64_t> count_party_ledgers_without_state(const db::Connection& conn);

// The stored form of a working: compact JSON with every object's keys in
// ascending byte order, at every level. Tax working preparation keeps it as
// the working's summary and the reconciliation reads it back by key, so its
// keys and types are a stored format. None only for text that is not UTF-8.
std::optional<std::string> value_tree(const Gstr1Working& working);
std::optional<std::string> value_tree(const Gstr3bWorking& working);

}  // namespace korva
