// The Team Mode server's start, stop and endpoint through the dispatcher, on
// 127.0.0.1: who may run them, their audit rows, a second start, a port
// already taken, a restart on the same port, a listener that dies, and a
// slot left in doubt by a failed start.
#include "team/team_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"
#include "team/team_client.h"

namespace korva::testing {
namespace {

// Compared whole with the answer to a start on a held port, so a raw system error or any other
// wording fails the test.
constexpr const char* kIoText = "Something went wrong reading or saving a file. Please try again.";

uint16_t port_of(const std::string& endpoint) {
  return static_cast<uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
}

// The commands and this fixture reach the same slot through team_server_slot(), so what one test
// leaves in it would be met by the next. The address is therefore set before each test and the
// server stopped after it.
class TeamServer : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    // Must come before a start, since the address is what the listener binds and what the endpoint
    // then names.
    team::team_server_slot().set_bind_address("127.0.0.1");
  }
  // GoogleTest runs this before the fixture's members are destroyed, so a server a test left
  // running ends while the app's files still exist. Stopping an idle slot is harmless, hence the
  // ignored result.
  void TearDown() override { (void)team::team_server_slot().stop(); }

  // Port 0 asks the system for a free port, which keeps tests from colliding on a fixed one. The
  // returned endpoint is then the place to learn the real port.
  std::string start(const std::string& company, int port = 0) {
    return app.ok("start_team_server", {{"companyId", company}, {"port", port}});
  }
  std::string refuse_start(const std::string& company, int port = 0) {
    return app.err("start_team_server", {{"companyId", company}, {"port", port}});
  }
  // Asks the listener over a socket, so it proves which company is being served and not merely
  // what the slot reports. A reply without the key gives "", which fails the comparison with a
  // real id.
  std::string served_company(uint16_t port) {
    return raw_exchange(port, http_get("/health")).json().value("company_id", "");
  }
  // Each row becomes "ACTION|summary". Filtering on the entity type keeps rows written by the
  // fixture's own set-up out of the exact comparisons.
  std::vector<std::string> server_audit() {
    return action_summaries(app.master_audit_rows({.entity_type = "TEAM_SERVER"}));
  }
  // Mode and hosting vary separately, so a test can show that the mode alone decides. The 8787 is
  // merely stored: the tests start on port 0, and a resumed server returns to the port it had, not
  // to this one.
  json config(const std::string& mode, bool hosting) {
    return {{"mode", mode},       {"server_enabled", hosting}, {"port", 8787},         {"company_id", company_id},
            {"server_name", "Office"}, {"server_address", nullptr}, {"device_id", ""}};
  }
};

TEST_F(TeamServer, StartServesTheCompanyAtTheBoundPortAndTheEndpointSaysSo) {
  EXPECT_EQ(app.ok("get_team_server_endpoint"), nullptr);
  const std::string endpoint = start(company_id);
  EXPECT_TRUE(endpoint.starts_with("http://127.0.0.1:")) << endpoint;
  EXPECT_NE(port_of(endpoint), 0);
  EXPECT_EQ(app.ok("get_team_server_endpoint"), endpoint);
  EXPECT_EQ(served_company(port_of(endpoint)), company_id);
  EXPECT_EQ(server_audit(), std::vector<std::string>{"TEAM_SERVER_STARTED|" + endpoint});
}

TEST_F(TeamServer, ASecondStartIsRefusedWhileTheFirstKeepsServing) {
  const std::string other = app.add_company({.name = "Other Co", .with_file = true, .owner = owner_id});
  const std::string endpoint = start(company_id);
  // The third case names the port already in use. Its answer shows that the running server is
  // noticed before a bind is tried, since a failed bind would read as kIoText.
  for (const auto& [company, port] : std::vector<std::pair<std::string, int>>{
           {company_id, 0}, {other, 0}, {company_id, port_of(endpoint)}})
    EXPECT_EQ(refuse_start(company, port), "Team server is already running");
  EXPECT_EQ(app.ok("get_team_server_endpoint"), endpoint);
  EXPECT_EQ(served_company(port_of(endpoint)), company_id);
}

TEST_F(TeamServer, UnknownOrDeactivatedCompaniesAreNotFound) {
  // The company has its file, so the refusal can rest only on its being inactive.
  const std::string inactive = app.add_company({.name = "Closed Co", .active = false, .with_file = true, .owner = owner_id});
  // The last id would climb out of the companies folder if it were pasted into a path; it must be
  // answered like any unknown id.
  for (const std::string& company : {new_uuid_v4(), inactive, std::string("../master")})
    EXPECT_EQ(refuse_start(company), "Company not found") << company;
  EXPECT_EQ(app.ok("get_team_server_endpoint"), nullptr);
  EXPECT_TRUE(server_audit().empty());
}

