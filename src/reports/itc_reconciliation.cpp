/*
 * Reads the book side and the supplier side of input tax and derives record listings, a summary,
 * CSV text and a stream of exceptions from them. book_purchase_documents supplies the vouchers,
 * both here and to the matching. Records come through ClassifiedItcRecords, which attaches a
 * reason to a record as it is read; the list, the summary, the CSV and the exceptions all use that
 * reader. Match statuses are taken as stored and never worked out here, so they are as current as
 * the last matching run.
 */
#include "reports/itc_reconciliation.h"

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "core/money_text.h"
#include "core/tax_ids.h"
#include "db/row_source.h"

namespace korva {

namespace {

// The four book figures of a voucher, by exact ledger name. A debit note
// gives back to the supplier, so its figures are the credits to these
// ledgers; every other voucher counts its debits.
#define KORVA_ITC_BOOK_SUM(ledger, alias)                                                                        \
  "(SELECT COALESCE(SUM(CASE WHEN v.voucher_type = 'DEBIT_NOTE' THEN e.credit_paise ELSE e.debit_paise END), 0)" \
  " FROM voucher_entries e JOIN ledgers gl ON gl.id = e.ledger_id"                                             \
  " WHERE e.voucher_id = v.id AND gl.name = '" ledger "') AS " alias

// Each figure is a subquery of its own, so entries on one ledger cannot multiply those of another,
// as they would in a single join. A voucher with no entry on a ledger gets 0 from COALESCE, not
// NULL.
#define KORVA_ITC_BOOK_FIGURES                                                                  \
  KORVA_ITC_BOOK_SUM("Purchase", "taxable_paise") ", " KORVA_ITC_BOOK_SUM("Input CGST", "cgst_paise") \
      ", " KORVA_ITC_BOOK_SUM("Input SGST", "sgst_paise") ", " KORVA_ITC_BOOK_SUM("Input IGST", "igst_paise")

// One row per party entry: the entries a purchase credits, the entries a
// debit note debits. ?1 is the voucher type.
constexpr std::string_view kBookDocuments =
    "SELECT v.id AS voucher_id, l.gstin AS gstin, v.reference_number AS reference_number,"
    " v.voucher_date AS voucher_date, " KORVA_ITC_BOOK_FIGURES
    " FROM vouchers v"
    " JOIN voucher_entries e0 ON e0.voucher_id = v.id"
    "  AND (CASE WHEN v.voucher_type = 'DEBIT_NOTE' THEN e0.debit_paise ELSE e0.credit_paise END) > 0"
    " JOIN ledgers l ON l.id = e0.ledger_id"
    " WHERE v.status = 'POSTED' AND v.voucher_date BETWEEN ?2 AND ?3 AND v.voucher_type = ?1"
    " ORDER BY v.voucher_date, v.voucher_number, v.id, e0.line_order, e0.id";

// The figures of one voucher, whatever its type and status.
constexpr std::string_view kVoucherFigures =
    "SELECT v.id AS voucher_id, NULL AS gstin, NULL AS reference_number, v.voucher_date AS voucher_date, "
    KORVA_ITC_BOOK_FIGURES " FROM vouchers v WHERE v.id = ?1";

#undef KORVA_ITC_BOOK_FIGURES
#undef KORVA_ITC_BOOK_SUM

// Uses the same order as the matching query, so of several records on one voucher the one that
// kept its status is listed before its duplicates.
const std::string kPeriodRecords = std::string(kItcRecordsFrom) +
                                   " WHERE source_period = ?1 ORDER BY invoice_date, invoice_number, supplier_gstin, id";

// Those of the GSTINs (?1, a JSON array) that a ledger carries, compared
// exactly as stored, each looked up through the ledgers' GSTIN index: a page
// of records reads its own suppliers, never every ledger.
constexpr std::string_view kLedgerGstins =
    "SELECT DISTINCT gstin FROM ledgers WHERE gstin IN (SELECT value FROM json_each(?1))";

// The first CUSTOMER or SUPPLIER entry of each posted invoice or note.
constexpr std::string_view kPartyGstins =
    "SELECT v.id, v.voucher_type, v.reference_number, l.gstin FROM vouchers v"
    " JOIN voucher_entries e ON e.id = (SELECT e2.id FROM voucher_entries e2"
    "  JOIN ledgers l2 ON l2.id = e2.ledger_id AND l2.party_type IN ('CUSTOMER', 'SUPPLIER')"
    "  WHERE e2.voucher_id = v.id ORDER BY e2.line_order, e2.id LIMIT 1)"
    " JOIN ledgers l ON l.id = e.ledger_id"
    " WHERE v.status = 'POSTED' AND v.voucher_type IN ('SALES', 'PURCHASE', 'CREDIT_NOTE', 'DEBIT_NOTE')"
    " ORDER BY v.voucher_date, v.voucher_number, v.id";

// NULL needs its own test because TRIM(NULL) = '' is not true in SQL. EXISTS gives a voucher one
// row however many of its lines lack a code.
constexpr std::string_view kMissingHsn =
    "SELECT v.id, v.reference_number FROM vouchers v"
    " WHERE v.status = 'POSTED' AND v.voucher_type IN ('SALES', 'PURCHASE')"
    " AND EXISTS (SELECT 1 FROM voucher_inventory_lines il JOIN items i ON i.id = il.item_id"
    "  WHERE il.voucher_id = v.id AND (i.hsn_sac IS NULL OR TRIM(i.hsn_sac) = ''))"
    " ORDER BY v.voucher_date, v.voucher_number, v.id";

// Passed to every total() in the summary, so the text is the same whichever sum fails.
constexpr std::string_view kItcTooLarge = "ITC totals are too large to report";

constexpr std::string_view kGstinOnFile =
    "A party ledger with this GSTIN exists, but no matching Purchase/Debit Note was found for this period/invoice.";
constexpr std::string_view kGstinNotOnFile =
    "Book supplier GSTIN missing \u2014 no party ledger in this company has this GSTIN recorded. Update the "
    "supplier's GSTIN in Parties, then re-run matching.";

// The columns must stay in the order in which itc_records_csv appends its fields; here CGST and
// SGST come before IGST.
constexpr std::string_view kCsvHeader =
    "supplier_gstin,invoice_number,invoice_date,taxable_value,cgst,sgst,igst,cess,document_type,match_status,"
    "matched_voucher_id,reviewed,review_note\n";

// A record's tax as the summary counts it: cess left out.
void add_record_tax(const ItcRecord& r, MoneySum& into) {
  into += r.igst_paise;
  into += r.cgst_paise;
  into += r.sgst_paise;
}

// Why a record that did not match stands where it does: for a mismatch, each
// figure that differs from the voucher's and the date.
Result<std::optional<std::string>> mismatch_reason(const db::Connection& conn, const ItcRecord& r) {
  if (!r.matched_voucher_id) return std::nullopt;
  // kVoucherFigures selects NULL for the GSTIN and the reference so that its row still fits
  // ItcBookDocument; only the figures and the date are used below.
  auto book = conn.query_opt<ItcBookDocument>(kVoucherFigures, {*r.matched_voucher_id});
  if (!book || !*book) return std::nullopt;  // a reason that cannot be read is left out, not an error
  const ItcBookDocument& b = **book;
  std::vector<std::string> parts;
  // The tolerance is 0 here, whatever matching used, so every difference is named. With a matching
  // tolerance of 100 paise, a record off by 500 in the taxable value and by 1 in CGST is a value
  // mismatch whose reason lists both.
  push_amount_difference(0, parts, "Taxable", b.taxable_paise, r.taxable_value_paise);
  push_amount_difference(0, parts, "CGST", b.cgst_paise, r.cgst_paise);
  push_amount_difference(0, parts, "SGST", b.sgst_paise, r.sgst_paise);
  push_amount_difference(0, parts, "IGST", b.igst_paise, r.igst_paise);
  if (b.voucher_date != r.invoice_date)
    parts.push_back("Invoice date differs: book " + b.voucher_date + " vs 2B " + r.invoice_date);
  if (parts.empty()) return std::nullopt;
  std::string joined = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) joined += "; " + parts[i];
  return joined;
}

}  // namespace

