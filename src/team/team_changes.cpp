/*
 * Serves two team requests that change the company database without posting a voucher. Each parses
 * its body, refuses a request for another company, and resolves the token into an actor holding
 * the grant for the voucher type. Only then does it open a transaction, in which the change, its
 * audit row and the reply text are made. TRY and TRY_OK return early with the failing step's
 * error, so the order of the steps decides which refusal a caller sees.
 */
#include "team/team_changes.h"

#include "auth/audit_log.h"
#include "commands/vouchers/simple_voucher.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "engine/voucher_checks.h"
#include "engine/voucher_numbering.h"
#include "team/body_reader.h"
#include "team/team_posting.h"

namespace korva::team {

namespace {

// Filled by position from the SELECT in edit_team_voucher_narration, so the members, the selected
// columns and the row indexes must keep one order.
struct StoredVoucher {
  std::string voucher_type, voucher_number, voucher_date, financial_year_id, status;
};

}  // namespace

Result<std::string> reserve_team_voucher_number(const db::Connection& company, std::string_view body,
                                                const ServedContext& served) {
  const ReserveRequest request = TRY(read_reserve_request(body));
  if (request.company_id != served.company_id) return validation_error("WRONG_COMPANY");
  // Every voucher type has a prefix of its own; any other text has the
  // fallback one and is no type.
  if (voucher_number_prefix(request.voucher_type) == "VCH") {
    // The token is still checked on this path, so a caller without a valid session gets the
    // authentication error instead of being told that the type is unknown.
    TRY_OK(authenticate_team_token(company, served.company_id, request.token));
    return validation_error("Unknown voucher type");
  }
  const TeamActor actor =
      TRY(authorise_team_write(company, served, request.token, voucher_type_grant(request.voucher_type, Action::Create)));
  const TeamPostingContext context = TRY(read_team_posting_context(served, request.financial_year_id));
  return db::in_transaction(company, [&]() -> Result<std::string> {
    // Drawn inside the transaction, so the number and the reservation row that records it belong
    // to one unit of work.
    const std::string number = TRY(next_voucher_number(company, served.company_id, request.financial_year_id,
                                                       request.voucher_type, context.year_start));
    const TeamNumberReservation reservation{new_uuid_v4(), number};
    TRY(company.execute(
        "INSERT INTO team_number_reservations"
        " (id, company_id, financial_year_id, voucher_type, voucher_number, session_id, created_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {reservation.reservation_id, served.company_id, request.financial_year_id, request.voucher_type, number,
         actor.session.session_id, now_rfc3339()}));
    TRY_OK(write_audit_log_as(company, actor.user_name, served.company_id, "VOUCHER", reservation.reservation_id,
                              "VOUCHER_NUMBER_RESERVED", request.voucher_type + " " + number));
    return write_reply(reservation);
  });
}

Result<std::string> edit_team_voucher_narration(const db::Connection& company, std::string_view body,
                                                const ServedContext& served) {
  const VoucherEditRequest request = TRY(read_voucher_edit_request(body));
  if (request.company_id != served.company_id) return validation_error("WRONG_COMPANY");
  // Identity comes first and the grant later: which Edit grant is needed depends on the voucher's
  // stored type, known only after the query below.
  TeamSessionIdentity who = TRY(authenticate_team_token(company, served.company_id, request.token));
  const auto stored = TRY(company.query_opt(
      "SELECT voucher_type, voucher_number, voucher_date, financial_year_id, status FROM vouchers"
      " WHERE id = ?1 AND company_id = ?2",
      {request.voucher_id, served.company_id}, [](const db::Row& row) -> Result<StoredVoucher> {
        return StoredVoucher{TRY(row.text(0)), TRY(row.text(1)), TRY(row.text(2)), TRY(row.text(3)), TRY(row.text(4))};
      }));
  if (!stored) return validation_error("RECORD_CHANGED");
  const TeamActor actor =
      TRY(team_actor_with_grant(served, std::move(who), TRY(voucher_type_grant(stored->voucher_type, Action::Edit))));
  if (codec::enum_from_name<VoucherStatus>(stored->status) == VoucherStatus::Cancelled) return validation_error("A cancelled voucher cannot be edited");
  TRY_OK(check_lock_date(company, stored->voucher_date));
  if (TRY(read_team_posting_context(served, stored->financial_year_id)).year_closed)
    return validation_error("Cannot edit a voucher in a closed financial year");

  return db::in_transaction(company, [&]() -> Result<std::string> {
    // The version in the WHERE clause detects a competing edit. With expected_version 3 the row
    // changes only while it still holds 3, and then becomes 4. If another edit has already made it
    // 4, no row matches, changed is 0 and this edit is refused.
    const int64_t changed = TRY(company.execute(
        "UPDATE vouchers SET narration = ?1, version = version + 1, updated_at = ?2,"
        " modified_by = ?3, modified_from_device = ?4"
        " WHERE id = ?5 AND company_id = ?6 AND version = ?7",
        {request.narration, now_rfc3339(), actor.session.user_id, actor.session.device_id, request.voucher_id,
         served.company_id, request.expected_version}));
    if (changed != 1) return validation_error("RECORD_CHANGED");
    TRY_OK(write_audit_log_as(company, actor.user_name, served.company_id, "VOUCHER", request.voucher_id,
                              "VOUCHER_NARRATION_EDITED", stored->voucher_type + " " + stored->voucher_number));
    // Computed rather than read back: the update matched expected_version, so the row now holds
    // exactly one more.
    return write_reply(TeamNarrationEdit{"SAVED", request.expected_version + 1});
  });
}

}  // namespace korva::team
