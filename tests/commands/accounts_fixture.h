// Small helpers for the tests of accounts, the screen lock, local sessions
// and the audit views: reading the master audit log back, counting rows,
// planting session rows, and making the audit insert fail.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/uuid.h"
#include "support/permission_fixture.h"

// Their own namespace: other fixtures of tests/commands have an AuditRow too.
namespace korva::testing::accounts {

struct AuditRow {
  std::optional<std::string> entity_id;
  std::string action, summary;
  std::optional<std::string> performed_by;
  bool operator==(const AuditRow&) const = default;
};

inline void PrintTo(const AuditRow& r, std::ostream* os) {
  *os << "{" << r.entity_id.value_or("null") << ", " << r.action << ", " << r.summary << ", "
      << r.performed_by.value_or("null") << "}";
}

// The master log's USER rows other than logins, oldest first.
inline std::vector<AuditRow> account_audit_rows(TestApp& app) {
  auto m = app.state().master.lock();
  auto rows = m->query_all(
      "SELECT entity_id, action, summary, performed_by FROM audit_log"
      " WHERE entity_type = 'USER' AND action NOT LIKE 'LOGIN_%' ORDER BY rowid",
      {}, [](const db::Row& r) -> Result<AuditRow> {
        return AuditRow{TRY(r.opt_text(0)), TRY(r.text(1)), TRY(r.text(2)), TRY(r.opt_text(3))};
      });
  EXPECT_TRUE(rows) << rows.error().debug();
  return rows ? *rows : std::vector<AuditRow>{};
}

inline int64_t count_rows(TestApp& app, std::string_view sql, db::Params params = {}) {
  auto m = app.state().master.lock();
  auto n = m->query_i64(sql, params);
  EXPECT_TRUE(n) << n.error().debug();
  return n.value_or(-1);
}

inline std::string query_text(TestApp& app, std::string_view sql, db::Params params = {}) {
  auto m = app.state().master.lock();
  auto t = m->query_text(sql, params);
  EXPECT_TRUE(t) << t.error().debug();
  return t.value_or("");
}

// A user_sessions row written directly; returns its id (or `id` when given).
inline std::string insert_session(TestApp& app, const std::string& user_id, const std::string& started_at,
                                  std::optional<std::string> ended_at = std::nullopt,
                                  std::optional<std::string> device_name = std::nullopt,
                                  std::optional<std::string> id = std::nullopt) {
  const std::string sid = id.value_or(new_uuid_v4());
  auto m = app.state().master.lock();
  auto r = m->execute(
      "INSERT INTO user_sessions (id, user_id, started_at, ended_at, device_id, device_name)"
      " VALUES (?1, ?2, ?3, ?4, 'device-1', ?5)",
      {sid, user_id, started_at, ended_at, device_name});
  EXPECT_TRUE(r) << r.error().debug();
  return sid;
}

// From now on every insert into the master audit log fails.
inline void refuse_audit_rows(TestApp& app) {
  auto m = app.state().master.lock();
  auto r = m->exec_script(
      "CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'audit refused'); END;");
  EXPECT_TRUE(r) << r.error().debug();
}

}  // namespace korva::testing::accounts
