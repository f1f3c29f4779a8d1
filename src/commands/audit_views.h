// Reading the two audit logs: the master database's (installation events)
// and one company's. Both return every row, newest first, with the row id as
// the tie-break; the page merges, filters and pages them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/app_state.h"
#include "auth/audit_log.h"

namespace korva {

// Needs a session holding USER_MANAGEMENT VIEW: the log names every user and
// every login.
Result<std::vector<AuditEntry>> list_master_audit_log(const db::Connection& master);
// Needs an ACTIVE membership of the company (the company gate).
Result<db::Rows<AuditEntry>> query_company_audit_log(const db::Connection& company, std::string_view company_id);

class Registry;
void register_audit_views(Registry& registry);

}  // namespace korva
