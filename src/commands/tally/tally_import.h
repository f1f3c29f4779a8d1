// The Tally import commands. preview_full_tally_import tells the user what a
// Tally file holds before a full-company import: the kind of export, the
// masters and the vouchers by type, the span of the voucher dates, and what
// the import will not carry over. It reads only its argument: no session, no
// company, no database.
//
// execute_tally_import is the one write path of every Tally import: it
// creates a file's groups, units, ledgers, items and godowns in a company,
// never overwriting an existing master. preview_tally_import and
// commit_tally_import are the masters-only import around it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "db/sqlite.h"
#include "exchange/tally_xml_reader.h"

namespace korva {

inline constexpr const char* kTallyNothingRecognisedText =
    "No recognizable Tally masters or vouchers were found in this file.";

// Every voucher counts once among the ten voucher counts (eight types,
// unsupported, cancelled).
struct FullTallyImportPreview {
  std::optional<std::string> company_name;
  std::string export_type;
  std::string detected_content;  // "Masters", "Mixed" or "Transactions"
  uint64_t groups = 0;
  uint64_t ledgers = 0;
  uint64_t units = 0;
  uint64_t items = 0;
  uint64_t godowns = 0;
  uint64_t opening_balances = 0;
  uint64_t opening_stock = 0;
  uint64_t sales = 0;
  uint64_t purchase = 0;
  uint64_t credit_notes = 0;
  uint64_t debit_notes = 0;
  uint64_t receipts = 0;
  uint64_t payments = 0;
  uint64_t contra = 0;
  uint64_t journal = 0;
  uint64_t unsupported_vouchers = 0;
  uint64_t cancelled_vouchers = 0;
  std::optional<std::string> earliest_voucher_date;
  std::optional<std::string> latest_voucher_date;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
};
KORVA_RECORD(FullTallyImportPreview, FIELD_OPTIONAL(company_name), FIELD(export_type), FIELD(detected_content),
             FIELD(groups), FIELD(ledgers), FIELD(units), FIELD(items), FIELD(godowns), FIELD(opening_balances),
             FIELD(opening_stock), FIELD(sales), FIELD(purchase), FIELD(credit_notes), FIELD(debit_notes),
             FIELD(receipts), FIELD(payments), FIELD(contra), FIELD(journal), FIELD(unsupported_vouchers),
             FIELD(cancelled_vouchers), FIELD_OPTIONAL(earliest_voucher_date), FIELD_OPTIONAL(latest_voucher_date),
             FIELD(warnings), FIELD(errors))

// The preview of a parsed file.
FullTallyImportPreview full_tally_import_preview(const TallyData& data);

// Takes the argument's own text (not a copy) and hands it to the reader,
// which consumes it: an import file may be 80 MB.
Result<FullTallyImportPreview> preview_full_tally_import(std::string& xml);

// ---- the executor ----

// What one executor run did. `vouchers_skipped` is the sum of the four
// counts after it.
struct TallyImportSummary {
  int64_t groups_created = 0;
  int64_t units_created = 0;
  int64_t ledgers_created = 0;
  int64_t items_created = 0;
  int64_t godowns_created = 0;
  int64_t vouchers_created = 0;
  int64_t vouchers_skipped = 0;
  int64_t vouchers_cancelled_preserved = 0;
  int64_t vouchers_unsupported_preserved = 0;
  int64_t vouchers_failed_explicit = 0;
  int64_t vouchers_already_imported = 0;
  int64_t vouchers_missing_bill_allocations = 0;
  int64_t vouchers_missing_bank_allocations = 0;
  int64_t skipped = 0;  // masters not created, existing or left out with a warning
  std::vector<std::string> warnings;
};
KORVA_RECORD(TallyImportSummary, FIELD(groups_created), FIELD(units_created), FIELD(ledgers_created),
             FIELD(items_created), FIELD(godowns_created), FIELD(vouchers_created), FIELD(vouchers_skipped),
             FIELD(vouchers_cancelled_preserved), FIELD(vouchers_unsupported_preserved),
             FIELD(vouchers_failed_explicit), FIELD(vouchers_already_imported),
             FIELD(vouchers_missing_bill_allocations), FIELD(vouchers_missing_bank_allocations), FIELD(skipped),
             FIELD(warnings))

// Every count summed; the second's warnings after the first's.
TallyImportSummary merge_tally_import_summaries(TallyImportSummary first, const TallyImportSummary& second);

// Called at the start and the end of each stage: the stage ("GROUPS",
// "UNITS", "LEDGERS", "ITEMS", "GODOWNS", "VOUCHERS"), the records done, the
// stage's total and the summary so far.
using TallyImportProgress =
    std::function<void(std::string_view stage, int64_t processed, int64_t total, const TallyImportSummary&)>;

// A financial year the file's vouchers are posted into: its id and its
// bounds ("YYYY-MM-DD"), and whether it is closed.
struct TallyImportYear {
  std::string id;
  std::string start;
  std::string end;
  bool closed = false;
};

// Where the file's vouchers go: each into the year its date lies in (the
// years in date order, none overlapping; a voucher outside them all is
// refused), its freight taxed as the company's state and the voucher's
// place of supply say.
struct TallyVoucherTarget {
  std::vector<TallyImportYear> years;
  std::optional<std::string> company_state;
};

// The strategy is "SKIP", "MAP_EXISTING" (both leave an existing master as it
// is and count it) or "CREATE" (an existing master fails the import); any
// other text is "Invalid import strategy" before the database is touched.
// The master stages run in one write transaction on `conn` (a savepoint when
// the caller holds one): on an error nothing of them stays. Single records
// that cannot be imported become warnings.
//
// With a voucher target, the VOUCHERS stage follows the masters' commit: each
// voucher is posted in its own engine transaction, so the connection must be
// in autocommit; an error there leaves the masters and the earlier vouchers.
Result<TallyImportSummary> execute_tally_import(const db::Connection& conn, std::string_view company_id,
                                                const TallyData& data, std::string_view strategy,
                                                const TallyImportProgress& progress = {},
                                                const std::optional<TallyVoucherTarget>& vouchers = std::nullopt);

// The system ledger "Opening Stock" is the items' opening stock, written by
// their openings and the year-end carry alone: a file's ledger of that name
// is the user's own, and goes by the name a user's own one takes here.
inline constexpr std::string_view kTallyOwnOpeningStockLedger = "Opening Stock (own)";
// The name a file's ledger has in the company: its own, but for "Opening
// Stock" (any case, blanks around it ignored).
std::string_view tally_ledger_name_here(std::string_view file_name);

// The existing account group a Tally group name denotes (trimmed, ASCII case
// ignored, Tally's own names of the groups this system names otherwise
// mapped to this system's, exchange/tally_groups.h).
struct TallyGroupMatch {
  std::string id;
  std::string nature;
  bool is_system = false;  // a group every company is seeded with
};
Result<std::optional<TallyGroupMatch>> map_tally_group(const db::Connection& conn, std::string_view name);

// ---- lookups for the voucher stage ----

// A voucher of this type and number in the company's financial year.
Result<bool> voucher_number_exists(const db::Connection& conn, std::string_view company_id,
                                   std::string_view financial_year_id, std::string_view voucher_type,
                                   std::string_view voucher_number);
// The company's system godown, none when it has none.
Result<std::optional<std::string>> system_godown_id(const db::Connection& conn, std::string_view company_id);
// The next (column 0, column 1) text pair of a running "SELECT name, id ..."
// query; none after the last row. A row or column that cannot be read is its
// Db error.
Result<std::optional<std::pair<std::string, std::string>>> next_name_id_row(db::Statement& stmt);

// ---- the masters-only import ----

struct TallyImportCheck {
  std::string name;
  std::string detail;
  std::string status;  // "NEW", "DUPLICATE", "PARENT_NOT_FOUND" or "UNIT_NOT_FOUND"
};
KORVA_RECORD(TallyImportCheck, FIELD(name), FIELD(detail), FIELD(status))

struct TallyImportPreview {
  std::vector<TallyImportCheck> groups;
  std::vector<TallyImportCheck> ledgers;
  std::vector<TallyImportCheck> units;
  std::vector<TallyImportCheck> items;
};
KORVA_RECORD(TallyImportPreview, FIELD(groups), FIELD(ledgers), FIELD(units), FIELD(items))

// Each master of the file against the company, in file order; writes nothing.
Result<TallyImportPreview> tally_import_preview(const db::Connection& conn, std::string_view company_id,
                                                const TallyData& data);

// The argument check of the commands that take a Tally file: the file is
// read before the company gate, so a broken file says so whoever asks and
// before anything of the company is touched.
Status check_tally_file(const std::string& xml);

}  // namespace korva
