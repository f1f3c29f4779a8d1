// The audit log's table, created by the same statement in the master file
// (master version 3) and in every company file (company version 10), so the
// two trails always have the same shape. Later versions add `performed_by`
// to each separately.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kAuditLogDdl = R"sql(
CREATE TABLE IF NOT EXISTS audit_log (
  id TEXT PRIMARY KEY,
  company_id TEXT,
  entity_type TEXT NOT NULL,
  entity_id TEXT,
  action TEXT NOT NULL,
  summary TEXT NOT NULL,
  created_at TEXT NOT NULL
);
)sql";

}  // namespace korva::db::migrations