// Runs one query twice and appends the debit notes to the purchases, so rows are in date order
// within each type but not across the two. Matching takes the first row of a number, so a purchase
// wins over a debit note of the same supplier and number.
Result<std::vector<ItcBookDocument>> book_purchase_documents(const db::Connection& conn, const std::string& from_date,
                                                             const std::string& to_date) {
  auto rows = TRY(conn.query_all<ItcBookDocument>(kBookDocuments, {"PURCHASE", from_date, to_date}));
  auto notes = TRY(conn.query_all<ItcBookDocument>(kBookDocuments, {"DEBIT_NOTE", from_date, to_date}));
  rows.insert(rows.end(), std::make_move_iterator(notes.begin()), std::make_move_iterator(notes.end()));
  return rows;
}

namespace {

// Those of the GSTINs `asked` that a ledger carries. A failure to read them
// reads as "none on file".
std::unordered_set<std::string> gstins_on_file(const db::Connection& conn,
                                               const std::unordered_set<std::string>& asked) {
  // With nothing to look up, the query is skipped altogether.
  if (asked.empty()) return {};
  // The whole set travels as one JSON array in a single parameter, so the statement text does not
  // depend on how many GSTINs are asked. The replace handler swaps invalid UTF-8 for a substitute
  // character where dump would otherwise throw.
  const std::string list = nlohmann::json(asked).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto on_file = conn.query_all(kLedgerGstins, {list}, [](const db::Row& row) { return row.text(0); });
  if (!on_file) return {};
  return {std::make_move_iterator(on_file->begin()), std::make_move_iterator(on_file->end())};
}

// on_file must already cover this record's supplier, because a GSTIN that was never looked up
// reads as not on file. Exact, probable and duplicate records get no reason.
Status give_reason(const db::Connection& conn, ItcRecord& r, const std::unordered_set<std::string>& on_file) {
  if (r.match_status == kMissingInBooks) {
    r.missing_reason = std::string(on_file.contains(r.supplier_gstin) ? kGstinOnFile : kGstinNotOnFile);
  } else if (r.match_status == kValueMismatch || r.match_status == kDateMismatch) {
    r.mismatch_reason = TRY(mismatch_reason(conn, r));
  }
  return {};
}

}  // namespace

