/*
 * Checks the commands that list and revoke rows of user_sessions, the stored record of logins,
 * which is separate from the live session of the running app. Revoking ends a row and writes an
 * audit entry; if the row belongs to the logged-in user, the live session is cleared as well. The
 * fixture logs in boss, whose own open row therefore appears in the lists and counts below.
 */
#include "commands/users/local_sessions.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "auth/session.h"
#include "support/permission_fixture.h"

namespace korva {
namespace {

using nlohmann::json;
using testing::account_audit_rows;
using testing::AuditRow;
using testing::TestApp;

constexpr const char* kNotFound = "Session not found or already ended";

class LocalSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    boss = app.add_user({.username = "boss", .role = "OWNER"});
    ravi = app.add_user({.username = "ravi"});
    app.log_in_with_password("boss");
  }
  // False both for an ended row and for an unknown id.
  bool open(const std::string& id) {
    return app.count("SELECT COUNT(*) FROM user_sessions WHERE id = ?1 AND ended_at IS NULL", {id}) == 1;
  }
  TestApp app;
  std::string boss, ravi;
};

TEST(LocalSessionCommands, NeedDeviceManagement) {
  testing::expect_permission_refusals({
      {"list_local_sessions", "DEVICE_MANAGEMENT", "VIEW"},
      {"revoke_local_session", "DEVICE_MANAGEMENT", "EDIT", testing::Scope::Global,
       [](const std::string&) { return json{{"sessionId", "nope"}}; }},
  });
  TestApp app;
  EXPECT_EQ(app.err("list_local_sessions"), "Authentication required.");
  // The id is unknown too, yet the login error wins: the session is checked before the row is
  // looked up.
  EXPECT_EQ(app.err("revoke_local_session", {{"sessionId", "nope"}}), "Authentication required.");
}

TEST_F(LocalSessions, ListsEveryUsersRowsNewestFirst) {
  app.add_session_row(ravi, "2020-01-01T08:00:00+00:00", "2020-01-01T09:00:00.500+00:00", "Front Desk", "s-old");
  {
    auto m = app.state().master.lock();
    // Inserted directly to leave the device columns NULL; its 2019 start makes it the oldest row
    // and so rows[2].
    ASSERT_TRUE(m->execute("INSERT INTO user_sessions (id, user_id, started_at) VALUES ('s-bare', ?1, ?2)",
                           {ravi, "2019-01-01T08:00:00+00:00"}));
  }
  const Reply reply = app.call("list_local_sessions");
  ASSERT_TRUE(reply.ok) << reply.body;
  const json rows = json::parse(reply.body);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["username"], "boss");  // this login
  EXPECT_TRUE(rows[0]["ended_at"].is_null());
  // The record as written, keys in their order.
  EXPECT_NE(reply.body.find(
                R"({"id":"s-old","user_id":")" + ravi +
                R"(","username":"ravi","display_name":"User ravi","device_id":"device-1","device_name":"Front Desk",)"
                R"("started_at":"2020-01-01T08:00:00+00:00","ended_at":"2020-01-01T09:00:00.500+00:00"})"),
            std::string::npos);
  EXPECT_TRUE(rows[2]["device_id"].is_null());
  EXPECT_TRUE(rows[2]["device_name"].is_null());
}

TEST_F(LocalSessions, ListsOnlyTheNewest200) {
  // Rows 0..249 a minute apart, except that rows 50 and 51 share an instant
  // right at the cut: the id decides which of them is kept.
  for (int i = 0; i < 250; ++i) {
    // Row 51 takes minute 50, so s050 and s051 tie on started_at.
    const int minute = i == 51 ? 50 : i;
    char started[32], id[8];
    std::snprintf(started, sizeof started, "2024-01-01T%02d:%02d:00+00:00", minute / 60, minute % 60);
    std::snprintf(id, sizeof id, "s%03d", i);
    app.add_session_row(ravi, started, "x", {}, id);
  }
  // With the login of boss, the newest, 251 rows exist. After it 199 places are left, s249 down to
  // s051; s050 has the same start as s051 and loses, as the tie goes to the higher id.
  const json rows = app.ok("list_local_sessions");
  ASSERT_EQ(rows.size(), 200u);
  EXPECT_EQ(rows[0]["username"], "boss");
  EXPECT_EQ(rows[1]["id"], "s249");
  EXPECT_EQ(rows[198]["id"], "s052");
  EXPECT_EQ(rows[199]["id"], "s051");
}

TEST_F(LocalSessions, RevokingAnotherUsersRowLeavesTheSession) {
  const std::string row = app.add_session_row(ravi, "2025-01-01T10:00:00+00:00");
  EXPECT_EQ(app.ok("revoke_local_session", {{"sessionId", row}}), nullptr);
  EXPECT_FALSE(open(row));
  // The row was ravi's, so boss stays logged in.
  EXPECT_TRUE(current_session());
  EXPECT_EQ(account_audit_rows(app),
            (std::vector<AuditRow>{{"USER", ravi, "SESSION_REVOKED", "Session revoked by administrator", "boss"}}));

  // Again, or an unknown id: nothing written.
  EXPECT_EQ(app.err("revoke_local_session", {{"sessionId", row}}), kNotFound);
  EXPECT_EQ(app.err("revoke_local_session", {{"sessionId", "no-such-row"}}), kNotFound);
  EXPECT_EQ(account_audit_rows(app).size(), 1u);
}

// Users, not rows: an older open row of the logged-in user logs them out too.
TEST_F(LocalSessions, RevokingAnOlderRowOfTheLoggedInUserLogsThemOut) {
  // Now boss has two open rows, this one and that of the current login.
  const std::string older = app.add_session_row(boss, "2020-01-01T10:00:00+00:00");
  set_session_locked(true);
  app.ok("revoke_local_session", {{"sessionId", older}});
  EXPECT_FALSE(current_session());
  // Clearing the session does not reset the lock flag.
  EXPECT_TRUE(is_session_locked());
  EXPECT_FALSE(open(older));
  // The row of the current login stays open: revoking ends the named row, not the user's others.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM user_sessions WHERE user_id = ?1 AND ended_at IS NULL", {boss}), 1);
  // Written before the session ended: the row names who revoked.
  EXPECT_EQ(account_audit_rows(app),
            (std::vector<AuditRow>{{"USER", boss, "SESSION_REVOKED", "Session revoked by administrator", "boss"}}));
  EXPECT_EQ(app.err("list_local_sessions"), "Authentication required.");
}

TEST_F(LocalSessions, AFailedAuditRowLeavesTheRowOpenAndTheSessionInPlace) {
  const std::string older = app.add_session_row(boss, "2020-01-01T10:00:00+00:00");
  app.refuse_audit_rows();
  // The failure is the audit write, not a missing row. The row staying open shows that ending it
  // and auditing it succeed or fail together, and that a failure leaves the live session alone.
  EXPECT_NE(app.err("revoke_local_session", {{"sessionId", older}}), kNotFound);
  EXPECT_TRUE(open(older));
  EXPECT_TRUE(current_session());
}

}  // namespace
}  // namespace korva
