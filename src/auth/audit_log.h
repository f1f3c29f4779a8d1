// The audit log: who did what, in the master database (installation events)
// and in every company database (that company's books). There is no log file;
// this table is the only record. Rows are only ever inserted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "db/sqlite.h"

namespace korva {

struct AuditEntry {
  std::string id;
  std::optional<std::string> company_id;
  std::string entity_type;
  std::optional<std::string> entity_id;
  std::string action;
  std::string summary;
  std::string created_at;
  std::optional<std::string> performed_by;
};
KORVA_RECORD(AuditEntry, FIELD(id), FIELD_OPTIONAL(company_id), FIELD(entity_type), FIELD_OPTIONAL(entity_id),
             FIELD(action), FIELD(summary), FIELD(created_at), FIELD_OPTIONAL(performed_by))

// Writes one row through the caller's connection, so it belongs to whatever
// transaction the caller has open there. Fills the id, the time and the
// username of the logged-in session (NULL when nobody is logged in) itself.
// A caller holding the master mutex takes the session lock second.
Status write_audit_log(const db::Connection& conn, std::optional<std::string_view> company_id, std::string_view entity_type,
                       std::optional<std::string_view> entity_id, std::string_view action, std::string_view summary);
// As write_audit_log, naming who acted instead of reading the session: the
// login writes its row before it sets the session it is about to start.
Status write_audit_log_as(const db::Connection& conn, std::optional<std::string_view> performed_by,
                          std::optional<std::string_view> company_id, std::string_view entity_type,
                          std::optional<std::string_view> entity_id, std::string_view action, std::string_view summary);

// Every row, newest first. Rows of the same instant are ordered by id so the
// list is stable. One bad row fails the whole listing.
Result<std::vector<AuditEntry>> list_audit_log(const db::Connection& conn);
// The same rows, read one at a time (a list's reply written as it is read).
Result<db::Rows<AuditEntry>> audit_log_rows(const db::Connection& conn);

}  // namespace korva
