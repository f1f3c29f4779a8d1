// The Team Mode server's own guards, through the real korva process: it runs
// only while the saved configuration hosts it, half-sent requests get the
// protocol's request error, and a crowd of slow clients reconnecting as fast
// as they are cut cannot keep /health from answering.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/korva_process.h"
#include "team/team_client.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

const std::string kInvalidHttp = R"({"error":"Invalid HTTP request"})";

class TeamGuards : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(launch(korva)); }

  // Each launch has its scratch folder of its own: a ready file left by the
  // one before would be taken for the new process's.
  void launch(KorvaProcess& process, const std::string& scratch = "run") {
    fs::create_directories(dir / scratch);
    ASSERT_TRUE(process.start(dir / "data", dir / scratch)) << read_text(process.stderr_file);
  }

  json ok(KorvaProcess& process, const std::string& command, const json& args = json::object()) {
    const auto [status, body] = process.call(command, args.dump());
    EXPECT_EQ(status, 200) << command << ": " << body;
    return json::parse(body, nullptr, false);
  }

  // The owner signed in, one company.
  void books() {
    ok(korva, "bootstrap_owner", {{"fullName", "Asha Rao"}, {"email", "asha@example.in"}, {"phone", "9876543210"},
                                  {"password", "Guard-pass-123"}});
    ok(korva, "login", {{"identifier", "asha@example.in"}, {"password", "Guard-pass-123"}});
    company_id = ok(korva, "create_company", {{"input", {{"name", "Acme Traders"}, {"fy_start_year", 2025}}}})["id"];
  }

  uint16_t start_server(uint16_t port = 0) {
    const std::string endpoint = ok(korva, "start_team_server", {{"companyId", company_id}, {"port", port}});
    return static_cast<uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
  }

  json config(const std::string& mode, bool hosting, uint16_t port,
              const std::optional<std::string>& address = std::nullopt) {
    return {{"mode", mode},       {"server_enabled", hosting}, {"port", port},
            {"company_id", company_id}, {"server_name", "Office"}, {"server_address", address ? json(*address) : json()},
            {"device_id", ""}};
  }

  TempDir dir;
  KorvaProcess korva;
  std::string company_id;
};

// Switching Team Mode off left the server listening and naming the company
// to anyone who asked; now a saved configuration that hosts no server stops it.
TEST_F(TeamGuards, ASavedConfigurationThatHostsNoServerStopsItAndALaunchStartsNone) {
  ASSERT_NO_FATAL_FAILURE(books());
  const uint16_t fixed = free_port();
  ok(korva, "save_team_config", {{"config", config("TEAM", true, fixed)}});
  const uint16_t port = start_server(fixed);
  // Saving a configuration that hosts keeps the server.
  ok(korva, "save_team_config", {{"config", config("TEAM", true, fixed)}});
  EXPECT_EQ(raw_exchange(port, http_get("/health")).status, 200);

  struct Case {
    std::string name;
    json config;
  };
  const std::vector<Case> cases = {
      {"Team Mode off", config("LOCAL", false, fixed)},
      {"Team Mode off, the server role left on", config("LOCAL", true, fixed)},
      {"a team client of another server", config("TEAM", false, fixed, "http://127.0.0.1:9")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (ok(korva, "get_team_server_endpoint").is_null()) EXPECT_EQ(start_server(fixed), port);
    ok(korva, "save_team_config", {{"config", c.config}});
    EXPECT_EQ(ok(korva, "get_team_server_endpoint"), nullptr);
    EXPECT_FALSE(RawConnection(port).connected());
  }

  // Launched again with Team Mode off saved, nothing listens.
  ::kill(korva.pid, SIGKILL);
  ASSERT_TRUE(korva.finished(10s));
  KorvaProcess again;
  ASSERT_NO_FATAL_FAILURE(launch(again, "run-again"));
  EXPECT_EQ(ok(again, "get_team_server_endpoint"), nullptr);
  EXPECT_FALSE(RawConnection(port).connected());
}

// A request cut short waited 3 seconds and answered the file-error text;
// now it gets the team protocol's own request error.
TEST_F(TeamGuards, HalfSentRequestsGetTheProtocolsRequestError) {
  ASSERT_NO_FATAL_FAILURE(books());
  const uint16_t port = start_server();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a body shorter than its Content-Length", "POST /session HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"company_id\""},
      {"a header that never ends", "GET /health HTTP/1.1\r\nHost: x\r\n"},
      {"nothing at all", ""},
  };
  for (const auto& [name, sent] : cases) {
    SCOPED_TRACE(name);
    RawConnection c(port);
    ASSERT_TRUE(c.send(sent));
    const RawReply reply = c.read_reply();  // the connection stays open: the server ends it
    EXPECT_EQ(reply.status, 400) << reply.text;
    EXPECT_EQ(reply.body, kInvalidHttp) << reply.text;
  }
}

// Four clients dripping a header line a second and reconnecting when cut
// held every reader of the server: /health waited 10 to 19 seconds. Now the
// headers are read by one loop and a reader only ever gets a whole request.
TEST_F(TeamGuards, SixtyFourReconnectingDrippersDoNotHoldUpHealth) {
  ASSERT_NO_FATAL_FAILURE(books());
  const uint16_t port = start_server();
  constexpr int kDrippers = 64;
  std::atomic<bool> dripping{true};
  std::atomic<int> connections{0};
  std::vector<std::thread> drippers;
  for (int i = 0; i < kDrippers; ++i) {
    drippers.emplace_back([&] {
      while (dripping.load()) {
        RawConnection c(port);
        if (c.connected()) ++connections;
        bool open = c.send("GET /health HTTP/1.1\r\n");
        for (int line = 0; open && dripping.load(); ++line) {
          for (int tick = 0; tick < 10 && dripping.load(); ++tick) std::this_thread::sleep_for(100ms);
          open = c.send("X-Line-" + std::to_string(line) + ": slow\r\n");
        }
        // Cut (or refused): back at once, after a breath.
        std::this_thread::sleep_for(50ms);
      }
    });
  }
  while (connections.load() < kDrippers) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(1500ms);  // every dripper well into its header

  // A generous functional limit, well under the header budget a dripper is
  // allowed: a server whose readers the drippers held would need that long.
  for (int probe = 0; probe < 5; ++probe) {
    const auto asked = std::chrono::steady_clock::now();
    const RawReply health = raw_exchange(port, http_get("/health"));
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(health.status, 200) << health.text;
    EXPECT_LT(took, 2500ms) << "probe " << probe;
    std::this_thread::sleep_for(700ms);
  }
  dripping = false;
  for (auto& t : drippers) t.join();
}

}  // namespace
}  // namespace korva::testing
