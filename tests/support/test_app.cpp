/*
 * Runs the application inside the test process on its own temporary folder and sends it commands
 * through the dispatcher, JSON in and JSON text out. Construction installs the channel recorder
 * and then runs the setup; a restart repeats the setup on the same folder. Around the commands,
 * helpers write rows to the master database under its lock and open company files directly, so a
 * test can plant a state, call a command and read back what it left. The session and the recorded
 * channel messages belong to the process, so two TestApps alive at once would share them.
 */
#include "support/test_app.h"

#include "dispatch/channel.h"
#include "reports/data_integrity.h"
#include "support/channel_recorder.h"
#include "support/migrated_company.h"

namespace korva::testing {

namespace {

// Held wherever g_channel_texts is touched: by the sender that appends and by the test code that
// clears or copies.
std::mutex g_channel_mutex;
std::map<int64_t, std::vector<std::string>> g_channel_texts;

// Drops what an earlier TestApp recorded, then installs the sender. The inner block releases the
// mutex first, so it is not held during the install; the sender takes the same non-recursive
// mutex.
void record_channels() {
  {
    std::lock_guard lock(g_channel_mutex);
    g_channel_texts.clear();
  }
  install_channel_sender([](int64_t channel, const std::string& payload_json) {
    std::lock_guard lock(g_channel_mutex);
    g_channel_texts[channel].push_back(payload_json);
  });
}

}  // namespace

// Returns a copy taken under the lock. A channel that got nothing gives an empty list, and asking
// for it makes no entry.
std::vector<std::string> channel_texts(int64_t channel) {
  std::lock_guard lock(g_channel_mutex);
  auto it = g_channel_texts.find(channel);
  return it == g_channel_texts.end() ? std::vector<std::string>{} : it->second;
}

// A payload that is not JSON makes parse throw, which fails the test.
std::vector<nlohmann::json> channel_messages(int64_t channel) {
  std::vector<nlohmann::json> out;
  for (const std::string& text : channel_texts(channel)) out.push_back(nlohmann::json::parse(text));
  return out;
}

// Hashed on the first call and kept for the life of the process, so later accounts cost no further
// hashing.
const std::string& test_password_hash() {
  static const std::string hash = *hash_password(kTestPassword);
  return hash;
}

// GoogleTest prints rows with this when a comparison fails; an absent id or performer shows as
// null.
std::ostream& operator<<(std::ostream& os, const AuditRow& r) {
  return os << "{" << r.entity_type << ", " << r.entity_id.value_or("null") << ", " << r.action << ", " << r.summary
            << ", " << r.performed_by.value_or("null") << "}";
}

std::vector<std::string> action_summaries(const std::vector<AuditRow>& rows) {
  std::vector<std::string> out;
  for (const AuditRow& r : rows) out.push_back(r.action + "|" + r.summary);
  return out;
}

// The recorder goes in first, so messages sent during the setup are recorded too.
TestApp::TestApp() {
  record_channels();
  start();
}

// Both calls undo process-wide state. The members go afterwards in reverse order: setup_ is
// destroyed before dir_ removes the folder its files are in.
TestApp::~TestApp() {
  install_channel_sender({});
  clear_session();
}

// ---- calls through the dispatcher ----

Reply TestApp::call(std::string_view command, const nlohmann::json& args) {
  // The reply is empty when the registry has no such command, which is a different thing from a
  // command that answers with an error.
  auto reply = dispatch_invoke(command_registry(), setup_.managed(), command, Payload::object(args));
  EXPECT_TRUE(reply.has_value()) << "no command " << command;
  return reply ? *reply : Reply{};
}

nlohmann::json TestApp::ok(std::string_view command, const nlohmann::json& args) {
  Reply r = call(command, args);
  // EXPECT, not ASSERT, because ASSERT needs a function returning void; after a failure the body
  // is still parsed.
  EXPECT_TRUE(r.ok) << command << " failed: " << r.body;
  return nlohmann::json::parse(r.body);
}

std::string TestApp::err(std::string_view command, const nlohmann::json& args) {
  Reply r = call(command, args);
  EXPECT_FALSE(r.ok) << command << " succeeded: " << r.body;
  auto v = nlohmann::json::parse(r.body);
  // An error that is a JSON string comes back without its quotes and escapes; any other JSON comes
  // back as its raw text.
  return v.is_string() ? v.get<std::string>() : r.body;
}

void TestApp::restart() {
  // Drops the old application before start() sets up the next. Without this line the old one would
  // live until setup_app had already returned the new one.
  setup_ = SetupOutcome{};
  // A new process remembers no verdict of a file's soundness but those
  // written down beside the files.
  forget_remembered_verdicts();
  start();
}

// ---- users, companies and memberships, written directly ----

std::string TestApp::add_user(const UserSpec& u) {
  const std::string id = new_uuid_v4();
  // ?9 is used twice, so created_at and updated_at are the same instant.
  exec("INSERT INTO users (id, username, display_name, role, password_hash, status, email, phone, created_at,"
       " updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)",
       {id, u.username, u.display_name.value_or("User " + u.username), u.role,
        u.password_hash.value_or(test_password_hash()), u.status, u.email, u.phone, now_rfc3339()});
  return id;
}

std::string TestApp::add_company(const CompanySpec& c) {
  const std::string id = c.id.value_or(new_uuid_v4());
  exec("INSERT INTO companies (id, name, is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)",
       {id, c.name, c.active ? 1 : 0, now_rfc3339()});
  if (c.with_file) {
    // A copy of a ready migrated file stands in for running the migrations. It is opened once
    // under the company's id so that a failure shows here, and the connection closes with the
    // block.
    const auto path = company_file(id);
    copy_migrated_company_file(path);
    auto conn = open_company_db_file(path, id);
    EXPECT_TRUE(conn.has_value()) << conn.error().debug();
  }
  if (c.owner) add_membership(*c.owner, id, "OWNER");
  return id;
}

void TestApp::add_membership(const std::string& user_id, const std::string& company_id, const std::string& role_id,
                             const std::string& status) {
  // On a second call for the same user and company the existing row keeps its id and timestamps;
  // only role and status change.
  exec("INSERT INTO user_company_roles (id, user_id, company_id, role_id, status, created_at, updated_at)"
       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)"
       " ON CONFLICT(user_id, company_id) DO UPDATE SET role_id = excluded.role_id, status = excluded.status",
       {new_uuid_v4(), user_id, company_id, role_id, status, now_rfc3339()});
}

