// A data folder with an opened master database, and helpers to register
// users, companies and memberships in it, for the storage tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app_paths.h"
#include "auth/session.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/master_db.h"
#include "support/temp_dir.h"

namespace korva::testing {

// Logs a user in for the scope.
class LoggedIn {
 public:
  // The session is built from the arguments alone: the display name "Asha" and the role OWNER are
  // fixed, so a user stored by add_user with another role still gets an OWNER session.
  explicit LoggedIn(const std::string& user_id, const std::string& username = "asha") {
    set_session(Session{user_id, username, "Asha", "OWNER"});
  }
  // Logs out rather than putting an earlier session back, so after a nested LoggedIn ends nobody
  // is logged in, even inside the outer scope.
  ~LoggedIn() { clear_session(); }
  // A copy would end the login when it was destroyed, while the original was still in scope.
  LoggedIn(const LoggedIn&) = delete;
  LoggedIn& operator=(const LoggedIn&) = delete;
};

class StorageFixture {
 public:
  StorageFixture() {
    // The session outlives a single test object, so a login left behind is dropped before the
    // database opens.
    clear_session();
    auto paths = resolve_app_paths(dir_.path());
    EXPECT_TRUE(paths.has_value());
    auto app = open_master_db(*paths);
    EXPECT_TRUE(app.has_value()) << (app ? "" : app.error().source());
    app_ = std::move(*app);
  }
  ~StorageFixture() { clear_session(); }

  AppState& state() { return *app_; }
  const AppPaths& paths() const { return app_->paths; }
  const TempDir& dir() const { return dir_; }

  // Reopens master.db as a new start would.
  void restart() {
    // Copied because the paths live inside the AppState that the next line destroys.
    auto paths = app_->paths;
    // The old state goes first, so two AppState objects never have the same master file open.
    app_.reset();
    auto app = open_master_db(paths);
    ASSERT_TRUE(app.has_value()) << app.error().source();
    app_ = std::move(*app);
  }

  std::string add_user(const std::string& username, const std::string& role = "OWNER") {
    std::string id = new_uuid_v4();
    auto m = app_->master.lock();
    auto r = m->execute(
        "INSERT INTO users (id, username, display_name, role, password_hash, created_at, updated_at)"
        " VALUES (?1, ?2, ?2, ?3, 'x', ?4, ?4)",
        {id, username, role, now_rfc3339()});
    EXPECT_TRUE(r.has_value()) << r.error().source();
    return id;
  }

  // The default id is evaluated at each call, so companies added without one get different ids.
  std::string add_company(const std::string& name, bool active = true, std::string id = new_uuid_v4()) {
    auto m = app_->master.lock();
    auto r = m->execute(
        "INSERT INTO companies (id, name, is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)",
        {id, name, active, now_rfc3339()});
    EXPECT_TRUE(r.has_value()) << r.error().source();
    return id;
  }

  void add_membership(const std::string& user_id, const std::string& company_id, const std::string& status = "ACTIVE",
                      const std::string& role = "ACCOUNTANT") {
    auto m = app_->master.lock();
    // The columns take the role (?4) before the status (?5), the reverse of this method's
    // parameters.
    auto r = m->execute(
        "INSERT INTO user_company_roles (id, user_id, company_id, role_id, status, created_at, updated_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
        {new_uuid_v4(), user_id, company_id, role, status, now_rfc3339()});
    EXPECT_TRUE(r.has_value()) << r.error().source();
  }

  std::filesystem::path company_file(const std::string& company_id) const {
    return *company_db_path(app_->paths, company_id);
  }

 private:
  // Declared before app_, so it is destroyed after it: the database is let go before the folder.
  TempDir dir_;
  std::unique_ptr<AppState> app_;
};

}  // namespace korva::testing
