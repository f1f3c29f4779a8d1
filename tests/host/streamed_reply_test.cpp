// A list's reply over HTTP is written as its rows are read (chunked), and
// its bytes are exactly the reply a caller in this process gets whole.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "app/setup.h"
#include "auth/session.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/company_db.h"
#include "host/bridge_server.h"
#include "host/korva_process.h"
#include "support/temp_dir.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// One owner logged in and one company holding enough ledgers, items and
// audit rows that each list goes out in several chunks.
class StreamedReply : public ::testing::Test {
 protected:
  // Declared first and so destroyed last, after the databases opened inside it have been let go.
  TempDir dir;
  SetupOutcome app;
  std::string company;
  AppContext ctx;
  std::unique_ptr<BridgeServer> server;
  std::thread serving;
  uint16_t port = free_port();

  void SetUp() override {
    auto set = setup_app(dir.path());
    ASSERT_TRUE(set && set->app);
    app = std::move(*set);
    const std::string user = new_uuid_v4();
    {
      // The inner block gives the master database back before `create_company` is dispatched; a
      // command that takes the same lock would otherwise wait for this thread.
      auto m = app.app->master.lock();
      ASSERT_TRUE(m->execute("INSERT INTO users (id, username, display_name, role, password_hash, status, created_at,"
                             " updated_at) VALUES (?1, 'asha', 'Asha', 'OWNER', 'x', 'ACTIVE', ?2, ?2)",
                             {user, now_rfc3339()}));
    }
    // Sets the session directly instead of logging in, so the password hash stored above is never
    // checked. The requests served on the other thread run under this session too.
    set_session(Session{user, "asha", "Asha", "OWNER"});
    Reply made = call_here("create_company", {{"input", {{"name", "Acme Traders"}, {"fy_start_year", 2025}}}});
    ASSERT_TRUE(made.ok) << made.body;
    company = json::parse(made.body)["id"];
    auto raw = db::Connection::open_configured(*company_db_path(app.app->paths, company), db::kOpenReadWrite);
    ASSERT_TRUE(raw);
    // Counts from 1 to 700: 699 still yields 700, and 700 yields nothing more. Each of the three
    // inserts below therefore adds 700 rows.
    const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700) ";
    // The quotation marks in the names must be escaped in JSON and the rupee sign takes three
    // bytes in UTF-8, so the byte comparison covers both.
    ASSERT_TRUE(raw->execute(counted +
                                 "INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at)"
                                 " SELECT printf('L%d', i), ?1, printf('Party \"%d\" ₹', i),"
                                 " (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'), ?2, ?2 FROM n",
                             {company, now_rfc3339()}));
    ASSERT_TRUE(raw->execute(counted +
                                 "INSERT INTO items (id, company_id, name, unit_id, created_at, updated_at)"
                                 " SELECT printf('I%d', i), ?1, printf('Item %d', i),"
                                 " (SELECT id FROM units_of_measure LIMIT 1), ?2, ?2 FROM n",
                             {company, now_rfc3339()}));
    // All these rows share one timestamp. The padded ids (a00001 to a00700) sort as text in the
    // same order as their numbers.
    ASSERT_TRUE(raw->execute(counted +
                                 "INSERT INTO audit_log (id, company_id, entity_type, entity_id, action, summary,"
                                 " created_at, performed_by) SELECT printf('a%05d', i), ?1, 'LEDGER', NULL,"
                                 " 'CREATED', printf('Ledger %d created', i), ?2, 'asha' FROM n",
                             {company, now_rfc3339()}));

    server = std::make_unique<BridgeServer>(HostOptions{.port = port, .token = "secret"}, ctx, command_registry());
    // The server gets the same state that `call_here` uses, so both replies are read from the same
    // databases.
    server->set_state(app.managed());
    // Bound before the thread starts, so a port that has been taken since `free_port` fails the
    // setup here.
    ASSERT_TRUE(server->bind());
    serving = std::thread([this] { server->run(); });
  }

  // Also runs when `SetUp` stopped halfway, hence the two checks. The order matters: the close
  // request lets `run` return, the join waits for it, and only then may the server and after it
  // the app state go.
  void TearDown() override {
    if (server) server->request_close();
    if (serving.joinable()) serving.join();
    server.reset();
    app = SetupOutcome();
  }

  Reply call_here(std::string_view command, json args) {
    // The result is dereferenced unchecked, so `command` must be one the registry knows.
    return *dispatch_invoke(command_registry(), app.managed(), command, Payload::object(std::move(args)));
  }
};

TEST_F(StreamedReply, ListsGoOutChunkedWithTheBytesOfTheWholeReply) {
  struct Case {
    std::string command;
    json args;
    bool ok;
  };
  // The cases cover a full list, a filtered one, an empty one and a refusal. Of the 700 item
  // names, 111 start with "Item 1": 1, 10 to 19 and 100 to 199.
  const std::vector<Case> cases = {
      {"list_ledgers", {{"filter", json::object()}}, true},
      {"list_items", {{"filter", {{"search", "Item 1"}}}}, true},
      {"list_company_audit_log", json::object(), true},
      {"list_ledgers", {{"filter", {{"search", "nothing like it"}}}}, true},
      {"list_ledgers", {{"filter", 7}}, false},  // refused before anything is sent
  };
  // One kept-alive client serves all the cases, so a chunked reply that is not ended properly
  // would upset the request after it.
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  // Offered every encoding, replies still go out as written: compressing
  // them on the loopback only costs time.
  client.set_decompress(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    json args = c.args;
    args["companyId"] = company;
    // Taken just before the HTTP call with the same arguments; nothing writes in between, so the
    // two bodies can be compared byte for byte.
    const Reply here = call_here(c.command, args);
    auto res = client.Post("/ipc/" + c.command, {{"X-Korva-Token", "secret"}, {"Accept-Encoding", "gzip, deflate, br"}},
                           args.dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(here.ok, c.ok);
    EXPECT_EQ(res->get_header_value("Content-Encoding"), "");
    EXPECT_EQ(res->status, c.ok ? 200 : 400);
    EXPECT_EQ(res->body, here.body);
    // An empty list still goes out chunked, whereas a refusal is sent whole, since its status of
    // 400 has to be settled before the first byte leaves.
    EXPECT_EQ(res->get_header_value("Transfer-Encoding"), c.ok ? "chunked" : "");
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
  }
  // The company's connection was let go: the next command on it answers.
  auto after = client.Post("/ipc/list_units_of_measure", {{"X-Korva-Token", "secret"}},
                           json{{"companyId", company}}.dump(), "application/json");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

}  // namespace
}  // namespace korva::testing
