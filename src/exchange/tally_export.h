// The Tally export of one company's books for a date range: its options, the
// checks that block it, the counts the export screen previews, and the run
// that writes the masters and the posted vouchers (tally_xml_writer.h) into
// three documents.
//
// Everything here only reads, outside any transaction, and writes no audit
// row. The run builds the master records and the voucher records in two
// buffers; the three documents (everything, masters only, vouchers only) are
// those two bodies inside their envelopes, and are written out from the two
// pieces when the reply is written, so the body is never held three times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "db/sqlite.h"
#include "exchange/tally_xml_writer.h"
#include "reports/gstr_workings.h"

namespace korva {

// What an export writes. Every switch is on when its key is missing; the
// twelve of the export screen, and `all_masters`, off unless asked, which
// writes every master of the company instead of only those the range's
// posted vouchers use (the full-company export asks for it).
struct ExportOptions {
  bool accounting_masters = true;
  bool inventory_masters = true;
  bool opening_balances = true;
  bool sales = true;
  bool purchase = true;
  bool credit_notes = true;
  bool debit_notes = true;
  bool receipts = true;
  bool payments = true;
  bool contra = true;
  bool journal = true;
  bool inventory_transactions = true;
  bool all_masters = false;
};
KORVA_RECORD(ExportOptions, FIELD_DEFAULT(accounting_masters), FIELD_DEFAULT(inventory_masters),
             FIELD_DEFAULT(opening_balances), FIELD_DEFAULT(sales), FIELD_DEFAULT(purchase),
             FIELD_DEFAULT(credit_notes), FIELD_DEFAULT(debit_notes), FIELD_DEFAULT(receipts),
             FIELD_DEFAULT(payments), FIELD_DEFAULT(contra), FIELD_DEFAULT(journal),
             FIELD_DEFAULT(inventory_transactions), FIELD_DEFAULT(all_masters))

struct TallyExportCounts {
  int64_t groups = 0;
  int64_t ledgers = 0;
  int64_t units = 0;
  int64_t stock_items = 0;
  int64_t godowns = 0;
  int64_t vouchers = 0;
};
KORVA_RECORD(TallyExportCounts, FIELD(groups), FIELD(ledgers), FIELD(units), FIELD(stock_items), FIELD(godowns),
             FIELD(vouchers))

struct TallyExportValidation {
  bool ready = true;
  std::vector<std::string> errors;
  std::vector<GstValidationWarning> warnings;
};
KORVA_RECORD(TallyExportValidation, FIELD(ready), FIELD(errors), FIELD(warnings))

struct TallyExportSummary {
  int64_t masters_count = 0;
  int64_t vouchers_count = 0;
  int64_t sales_count = 0;
  int64_t purchase_count = 0;
  int64_t credit_note_count = 0;
  int64_t debit_note_count = 0;
  int64_t other_voucher_count = 0;
  int64_t receipt_count = 0;
  int64_t payment_count = 0;
  int64_t contra_count = 0;
  int64_t journal_count = 0;
  std::vector<std::string> errors;
};
KORVA_RECORD(TallyExportSummary, FIELD(masters_count), FIELD(vouchers_count), FIELD(sales_count),
             FIELD(purchase_count), FIELD(credit_note_count), FIELD(debit_note_count), FIELD(other_voucher_count),
             FIELD(receipt_count), FIELD(payment_count), FIELD(contra_count), FIELD(journal_count), FIELD(errors))

// The reply of generate_tally_export, as the interface reads it.
struct TallyExportResult {
  std::string xml;
  std::string masters_xml;
  std::string transactions_xml;
  TallyExportSummary summary;
};
KORVA_RECORD(TallyExportResult, FIELD(xml), FIELD(masters_xml), FIELD(transactions_xml), FIELD(summary))

// What the run produces: the company's name and the two bodies, from which
// the three documents of TallyExportResult are written.
struct TallyExportPieces {
  std::string company_name;
  std::string masters;   // the master records
  std::string vouchers;  // the voucher records
  TallyExportSummary summary;

  // The three documents held whole (for callers inside the process).
  TallyExportResult documents() const;
};

// The checks that block an export, in their fixed order, then the GST
// warnings of the range (never blocking), judged with the company's own
// state and GSTIN. Checks 1 and 7 look at the posted vouchers of the range;
// the others at the whole company file.
Result<TallyExportValidation> validate_tally_export_data(const db::Connection& conn, const std::string& from_date,
                                                         const std::string& to_date,
                                                         const std::optional<std::string>& company_state,
                                                         const std::optional<std::string>& company_gstin);

// Posted vouchers of the range, then whole-table totals of the masters.
Result<TallyExportCounts> tally_export_preview_counts(const db::Connection& conn, const std::string& from_date,
                                                      const std::string& to_date);

// The tables whose rows the preview counts.
enum class CountedTable { AccountGroups, Ledgers, UnitsOfMeasure, Items, Godowns };
Result<int64_t> count_table_rows(const db::Connection& conn, CountedTable table);

Result<int64_t> count_posted_vouchers_of_type(const db::Connection& conn, std::string_view voucher_type,
                                              const std::string& from_date, const std::string& to_date);

// Validates, then writes the masters (the company's own record first) and
// vouchers the options ask for. Refuses with "Export blocked by validation
// errors: " and the errors joined by "; " while the validation finds any.
Result<TallyExportPieces> generate_tally_export_xml(const db::Connection& conn, const TallyCompanyFacts& company,
                                                    const std::string& from_date, const std::string& to_date,
                                                    const ExportOptions& options);

}  // namespace korva
