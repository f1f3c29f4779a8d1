/*
 * Prepares a quarterly statement working from a company's deductions and challans. One aggregate
 * query counts and totals the deductions dated in the given period, the challans are fetched by
 * year and quarter, and the findings become a list of issues that decides the status. Issues do
 * not fail the call: the caller still gets the figures, marked VALIDATION_FAILED. Only a failed
 * read or audit write returns an error. fy_quarter_mismatch works on text alone and needs no
 * database.
 */
#include "commands/tax/tds_statement.h"
#include "commands/tax/register.h"

#include <optional>
#include <utility>

#include "auth/audit_log.h"
#include "commands/tax/tax_challans.h"
#include "commands/tax/tax_profile.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// One pass over the period's deductions gives the three figures. The
// coverage of each deduction is a sum over its allocations of every challan,
// read through the index on tax_challan_allocation(deduction_id). TRIM
// without a second argument strips spaces only, as a PAN of blanks is
// missing while other bytes are the user's to correct. A party ledger that
// is gone counts as no deduction without a PAN, never as a missing one.
constexpr std::string_view kPeriodDeductions =
    "SELECT COUNT(*) AS count,COALESCE(SUM(td.tax_amount_paise),0) AS total,"
    "COALESCE(SUM(COALESCE((SELECT SUM(a.amount_paise) FROM tax_challan_allocation a WHERE a.deduction_id=td.id),0)"
    "<td.tax_amount_paise),0) AS uncovered,"
    "COALESCE(SUM(l.id IS NOT NULL AND COALESCE(TRIM(l.pan),'')=''),0) AS without_pan "
    "FROM tax_deductions td JOIN vouchers v ON v.id=td.deduction_voucher_id "
    "LEFT JOIN ledgers l ON l.id=td.party_ledger_id "
    "WHERE td.company_id=?1 AND td.tax_type=?2 AND v.voucher_date BETWEEN ?3 AND ?4";

// Receives the one row of kPeriodDeductions. The fields carry the names and order of its column
// aliases, so a change to one belongs in the other.
struct PeriodFigures {
  int64_t count = 0;
  Money total;
  int64_t uncovered = 0;
  int64_t without_pan = 0;
};
KORVA_RECORD(PeriodFigures, FIELD(count), FIELD(total), FIELD(uncovered), FIELD(without_pan))

Result<PeriodFigures> period_figures(const db::Connection& conn, std::string_view company_id,
                                     std::string_view tax_type, std::string_view from_date, std::string_view to_date) {
  // An aggregate without GROUP BY gives exactly one row even when no deduction matches, and
  // COALESCE turns its NULL sums into 0, so an empty period reads as zeros and not as a missing
  // row.
  return conn.query_one<PeriodFigures>(kPeriodDeductions, {company_id, tax_type, from_date, to_date});
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The start year from the label's first four bytes: "2025", "+025", "-001".
std::optional<int> label_start_year(std::string_view financial_year) {
  if (financial_year.size() < 4) return std::nullopt;
  const std::string_view head = financial_year.substr(0, 4);
  const bool signed_form = head[0] == '+' || head[0] == '-';
  // A sign takes the first place, leaving three places that must be digits.
  for (size_t i = signed_form ? 1 : 0; i < 4; ++i)
    if (!is_digit(head[i])) return std::nullopt;
  int value = 0;
  // "2025-26" gives 2025, as only the first four bytes count. Four digits at most cannot overflow
  // an int.
  for (size_t i = signed_form ? 1 : 0; i < 4; ++i) value = value * 10 + (head[i] - '0');
  return head[0] == '-' ? -value : value;
}

std::pair<std::string, std::string> expected_period(int year, std::string_view quarter) {
  const std::string y = std::to_string(year);
  if (quarter == "Q1") return {y + "-04-01", y + "-06-30"};
  if (quarter == "Q2") return {y + "-07-01", y + "-09-30"};
  if (quarter == "Q3") return {y + "-10-01", y + "-12-31"};
  // The last quarter falls in the next calendar year: for 2025 it runs from 2026-01-01 to
  // 2026-03-31.
  if (quarter == "Q4") {
    const std::string next = std::to_string(year + 1);
    return {next + "-01-01", next + "-03-31"};
  }
  // Dates that are not empty never equal these, so an unknown quarter shows up as a mismatch.
  return {"", ""};
}

Result<TdsStatement> build_statement(const db::Connection& conn, std::string_view company_id,
                                     const std::string& tax_type, const std::string& financial_year,
                                     const std::string& quarter, const std::string& from_date,
                                     const std::string& to_date) {
  const TaxProfile profile = TRY(load_tax_profile(conn, company_id));
  const PeriodFigures figures = TRY(period_figures(conn, company_id, tax_type, from_date, to_date));
  TdsStatement s;
  s.tax_type = tax_type;
  s.financial_year = financial_year;
  s.quarter = quarter;
  s.form_status = "SCHEMA_VERIFICATION_REQUIRED";
  s.tan_present = profile.tan.has_value();
  s.deduction_count = figures.count;
  s.deduction_total_paise = figures.total;
  // Challans are chosen by the year and quarter labels, the deductions above by the dates. When
  // the two disagree, the figures and the challans describe different periods, which the mismatch
  // issue below reports.
  s.challans = TRY(query_tax_challans(conn, company_id, financial_year, quarter, tax_type));
  // A deduction of 1000 paise with 600 allocated counts here; with 600 and 400 it does not, as
  // 1000 is not less than 1000. One with no allocation is compared as 0, so a zero tax counts as
  // covered.
  s.unallocated_deductions = figures.uncovered;
  if (!s.tan_present) s.validation_issues.emplace_back("MISSING_TAN");
  if (figures.without_pan > 0) s.validation_issues.emplace_back("MISSING_DEDUCTEE_PAN");
  if (figures.uncovered > 0) s.validation_issues.emplace_back("MISSING_OR_SHORT_CHALLAN_ALLOCATION");
  if (fy_quarter_mismatch(financial_year, quarter, from_date, to_date))
    s.validation_issues.emplace_back("FY_QUARTER_MISMATCH");
  // Must follow every check above, since any single issue decides it.
  s.status = s.validation_issues.empty() ? "READY_FOR_REVIEW" : "VALIDATION_FAILED";
  // The statement itself is not stored, so the audit row has no record id to name.
  TRY_OK(write_audit_log(conn, company_id, "TDS_STATEMENT", std::nullopt, "TDS_STATEMENT_PREPARED",
                         "Quarterly TDS/TCS statement working prepared"));
  return s;
}

}  // namespace

bool fy_quarter_mismatch(std::string_view financial_year, std::string_view quarter, std::string_view from_date,
                         std::string_view to_date) {
  const std::optional<int> year = label_start_year(financial_year);
  if (!year) return false;
  const auto [from, to] = expected_period(*year, quarter);
  // Compared as text, so a date must be written exactly as expected: "2025-4-01" does not match
  // "2025-04-01".
  return from_date != from || to_date != to;
}

Result<TdsStatement> prepare_tds_statement(const db::Connection& conn, std::string_view company_id,
                                           const std::string& tax_type,
                                           const std::string& financial_year, const std::string& quarter,
                                           const std::string& from_date, const std::string& to_date) {
  return build_statement(conn, company_id, tax_type, financial_year, quarter, from_date, to_date);
}

void register_tds_statement(Registry& registry) {
  bind_company_command(registry, "prepare_tds_statement", &prepare_tds_statement,
                       {.grant = Grant{Module::TdsTcs, Action::Create}, .writes = true, .refuses_team_client = true});
}

}  // namespace korva
