/*
 * Reads single rows and settles what a missing one means to the caller. Lock date, credit days and
 * company state fold "no row" and "NULL in the row" into one empty answer but still pass real
 * errors on. The financial-year and item queries turn every error into NotFound, while the bill
 * and freight look-ups answer none for no row.
 */
#include "db/queries_masters.h"

namespace korva::db {

namespace {

// Both ids must match, so a year belonging to another company counts as missing. Columns are read
// by position, in the order of sql::kFyDates.
Result<FyDates> read_fy_dates(const Connection& master, std::string_view financial_year_id,
                              std::string_view company_id) {
  return master.query_one(sql::kFyDates, {financial_year_id, company_id}, [](const Row& r) -> Result<FyDates> {
    return FyDates{TRY(r.text(0)), TRY(r.text(1)), TRY(r.i64(2))};
  });
}

// Shared by both year queries so that their messages stay the same.
AppError financial_year_not_found() { return AppError::not_found("Financial year not found"); }

}  // namespace

Result<std::optional<std::string>> query_accounting_lock_date(const Connection& company) {
  auto date = none_if_no_rows(company.query_opt_text(sql::kAccountingLockDate));
  if (!date) return std::unexpected(std::move(date).error());
  // The outer optional is empty for no row, the inner one for a NULL date; value_or flattens the
  // two into one.
  return date->value_or(std::nullopt);
}

Result<std::optional<int64_t>> query_ledger_credit_days(const Connection& company, std::string_view ledger_id) {
  auto days = none_if_no_rows(company.query_opt_i64(sql::kLedgerCreditDays, {ledger_id}));
  if (!days) return std::unexpected(std::move(days).error());
  // A stored 0 stays 0 and is distinct from none: no row and NULL both give none, 30 gives 30.
  return days->value_or(std::nullopt);
}

Result<std::string> query_company_state(const Connection& master, std::string_view company_id) {
  // A NULL state reads as "" like a missing company; a wrong storage class
  // or a failing statement stays Db.
  auto state = none_if_no_rows(master.query_opt_text(sql::kCompanyState, {company_id}));
  if (!state) return std::unexpected(std::move(state).error());
  // The first value_or covers a missing row, the second a NULL state.
  return state->value_or(std::nullopt).value_or(std::string());
}

Result<std::optional<std::string>> query_new_ref_bill_id(const Connection& company, std::string_view voucher_id) {
  return none_if_no_rows(company.query_text(sql::kNewRefBillId, {voucher_id}));
}

Result<int64_t> query_fy_is_closed(const Connection& master, std::string_view financial_year_id,
                                   std::string_view company_id) {
  return message_on_any_error(master.query_i64(sql::kFyIsClosed, {financial_year_id, company_id}),
                              financial_year_not_found);
}

Result<FyDates> query_fy_dates(const Connection& master, std::string_view financial_year_id,
                               std::string_view company_id) {
  return message_on_any_error(read_fy_dates(master, financial_year_id, company_id), financial_year_not_found);
}

Result<std::optional<FreightChargeRow>> query_freight_charge(const Connection& company,
                                                                  std::string_view voucher_id) {
  return company.query_opt<FreightChargeRow>(sql::kFreightCharge, {voucher_id});
}

Result<ItemTaxInfo> query_item_tax_info(const Connection& company, std::string_view item_id) {
  return message_on_any_error(company.query_one<ItemTaxInfo>(sql::kItemTaxInfo, {item_id}),
                              [&] { return AppError::not_found("Item " + std::string(item_id) + " not found"); });
}

}  // namespace korva::db
