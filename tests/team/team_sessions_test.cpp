// Team Mode device sessions: signing a device in with a user of this
// installation, the token check, and the administrator's list and revoke
// commands through the dispatcher.
#include "team/team_sessions.h"

#include <argon2.h>
#include <gtest/gtest.h>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using team::SessionRequest;
using team::TeamSessionGrant;


// Sessions are opened and checked by calling the team functions directly; the list and revoke
// tests go through the dispatcher. Both work on the same company database, so a token granted one
// way can be revoked the other.
class TeamSessions : public BooksTest {
 protected:
  // The defaults form a request that succeeds, so each test changes just the part it is about.
  SessionRequest request(std::string username = "asha", std::string password = kTestPassword) {
    return SessionRequest{company_id, "device-1", "Counter 2", "0.1.13", std::move(username), std::move(password)};
  }
  Result<TeamSessionGrant> open(const SessionRequest& r) {
    // The guard lives until the function returns, so the master database stays locked for the
    // whole sign-in.
    auto master = app.state().master.lock();
    return team::create_team_session(company_db(), *master, company_id, r);
  }
  // A refused sign-in is reported with its debug text, but the test goes on with an empty grant.
  // When several checks fail together, the first message is the one to read.
  TeamSessionGrant grant(const SessionRequest& r) {
    auto g = open(r);
    EXPECT_TRUE(g.has_value()) << (g ? "" : g.error().debug());
    return g.value_or(TeamSessionGrant{});
  }
  std::string open_error(const SessionRequest& r) {
    auto g = open(r);
    EXPECT_FALSE(g.has_value());
    return g ? "" : g.error().message();
  }
  // An empty company stands for the fixture's own, which lets a table of cases leave it out.
  Result<team::TeamSessionIdentity> check(std::string_view token, std::string_view company = {}) {
    return team::authenticate_team_token(company_db(), company.empty() ? company_id : company, token);
  }
  std::string check_error(std::string_view token, std::string_view company = {}) {
    auto r = check(token, company);
    EXPECT_FALSE(r.has_value()) << token;
    return r ? "" : r.error().message();
  }
  // Also checks the wording of each row it counts: the audit gives the same summary whatever the
  // cause of the failure.
  int64_t login_failures() {
    int64_t n = 0;
    for (const auto& row : app.master_audit_rows())
      if (row.action == "LOGIN_FAILURE") {
        EXPECT_EQ(row.summary, "Team sign-in failed");
        ++n;
      }
    return n;
  }
};

TEST_F(TeamSessions, SignInGrantsA109CharacterTokenForTheProvenUser) {
  const TeamSessionGrant g = grant(request());
  // 36 characters of session id, a dot and a 72-character secret make 109. Asserted, because the
  // lines below index into the token.
  ASSERT_EQ(g.token.size(), 109u);
  EXPECT_EQ(g.token.substr(0, 36), g.session_id);
  EXPECT_EQ(g.token[36], '.');
  EXPECT_EQ(g.company_id, company_id);
  EXPECT_EQ(g.device_id, "device-1");
  // The request carries no user id, so the stored one must come from the credentials that were
  // proven.
  EXPECT_EQ(text("SELECT user_id FROM team_sessions WHERE id = ?1", {g.session_id}), owner_id);
  // A new session counts as seen when it was created, so the idle limit has a starting point
  // before the first check.
  EXPECT_EQ(text("SELECT last_seen_at FROM team_sessions WHERE id = ?1", {g.session_id}), g.created_at);
  EXPECT_EQ(audit_rows().back(),
            (AuditRow{"SESSION", g.session_id, "SESSION_CREATED", "Team session opened for Counter 2", "asha"}));

  auto identity = check(g.token);
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(identity->session_id, g.session_id);
  EXPECT_EQ(identity->user_id, owner_id);
  EXPECT_EQ(identity->device_id, "device-1");
}

