// The Team Mode connection test through the dispatcher, against loopback
// servers of the test's own: what a health reply must hold, how other
// companies, error replies, redirects and stalled or trickling servers end,
// and that the whole exchange ends within its deadline.
#include "team/team_connection.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "support/silent_listener.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kCompany = "7b0c8f1e-4a52-4d7e-9a35-2f6d1c9e8b40";

std::string health(const std::string& company_id) {
  return json{{"company_id", company_id},
              {"company_name", "Acme Traders"},
              {"database_mode", "TEAM_SERVER_LOCAL_SQLITE"},
              {"server_time", "2026-12-15T03:00:00Z"},
              {"server_version", "0.1.13"},
              {"status", "ok"}}
      .dump();
}

// One loopback server whose first path segment picks the answer, so one
// server serves every case: ".../wrong/health", ".../400/health" and so on.
class HealthServer {
 public:
  HealthServer() {
    auto answer = [](int status, std::string body) {
      return [status, body](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "application/json");
      };
    };
    json lacking_time = json::parse(health(kCompany));
    lacking_time.erase("server_time");
    json extra = json::parse(health(kCompany));
    extra["uptime"] = {{"seconds", 5}};
    json degraded = json::parse(health(kCompany));
    degraded["status"] = "degraded";
    json numeric_name = json::parse(health(kCompany));
    numeric_name["company_name"] = 7;
    std::string upper = kCompany;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    server_.Get("/health", answer(200, health(kCompany)));
    server_.Get("/extra/health", answer(200, extra.dump()));
    server_.Get("/degraded/health", answer(200, degraded.dump()));
    server_.Get("/wrong/health", answer(200, health("0a9e54d2-6b1f-4c83-8e27-5d4f3b2a1c60")));
    server_.Get("/upper/health", answer(200, health(upper)));
    server_.Get("/400/health", answer(400, R"({"error":"Team endpoint not found"})"));
    server_.Get("/401/health", answer(401, R"({"error":"AUTH_REQUIRED"})"));
    server_.Get("/empty/health", answer(200, "{}"));
    server_.Get("/no-time/health", answer(200, lacking_time.dump()));
    server_.Get("/numeric/health", answer(200, numeric_name.dump()));
    server_.Get("/twice/health", answer(200, health(kCompany).substr(0, health(kCompany).size() - 1) +
                                                 R"(,"status":"ok"})"));
    server_.Get("/html/health", answer(200, "<html></html>"));
    server_.Get("/moved/health", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/health"); });
    // The whole record, a byte every 100 ms: each read is quick, the whole
    // takes longer than the deadline.
    server_.Get("/trickle/health", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [body = health(kCompany)](size_t offset, httplib::DataSink& sink) {
        if (offset >= body.size()) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(100ms);
        return sink.write(body.data() + offset, 1);
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~HealthServer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class TeamConnection : public ::testing::Test {
 protected:
  // A server of the test answers at once; on a busy machine getting to that
  // answer may take longer than the program's three seconds, which only the
  // deadline test below holds the command to.
  void SetUp() override { set_team_connection_deadline(std::chrono::seconds(30)); }
  void TearDown() override { set_team_connection_deadline(kTeamConnectionDeadline); }

  Reply test(const std::string& address, const std::string& company = kCompany) {
    return app.call("test_team_connection", {{"address", address}, {"expectedCompanyId", company}});
  }
  std::string refusal(const std::string& address) {
    return app.err("test_team_connection", {{"address", address}, {"expectedCompanyId", kCompany}});
  }

  TestApp app;
  HealthServer server;
  SilentListener silent;
};

TEST_F(TeamConnection, AnswersTheHealthRecordAsReadOrOneOfTwoTexts) {
  const std::string base = server.base();
  struct Case {
    std::string name;
    std::string address;
    std::string expected;  // "ok", "ok:degraded" or the error text
  };
  const std::vector<Case> cases = {
      {"health of the expected company", base, "ok"},
      {"one trailing slash", base + "/", "ok"},
      {"every trailing slash dropped", base + "///", "ok"},
      {"a path is kept before /health", base + "/extra", "ok"},
      {"status other than ok", base + "/degraded", "ok:degraded"},
      {"another company", base + "/wrong", "WRONG_COMPANY"},
      {"the company in other letter case", base + "/upper", "WRONG_COMPANY"},
      {"status 400", base + "/400", "SERVER_ERROR"},
      {"status 401", base + "/401", "SERVER_ERROR"},
      {"empty object", base + "/empty", "SERVER_ERROR"},
      {"no server_time", base + "/no-time", "SERVER_ERROR"},
      {"a member that is not text", base + "/numeric", "SERVER_ERROR"},
      {"a member twice", base + "/twice", "SERVER_ERROR"},
      {"not JSON", base + "/html", "SERVER_ERROR"},
      {"a redirect is not followed", base + "/moved", "SERVER_ERROR"},
      {"no such path", base + "/nothing", "SERVER_ERROR"},
      {"empty address", "", "SERVER_ERROR"},
      {"no scheme", "127.0.0.1:" + std::to_string(server.port()), "SERVER_ERROR"},
      {"https is not this client's", "https://127.0.0.1:" + std::to_string(server.port()), "SERVER_ERROR"},
      {"blanks stay and spoil the address", " " + base, "SERVER_ERROR"},
      {"user-info", "http://me:pw@127.0.0.1:" + std::to_string(server.port()), "SERVER_ERROR"},
      {"port out of range", "http://127.0.0.1:70000", "SERVER_ERROR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.expected.starts_with("ok")) {
      EXPECT_EQ(refusal(c.address), c.expected);
      continue;
    }
    Reply reply = test(c.address);
    ASSERT_TRUE(reply.ok) << reply.body;
    // The six members in the record's order, with the values the server sent.
    const nlohmann::ordered_json record = {{"status", c.expected == "ok" ? "ok" : "degraded"},
                                           {"server_version", "0.1.13"},
                                           {"company_id", kCompany},
                                           {"company_name", "Acme Traders"},
                                           {"database_mode", "TEAM_SERVER_LOCAL_SQLITE"},
                                           {"server_time", "2026-12-15T03:00:00Z"}};
    EXPECT_EQ(reply.body, record.dump());
  }
}

TEST_F(TeamConnection, ServersThatStallOrTrickleEndWithinTheDeadline) {
  set_team_connection_deadline(kTeamConnectionDeadline);
  for (const std::string& address : {silent.base(), server.base() + "/trickle"}) {
    SCOPED_TRACE(address);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(refusal(address), "SERVER_ERROR");
    const auto took = std::chrono::steady_clock::now() - start;
    // Not before the deadline; after it, as soon as the machine gets to it
    // (the limit only tells an end from a hang).
    EXPECT_GE(took, kTeamConnectionDeadline - 500ms);
    EXPECT_LT(took, kTeamConnectionDeadline + 10s);
  }
}

}  // namespace
}  // namespace korva::testing
