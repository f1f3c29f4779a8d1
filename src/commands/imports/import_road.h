// The one road of an import, from a file to the books. Every importer takes
// these stages in this order:
//   read     the file's text split in exchange/ (CSV, Tally XML, MTR, the
//            supplier records' CSV or JSON), nothing looked up yet
//   map      its rows turned into the features' own input records
//            (ImportInput below for vouchers; a master's record for masters)
//   check    each record checked against the books as its feature would,
//            nothing written; a row's problem is a row error, not a refusal
//   preview  a validation run ends here and answers what a commit would do
//   commit   in the binding's write transaction (BEGIN IMMEDIATE), a
//            savepoint per row or per batch of rows: vouchers through the
//            features' prepare_* operations and the engine's one entry,
//            create_vouchers for many (post_import_inputs), the feature's
//            create_*_impl for one (post_import_input)
//   history  the run's history row, in the commit's transaction when the run
//            is kept, on its own after it when the run is undone
//            (finish_import_run, data_import.h)
//
// What ends a run and what only ends a row, importer by importer:
// - masters CSV (data_import.cpp): a bad policy or a failed statement ends
//   the run; a cell, a look-up or the feature's refusal fails only its row,
//   whose savepoint is undone, and the rows after it go on; the run is kept
//   only when no row failed. History.
// - vouchers CSV (voucher_import.cpp): a group's problem is a row error,
//   found before anything is posted, and then nothing is; in the posting the
//   first refusal ends the run and undoes it. History. Its own gate: the
//   year is read before the file (company_gate_rows_test.cpp).
// - MTR (ecommerce/mtr_import.cpp, mtr_posting.cpp): the file is stored as
//   a session, all or nothing; a commit posts the session's groups, a group
//   the features refuse ends FAILED and the others go on, each group kept
//   with its outcome row (mtr_posting.h). Its own history of groups.
// - Tally masters (tally/tally_import.cpp): a ledger or item its feature
//   refuses, or a master whose parent or unit is missing, is a warning and
//   skipped (a ledger's or item's savepoint undone); an existing master under
//   "CREATE" or a failed statement ends the run and undoes it. Ledgers,
//   items and godowns through their features' creates; groups and units by
//   the import's own statements, as no feature makes them the way a
//   migrated book needs (a group with no audit row, a unit at all). No
//   history.
// - company file (backup/company_import.cpp): a company's database, not
//   rows: any fault ends the run; the checked file is moved and registered
//   in one master transaction under its own gate (the right is asked and the
//   upload staged before the master lock, Team Mode writes paused). No
//   history.
// - supplier ITC records (gst/itc.cpp, read by exchange/itc_file.h): every
//   record is checked before the first is written, and the first that fails
//   ends the run; a record already present is skipped. No history.
// - bank statement (imports/bank_import.cpp): the first row that fails its
//   rules ends the run; a line already imported is skipped. No history.
// - marketplace order file (ecommerce/marketplace_file.cpp): a file already
//   imported, or the first row that fails, ends the run; the file is one
//   session of records, all or nothing.
//
// The features decide every voucher: the importer never builds a draft of
// its own for a document a feature makes (the Tally import posts the file's
// own entries as they stand, which no feature makes). Posting many changes
// nothing of what posting them one at a time gives: the same vouchers,
// numbers, bills, audit rows, and on a refusal the same voucher and text.
// Implemented in data_import.cpp, beside the history row.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <variant>

#include "commands/vouchers/document_gate.h"
#include "commands/sales/note.h"
#include "commands/purchase/purchase_invoice.h"
#include "commands/sales/sales_invoice.h"
#include "commands/vouchers/simple_voucher.h"
#include "core/app_error.h"
#include "db/sqlite.h"
#include "engine/voucher_engine.h"

namespace korva {

// A voucher of an import, as the feature that posts it takes it.
using ImportInput = std::variant<NewSalesInvoiceInput, NewPurchaseInvoiceInput, NewCreditNoteInput,
                                 NewDebitNoteInput, NewSimpleVoucherInput>;

// The most vouchers posted in one engine batch: a batch the engine refuses
// is posted again one at a time, so it is kept small enough for that to cost
// little.
inline constexpr size_t kImportBatchSize = 500;

// One voucher through its feature's create operation (in a savepoint of the
// caller's transaction); the voucher's id.
Result<std::string> post_import_input(const db::Connection& conn, const DocumentScope& scope,
                                      const ImportInput& input);

// One voucher made ready for the engine's batch by its feature's prepare
// operation: the same checks and build as post_import_input, nothing of the
// voucher written.
Result<BulkVoucher> prepare_import_input(const db::Connection& conn, const DocumentScope& scope,
                                         const ImportInput& input);

// Where two inputs of one batch would see different books than posted one
// after the other: a purchase repeating a supplier's invoice number that one
// before it in the batch carries (the recorded-invoice check reads only what
// is written). The batch ends before such an input.
class ImportBatchConflicts {
 public:
  // False when `input` must wait for the batch before it; else noted.
  bool admit(const ImportInput& input);
  void clear();

 private:
  std::set<std::tuple<std::string, std::string, std::string>> purchases_;  // supplier, year, trimmed number
};

// The first input refused: its place in the span and the refusal its single
// create gives.
struct ImportRefusal {
  size_t index = 0;
  AppError error;
};

// The inputs in order, inside the caller's open transaction, through the
// engine's batch up to kImportBatchSize at a time (one savepoint a batch).
// The first refusal ends the posting: a batch the engine refuses is posted
// again one voucher at a time, so the refusal is the voucher and the text
// that posting every voucher on its own gives. The vouchers posted before it
// stay in the caller's transaction, for the caller to keep or roll back.
std::optional<ImportRefusal> post_import_inputs(const db::Connection& conn, const DocumentScope& scope,
                                                std::span<const ImportInput> inputs);

}  // namespace korva
