// The Team Mode write endpoints that post vouchers, and the replay lookup.
//
// Every post carries the client's idempotency key; the voucher engine
// records it with the voucher in the posting's transaction, so a repeated
// post answers the first voucher and books nothing. The acting user and
// device are the token's, and the user's grant is checked against the
// master file by path, never through the process-wide session.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "db/sqlite.h"
#include "team/team_exchange.h"
#include "auth/access.h"
#include "team/team_records.h"
#include "team/team_sessions.h"

namespace korva::team {

// The server's own connection to master.db, opened by path.
Result<db::Connection> open_served_master(const ServedContext& served);

// Who a write acts as: the token's session, checked for the grant on
// master.db, with the username the audit rows name.
struct TeamActor {
  TeamSessionIdentity session;
  std::optional<std::string> user_name;
};
// The grant is a Result so that a type without one is refused only once the
// token has checked out.
Result<TeamActor> authorise_team_write(const db::Connection& company, const ServedContext& served,
                                       std::string_view token, const Result<Grant>& grant);
// The same for a session already checked.
Result<TeamActor> team_actor_with_grant(const ServedContext& served, TeamSessionIdentity who, Grant grant);

// The served company's state and the requested year, read from master.db.
// A deactivated company or a year the company does not have is the Db error.
struct TeamPostingContext {
  std::string company_state;  // "" when the company has none
  std::string year_start, year_end;
  bool year_closed = false;
};
Result<TeamPostingContext> read_team_posting_context(const ServedContext& served, std::string_view financial_year_id);

// POST /sales and POST /receipt: the reply text. The caller holds the write
// lock; the body has not been read yet.
Result<std::string> post_team_sales(const db::Connection& company, std::string_view body, const ServedContext& served);
Result<std::string> post_team_receipt(const db::Connection& company, std::string_view body,
                                      const ServedContext& served);

// The voucher posted under the key, as it is now; none when the key is unknown.
Result<std::optional<TeamVoucherWriteResult>> find_idempotent_result(const db::Connection& company,
                                                                     std::string_view company_id,
                                                                     std::string_view token,
                                                                     std::string_view idempotency_key);

// POST /request-status: the record or null.
Result<std::string> team_request_status(const db::Connection& company, std::string_view body,
                                        const ServedContext& served);

}  // namespace korva::team
