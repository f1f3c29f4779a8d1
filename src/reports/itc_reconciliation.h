// ITC reconciliation, the reading side: the book documents that supplier
// (2B) records are matched against, the listing of a period's records with
// the reason each one did not match, the period summary, the CSV of the
// records and the GST exception list.
//
// Invariants kept here:
// - Book figures come from ledger entries on the exact ledgers "Purchase",
//   "Input CGST", "Input SGST" and "Input IGST". A purchase counts its debits
//   to them; a debit note (goods returned to the supplier) its credits, so
//   that a supplier's credit note compares with the same signs.
// - Every list has a full order: book rows by type (purchases first), date,
//   number, voucher id and the party entry's line order; records by invoice
//   date, invoice number, GSTIN and id.
// - The summary counts each book voucher once, however many party entries
//   it has.
// - Money text is written from the integer paise, never through a double.
//
// The operations run on the caller's connection and write nothing; tax
// filing calls list_itc_records_classified and itc_summary_for_period.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

// ---- records ----

// One imported supplier document with its reconciliation and review state.
struct ItcRecord {
  std::string id;
  std::string supplier_gstin;
  std::string invoice_number;
  std::string invoice_date;
  Money taxable_value_paise;
  Money igst_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money cess_paise;
  std::string document_type;
  std::string source_period;
  std::string match_status;
  std::optional<std::string> matched_voucher_id;
  std::optional<std::string> linked_voucher_id;
  bool reviewed = false;
  std::optional<std::string> review_note;
  std::optional<std::string> ignored_reason;
  std::optional<std::string> missing_reason;
  std::optional<std::string> mismatch_reason;
};
KORVA_RECORD(ItcRecord, FIELD(id), FIELD(supplier_gstin), FIELD(invoice_number), FIELD(invoice_date),
             FIELD(taxable_value_paise), FIELD(igst_paise), FIELD(cgst_paise), FIELD(sgst_paise), FIELD(cess_paise),
             FIELD(document_type), FIELD(source_period), FIELD(match_status), FIELD_OPTIONAL(matched_voucher_id),
             FIELD_OPTIONAL(linked_voucher_id), FIELD(reviewed), FIELD_OPTIONAL(review_note),
             FIELD_OPTIONAL(ignored_reason), FIELD_OPTIONAL(missing_reason), FIELD_OPTIONAL(mismatch_reason))

struct ItcSummary {
  Money book_itc_paise;
  Money itc_2b_paise;
  Money matched_itc_paise;
  int64_t mismatch_count = 0;
  int64_t missing_in_books_count = 0;
  std::vector<std::string> missing_in_2b;
};
KORVA_RECORD(ItcSummary, FIELD(book_itc_paise), FIELD(itc_2b_paise), FIELD(matched_itc_paise), FIELD(mismatch_count),
             FIELD(missing_in_books_count), FIELD(missing_in_2b))

// A posted voucher with the GSTIN of its first party entry's ledger, and a
// voucher's reference alone: the rows the exceptions are found in.
struct VoucherPartyGstin {
  std::string id, voucher_type;
  std::optional<std::string> reference_number, gstin;
};
KORVA_RECORD(VoucherPartyGstin, FIELD(id), FIELD(voucher_type), FIELD_OPTIONAL(reference_number),
             FIELD_OPTIONAL(gstin))
struct VoucherReference {
  std::string id;
  std::optional<std::string> reference_number;
};
KORVA_RECORD(VoucherReference, FIELD(id), FIELD_OPTIONAL(reference_number))

struct GstException {
  std::string category;
  std::optional<std::string> voucher_id;
  std::string reference;
  std::string detail;
};
KORVA_RECORD(GstException, FIELD(category), FIELD_OPTIONAL(voucher_id), FIELD(reference), FIELD(detail))

// One row of the book side: a posted purchase or debit note with one of its
// party entries (a voucher with two party entries gives two rows, each with
// that party's GSTIN and the voucher's whole figures).
struct ItcBookDocument {
  std::string voucher_id;
  std::optional<std::string> gstin;
  std::optional<std::string> reference_number;
  std::string voucher_date;
  Money taxable_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
};
KORVA_RECORD(ItcBookDocument, FIELD(voucher_id), FIELD_OPTIONAL(gstin), FIELD_OPTIONAL(reference_number),
             FIELD(voucher_date), FIELD(taxable_paise), FIELD(cgst_paise), FIELD(sgst_paise), FIELD(igst_paise))

