// The full-company Tally imports: a whole Tally company, from one file or
// from a masters file and a transactions file, becomes a new company or is
// added to the open one, with its progress sent on the command's channel.
//
//   import_full_tally_company_as_new_company              xml, newCompanyName, progress
//   import_full_tally_company_from_master_and_transactions masterXml, transactionsXml, newCompanyName, progress
//   import_full_tally_company_into_current_company        companyId, masterXml, transactionsXml, progress
//
// Every import reads its files, settles the company and the April-to-March
// years the vouchers go into (every year from the earliest voucher's to the
// latest's: a new company gets them all, the last one current; the open
// company gets those it lacks, never current), runs the
// executor with strategy "SKIP" (the two-file imports twice: the masters file
// without vouchers, then the transactions file with them) and ends with the
// reconciliation of the company's books and the status.
//
// A new company (with the file's name, state and GSTIN) is registered only
// once its import has finished: its file is filled first and, should the
// import fail or the process end on the way, no half-made company is ever
// listed. An import into the open company is not one transaction: its year,
// the masters and each voucher are committed as they are made, and a later
// failure leaves them (importing the same files again adds only what is
// missing). So every refusal comes before the first write: the files'
// company names, the company and the caller's right to post into it (for an
// import into the open company), vouchers dated too many years apart, a
// closed year or one that would overlap another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "commands/tally/tally_import.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct FullTallyImportResult {
  std::string company_id;
  std::string company_name;
  std::string fy_start_date;
  std::string fy_end_date;
  TallyImportSummary import;
  bool sqlite_integrity_ok = false;
  bool trial_balance_balanced = false;
  Money voucher_posting_net_paise;          // debits less credits of every voucher entry of the company
  // Debit openings less credit openings of every ledger, plus the items'
  // opening stock: 0 for books whose openings balance.
  Money source_opening_balance_diff_paise;
  std::vector<std::string> integrity_issues;  // "SEVERITY: issue (reference)"
  std::string status;                         // "SUCCESS", "SUCCESS_WITH_WARNINGS" or "PARTIAL"
};
KORVA_RECORD(FullTallyImportResult, FIELD(company_id), FIELD(company_name), FIELD(fy_start_date), FIELD(fy_end_date),
             FIELD(import), FIELD(sqlite_integrity_ok), FIELD(trial_balance_balanced),
             FIELD(voucher_posting_net_paise), FIELD(source_opening_balance_diff_paise), FIELD(integrity_issues),
             FIELD(status))

// The first year of the April-to-March year the vouchers go into: that of
// the earliest date text (byte order), one less before April; the local date
// when there are no vouchers, 2026 when the text has no year.
int64_t fy_start_year_from_vouchers(const std::vector<TallyVoucher>& vouchers);

// The first year of the April-to-March year of the latest voucher whose
// date is a real date; none when no voucher's is.
std::optional<int64_t> fy_last_year_from_vouchers(const std::vector<TallyVoucher>& vouchers);

// The import makes at most this many years: vouchers dated further apart are
// refused before anything is written, with this text.
inline constexpr int64_t kTallyImportMaxYears = 100;
std::string tally_years_too_many_text(int64_t first_year, int64_t last_year);

// The refusal of two files that name different companies (ASCII case and
// surrounding blanks ignored); none when either name is absent or the
// masters file's is blank.
std::optional<std::string> check_master_transactions_company(const std::optional<std::string>& masters_company,
                                                             const std::optional<std::string>& transactions_company);

// A company name as the identity check compares it: trimmed, a trailing
// " - (...)" of Tally's year suffix cut, ASCII letters in lower case.
std::string company_identity_key(std::string_view name);

// The checks after an import, on the company's connection; a check that
// cannot run gives false, 0 or no issues, never an error.
struct FullImportReconciliation {
  bool sqlite_integrity_ok = false;
  bool trial_balance_balanced = false;
  Money voucher_posting_net_paise;
  Money source_opening_balance_diff_paise;
  std::vector<std::string> integrity_issues;
};
FullImportReconciliation reconcile_full_import(const db::Connection& conn, std::string_view company_id);

// PARTIAL when the database is damaged, the vouchers do not net to zero or
// a voucher failed; SUCCESS_WITH_WARNINGS when anything else was reported;
// otherwise SUCCESS. The trial balance and the openings are shown beside it.
std::string import_status_text(const TallyImportSummary& summary, bool sqlite_integrity_ok,
                               Money voucher_posting_net_paise);

}  // namespace korva
