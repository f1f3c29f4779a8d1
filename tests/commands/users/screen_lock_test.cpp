/*
 * Drives the lock_session and unlock_session commands through a TestApp and checks the flag that
 * is_session_locked() reads. The lock and the login session are separate state: locking works with
 * nobody logged in, a password login clears the lock, and unlocking needs a session plus that
 * user's password. The tests therefore add a user, log in, lock, and then try to unlock.
 */
#include "commands/users/screen_lock.h"

#include <gtest/gtest.h>

#include "auth/session.h"
#include "support/test_app.h"

namespace korva {
namespace {

using nlohmann::json;
using testing::kTestPassword;
using testing::TestApp;

json unlock(const std::string& password) { return {{"password", password}}; }

TEST(ScreenLock, LockingNeedsNoSessionAndTheNextLoginClearsIt) {
  TestApp app;
  app.add_user({.username = "asha"});
  EXPECT_EQ(app.ok("lock_session"), nullptr);
  const json info = app.ok("get_session_info");
  EXPECT_EQ(info["locked"], true);
  EXPECT_EQ(info["logged_in"], false);
  app.log_in_with_password("asha");
  EXPECT_FALSE(is_session_locked());
}

TEST(ScreenLock, UnlockNeedsASession) {
  TestApp app;
  app.add_user({.username = "asha"});
  app.ok("lock_session");
  EXPECT_EQ(app.err("unlock_session", unlock(kTestPassword)), "No active session");
  app.log_in_with_password("asha");
  app.ok("logout");
  EXPECT_EQ(app.err("unlock_session", unlock(kTestPassword)), "No active session");
}

TEST(ScreenLock, OnlyTheSessionUsersPasswordUnlocks) {
  TestApp app;
  app.add_user({.username = "asha"});
  // ravi has a real password of his own, so offering it below shows that another account's valid
  // password is refused as well as an unknown string.
  app.add_user({.username = "ravi", .password_hash = *hash_password("ravi12345")});
  app.log_in_with_password("asha");
  const auto before = current_session();
  // Counted after the login, so a login row is already in the baseline and the final comparison
  // covers just the locking and unlocking.
  const int64_t audit_rows = app.count("SELECT COUNT(*) FROM audit_log");
  app.ok("lock_session");
  // Failures are not counted: any number may follow each other.
  for (const char* wrong : {"ravi12345", "secret123", ""}) {
    EXPECT_EQ(app.err("unlock_session", unlock(wrong)), "Incorrect password") << wrong;
    EXPECT_TRUE(is_session_locked());
  }
  EXPECT_EQ(app.ok("unlock_session", unlock(kTestPassword)), nullptr);
  EXPECT_FALSE(is_session_locked());
  EXPECT_EQ(current_session()->user_id, before->user_id);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_log"), audit_rows);
}

TEST(ScreenLock, UnlockLooksAtThePasswordOnly) {
  TestApp app;
  const std::string asha = app.add_user({.username = "asha"});
  app.log_in_with_password("asha");
  app.ok("lock_session");
  auto update = [&](std::string_view sql) {
    auto m = app.state().master.lock();
    // ASSERT_TRUE leaves only this lambda on failure; the test itself goes on.
    ASSERT_TRUE(m->execute(sql, {asha}));
  };
  // A disabled account still unlocks: the session stays as it is.
  update("UPDATE users SET status = 'DISABLED' WHERE id = ?1");
  app.ok("unlock_session", unlock(kTestPassword));

  // The unlock above succeeded, so the lock has to be set again before the next refusal means
  // anything.
  app.ok("lock_session");
  update("UPDATE users SET password_hash = 'not a hash' WHERE id = ?1");
  EXPECT_EQ(app.err("unlock_session", unlock(kTestPassword)), "Incorrect password");
  // A session whose user row is gone.
  set_session(Session{.user_id = "gone", .username = "gone", .display_name = "Gone", .role = "OWNER"});
  EXPECT_EQ(app.err("unlock_session", unlock(kTestPassword)), "User not found");
  EXPECT_TRUE(is_session_locked());
}

}  // namespace
}  // namespace korva