std::string TestApp::add_session_row(const std::string& user_id, const std::string& started_at,
                                     std::optional<std::string> ended_at, std::optional<std::string> device_name,
                                     std::optional<std::string> id) {
  const std::string sid = id.value_or(new_uuid_v4());
  exec("INSERT INTO user_sessions (id, user_id, started_at, ended_at, device_id, device_name)"
       " VALUES (?1, ?2, ?3, ?4, 'device-1', ?5)",
       {sid, user_id, started_at, ended_at, device_name});
  return sid;
}

// ---- who is logged in ----

void TestApp::log_in(const std::string& user_id) {
  // Neither the password nor the user's status is checked, so a test can also log in a user the
  // login command might refuse. With no such user the ASSERT leaves this function and the session
  // stays as it was.
  auto m = state().master.lock();
  auto session = m->query_one("SELECT username, display_name, role FROM users WHERE id = ?1", {user_id},
                              [&](const db::Row& r) -> Result<Session> {
                                return Session{user_id, TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2))};
                              });
  ASSERT_TRUE(session.has_value()) << "no user " << user_id << ": " << session.error().debug();
  set_session(std::move(*session));
}

void TestApp::log_out() { clear_session(); }

void TestApp::log_in_with_password(const std::string& username) {
  ok("login", {{"identifier", username}, {"password", kTestPassword}});
}

std::string TestApp::log_in_new_owner(const std::string& username) {
  const std::string id = add_user({.username = username, .role = "OWNER"});
  log_in(id);
  return id;
}

std::string TestApp::create_company(const std::string& name, nlohmann::json extra) {
  // Members of extra replace the defaults of the same name: {"fy_start_year": 2024} wins over
  // 2025.
  nlohmann::json input = {{"name", name}, {"fy_start_year", 2025}};
  input.update(extra);
  auto company = ok("create_company", {{"input", input}});
  return company.is_object() ? company["id"].get<std::string>() : std::string();
}

// ---- the master database, read and written directly ----

void TestApp::exec(std::string_view sql, db::Params params) {
  auto m = state().master.lock();
  auto r = m->execute(sql, params);
  ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
}

