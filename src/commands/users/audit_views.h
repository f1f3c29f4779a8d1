// Reading the two audit logs: the master database's (installation events)
// and one company's. The whole lists return every row, newest first, with the
// row id as the tie-break. Their paged forms read the same order a page at a
// time by keyset (list_page.h), with the screens' filters applied in the core;
// a screen showing both logs merges their pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/app_state.h"
#include "auth/audit_log.h"
#include "db/list_page.h"
#include "db/list_rows.h"

namespace korva {

// Needs a session holding USER_MANAGEMENT VIEW: the log names every user and
// every login. The grant is asked on the master connection; the rows are read
// on a read-only connection of their own, in one snapshot, so the master
// connection is free while a slow client takes the reply.
Result<ListRows<db::Rows<AuditEntry>>> list_master_audit_log(AppState& state);
// Needs an ACTIVE membership of the company (the company gate).
Result<db::Rows<AuditEntry>> query_company_audit_log(const db::Connection& company, std::string_view company_id);

// The audit lists' filter: one kind of record, one action, one user and an
// inclusive range of dates (UTC, the dates the log's times carry). Each is
// absent (or empty) for none.
struct AuditLogFilter {
  std::optional<std::string> entity_type;
  std::optional<std::string> action;
  std::optional<std::string> performed_by;
  std::optional<std::string> from_date;
  std::optional<std::string> to_date;
};
KORVA_RECORD(AuditLogFilter, FIELD_DEFAULT_NONE(entity_type), FIELD_DEFAULT_NONE(action),
             FIELD_DEFAULT_NONE(performed_by), FIELD_DEFAULT_NONE(from_date), FIELD_DEFAULT_NONE(to_date))

using AuditEntryPage = Page<AuditEntry>;
KORVA_RECORD(AuditEntryPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))

// Every row of the company's log that passes the filter, a page at a time.
Result<AuditEntryPage> list_company_audit_log_page(const db::Connection& company, std::string_view company_id,
                                                   const AuditLogFilter& filter, const PageRequest& page);
// The master log's rows that belong to no company or to `for_company` (all
// of them when it is empty) and pass the filter, a page at a time; needs
// USER_MANAGEMENT VIEW as the whole list does.
Result<AuditEntryPage> list_master_audit_log_page(const db::Connection& master, const std::string& for_company,
                                                  const AuditLogFilter& filter, const PageRequest& page);

}  // namespace korva
