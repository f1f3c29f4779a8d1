/*
 * Keeps manual income tax adjustments for a company and works out taxable income from them and the
 * book profit. Each write validates or filters first, then changes one row and records the change
 * in the audit log; create, update and review also return the row as stored. The review status
 * links the two halves: creating or editing a row asks for a review, and the working counts as
 * reviewed only when all its adjustments are.
 */
#include "commands/tax/income_tax_adjustments.h"
#include "commands/tax/register.h"

#include "auth/audit_log.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"
#include "reports/financial_statements.h"

namespace korva {

namespace {

// One list for the reads and the insert. The insert's values follow this order by position, so a
// column added or moved here needs the same change there.
#define KORVA_ADJUSTMENT_COLUMNS                                                                                  \
  "id,company_id,financial_year,assessment_year,category,amount_paise,direction,reason,source_reference,source," \
  "is_manual,review_status,created_at,updated_at"

// The company is part of the condition, so an id that belongs to another company finds nothing.
constexpr std::string_view kLoadAdjustment =
    "SELECT " KORVA_ADJUSTMENT_COLUMNS " FROM income_tax_adjustment WHERE id=?1 AND company_id=?2";
// Equal creation times fall back to the id, so the order is always the same.
constexpr std::string_view kQueryAdjustments =
    "SELECT " KORVA_ADJUSTMENT_COLUMNS " FROM income_tax_adjustment"
    " WHERE company_id=?1 AND financial_year=?2 AND assessment_year=?3 ORDER BY created_at,id";
// The first nine columns take ?1 to ?9, and the source, manual flag and review status are fixed in
// the statement, so input cannot set them. ?10 fills both timestamps, which makes them equal on a
// new row.
constexpr std::string_view kInsertAdjustment =
    "INSERT INTO income_tax_adjustment(" KORVA_ADJUSTMENT_COLUMNS
    ") VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,'MANUAL',1,'REVIEW_REQUIRED',?10,?10)";
// Any edit sends the row back to review, even one that changes no value; otherwise a new amount
// would stand under a review given to the old one. The creation time is left alone.
constexpr std::string_view kUpdateAdjustment =
    "UPDATE income_tax_adjustment SET financial_year=?3,assessment_year=?4,category=?5,amount_paise=?6,"
    "direction=?7,reason=?8,source_reference=?9,review_status='REVIEW_REQUIRED',updated_at=?10"
    " WHERE id=?1 AND company_id=?2";
// Matches a row that is already reviewed too, so a repeated review succeeds and only moves the
// update time.
constexpr std::string_view kReviewAdjustment =
    "UPDATE income_tax_adjustment SET review_status='REVIEWED',updated_at=?3 WHERE id=?1 AND company_id=?2";
// The status test is part of the delete itself, so there is no gap between checking the row and
// removing it.
constexpr std::string_view kDeleteAdjustment =
    "DELETE FROM income_tax_adjustment WHERE id=?1 AND company_id=?2 AND review_status<>'REVIEWED'";

#undef KORVA_ADJUSTMENT_COLUMNS

constexpr std::string_view kEntity = "TAX_ADJUSTMENT";

// Which way an adjustment moves the book profit.
enum class AdjustmentDirection { Add, Deduct };
// These names are the text stored in the direction column and accepted as input. Renaming one
// would leave existing rows without a direction.
KORVA_ENUM_NAMES(AdjustmentDirection, {AdjustmentDirection::Add, "ADD"}, {AdjustmentDirection::Deduct, "DEDUCT"})

std::optional<AdjustmentDirection> direction_of(std::string_view text) {
  return codec::enum_from_name<AdjustmentDirection>(text);
}

// Amounts carry no sign, as the direction does that work: a reduction of 5000 paise is DEDUCT with
// 5000, and -5000 is refused. The smallest amount is 1 paisa, and a reason made only of spaces
// counts as missing.
Status check_adjustment(const AdjustmentInput& in) {
  if (in.amount_paise < Money(1) || !direction_of(in.direction) ||
      trim_unicode_space(in.reason).empty())
    return validation_error("Positive amount, ADD/DEDUCT direction and reason are required");
  return {};
}

Result<IncomeTaxAdjustment> load_adjustment(const db::Connection& conn, std::string_view company_id,
                                            std::string_view id) {
  return conn.query_one<IncomeTaxAdjustment>(kLoadAdjustment, {id, company_id});
}

// The row as written, with the audit row of the change that wrote it.
Result<IncomeTaxAdjustment> read_back_audited(const db::Connection& conn, std::string_view company_id,
                                              std::string_view id, std::string_view action,
                                              std::string_view summary) {
  // Read from the database and not built from the input, so the result shows what the statement
  // itself set, such as the review status and the timestamps. A failed audit write makes the whole
  // call fail.
  IncomeTaxAdjustment stored = TRY(load_adjustment(conn, company_id, id));
  TRY_OK(write_audit_log(conn, company_id, kEntity, id, action, summary));
  return stored;
}

constexpr Grant kView{Module::IncomeTax, Action::View};
constexpr Grant kCreate{Module::IncomeTax, Action::Create};
// Covers review and delete as well as update; neither has a grant of its own.
constexpr Grant kEdit{Module::IncomeTax, Action::Edit};

}  // namespace

// Both years must match, so a row saved under the same financial year but another assessment year
// is left out.
Result<std::vector<IncomeTaxAdjustment>> query_income_tax_adjustments(const db::Connection& conn,
                                                                      std::string_view company_id,
                                                                      std::string_view financial_year,
                                                                      std::string_view assessment_year) {
  return conn.query_all<IncomeTaxAdjustment>(kQueryAdjustments, {company_id, financial_year, assessment_year});
}

// Book profit plus additions less deductions. A profit of 1000000 paise with 50000 added and
// 120000 deducted gives 930000. A loss of 200000 with 50000 added gives -150000, as nothing holds
// the result at zero. The dates bound only the book profit and the years pick only the
// adjustments, so the caller must pass dates and years that belong together.
Result<TaxableIncomeWorking> taxable_income_working(const db::Connection& conn, std::string_view company_id,
                                                    const std::string& financial_year,
                                                    const std::string& assessment_year, const std::string& from_date,
                                                    const std::string& to_date) {
  const ProfitAndLoss books = TRY(income_expense_totals(conn, from_date, to_date));
  TaxableIncomeWorking w;
  w.adjustments = TRY(query_income_tax_adjustments(conn, company_id, financial_year, assessment_year));
  constexpr std::string_view kTooLarge = "Taxable income working is too large";
  // Sums are gathered first and checked when total is asked for, so an amount out of range becomes
  // an error with the text above and not a wrong figure.
  MoneySum additions, deductions;
  // Starts true, so a working without adjustments counts as reviewed; a single unreviewed row
  // turns it false for good.
  bool all_reviewed = true;
  for (const IncomeTaxAdjustment& a : w.adjustments) {
    const std::optional<AdjustmentDirection> direction = direction_of(a.direction);
    if (direction == AdjustmentDirection::Add) additions += a.amount_paise;
    if (direction == AdjustmentDirection::Deduct) deductions += a.amount_paise;
    // A status text that is no known name yields an empty value, which differs from Reviewed, so
    // it counts as not reviewed.
    if (codec::enum_from_name<ReviewStatus>(a.review_status) != ReviewStatus::Reviewed) all_reviewed = false;
  }
  w.book_profit_paise = books.profit_or_loss_paise;
  w.additions_paise = TRY(additions.total(kTooLarge));
  w.deductions_paise = TRY(deductions.total(kTooLarge));
  // Each part may fit on its own while the combination does not, so the final figure goes through
  // a checked sum too.
  MoneySum working;
  working += w.book_profit_paise;
  working += w.additions_paise;
  working -= w.deductions_paise;
  w.taxable_income_working_paise = TRY(working.total(kTooLarge));
  w.review_status = all_reviewed ? ReviewStatus::Reviewed : ReviewStatus::ReviewRequired;
  return w;
}

Result<IncomeTaxAdjustment> create_income_tax_adjustment(const db::Connection& conn, std::string_view company_id,
                                                         AdjustmentInput input) {
  TRY_OK(check_adjustment(input));
  // The id is made here and not taken from the input, and the same one serves the insert, the
  // read-back and the audit row.
  const std::string id = new_uuid_v4();
  TRY(conn.execute(kInsertAdjustment,
                   {id, company_id, input.financial_year, input.assessment_year, input.category, input.amount_paise,
                    input.direction, input.reason, input.source_reference, now_rfc3339()}));
  return read_back_audited(conn, company_id, id, "TAX_ADJUSTMENT_CREATED", "Manual tax adjustment created");
}

Result<IncomeTaxAdjustment> update_income_tax_adjustment(const db::Connection& conn, std::string_view company_id,
                                                         const std::string& adjustment_id, AdjustmentInput input) {
  TRY_OK(check_adjustment(input));
  // No changed row means that the id does not exist or belongs to another company; the caller gets
  // the same answer for both, and no audit row is written.
  const int64_t changed =
      TRY(conn.execute(kUpdateAdjustment, {adjustment_id, company_id, input.financial_year, input.assessment_year,
                                           input.category, input.amount_paise, input.direction, input.reason,
                                           input.source_reference, now_rfc3339()}));
  if (changed == 0) return not_found_error("Adjustment not found");
  return read_back_audited(conn, company_id, adjustment_id, "TAX_ADJUSTMENT_UPDATED", "Manual tax adjustment updated");
}

Result<IncomeTaxAdjustment> review_income_tax_adjustment(const db::Connection& conn, std::string_view company_id,
                                                         const std::string& adjustment_id) {
  if (TRY(conn.execute(kReviewAdjustment, {adjustment_id, company_id, now_rfc3339()})) == 0)
    return not_found_error("Adjustment not found");
  return read_back_audited(conn, company_id, adjustment_id, "TAX_ADJUSTMENT_REVIEWED",
                           "Tax adjustment marked reviewed");
}

Status delete_income_tax_adjustment(const db::Connection& conn, std::string_view company_id,
                                    const std::string& adjustment_id) {
  // Zero rows covers a reviewed adjustment, an unknown id and one of another company alike. To
  // delete a reviewed adjustment, it must first be updated, which puts it back to unreviewed.
  if (TRY(conn.execute(kDeleteAdjustment, {adjustment_id, company_id})) == 0)
    return validation_error("Only unreviewed adjustments can be removed");
  // The row is gone by now, so there is nothing to read back and only the audit row follows.
  return write_audit_log(conn, company_id, kEntity, adjustment_id, "TAX_ADJUSTMENT_DELETED",
                         "Unreviewed manual tax adjustment deleted");
}

Result<std::vector<IncomeTaxAdjustment>> list_income_tax_adjustments(const db::Connection& conn,
                                                                     std::string_view company_id,
                                                                     const std::string& financial_year,
                                                                     const std::string& assessment_year) {
  return query_income_tax_adjustments(conn, company_id, financial_year, assessment_year);
}

Result<TaxableIncomeWorking> get_taxable_income_working(const db::Connection& conn, std::string_view company_id,
                                                        const std::string& financial_year,
                                                        const std::string& assessment_year,
                                                        const std::string& from_date, const std::string& to_date) {
  return taxable_income_working(conn, company_id, financial_year, assessment_year, from_date, to_date);
}

// The four commands that change rows are marked as writes and refused to team clients; the two
// that only read need just the view grant.
void register_income_tax_adjustments(Registry& registry) {
  bind_company_command(registry, "create_income_tax_adjustment", &create_income_tax_adjustment,
                       {.grant = kCreate, .writes = true, .refuses_team_client = true});
  bind_company_command(registry, "update_income_tax_adjustment", &update_income_tax_adjustment,
                       {.grant = kEdit, .writes = true, .refuses_team_client = true});
  bind_company_command(registry, "review_income_tax_adjustment", &review_income_tax_adjustment,
                       {.grant = kEdit, .writes = true, .refuses_team_client = true});
  bind_company_command(registry, "delete_income_tax_adjustment", &delete_income_tax_adjustment,
                       {.grant = kEdit, .writes = true, .refuses_team_client = true});
  bind_company_command(registry, "list_income_tax_adjustments", &list_income_tax_adjustments, {.grant = kView});
  bind_company_command(registry, "get_taxable_income_working", &get_taxable_income_working, {.grant = kView});
}

}  // namespace korva