ClassifiedItcRecords::ClassifiedItcRecords(db::Connection conn, db::Rows<ItcRecord> rows)
    : conn_(std::move(conn)), rows_(std::move(rows)) {}

// Reads one record and completes its reason before handing it over, so memory grows with the
// number of missing suppliers and not with the records. asked_ also remembers the GSTINs no ledger
// carries, which on_file_ alone could not tell from those not yet looked up.
Result<bool> ClassifiedItcRecords::next(ItcRecord& record) {
  if (!TRY(rows_.next(record))) return false;
  // Each supplier's GSTIN is looked up once, when its first record missing
  // from the books is read.
  if (record.match_status == kMissingInBooks && asked_.insert(record.supplier_gstin).second)
    on_file_.merge(gstins_on_file(conn_, {record.supplier_gstin}));
  TRY_OK(give_reason(conn_, record, on_file_));
  return true;
}

Result<ClassifiedItcRecords> itc_records_of_period(const db::Connection& conn, const std::string& source_period) {
  const db::Value params[] = {source_period};
  // The hold is only a token: the caller keeps the handle open for longer
  // than the reader (a list's reply holds its connection until the end).
  return ClassifiedItcRecords(db::Connection::borrow(conn, std::make_shared<char>()),
                              TRY(conn.query_rows<ItcRecord>(kPeriodRecords, params)));
}

// Drains the reader into memory, for callers that need the whole period at once.
Result<std::vector<ItcRecord>> list_itc_records_classified(const db::Connection& conn,
                                                           const std::string& source_period) {
  ClassifiedItcRecords records = TRY(itc_records_of_period(conn, source_period));
  return read_all_rows(records);
}

// Gives reasons to records the caller already holds. All missing suppliers are collected first and
// looked up in one query, where the reader above asks for them one at a time; each mismatch still
// reads its own voucher.
Status classify_itc_records(const db::Connection& conn, std::vector<ItcRecord>& records) {
  std::unordered_set<std::string> asked;
  for (const ItcRecord& r : records)
    if (r.match_status == kMissingInBooks) asked.insert(r.supplier_gstin);
  const std::unordered_set<std::string> on_file = gstins_on_file(conn, asked);
  for (ItcRecord& r : records) TRY_OK(give_reason(conn, r, on_file));
  return {};
}