int64_t TestApp::count(std::string_view sql, db::Params params) {
  auto m = state().master.lock();
  auto r = m->query_i64(sql, params);
  EXPECT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
  // -1 marks a failed query, a value no COUNT gives.
  return r ? *r : -1;
}

std::optional<std::string> TestApp::text(std::string_view sql, db::Params params) {
  auto m = state().master.lock();
  auto r = m->query_opt(sql, params, [](const db::Row& row) { return row.opt_text(0); });
  EXPECT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
  // A failed query, no row and a NULL column all give nullopt; of these only the failed query
  // fails the test.
  return r && *r ? **r : std::nullopt;
}

std::vector<AuditRow> TestApp::master_audit_rows(const AuditFilter& filter) {
  auto m = state().master.lock();
  // A filter bound as NULL switches its condition off, and ?3 = 1 lets the login rows through.
  // Ordering by rowid gives the order of insertion.
  return read_audit_rows(*m,
                         "SELECT entity_type, entity_id, action, summary, performed_by FROM audit_log"
                         " WHERE (?1 IS NULL OR company_id = ?1) AND (?2 IS NULL OR entity_type = ?2)"
                         " AND (?3 OR action NOT LIKE 'LOGIN_%') ORDER BY rowid",
                         {filter.company_id, filter.entity_type, filter.logins ? 1 : 0});
}

std::vector<std::string> TestApp::audit(const std::string& company_id) {
  return action_summaries(master_audit_rows({.company_id = company_id}));
}

// ---- a company's file, opened straight (no gate) ----

std::filesystem::path TestApp::company_file(const std::string& company_id) const {
  auto path = company_db_path(paths(), company_id);
  EXPECT_TRUE(path.has_value()) << company_id;
  return path ? *path : std::filesystem::path();
}

db::Connection TestApp::company_db(const std::string& company_id) {
  auto conn = open_company_db_file(company_file(company_id), company_id);
  EXPECT_TRUE(conn.has_value()) << conn.error().debug();
  return conn ? std::move(*conn) : db::Connection();
}

std::vector<AuditRow> TestApp::company_audit_rows(const std::string& company_id) {
  // The temporary connection lives until the whole expression ends, so the rows are read before it
  // closes.
  return read_audit_rows(company_db(company_id),
                         "SELECT entity_type, entity_id, action, summary, performed_by FROM audit_log"
                         " ORDER BY rowid",
                         {});
}

void TestApp::refuse_audit_rows(const std::optional<std::string>& company_id) {
  // The trigger is stored in the database file, so it outlasts the connection that made it and
  // also a restart. ABORT fails the insert and undoes that statement; rolling back earlier ones is
  // left to the code under test.
  static constexpr const char* kRefuse =
      "CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'audit refused'); END";
  if (company_id) {
    auto r = company_db(*company_id).execute(kRefuse);
    ASSERT_TRUE(r.has_value()) << r.error().debug();
  } else {
    exec(kRefuse);
  }
}

// ASSERT leaves only this function, so a test goes on after a failed setup. A setup may succeed
// and still hold no app, which state() would dereference, hence the second check.
void TestApp::start() {
  clear_session();
  auto setup = setup_app(dir_.path());
  ASSERT_TRUE(setup.has_value()) << setup.error().debug();
  setup_ = std::move(*setup);
  ASSERT_TRUE(setup_.app) << "the master database did not open";
}

// Columns are read by position, so each SELECT passed in must list them in the order of AuditRow.
// Only entity_id and performed_by may be NULL.
std::vector<AuditRow> TestApp::read_audit_rows(const db::Connection& db, std::string_view sql, db::Params params) {
  auto rows = db.query_all(sql, params, [](const db::Row& r) -> Result<AuditRow> {
    return AuditRow{TRY(r.text(0)), TRY(r.opt_text(1)), TRY(r.text(2)), TRY(r.text(3)), TRY(r.opt_text(4))};
  });
  EXPECT_TRUE(rows.has_value()) << rows.error().debug();
  return rows ? *rows : std::vector<AuditRow>{};
}

std::vector<AuditRow> account_audit_rows(TestApp& app) {
  return app.master_audit_rows({.entity_type = "USER", .logins = false});
}

}  // namespace korva::testing