TEST_F(TeamServer, APortHeldByAnotherListenerIsTheIoTextAndNothingIsRegistered) {
  const int other = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port stays 0 and bind picks a free one; getsockname below writes that port back
  // into the same structure.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(other, 1), 0);
  ASSERT_EQ(::getsockname(other, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  EXPECT_EQ(refuse_start(company_id, ntohs(addr.sin_port)), kIoText);
  EXPECT_EQ(app.ok("get_team_server_endpoint"), nullptr);
  ::close(other);
  EXPECT_TRUE(server_audit().empty());
}

TEST_F(TeamServer, StopIsNullEveryTimeAndTheSamePortCanBeTakenAtOnce) {
  // Nothing runs yet. This stop answers null and leaves no audit row, as the list at the end of
  // the test, which opens with a start, confirms.
  EXPECT_EQ(app.ok("stop_team_server"), nullptr);
  const std::string endpoint = start(company_id);
  // Connections the server closed leave TIME_WAIT entries behind.
  EXPECT_EQ(raw_exchange(port_of(endpoint), http_get("/health")).status, 200);
  EXPECT_EQ(app.ok("stop_team_server"), nullptr);
  EXPECT_EQ(app.ok("get_team_server_endpoint"), nullptr);
  // A refused connection shows that the listening socket is already closed when the stop returns,
  // not some time later.
  EXPECT_FALSE(RawConnection(port_of(endpoint)).connected());
  EXPECT_EQ(app.ok("stop_team_server"), nullptr);

  // Those TIME_WAIT entries would make a plain bind to the port fail, so this passes only if the
  // listener allows the address to be reused.
  EXPECT_EQ(start(company_id, port_of(endpoint)), endpoint);
  EXPECT_EQ(served_company(port_of(endpoint)), company_id);
  // Three stops were asked for but one row is expected, for the one that ended a server.
  EXPECT_EQ(server_audit(), (std::vector<std::string>{"TEAM_SERVER_STARTED|" + endpoint,
                                                       "TEAM_SERVER_STOPPED|" + endpoint,
                                                       "TEAM_SERVER_STARTED|" + endpoint}));
}

TEST_F(TeamServer, OnlyDeviceAdministratorsWithAccessStartAndStop) {
  expect_permission_refusals({
      {"start_team_server", "DEVICE_MANAGEMENT", "EDIT", Scope::Global,
       [](const std::string& company) { return json{{"companyId", company}, {"port", 0}}; }},
      {"stop_team_server", "DEVICE_MANAGEMENT", "EDIT", Scope::Global},
  }, [](TestApp& a) {
    team::team_server_slot().set_bind_address("127.0.0.1");
    return company_with_file(a);
  });
  (void)team::team_server_slot().stop();

  // An OWNER by role but not a member of the company: the role alone does not open it.
  const std::string outsider = app.add_user({.username = "outsider", .role = "OWNER"});
  app.log_in(outsider);
  EXPECT_EQ(refuse_start(company_id), "You do not have access to this company.");
  app.log_out();
  EXPECT_EQ(refuse_start(company_id), "Authentication required.");
  EXPECT_EQ(app.err("stop_team_server"), "Authentication required.");
  // Asked while signed out: unlike start and stop, reading the endpoint needs no session.
  EXPECT_EQ(app.ok("get_team_server_endpoint"), nullptr);
}

TEST_F(TeamServer, StopAnswersTheRequestBeingHandledFirst) {
  const std::string endpoint = start(company_id);
  RawConnection c(port_of(endpoint));
  c.send(http_get("/health"));
  // Gives the listener time to accept the connection and take up the request before the stop
  // arrives. The reply is read only after the stop has returned, so a stop that cut connections
  // off would lose it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(app.ok("stop_team_server"), nullptr);
  EXPECT_EQ(c.read_reply().status, 200);
}

TEST_F(TeamServer, WorkThatReplacesAFilePausesTheServerAndResumesItOnTheSamePort) {
  // Stored first because the resume consults the saved configuration: without one that hosts a
  // server, it would stay stopped.
  app.ok("save_team_config", {{"config", config("TEAM", true)}});
  const std::string endpoint = start(company_id);
  {
    // The constructor pauses the server and the destructor resumes it, so the closing brace of
    // this block is the resume.
    const WriterPause paused;
    EXPECT_EQ(app.ok("get_team_server_endpoint"), nullptr);
    EXPECT_FALSE(RawConnection(port_of(endpoint)).connected());
  }
  EXPECT_EQ(app.ok("get_team_server_endpoint"), endpoint);
  EXPECT_EQ(served_company(port_of(endpoint)), company_id);

  // Work that brings back a configuration hosting no server (a restore)
  // leaves it stopped.
  {
    const WriterPause paused;
    // Written straight to the table, so no save command is there to stop the server. The hosting
    // flag stays on; the changed mode alone keeps the resume from starting it.
    app.exec("UPDATE app_settings SET value = 'LOCAL' WHERE key = 'team.mode'");
  }
  EXPECT_EQ(app.ok("get_team_server_endpoint"), nullptr);
  EXPECT_FALSE(RawConnection(port_of(endpoint)).connected());
}

// Switching Team Mode off left the server running; a saved configuration
// that hosts none stops it once it is stored, and records the stop.
TEST_F(TeamServer, ASavedConfigurationThatHostsNoServerStopsIt) {
  app.ok("save_team_config", {{"config", config("TEAM", true)}});
  const std::string endpoint = start(company_id);
  // Refused: nothing stored, the server runs on.
  EXPECT_EQ(app.err("save_team_config", {{"config", config("team", false)}}), "Invalid data mode");
  EXPECT_EQ(app.ok("get_team_server_endpoint"), endpoint);

  // Hosting is still true here: a mode of LOCAL is enough to count as hosting no server.
  app.ok("save_team_config", {{"config", config("LOCAL", true)}});
  EXPECT_EQ(app.ok("get_team_server_endpoint"), nullptr);
  EXPECT_FALSE(RawConnection(port_of(endpoint)).connected());
  EXPECT_EQ(server_audit(), (std::vector<std::string>{"TEAM_SERVER_STARTED|" + endpoint,
                                                       "TEAM_SERVER_STOPPED|" + endpoint}));
  // Nothing runs: a further save stops nothing and records nothing.
  app.ok("save_team_config", {{"config", config("LOCAL", false)}});
  EXPECT_EQ(server_audit().size(), 2u);
}

// ---- failures, on a slot of the test's own ----

TEST(TeamServerSlot, AListenerEndedByAnAcceptErrorClearsTheEndpoint) {
  TempDir dir;
  const AppPaths paths{.master_db = dir.path() / "master.db", .companies_dir = dir.path()};
  // Atomic because the listener's thread counts while the test's thread reads.
  std::atomic<int> accepts{0};
  team::TeamServerSlot slot({.accept = [&](int) {
    ++accepts;
    errno = EBADF;
    return -1;
  }});
  slot.set_bind_address("127.0.0.1");
  // The id has no company behind it and still starts: the slot does not check companies, so its
  // callers must.
  auto endpoint = slot.start(paths, new_uuid_v4(), 0);
  ASSERT_TRUE(endpoint.has_value());
  // Gives the listener a connection to accept, which leads it into the failing call.
  RawConnection knock(port_of(*endpoint));
  // The listener ends on its own thread, so the test polls: at most 200 waits of 10 ms, about 2
  // seconds, leaving as soon as the endpoint clears.
  for (int i = 0; i < 200 && slot.endpoint(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(slot.endpoint(), std::nullopt);
  // One call means the error ended the loop and was not retried.
  EXPECT_EQ(accepts.load(), 1);

  // A second slot can take the same port only if the dead listener has let go of its socket.
  team::TeamServerSlot healthy;
  healthy.set_bind_address("127.0.0.1");
  EXPECT_TRUE(healthy.start(paths, new_uuid_v4(), port_of(*endpoint)).has_value());
}

TEST(TeamServerSlot, AStartFailedHalfWayLeavesTheStateUnavailable) {
  TempDir dir;
  const AppPaths paths{.master_db = dir.path() / "master.db", .companies_dir = dir.path()};
  // The throwing hook breaks the start off part-way, leaving the slot unable to say whether a
  // server runs.
  team::TeamServerSlot slot({.endpoint_host = [](const std::string&) -> std::string {
    throw std::runtime_error("probe failed");
  }});
  slot.set_bind_address("127.0.0.1");
  EXPECT_THROW((void)slot.start(paths, new_uuid_v4(), 0), std::runtime_error);
  // Returns an error where the first call threw, so the doubtful state is caught before the hook
  // is reached again.
  auto again = slot.start(paths, new_uuid_v4(), 0);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "Team server state unavailable");
  EXPECT_EQ(slot.stop(), std::nullopt);
  EXPECT_EQ(slot.endpoint(), std::nullopt);
}

TEST(TeamServerSlot, TheEndpointNamesTheBoundAddressOrTheProbedOne) {
  using Probe = std::optional<std::string>;
  // A concrete address is used as it stands; the probe throws to prove it is not consulted.
  EXPECT_EQ(team::endpoint_host("127.0.0.1", []() -> Probe { throw std::logic_error("not probed"); }), "127.0.0.1");
  EXPECT_EQ(team::endpoint_host("0.0.0.0", [] { return Probe("192.168.1.10"); }), "192.168.1.10");
  EXPECT_EQ(team::endpoint_host("0.0.0.0", [] { return Probe(); }), "127.0.0.1");
  EXPECT_EQ(team::endpoint_host("0.0.0.0", [] { return Probe("0.0.0.0"); }), "127.0.0.1");
}

TEST(TeamServerSlot, PauseStopsAndResumeServesTheSameCompanyOnTheSamePort) {
  TempDir dir;
  const AppPaths paths{.master_db = dir.path() / "master.db", .companies_dir = dir.path()};
  team::TeamServerSlot slot;
  slot.set_bind_address("127.0.0.1");
  const std::string endpoint = slot.start(paths, "c1", 0).value_or("");
  slot.pause();
  EXPECT_EQ(slot.endpoint(), std::nullopt);
  EXPECT_FALSE(RawConnection(port_of(endpoint)).connected());
  // Takes no arguments, so the slot itself must have kept the company and port from the start.
  slot.resume();
  EXPECT_EQ(slot.endpoint(), endpoint);
  EXPECT_TRUE(RawConnection(port_of(endpoint)).connected());
}

}  // namespace
}  // namespace korva::testing
