/*
 * Previews a voucher number in two steps: the year's start date comes from the master database,
 * then the numbering engine works on the company's own connection.
 */
#include "commands/vouchers/voucher.h"
#include "commands/vouchers/register.h"

#include "dispatch/command_binding.h"
#include "engine/voucher_numbering.h"

namespace korva {

namespace {

// Matching the company as well keeps another company's year id from finding a row.
constexpr std::string_view kYearStart = "SELECT start_date FROM financial_years WHERE id = ?1 AND company_id = ?2";

}  // namespace

// Behind the gate: who may not open the company learns nothing of its years.
Result<std::string> peek_next_voucher_number(AppState& state, const db::Connection& conn, std::string_view company_id,
                                             const std::string& financial_year_id, const std::string& voucher_type) {
  const auto year_start = with_master(state, [&](const db::Connection& master) {
    return master.query_text(kYearStart, {financial_year_id, company_id});
  });
  if (!year_start) return not_found_error("Financial year not found");
  return peek_voucher_number(conn, company_id, financial_year_id, voucher_type, *year_start);
}

void register_voucher(Registry& registry) {
  // No grant function is bound here, so the voucher type is not checked against the caller's role.
  bind_company_command(registry, "peek_next_voucher_number", &peek_next_voucher_number, {});
}

}  // namespace korva
