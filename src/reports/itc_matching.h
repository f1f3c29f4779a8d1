// ITC reconciliation matching: each supplier (2B) record of a period is
// paired with a book purchase or debit note and given a match status.
//
// Rules, in the order they decide:
// - First pass: the first book row of the same GSTIN (book side trimmed,
//   ASCII case ignored) whose reference equals the invoice number (both
//   trimmed, ASCII case ignored). Any amount out of tolerance:
//   VALUE_MISMATCH; else same date: EXACT_MATCH; else DATE_MISMATCH.
// - Second pass: the first row of the same GSTIN whose normalised reference
//   (ASCII letters and digits, upper-cased) equals the record's, when that is
//   not empty. That row alone decides: amounts in tolerance and the same
//   date make PROBABLE_MATCH, anything else MISSING_IN_BOOKS.
// - Otherwise MISSING_IN_BOOKS. Of several records paired with one voucher,
//   every one after the first (in record order) becomes DUPLICATE.
// Amounts compare by absolute difference in 128 bits; a difference of
// exactly the tolerance is within it, and a negative tolerance admits none.
// Cess is never compared.
//
// The book rows are indexed by GSTIN once, keeping their order, so the first
// row a pass finds is the one a walk over all rows would find.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"
#include "reports/itc_reconciliation.h"

namespace korva {

// One record as matching reads it.
struct ItcMatchRow {
  std::string id;
  std::string supplier_gstin;
  std::string invoice_number;
  std::string invoice_date;
  Money taxable_value_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
};
KORVA_RECORD(ItcMatchRow, FIELD(id), FIELD(supplier_gstin), FIELD(invoice_number), FIELD(invoice_date),
             FIELD(taxable_value_paise), FIELD(cgst_paise), FIELD(sgst_paise), FIELD(igst_paise))

struct ItcMatchOutcome {
  std::string record_id;
  std::string_view status;
  std::optional<std::string> voucher_id;
};

// The ASCII letters and digits of `text`, in order, case kept.
std::string normalize_invoice_number(std::string_view text);

// The outcome of every record, in record order.
std::vector<ItcMatchOutcome> match_itc_records(const std::vector<ItcBookDocument>& books,
                                               const std::vector<ItcMatchRow>& records, int64_t tolerance_paise);

// Matches the period's records against the books of from..to and writes
// every outcome back. Runs on the caller's connection and transaction.
Status reconcile_itc_period(const db::Connection& conn, std::string_view company_id, const std::string& source_period,
                            const std::string& from_date, const std::string& to_date, int64_t tolerance_paise);

}  // namespace korva