// ---- the match statuses ----

inline constexpr std::string_view kExactMatch = "EXACT_MATCH";
inline constexpr std::string_view kProbableMatch = "PROBABLE_MATCH";
inline constexpr std::string_view kValueMismatch = "VALUE_MISMATCH";
inline constexpr std::string_view kDateMismatch = "DATE_MISMATCH";
inline constexpr std::string_view kMissingInBooks = "MISSING_IN_BOOKS";
inline constexpr std::string_view kDuplicate = "DUPLICATE";

// ---- operations ----

// Posted purchases, then posted debit notes, dated from..to (text, both
// included), one row per party entry (the credited entries of a purchase,
// the debited ones of a debit note).
Result<std::vector<ItcBookDocument>> book_purchase_documents(const db::Connection& conn, const std::string& from_date,
                                                             const std::string& to_date);

// The records of a period in listing order, with their reasons worked out
// from the current books (never stored), each as it is read: a list's reply
// is written while they are. The reader uses the caller's connection, which
// must outlive it.
class ClassifiedItcRecords {
 public:
  ClassifiedItcRecords(db::Connection conn, db::Rows<ItcRecord> rows);
  Result<bool> next(ItcRecord& record);

 private:
  db::Connection conn_;  // borrowed: never closed by this reader
  db::Rows<ItcRecord> rows_;
  std::unordered_set<std::string> asked_, on_file_;
};
Result<ClassifiedItcRecords> itc_records_of_period(const db::Connection& conn, const std::string& source_period);

// The same records read whole.
Result<std::vector<ItcRecord>> list_itc_records_classified(const db::Connection& conn,
                                                           const std::string& source_period);

// A record's columns as ItcRecord reads them, the reasons still unset; the
// listings add their condition and order. No company condition: one company
// per file.
inline constexpr std::string_view kItcRecordsFrom =
    "SELECT r.id, r.supplier_gstin, r.invoice_number, r.invoice_date, r.taxable_value_paise, r.igst_paise,"
    " r.cgst_paise, r.sgst_paise, r.cess_paise, r.document_type, r.source_period, r.match_status,"
    " r.matched_voucher_id, r.linked_voucher_id, r.reviewed, r.review_note, r.ignored_reason,"
    " NULL AS missing_reason, NULL AS mismatch_reason FROM itc_reconciliation_records r";

// Works out the reasons of records read through kItcRecordsFrom.
Status classify_itc_records(const db::Connection& conn, std::vector<ItcRecord>& records);

// The ITC summary of a period's records against the book documents of
// from..to.
Result<ItcSummary> itc_summary_for_period(const db::Connection& conn, const std::string& source_period,
                                          const std::string& from_date, const std::string& to_date);

// Whether |book - record| is at most the tolerance, in 128 bits: a negative
// tolerance admits nothing.
bool within_tolerance(Money book, Money record, int64_t tolerance_paise);

// Appends "<label> differs: book Rs.<b> vs 2B Rs.<r>" when |book - record| is
// above the tolerance.
void push_amount_difference(int64_t tolerance_paise, std::vector<std::string>& out, std::string_view label,
                            Money book, Money record);

// The text quoted for a CSV field when it holds a comma, a double quote, a
// line feed or a carriage return.
std::string csv_escape_field(std::string_view text);

// The period's records as CSV text: a header and one line per record, LF
// line ends, no byte-order mark.
Result<std::string> itc_records_csv(const db::Connection& conn, const std::string& source_period);

// Party GSTIN problems, items without HSN/SAC and the period's 2B
// duplicates and mismatches, in that order, each as it is found: the first
// two read every posted voucher of the books, so a list's reply is written
// while they are. Each part's query starts when the one before has ended.
// The reader uses the caller's connection, which must outlive it.
class GstExceptionRows {
 public:
  GstExceptionRows(db::Connection conn, std::string source_period, db::Rows<VoucherPartyGstin> parties);
  Result<bool> next(GstException& exception);

 private:
  db::Connection conn_;  // borrowed: never closed by this reader
  std::string source_period_;
  db::Rows<VoucherPartyGstin> parties_;
  std::optional<db::Rows<VoucherReference>> without_hsn_;
  std::optional<ClassifiedItcRecords> records_;
  bool parties_done_ = false, without_hsn_done_ = false;
};
Result<GstExceptionRows> gst_exceptions(const db::Connection& conn, const std::string& source_period);

}  // namespace korva
