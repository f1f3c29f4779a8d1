/*
 * Serves the two endpoints that post vouchers and the lookup of a post by its key. A post runs in
 * a fixed order: the body is read, its company compared with the served one, the token and grant
 * checked, the company's state and year read from master.db, and then the voucher engine is called
 * with a TeamWriteContext carrying the key, the actor and a digest of the input. Compliance jobs
 * and payment notifications follow once the engine has returned, and their failures are dropped.
 * The company connection is the caller's; each step that needs master.db opens its own.
 */
#include "team/team_posting.h"

#include "auth/access.h"
#include "core/sha256.h"
#include "commands/compliance/compliance_eligibility.h"
#include "commands/compliance/compliance_jobs.h"
#include "commands/vouchers/document_gate.h"
#include "commands/notifications/notification_hooks.h"
#include "commands/notifications/notification_queue.h"
#include "commands/sales/sales_invoice.h"
#include "commands/vouchers/simple_voucher.h"
#include "team/body_reader.h"
#include "team/team_sessions.h"

namespace korva::team {

namespace {

// What a post asks for, as the server read it: its endpoint and its input
// written back in the one reply form (members in byte order, defaults filled
// in), so the same request sent again, however its JSON was spelled, has the
// same digest. The token is left out: a client that signed in again retries
// the same request with another one.
template <class Input>
Result<std::string> request_digest(std::string_view endpoint, const Input& input) {
  // The endpoint and a newline go in front of the input, so the same input sent to /sales and to
  // /receipt gives two digests. The idempotency key is not hashed; it travels beside the digest in
  // the TeamWriteContext.
  return sha256_hex(std::string(endpoint) + "\n" + TRY(write_reply(input)));
}

// The engine's context of a post by the actor under the client's key.
Result<TeamWriteContext> authorise_post(const db::Connection& company, const ServedContext& served,
                                        std::string_view token, const std::string& idempotency_key, Grant grant,
                                        std::string digest) {
  // Session, device and user come from the token's session, not from the request body. The values
  // below are matched to TeamWriteContext by position, so this list must follow the order of its
  // fields.
  TeamActor actor = TRY(authorise_team_write(company, served, token, grant));
  return TeamWriteContext{idempotency_key,         actor.session.session_id, actor.session.device_id,
                          actor.session.user_id,   std::move(actor.user_name), std::move(digest)};
}

}  // namespace

Result<db::Connection> open_served_master(const ServedContext& served) {
  return db::Connection::open_configured(served.paths.master_db, db::kOpenReadWrite);
}

Result<TeamActor> authorise_team_write(const db::Connection& company, const ServedContext& served,
                                       std::string_view token, const Result<Grant>& grant) {
  TeamSessionIdentity who = TRY(authenticate_team_token(company, served.company_id, token));
  // A bad token has already been refused above, so its error wins over a missing grant, and
  // master.db is not opened until both are settled.
  if (!grant) return std::unexpected(grant.error());
  return team_actor_with_grant(served, std::move(who), *grant);
}

Result<TeamActor> team_actor_with_grant(const ServedContext& served, TeamSessionIdentity who, Grant grant) {
  const db::Connection master = TRY(open_served_master(served));
  // This check must stay ahead of the query, which dereferences who.user_id and so needs a session
  // that has a user.
  TRY_OK(team_require_permission(master, who.user_id, served.company_id, grant));
  // The audit rows name the user as the local ones do: by username.
  std::optional<std::string> user_name = TRY(master.query_opt(
      "SELECT username FROM users WHERE id = ?1", {*who.user_id}, [](const db::Row& row) { return row.text(0); }));
  return TeamActor{std::move(who), std::move(user_name)};
}

Result<TeamPostingContext> read_team_posting_context(const ServedContext& served, std::string_view financial_year_id) {
  const db::Connection master = TRY(open_served_master(served));
  // COALESCE keeps two cases apart: an active company whose state is NULL reads as "", while an
  // inactive or unknown one yields no row and ends the call before the year is looked up.
  std::string state = TRY(master.query_text(
      "SELECT COALESCE(state, '') FROM companies WHERE id = ?1 AND is_active = 1", {served.company_id}));
  // The year must match on its id and on the company, so the id of another company's year in the
  // same master.db finds nothing.
  return master.query_one(
      "SELECT start_date, end_date, is_closed FROM financial_years WHERE id = ?1 AND company_id = ?2",
      {financial_year_id, served.company_id}, [&](const db::Row& row) -> Result<TeamPostingContext> {
        return TeamPostingContext{state, TRY(row.text(0)), TRY(row.text(1)), TRY(row.boolean(2))};
      });
}

Result<std::string> post_team_sales(const db::Connection& company, std::string_view body, const ServedContext& served) {
  const SalesRequest request = TRY(read_sales_request(body));
  if (request.company_id != served.company_id) return validation_error("WRONG_COMPANY");
  // The grant follows from the status asked for in the input. The digest is an argument, so it is
  // computed first, and a failure to write the input back ends the request before the token is
  // checked.
  TeamWriteContext team = TRY(authorise_post(company, served, request.token, request.idempotency_key,
                                             document_create_grant(Module::Sales, request.input.status),
                                             TRY(request_digest("/sales", request.input))));
  // Built before the engine call, because team is moved into it and its user_name must not be read
  // afterwards.
  const ComplianceActor actor = ComplianceActor::team(team.user_name);
  const TeamPostingContext context = TRY(read_team_posting_context(served, request.input.financial_year_id));
  const DocumentScope scope{served.company_id, context.company_state, context.year_start, context.year_end,
                            context.year_closed};
  const SalesInvoiceResult result =
      TRY(create_sales_invoice_impl(company, scope, request.input, std::nullopt, std::move(team)));
  // The jobs follow the committed invoice; a failure to queue them never
  // undoes the post, and a replayed post finds the jobs it already has.
  if (result.voucher.header.status == VoucherStatus::Posted && served.state) {
    // Stays empty when master.db cannot be opened or the GSTIN cannot be read; both job types are
    // tried even then.
    std::string gstin;
    if (auto master = open_served_master(served)) gstin = read_company_gstin(*master, served.company_id).value_or("");
    for (const char* type : {"EINVOICE", "EWAYBILL"})
      (void)enqueue_compliance_jobs(*served.state, company, served.company_id, gstin, result.voucher.header.id, type,
                                    actor);
  }
  // The invoice is already committed here, so an error from this line reaches the client although
  // the voucher exists; a retry with the same key finds it.
  return write_reply(result);
}

Result<std::string> post_team_receipt(const db::Connection& company, std::string_view body,
                                      const ServedContext& served) {
  const SimpleRequest request = TRY(read_simple_request(body));
  // The type arrives as text. A name that is no voucher type compares unequal to Receipt just as
  // another type does, so both are refused before the token is checked.
  if (request.company_id != served.company_id || codec::enum_from_name<VoucherType>(request.input.voucher_type) != VoucherType::Receipt)
    return validation_error("WRONG_COMPANY or invalid voucher type");
  TeamWriteContext team = TRY(authorise_post(company, served, request.token, request.idempotency_key,
                                             document_create_grant(Module::Receipt, request.input.status),
                                             TRY(request_digest("/receipt", request.input))));
  // A copy, since team is moved into the engine below and the notification still needs the name
  // after that.
  const std::optional<std::string> user_name = team.user_name;
  const TeamPostingContext context = TRY(read_team_posting_context(served, request.input.financial_year_id));
  const YearWindow year{context.year_start, context.year_end, context.year_closed};
  const Voucher voucher = TRY(create_simple_voucher_impl(company, served.company_id, year, request.input, std::move(team)));
  if (voucher.header.status == VoucherStatus::Posted)
    (void)enqueue_payment_received_notifications(NotificationActor::team_thread(served.paths.master_db, user_name),
                                                 company, served.company_id, voucher.header.id);
  return write_reply(voucher);
}

Result<std::optional<TeamVoucherWriteResult>> find_idempotent_result(const db::Connection& company,
                                                                     std::string_view company_id,
                                                                     std::string_view token,
                                                                     std::string_view idempotency_key) {
  // The token has to check out before the key is looked up, but no grant is asked for. The join
  // takes number and version from the voucher's current row, so changes made since the post show
  // in the answer.
  TRY_OK(authenticate_team_token(company, company_id, token));
  return company.query_opt(
      "SELECT v.id, v.voucher_number, v.version "
      "FROM team_idempotency_requests r JOIN vouchers v ON v.id = r.voucher_id "
      "WHERE r.company_id = ?1 AND r.idempotency_key = ?2",
      {company_id, idempotency_key}, [](const db::Row& row) -> Result<TeamVoucherWriteResult> {
        return TeamVoucherWriteResult{"SAVED", TRY(row.text(0)), TRY(row.text(1)), TRY(row.i64(2))};
      });
}

Result<std::string> team_request_status(const db::Connection& company, std::string_view body,
                                        const ServedContext& served) {
  const StatusRequest request = TRY(read_status_request(body));
  if (request.company_id != served.company_id) return validation_error("WRONG_COMPANY");
  const auto found = TRY(find_idempotent_result(company, served.company_id, request.token, request.idempotency_key));
  // An unknown key is a successful reply whose JSON text is null, which lets a client tell "not
  // posted" from a lookup that failed.
  if (!found) return std::string("null");
  return write_reply(*found);
}

}  // namespace korva::team
