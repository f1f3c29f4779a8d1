/*
 * Inserts audit rows and reads them back. write_audit_log only takes the username from the current
 * session and hands over to write_audit_log_as, which makes the id and the time and does the
 * insert. Both listings run the same query, so they agree on the order.
 */
#include "auth/audit_log.h"

#include "auth/session.h"
#include "core/timestamp.h"
#include "core/uuid.h"

namespace korva {

Status write_audit_log(const db::Connection& conn, std::optional<std::string_view> company_id, std::string_view entity_type,
                       std::optional<std::string_view> entity_id, std::string_view action, std::string_view summary) {
  std::optional<std::string> performed_by;
  if (auto session = current_session()) performed_by = std::move(session->username);
  return write_audit_log_as(conn, performed_by, company_id, entity_type, entity_id, action, summary);
}

Status write_audit_log_as(const db::Connection& conn, std::optional<std::string_view> performed_by,
                          std::optional<std::string_view> company_id, std::string_view entity_type,
                          std::optional<std::string_view> entity_id, std::string_view action, std::string_view summary) {
  // A failed insert goes back to the caller, who decides what it means: a successful login gives
  // up on it, a refused one ignores it.
  TRY(conn.execute(
      "INSERT INTO audit_log (id, company_id, entity_type, entity_id, action, summary, created_at, performed_by)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      {new_uuid_v4(), company_id, entity_type, entity_id, action, summary, now_rfc3339(), performed_by}));
  return {};
}

namespace {

// created_at is compared as stored, so newest first depends on now_rfc3339 keeping one format. Ids
// are random, so within one instant their order is stable but not chronological.
constexpr std::string_view kAuditLog =
    "SELECT id, company_id, entity_type, entity_id, action, summary, created_at, performed_by\n"
    "FROM audit_log ORDER BY created_at DESC, id DESC";

}  // namespace

Result<std::vector<AuditEntry>> list_audit_log(const db::Connection& conn) {
  return conn.query_all<AuditEntry>(kAuditLog);
}

Result<db::Rows<AuditEntry>> audit_log_rows(const db::Connection& conn) {
  return conn.query_rows<AuditEntry>(kAuditLog);
}

}  // namespace korva