TEST_F(TeamSessions, TheUserMaySignInByEmailOrMobileNumberAndNeverNamesAnotherUser) {
  const std::string ravi =
      app.add_user({.username = "ravi", .role = "VIEWER", .email = "ravi@acme.in", .phone = "9820012345"});
  // Without a membership a correct password would still be refused for this company.
  app.add_membership(ravi, company_id, "VIEWER");
  // The number is stored without a space and typed here with one, so the lookup has to normalise
  // what was typed.
  for (const char* identifier : {"ravi@acme.in", "98200 12345"}) {
    const TeamSessionGrant g = grant(request(identifier));
    EXPECT_EQ(text("SELECT user_id FROM team_sessions WHERE id = ?1", {g.session_id}), ravi) << identifier;
  }
  // The password is stored nowhere, not even hashed.
  EXPECT_EQ(count("SELECT COUNT(*) FROM team_sessions WHERE token_hash LIKE '%Secret%'"), 0);
}

TEST_F(TeamSessions, StoredHashIsTheReferenceArgon2idOfTheSecret) {
  const TeamSessionGrant g = grant(request());
  const std::string stored = *text("SELECT token_hash FROM team_sessions WHERE id = ?1", {g.session_id});
  // The standard encoded form: Argon2id version 19, 19456 KiB of memory, two passes, one lane.
  // Changing the cost settings breaks this line on purpose.
  EXPECT_TRUE(stored.starts_with("$argon2id$v=19$m=19456,t=2,p=1$")) << stored;
  // Skips the 36-character id and the dot; only the part after them is hashed.
  const std::string secret = g.token.substr(37);
  // The encoded string carries its own salt and settings, so the reference library needs nothing
  // else to verify it.
  EXPECT_EQ(argon2id_verify(stored.c_str(), secret.data(), secret.size()), ARGON2_OK);

  // The other way: a hash made by Debian's `argon2` tool
  // (echo -n SECRET | argon2 korvateamsalt16b -id -k 19456 -t 2 -p 1 -l 32 -e) is accepted.
  const std::string tool_secret = "0f8d7a52-6a4e-4d3b-9c1e-2b7f9a6c5d41a3e1c9b0-7d2f-4e8a-8b6c-1f0e2d3c4b5a";
  // Only the hash is replaced. The row keeps its id, so the token below joins that id to the
  // tool's secret, and the check must read a salt it did not make itself.
  exec("UPDATE team_sessions SET token_hash = ?1 WHERE id = ?2",
       {"$argon2id$v=19$m=19456,t=2,p=1$a29ydmF0ZWFtc2FsdDE2Yg$2BUp2Kepf6TFgxD543TA/Ew+Tnb82BipTPYpnq7uq68",
        g.session_id});
  EXPECT_TRUE(check(g.session_id + "." + tool_secret).has_value());
}

TEST_F(TeamSessions, FailedSignInsAnswerAlikeAndAreAuditedOnce) {
  // Has a membership and signs in with the right password, so being disabled is the one reason
  // left to refuse.
  const std::string gone = app.add_user({.username = "gone", .role = "OWNER", .status = "DISABLED"});
  app.add_membership(gone, company_id, "OWNER");
  // A wrong password, an unknown name and a disabled user. One answer for all three keeps the
  // caller from learning which names exist.
  const std::vector<SessionRequest> cases = {request("asha", "Wrong123"), request("nobody"), request("gone")};
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].username);
    EXPECT_EQ(open_error(cases[i]), "Invalid username or password");
    // The count runs on through the loop: 1, 2, 3. A failure that wrote two rows, or none, shows
    // at its own case.
    EXPECT_EQ(login_failures(), static_cast<int64_t>(i + 1));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM team_sessions"), 0);
}

TEST_F(TeamSessions, RefusalsBeforeAnySessionIsStored) {
  const std::string outsider = app.add_user({.username = "outsider", .role = "OWNER"});
  (void)outsider;
  SessionRequest blank_name = request();
  // Not empty but only white space, which must count as missing too.
  blank_name.device_name = " \t ";
  SessionRequest blank_device = request();
  blank_device.device_id = "";
  // The password is right here, so the answer may name the real reason, unlike the failed sign-ins
  // above.
  EXPECT_EQ(open_error(request("outsider")), "You do not have access to this company.");
  EXPECT_EQ(open_error(blank_name), "Device identity is required");
  EXPECT_EQ(open_error(blank_device), "Device identity is required");
  EXPECT_EQ(count("SELECT COUNT(*) FROM team_sessions"), 0);
  // None of these is a failed proof of identity, so none is recorded as a login failure.
  EXPECT_EQ(login_failures(), 0);
}

