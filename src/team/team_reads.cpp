/*
 * Answers the read endpoints along one path: route_team_read picks a handler by the request's
 * path, the handler parses the body into its request record, authorise_read checks company, token
 * and user, and the query's result is written back as JSON text. The lists and figures come from
 * the caller's company connection, while the user's standing is read from a master.db connection
 * opened for the check. A handler must call authorise_read before its query, as no later step
 * checks access.
 */
#include "team/team_reads.h"

#include <optional>
#include <vector>

#include "auth/access.h"
#include "commands/inventory/item.h"
#include "commands/masters/ledger.h"
#include "commands/sales/sales_invoice.h"
#include "commands/vouchers/simple_voucher.h"
#include "reports/dashboard_summary.h"
#include "reports/party_bills.h"
#include "team/body_reader.h"
#include "team/team_posting.h"
#include "team/team_sessions.h"

namespace korva::team {

namespace {

// The user's standing in the company: a grant to check, or none for a local
// command that checks only access to the company.
Status authorise_read(const db::Connection& company, const ServedContext& served, std::string_view request_company,
                      std::string_view token, std::optional<Grant> grant) {
  if (request_company != served.company_id) return validation_error("WRONG_COMPANY");
  const TeamSessionIdentity who = TRY(authenticate_team_token(company, served.company_id, token));
  const db::Connection master = TRY(open_served_master(served));
  // With a grant, team_require_permission decides alone and the checks below do not run.
  if (grant) return team_require_permission(master, who.user_id, served.company_id, *grant);
  // Without a grant the session must have a user, who must be ACTIVE and hold a role in the
  // company. The three refusals share one text, so the reply does not tell which of them failed.
  if (!who.user_id) return validation_error("AUTH_REQUIRED");
  if (!TRY(master.exists("SELECT 1 FROM users WHERE id = ?1 AND status = 'ACTIVE'", {*who.user_id})))
    return validation_error("AUTH_REQUIRED");
  if (!TRY(company_role_for_user(master, *who.user_id, served.company_id))) return validation_error("AUTH_REQUIRED");
  return {};
}

template <class R>
Result<std::vector<R>> collect(db::Rows<R> rows) {
  std::vector<R> out;
  // One row object is refilled at each step and copied into the list. An error midway returns at
  // once and drops the rows gathered so far, so a partial list is not sent.
  R row{};
  while (TRY(rows.next(row))) out.push_back(row);
  return out;
}

Result<std::string> ledgers(const db::Connection& company, std::string_view body, const ServedContext& served) {
  const LedgerListRequest r = TRY(read_ledger_list_request(body));
  TRY_OK(authorise_read(company, served, r.company_id, r.token, std::nullopt));
  return write_reply(TRY(collect(TRY(query_ledgers(company, r.company_id, r.filter)))));
}

Result<std::string> items(const db::Connection& company, std::string_view body, const ServedContext& served) {
  const ItemListRequest r = TRY(read_item_list_request(body));
  TRY_OK(authorise_read(company, served, r.company_id, r.token, std::nullopt));
  return write_reply(TRY(collect(TRY(query_items(company, r.company_id, r.filter)))));
}

Result<std::string> company_summary(const db::Connection& company, std::string_view body, const ServedContext& served) {
  const SummaryRequest r = TRY(read_summary_request(body));
  TRY_OK(authorise_read(company, served, r.company_id, r.token, std::nullopt));
  return write_reply(TRY(compute_dashboard_summary(company, r.from_date, r.to_date)));
}

Result<std::string> sales_list(const db::Connection& company, std::string_view body, const ServedContext& served) {
  const AuthRequest r = TRY(read_auth_request(body));
  TRY_OK(authorise_read(company, served, r.company_id, r.token, Grant{Module::Sales, Action::View}));
  // The query takes no company id: it covers the file the connection is open on, so the company
  // match in authorise_read is what ties the request to it.
  return write_reply(TRY(list_sales_invoices_impl(company)));
}

Result<std::string> simple_list(const db::Connection& company, std::string_view body, const ServedContext& served) {
  const SimpleListRequest r = TRY(read_simple_list_request(body));
  // A type outside the voucher modules holds no vouchers to show: it needs
  // no grant, and lists nothing.
  auto grant = voucher_type_grant(r.voucher_type, Action::View);
  // A failed grant lookup is not returned as an error; it becomes nullopt, and authorise_read then
  // falls back to the check for an active user with a role.
  TRY_OK(authorise_read(company, served, r.company_id, r.token,
                        grant ? std::optional<Grant>(*grant) : std::nullopt));
  return write_reply(TRY(list_vouchers_of_type(company, r.voucher_type)));
}

Result<std::string> outstanding_bills(const db::Connection& company, std::string_view body,
                                      const ServedContext& served) {
  const OutstandingRequest r = TRY(read_outstanding_request(body));
  TRY_OK(authorise_read(company, served, r.company_id, r.token, std::nullopt));
  return write_reply(TRY(party_outstanding_bills(company, r.party_ledger_id)));
}

}  // namespace

// The two layers mean different things: an empty optional says the path is no read endpoint, while
// an error inside it comes from an endpoint that did match.
std::optional<Result<std::string>> route_team_read(const db::Connection& company, std::string_view path,
                                                   std::string_view body, const ServedContext& served) {
  using Endpoint = Result<std::string> (*)(const db::Connection&, std::string_view, const ServedContext&);
  // Paths are compared whole, so "/items" matches and "/items/" does not. A new read endpoint
  // needs a handler with this signature and an entry here.
  static constexpr std::pair<std::string_view, Endpoint> kReads[] = {
      {"/ledgers", &ledgers},         {"/items", &items},             {"/company-summary", &company_summary},
      {"/sales-list", &sales_list},   {"/simple-list", &simple_list}, {"/outstanding-bills", &outstanding_bills},
  };
  for (const auto& [name, endpoint] : kReads)
    if (name == path) return endpoint(company, body, served);
  return std::nullopt;
}

}  // namespace korva::team
