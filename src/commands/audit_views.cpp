/*
 * Binds the two audit log readers to their command names, one on the master connection and one as
 * a company list.
 */
#include "commands/audit_views.h"

#include "dispatch/command_binding.h"
#include "auth/access.h"
#include "auth/user_records.h"
#include "auth/company_gate.h"

namespace korva {

Result<std::vector<AuditEntry>> list_master_audit_log(const db::Connection& master) {
  // Checked before the log is read, so a session without the grant gets the error and no rows.
  TRY_OK(require_permission(master, Grant{Module::UserManagement, Action::View}));
  return list_audit_log(master);
}

Result<db::Rows<AuditEntry>> query_company_audit_log(const db::Connection& company, std::string_view) {
  return audit_log_rows(company);
}

void register_audit_views(Registry& registry) {
  bind_master_command(registry, "list_master_audit_log", &list_master_audit_log, {});
  bind_company_list(registry, "list_company_audit_log", &query_company_audit_log, {});
}

}  // namespace korva