// The supplier side is chosen by source_period and the book side by the date range. Nothing here
// ties the two together, so the caller has to pass dates that fit the period.
Result<ItcSummary> itc_summary_for_period(const db::Connection& conn, const std::string& source_period,
                                          const std::string& from_date, const std::string& to_date) {
  const auto records = TRY(list_itc_records_classified(conn, source_period));
  const auto books = TRY(book_purchase_documents(conn, from_date, to_date));

  ItcSummary s;
  MoneySum in_2b, matched;
  // Holds views into records, which therefore has to stay alive and unchanged until the book loop
  // is done.
  std::unordered_set<std::string_view> matched_vouchers;
  for (const ItcRecord& r : records) {
    add_record_tax(r, in_2b);
    // Duplicates count in the 2B total but not in the matched one. Two records of 18000 paise tax
    // on one voucher, the first exact and the second a duplicate, give 36000 in 2B and 18000
    // matched.
    if (r.match_status == kExactMatch || r.match_status == kProbableMatch) add_record_tax(r, matched);
    if (r.match_status == kValueMismatch || r.match_status == kDateMismatch) ++s.mismatch_count;
    if (r.match_status == kMissingInBooks) ++s.missing_in_books_count;
    // Any pairing counts, mismatches included, so a voucher found with the wrong amount or date is
    // not listed as missing from 2B.
    if (r.matched_voucher_id) matched_vouchers.insert(*r.matched_voucher_id);
  }
  // A voucher with two party entries yields two book rows; it is counted and
  // listed once.
  MoneySum book;
  std::unordered_set<std::string_view> seen;
  for (const ItcBookDocument& b : books) {
    if (!seen.insert(b.voucher_id).second) continue;
    // Summed per voucher first, because the test below needs this voucher's own tax as well as the
    // running total.
    MoneySum tax;
    tax += b.cgst_paise;
    tax += b.sgst_paise;
    tax += b.igst_paise;
    const Money voucher_tax = TRY(tax.total(kItcTooLarge));
    book += voucher_tax;
    // A voucher whose taxes come to zero still passes through the book total but is not listed, as
    // there is no credit to look for in 2B.
    if (voucher_tax > Money(0) && !matched_vouchers.contains(b.voucher_id)) s.missing_in_2b.push_back(b.voucher_id);
  }
  s.book_itc_paise = TRY(book.total(kItcTooLarge));
  s.itc_2b_paise = TRY(in_2b.total(kItcTooLarge));
  s.matched_itc_paise = TRY(matched.total(kItcTooLarge));
  return s;
}

// Both amounts are widened before the subtraction, since the difference of two 64-bit values of
// opposite sign may not fit in 64 bits. A book amount of 10000 against 10050 gives -50, negated to
// 50, which passes a tolerance of 50 and fails one of 49.
bool within_tolerance(Money book, Money record, int64_t tolerance_paise) {
  const __int128 diff = __int128(book.paise()) - __int128(record.paise());
  return (diff < 0 ? -diff : diff) <= __int128(tolerance_paise);
}

// Adds nothing when the amounts agree, so a list left empty means that no figure differs.
void push_amount_difference(int64_t tolerance_paise, std::vector<std::string>& out, std::string_view label,
                            Money book, Money record) {
  if (within_tolerance(book, record, tolerance_paise)) return;
  out.push_back(std::string(label) + " differs: book Rs." + format_paise_plain(book) + " vs 2B Rs." +
                format_paise_plain(record));
}

// ---- CSV ----