TEST_F(TeamSessions, TwoSessionsOfOneDeviceBothStayValid) {
  const TeamSessionGrant first = grant(request());
  // The same user and device again: a second sign-in adds a session and does not replace the
  // first.
  const TeamSessionGrant second = grant(request());
  EXPECT_NE(first.session_id, second.session_id);
  EXPECT_NE(first.token, second.token);
  EXPECT_TRUE(check(first.token).has_value());
  EXPECT_TRUE(check(second.token).has_value());
}

TEST_F(TeamSessions, EveryBadTokenIsAuthRequired) {
  const TeamSessionGrant g = grant(request());
  const TeamSessionGrant revoked = grant(request());
  // The sessions are spoiled directly in the table, each in one respect, so every case below has a
  // single cause.
  exec("UPDATE team_sessions SET revoked_at = created_at WHERE id = ?1", {revoked.session_id});
  const TeamSessionGrant idle = grant(request());
  // One minute past the 30-day limit, counted from when the session was last seen and not from its
  // creation.
  exec("UPDATE team_sessions SET last_seen_at = ?1 WHERE id = ?2",
       {format_rfc3339(utc_now() - std::chrono::days(30) - std::chrono::minutes(1)), idle.session_id});
  const TeamSessionGrant unreadable = grant(request());
  exec("UPDATE team_sessions SET token_hash = 'not a hash' WHERE id = ?1", {unreadable.session_id});

  std::string changed = g.token;
  // Picks a letter that differs from the one there, so the token keeps its length and form and
  // fails on the secret alone.
  changed.back() = changed.back() == 'a' ? 'b' : 'a';
  struct Case {
    std::string name, token, company;
  };
  // "no dot" drops the character at 36, leaving 108. "unknown session" keeps everything from the
  // dot on and swaps only the id. Cases with an empty company are checked against the fixture's
  // own.
  const std::vector<Case> cases = {
      {"no dot", g.token.substr(0, 36) + g.token.substr(37), {}},
      {"unknown session", new_uuid_v4() + g.token.substr(36), {}},
      {"revoked", revoked.token, {}},
      {"another company", g.token, new_uuid_v4()},
      {"changed secret", changed, {}},
      {"idle over 30 days", idle.token, {}},
      {"unreadable hash", unreadable.token, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(check_error(c.token, c.company), "AUTH_REQUIRED") << c.name;
  // The untouched token still passes, so the refusals came from the cases themselves, and failed
  // tries against this session did not end it.
  EXPECT_TRUE(check(g.token).has_value());
}

TEST_F(TeamSessions, ACheckMovesLastSeenForwardOnlyWhenItIsOverAnHourOld) {
  const TeamSessionGrant g = grant(request());
  // Fifty minutes is inside the hour, so the stored text must come back unchanged. This spares a
  // write on most requests of a busy device.
  const std::string recent = format_rfc3339(utc_now() - std::chrono::minutes(50));
  exec("UPDATE team_sessions SET last_seen_at = ?1 WHERE id = ?2", {recent, g.session_id});
  ASSERT_TRUE(check(g.token).has_value());
  EXPECT_EQ(text("SELECT last_seen_at FROM team_sessions WHERE id = ?1", {g.session_id}), recent);

  // Well over an hour, yet inside the 30-day idle limit, so the check passes and moves the time.
  const std::string old = format_rfc3339(utc_now() - std::chrono::days(29));
  exec("UPDATE team_sessions SET last_seen_at = ?1 WHERE id = ?2", {old, g.session_id});
  ASSERT_TRUE(check(g.token).has_value());
  // Both times are UTC in one format, so comparing them as text orders them by time. The new value
  // must fall within the last minute.
  EXPECT_GT(*text("SELECT last_seen_at FROM team_sessions WHERE id = ?1", {g.session_id}),
            format_rfc3339(utc_now() - std::chrono::minutes(1)));
}

TEST_F(TeamSessions, ADatabaseFailureIsTheDbTextNeverAuthRequired) {
  const TeamSessionGrant g = grant(request());
  // With the table gone the query itself fails. That says nothing about the token, so it must not
  // be reported as a bad one.
  exec("ALTER TABLE team_sessions RENAME TO team_sessions_gone");
  EXPECT_EQ(check_error(g.token), kDbText);
}

// ---- the administrator's commands ----

TEST_F(TeamSessions, ListIsMostRecentlySeenFirstWithTheRevokedFlag) {
  // With no sessions the answer is an empty array, not null.
  EXPECT_EQ(ok("list_team_sessions"), json::array());
  const TeamSessionGrant older = grant(request());
  const TeamSessionGrant newer = grant(request());
  // Two sign-ins in a row may carry nearly equal times, so fixed ones a month apart settle the
  // order.
  exec("UPDATE team_sessions SET last_seen_at = '2026-01-01T00:00:00+00:00' WHERE id = ?1", {older.session_id});
  exec("UPDATE team_sessions SET last_seen_at = '2026-02-01T00:00:00+00:00' WHERE id = ?1", {newer.session_id});
  EXPECT_EQ(ok("revoke_team_session", {{"sessionId", older.session_id}}), nullptr);

  const json rows = ok("list_team_sessions");
  ASSERT_EQ(rows.size(), 2u);
  // The whole object is compared, so an extra key, such as the stored hash, would fail here.
  EXPECT_EQ(rows[0],
            (json{{"id", newer.session_id}, {"user_id", owner_id}, {"device_id", "device-1"},
                  {"device_name", "Counter 2"}, {"app_version", "0.1.13"}, {"created_at", newer.created_at},
                  {"last_seen_at", "2026-02-01T00:00:00+00:00"}, {"revoked", false}}));
  // A revoked session stays in the list, marked, and keeps its place by when it was last seen.
  EXPECT_EQ(rows[1]["id"], older.session_id);
  EXPECT_EQ(rows[1]["revoked"], true);
}

TEST_F(TeamSessions, RevokingRefusesTheTokenAtItsNextRequestAndIsAudited) {
  const TeamSessionGrant g = grant(request());
  // Passing first shows that the refusal below comes from the revocation. The check reads the
  // stored session, so no restart or expiry is needed.
  ASSERT_TRUE(check(g.token).has_value());
  EXPECT_EQ(ok("revoke_team_session", {{"sessionId", g.session_id}}), nullptr);
  EXPECT_EQ(check_error(g.token), "AUTH_REQUIRED");
  EXPECT_EQ(audit_rows().back(), (AuditRow{"SESSION", g.session_id, "SESSION_REVOKED",
                                           "Team session revoked by administrator", "asha"}));
  // A repeated revoke and an unknown id get the same answer, and a second revoke is an error, not
  // a silent success.
  EXPECT_EQ(err("revoke_team_session", {{"sessionId", g.session_id}}), "Session not found or already revoked");
  EXPECT_EQ(err("revoke_team_session", {{"sessionId", "no-such-session"}}), "Session not found or already revoked");
}

TEST_F(TeamSessions, CommandsNeedTheGlobalDeviceManagementGrants) {
  // Listing needs VIEW and revoking needs EDIT, so a user who may look at the sessions cannot end
  // them on that grant alone.
  expect_permission_refusals({
      {"list_team_sessions", "DEVICE_MANAGEMENT", "VIEW", Scope::Global,
       [](const std::string& company) { return json{{"companyId", company}}; }},
      {"revoke_team_session", "DEVICE_MANAGEMENT", "EDIT", Scope::Global,
       [](const std::string& company) { return json{{"companyId", company}, {"sessionId", "s"}}; }},
  }, company_with_file);

  const std::string outsider = app.add_user({.username = "outsider", .role = "OWNER"});
  app.log_in(outsider);
  EXPECT_EQ(err("list_team_sessions"), "You do not have access to this company.");
  app.log_out();
  EXPECT_EQ(err("list_team_sessions"), "Authentication required.");
  // "s" names no session, yet the answer is about signing in: the caller is checked before the
  // session is looked up.
  EXPECT_EQ(err("revoke_team_session", {{"sessionId", "s"}}), "Authentication required.");
}

}  // namespace
}  // namespace korva::testing
