/*
 * Pairs each supplier record with a book document in memory and writes the result back.
 * reconcile_itc_period loads the books and the records, match_itc_records indexes the books once,
 * classifies each record and then marks duplicates, and one prepared update stores the outcomes.
 * The index holds positions in the books vector, so that vector must not change while matching
 * runs.
 */
#include "reports/itc_matching.h"

#include <array>
#include <unordered_map>

#include "core/ascii.h"
#include "core/text.h"

namespace korva {

namespace {

// Every record of the period takes part, whatever its review state. The
// order decides which of two records on one voucher is the duplicate.
constexpr std::string_view kPeriodMatchRows =
    "SELECT id, supplier_gstin, invoice_number, invoice_date, taxable_value_paise, cgst_paise, sgst_paise, igst_paise"
    " FROM itc_reconciliation_records WHERE company_id = ?1 AND source_period = ?2"
    " ORDER BY invoice_date, invoice_number, supplier_gstin, id";

// Both columns are written for every record, so running the matching again replaces the earlier
// status and pairing.
constexpr std::string_view kWriteOutcome =
    "UPDATE itc_reconciliation_records SET match_status = ?1, matched_voucher_id = ?2 WHERE id = ?3";


// The book rows of one GSTIN: the first row of each number and of each
// normalised number.
struct GstinRows {
  std::unordered_map<std::string, size_t> by_number;
  std::unordered_map<std::string, size_t> by_normalized;
};

std::unordered_map<std::string, GstinRows> index_books(const std::vector<ItcBookDocument>& books) {
  std::unordered_map<std::string, GstinRows> index;
  for (size_t i = 0; i < books.size(); ++i) {
    const ItcBookDocument& b = books[i];
    // A book row with no GSTIN is filed under the empty key, not dropped.
    GstinRows& rows = index[ascii_upper(trim_unicode_space(b.gstin.value_or("")))];
    const std::string_view reference = b.reference_number ? std::string_view(*b.reference_number) : "";
    // emplace leaves an existing key alone, which is what keeps the first row of each number.
    // "inv/001" is filed here as "INV/001" and below as "INV001". A reference with no letters or
    // digits is left out of the second map, since all such references would share one empty key.
    rows.by_number.emplace(ascii_upper(trim_unicode_space(reference)), i);
    std::string normalized = ascii_upper(normalize_invoice_number(reference));
    if (!normalized.empty()) rows.by_normalized.emplace(std::move(normalized), i);
  }
  return index;
}

bool amounts_within(const ItcBookDocument& b, const ItcMatchRow& r, int64_t tolerance) {
  return within_tolerance(b.taxable_paise, r.taxable_value_paise, tolerance) &&
         within_tolerance(b.cgst_paise, r.cgst_paise, tolerance) &&
         within_tolerance(b.sgst_paise, r.sgst_paise, tolerance) &&
         within_tolerance(b.igst_paise, r.igst_paise, tolerance);
}

// The outcome starts as missing, and every early return leaves it so. A hit on the full number
// ends the search even when its amounts differ, so the normalised pass never overrides a mismatch.
ItcMatchOutcome classify(const std::vector<ItcBookDocument>& books,
                         const std::unordered_map<std::string, GstinRows>& index, const ItcMatchRow& r,
                         int64_t tolerance) {
  ItcMatchOutcome out{r.id, kMissingInBooks, std::nullopt};
  // Only the case is folded here, as the import has already stored the GSTIN trimmed.
  const auto rows = index.find(ascii_upper(r.supplier_gstin));
  if (rows == index.end()) return out;
  if (auto hit = rows->second.by_number.find(ascii_upper(trim_unicode_space(r.invoice_number)));
      hit != rows->second.by_number.end()) {
    const ItcBookDocument& b = books[hit->second];
    // Amounts are tested before the date, so a record that is off in both is reported as a value
    // mismatch.
    out.status = !amounts_within(b, r, tolerance)    ? kValueMismatch
                 : b.voucher_date == r.invoice_date ? kExactMatch
                                                    : kDateMismatch;
    out.voucher_id = b.voucher_id;
    return out;
  }
  const std::string normalized = ascii_upper(normalize_invoice_number(r.invoice_number));
  if (normalized.empty()) return out;
  if (auto hit = rows->second.by_normalized.find(normalized); hit != rows->second.by_normalized.end()) {
    const ItcBookDocument& b = books[hit->second];
    // A row that fails either test leaves voucher_id empty, so the record does not count towards
    // duplicates of that voucher.
    if (amounts_within(b, r, tolerance) && b.voucher_date == r.invoice_date) {
      out.status = kProbableMatch;
      out.voucher_id = b.voucher_id;
    }
  }
  return out;
}

}  // namespace

// Plain range tests keep the result independent of the locale and drop every non-ASCII byte:
// "INV-24/007" gives "INV24007".
std::string normalize_invoice_number(std::string_view text) {
  std::string out;
  for (char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

std::vector<ItcMatchOutcome> match_itc_records(const std::vector<ItcBookDocument>& books,
                                               const std::vector<ItcMatchRow>& records, int64_t tolerance_paise) {
  const auto index = index_books(books);
  std::vector<ItcMatchOutcome> outcomes;
  // This reserve is needed for more than speed. per_voucher holds views into the voucher_id
  // strings of the outcomes, and growing the vector would move those strings and leave the views
  // dangling.
  outcomes.reserve(records.size());
  std::unordered_map<std::string_view, int> per_voucher;
  for (const ItcMatchRow& r : records) {
    outcomes.push_back(classify(books, index, r, tolerance_paise));
    if (outcomes.back().voucher_id) ++per_voucher[*outcomes.back().voucher_id];
  }
  // The first record on a shared voucher keeps its status; the later ones
  // are duplicates of it.
  std::unordered_map<std::string_view, bool> met;
  for (ItcMatchOutcome& o : outcomes) {
    if (!o.voucher_id || per_voucher[*o.voucher_id] < 2) continue;
    // Position decides, not the quality of the match: if a value mismatch comes first and an exact
    // match second on one voucher, the second becomes the duplicate. It keeps its voucher_id, so
    // the shared voucher can still be reported.
    if (!met.emplace(*o.voucher_id, true).second) o.status = kDuplicate;
  }
  return outcomes;
}

// Books and records are read in full before the first update. An error returns at once and leaves
// the updates already made for the caller's transaction to undo.
Status reconcile_itc_period(const db::Connection& conn, std::string_view company_id, const std::string& source_period,
                            const std::string& from_date, const std::string& to_date, int64_t tolerance_paise) {
  const auto books = TRY(book_purchase_documents(conn, from_date, to_date));
  const auto records = TRY(conn.query_all<ItcMatchRow>(kPeriodMatchRows, {company_id, source_period}));
  const auto outcomes = match_itc_records(books, records, tolerance_paise);
  auto update = TRY(conn.prepare(kWriteOutcome));
  for (const ItcMatchOutcome& o : outcomes) {
    const std::array<db::Value, 3> params{db::Value(o.status), db::Value(o.voucher_id), db::Value(o.record_id)};
    TRY_OK(update.bind(params));
    TRY(update.step());
    // The statement has to be reset before the next outcome can be bound.
    TRY_OK(update.reset());
  }
  return {};
}

}  // namespace korva