std::string csv_escape_field(std::string_view text) {
  // Text without a comma, quote or line break goes out unchanged. Anything else is wrapped in
  // quotes with inner quotes doubled: 5" pipe, steel becomes "5"" pipe, steel".
  if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Builds the whole text in memory, and a period without records gives the header alone. The
// formatted amounts are appended unescaped, so format_paise_shortest must never produce a comma.
// The reasons found while reading are not exported.
Result<std::string> itc_records_csv(const db::Connection& conn, const std::string& source_period) {
  const auto records = TRY(list_itc_records_classified(conn, source_period));
  std::string out(kCsvHeader);
  for (const ItcRecord& r : records) {
    out += csv_escape_field(r.supplier_gstin) + ',' + csv_escape_field(r.invoice_number) + ',' +
           csv_escape_field(r.invoice_date) + ',' + format_paise_shortest(r.taxable_value_paise) + ',' +
           format_paise_shortest(r.cgst_paise) + ',' + format_paise_shortest(r.sgst_paise) + ',' + format_paise_shortest(r.igst_paise) +
           ',' + format_paise_shortest(r.cess_paise) + ',' + csv_escape_field(r.document_type) + ',' +
           csv_escape_field(r.match_status) + ',' + csv_escape_field(r.matched_voucher_id.value_or("")) + ',' +
           (r.reviewed ? "true" : "false") + ',' + csv_escape_field(r.review_note.value_or("")) + '\n';
  }
  return out;
}

// ---- exceptions ----

GstExceptionRows::GstExceptionRows(db::Connection conn, std::string source_period,
                                   db::Rows<VoucherPartyGstin> parties)
    : conn_(std::move(conn)), source_period_(std::move(source_period)), parties_(std::move(parties)) {}

// Works through three stages: party GSTINs, items without HSN, then the period's records. Each
// call returns at the first exception found, and the next call resumes in the same stage because
// the readers and flags are members. Only the last stage is limited to source_period_; the first
// two queries have no date filter.
Result<bool> GstExceptionRows::next(GstException& out) {
  VoucherPartyGstin party;
  // The flag is tested first so that a finished reader is not asked for another row on later
  // calls.
  while (!parties_done_ && TRY(parties_.next(party))) {
    // Copied from the id when there is no reference number, and it must be built before party.id
    // is moved into the exception.
    std::string reference = party.reference_number.value_or(party.id);
    if (!party.gstin) {
      out = {"MISSING_GSTIN", std::move(party.id), std::move(reference),
             party.voucher_type + " party has no GSTIN on file"};
      return true;
    }
    if (!is_valid_gstin(*party.gstin)) {
      out = {"INVALID_GSTIN", std::move(party.id), std::move(reference),
             "'" + *party.gstin + "' is not a structurally valid GSTIN"};
      return true;
    }
  }
  parties_done_ = true;

  if (!without_hsn_done_) {
    // Opened on the first call that reaches this stage, then kept so that later calls carry on
    // from the same row.
    if (!without_hsn_) without_hsn_ = TRY(conn_.query_rows<VoucherReference>(kMissingHsn));
    VoucherReference voucher;
    if (TRY(without_hsn_->next(voucher))) {
      std::string reference = voucher.reference_number.value_or(voucher.id);
      out = {"MISSING_HSN", std::move(voucher.id), std::move(reference), "One or more line items has no HSN/SAC"};
      return true;
    }
    // The flag is needed beside the reset: an empty without_hsn_ on its own means "not opened
    // yet", and the next call would start the query again.
    without_hsn_done_ = true;
    without_hsn_.reset();
  }

  if (!records_) records_ = TRY(itc_records_of_period(conn_, source_period_));
  ItcRecord r;
  // Exact and probable matches and records missing from the books are passed over; only duplicates
  // and the two mismatch statuses become exceptions. These carry the matched voucher's id and use
  // the 2B invoice number as the reference.
  while (TRY(records_->next(r))) {
    if (r.match_status == kDuplicate) {
      out = {"DUPLICATE_DOCUMENT", r.matched_voucher_id, r.invoice_number,
             "Multiple 2B records point at the same book voucher"};
      return true;
    }
    if (r.match_status == kValueMismatch || r.match_status == kDateMismatch) {
      out = {"GST_2B_MISMATCH", r.matched_voucher_id, r.invoice_number,
             "2B record " + r.invoice_number + " is a " + r.match_status};
      return true;
    }
  }
  return false;
}

// Only the party query is opened here. The other two start inside next(), so an error in them
// reaches the caller while reading and not from this call.
Result<GstExceptionRows> gst_exceptions(const db::Connection& conn, const std::string& source_period) {
  // The hold is only a token, as for the period's records.
  return GstExceptionRows(db::Connection::borrow(conn, std::make_shared<char>()), source_period,
                          TRY(conn.query_rows<VoucherPartyGstin>(kPartyGstins)));
}

}  // namespace korva
