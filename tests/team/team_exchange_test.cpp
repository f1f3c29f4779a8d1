// The Team Mode HTTP exchange against the real server on 127.0.0.1, byte for
// byte over raw sockets: reading, the origin check, routing, the reply's
// header lines, the health answer and POST /session, slow, vanishing and
// crowding clients.
#include "team/team_exchange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "support/books_fixture.h"
#include "team/team_client.h"
#include "team/team_connections.h"
#include "team/team_server.h"

namespace korva::testing {
namespace {


// In the replies checked below these two lines come as a pair in this order, and the origin test
// takes them by index, so swapping them here breaks its expected header list.
const std::vector<std::string> kFixedTail = {"Access-Control-Allow-Headers: Content-Type",
                                             "Access-Control-Allow-Methods: GET, POST, OPTIONS"};

// Each test gets freshly seeded books and a server of its own, started through the command
// dispatcher and then spoken to over raw sockets. A test can therefore change or remove the
// company file behind the running server and watch the next reply.
class TeamExchange : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    // Set before the start below, so that the server listens on loopback.
    team::team_server_slot().set_bind_address("127.0.0.1");
    const std::string endpoint = ok("start_team_server", {{"port", 0}});
    port = static_cast<uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
  }
  // The server lives in a slot outside the fixture, so destroying the fixture would not be what
  // ends it.
  void TearDown() override { (void)team::team_server_slot().stop(); }

  RawReply exchange(std::string_view request) { return raw_exchange(port, request); }
  std::string session_body(std::string company, std::string password = kTestPassword,
                           std::string device_id = "device-1") {
    return json{{"company_id", company}, {"device_id", device_id}, {"device_name", "Counter 2"},
                {"app_version", "0.1.13"}, {"username", "asha"}, {"password", password}}
        .dump();
  }
  // The whole body is compared, so an extra member beside "error" fails as well. The full reply is
  // printed on a mismatch.
  static void expect_error(const RawReply& r, int status, const std::string& text) {
    EXPECT_EQ(r.status, status) << r.text;
    EXPECT_EQ(r.body, (json{{"error", text}}.dump())) << r.text;
  }

  uint16_t port = 0;
};

TEST_F(TeamExchange, PreflightToAnyPathIsOkWithTheFixedLinesAndOpensNoDatabase) {
  // With the file gone, a preflight that touched the database would either fail or leave a new
  // file behind, and the checks below notice both.
  std::filesystem::remove(app.company_file(company_id));
  for (const char* path : {"/sales", "/anything?x=1", "*"}) {
    const RawReply r = exchange("OPTIONS " + std::string(path) + " HTTP/1.1\r\nHost: x\r\n\r\n");
    // Comparing the full text pins the order of the header lines too. No Origin was sent, so none
    // is named, and 15 is the byte count of {"status":"ok"}.
    EXPECT_EQ(r.text,
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
              "Access-Control-Allow-Headers: Content-Type\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
              "Content-Length: 15\r\nConnection: close\r\n\r\n{\"status\":\"ok\"}")
        << path;
  }
  EXPECT_FALSE(std::filesystem::exists(app.company_file(company_id)));
}

TEST_F(TeamExchange, HealthIsTheSortedRecordAndTheDbTextOnceTheCompanyIsDeactivated) {
  const RawReply r = exchange(http_get("/health"));
  ASSERT_EQ(r.status, 200) << r.text;
  // The server's time differs from run to run, so the body is checked as a fixed start and a fixed
  // end around it.
  EXPECT_TRUE(r.body.starts_with("{\"company_id\":\"" + company_id + "\",\"company_name\":\"Acme Traders\","
                                 "\"database_mode\":\"TEAM_SERVER_LOCAL_SQLITE\",\"server_time\":\""))
      << r.body;
  EXPECT_TRUE(r.body.ends_with("\",\"server_version\":\"0.1.13\",\"status\":\"ok\"}")) << r.body;

  // Changed while the server runs: the same request now has to fail, so the answer cannot be one
  // remembered from the start.
  app.exec("UPDATE companies SET is_active = 0 WHERE id = ?1", {company_id});
  expect_error(exchange(http_get("/health")), 400, kDbText);
}

TEST_F(TeamExchange, AnythingOutsideTheRoutingTableIsNotFound) {
  // Each request misses a route by one thing: a query, a trailing slash, letter case, an unknown
  // path, or the wrong method for a known path.
  for (const std::string& request :
       {http_get("/health?x=1"), http_get("/health/"), http_post("/Sales", "{}"), http_get("/ledgers"),
        http_post("/health", "{}"), std::string("BREW /session HTTP/1.1\r\n\r\n")})
    expect_error(exchange(request), 400, "Team endpoint not found");
}

TEST_F(TeamExchange, SessionIsGrantedOverHttpAndItsRefusalsAre400) {
  const RawReply r = exchange(http_post("/session", session_body(company_id)));
  ASSERT_EQ(r.status, 200) << r.text;
  const json grant = r.json();
  EXPECT_EQ(grant["token"].get<std::string>().size(), 109u);
  EXPECT_EQ(r.body.substr(0, 14), "{\"company_id\":");  // members in byte order
  // The grant must also be a stored session, and one that belongs to the owner.
  EXPECT_EQ(text("SELECT user_id FROM team_sessions WHERE id = ?1", {grant["session_id"].get<std::string>()}),
            owner_id);

  // A wrong password is a plain 400; status 401 is kept for the exact text AUTH_REQUIRED.
  expect_error(exchange(http_post("/session", session_body(company_id, "Wrong123"))), 400,
               "Invalid username or password");
  std::string upper = company_id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  expect_error(exchange(http_post("/session", session_body(upper))), 400, "WRONG_COMPANY");
  // One byte after a complete JSON object spoils it: the body has to parse as a whole.
  expect_error(exchange(http_post("/session", session_body(company_id) + "x")), 400, "Invalid session request");
}

TEST_F(TeamExchange, ContentLengthCountsTheBytesOfNonAsciiText) {
  // The device name is 8 code points but 22 bytes in UTF-8, so a length counted in characters
  // would cut the reply short.
  const RawReply r = exchange(http_post("/session", session_body(company_id, kTestPassword, "काउंटर-२")));
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_NE(std::find(r.header_lines.begin(), r.header_lines.end(),
                      "Content-Length: " + std::to_string(r.body.size())),
            r.header_lines.end());
  EXPECT_EQ(r.json()["device_id"], "काउंटर-२");
}

TEST_F(TeamExchange, ABodyInALaterPacketIsReadToItsContentLength) {
  const std::string body = session_body(company_id);
  RawConnection c(port);
  // The header name in mixed case and the plus sign before the number must both be accepted, or
  // the body would not be waited for.
  c.send("POST /session HTTP/1.1\r\nHost: x\r\nX-Other: 1\r\ncOnTeNt-LeNgTh: +" + std::to_string(body.size()) +
         "\r\n\r\n");
  // TCP keeps no message boundaries; the pauses make it likely that the header, the first ten
  // bytes and the rest reach the server in separate reads.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  c.send(body.substr(0, 10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  c.send(body.substr(10));
  EXPECT_EQ(c.read_reply().status, 200);
}

TEST_F(TeamExchange, WithoutContentLengthOnlyWhatCameWithTheHeaderIsRead) {
  const std::string body = session_body(company_id);
  RawConnection c(port);
  c.send("POST /session HTTP/1.1\r\nHost: x\r\n\r\n" + body.substr(0, 10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  c.send(body.substr(10));
  // The ten bytes make a complete HTTP request with broken JSON, hence the session error and not
  // "Invalid HTTP request".
  expect_error(c.read_reply(), 400, "Invalid session request");
}

TEST_F(TeamExchange, ShortAndOversizedRequestsAreRefused) {
  RawConnection short_one(port);
  short_one.send("GET");
  short_one.finish_sending();
  expect_error(short_one.read_reply(), 400, "Invalid HTTP request");

  RawConnection no_blank_line(port);
  no_blank_line.send("GET /health HTTP/1.1\r\n");
  no_blank_line.finish_sending();
  expect_error(no_blank_line.read_reply(), 400, "Invalid HTTP request");

  RawConnection big(port);
  big.send("POST /session HTTP/1.1\r\nContent-Length: 3000000\r\n\r\n");
  // Only 2,000,001 of the 3,000,000 declared bytes are sent, so the refusal has to come without
  // waiting for the rest.
  big.send(std::string(2'000'001, ' '));
  expect_error(big.read_reply(), 400, "Request too large");
}

TEST_F(TeamExchange, OnlyTheInterfacesOwnOriginIsServedAndNamed) {
  std::filesystem::remove(app.company_file(company_id));
  for (const char* origin : {"http://127.0.0.1:47621", "http://127.0.0.1:1", "http://127.0.0.1"}) {
    const RawReply r = exchange("OPTIONS /sales HTTP/1.1\r\nOrigin: " + std::string(origin) + "\r\n\r\n");
    ASSERT_EQ(r.status, 200) << origin;
    // A served origin is repeated exactly as sent and followed by Vary, both between the content
    // type and the fixed lines.
    const std::vector<std::string> expected = {"Content-Type: application/json",
                                               "Access-Control-Allow-Origin: " + std::string(origin), "Vary: Origin",
                                               kFixedTail[0], kFixedTail[1], "Content-Length: 15",
                                               "Connection: close"};
    EXPECT_EQ(r.header_lines, expected) << origin;
  }
  // The near misses matter most: localhost by name, a neighbouring loopback address, ports 0 and
  // 65536 just outside the range, a trailing slash, and https.
  for (const char* origin : {"http://evil.example", "null", "http://localhost:47621", "http://127.0.0.2:47621",
                             "http://192.168.1.5:47621", "*", "http://127.0.0.1:0", "http://127.0.0.1:65536",
                             "http://127.0.0.1:80/", "https://127.0.0.1:47621"}) {
    // Refused before any database is opened: the company file stays missing.
    const RawReply r = exchange(http_post("/session", session_body(company_id), "Origin: " + std::string(origin) + "\r\n"));
    expect_error(r, 400, "Origin not allowed");
    // Index 1 is where the allowed origin would stand, so finding the first fixed line there shows
    // it was left out.
    EXPECT_EQ(r.header_lines[1], kFixedTail[0]) << "no origin is named: " << origin;
  }
  EXPECT_FALSE(std::filesystem::exists(app.company_file(company_id)));
}

TEST_F(TeamExchange, AServedFileRemovedMeanwhileIsTheDbTextAndNoFileAppears) {
  std::filesystem::remove(app.company_file(company_id));
  // The file existed when the server started. Opening it now must fail rather than create an empty
  // database in its place.
  expect_error(exchange(http_post("/session", session_body(company_id))), 400, kDbText);
  EXPECT_FALSE(std::filesystem::exists(app.company_file(company_id)));
}

TEST_F(TeamExchange, AClientThatHangsUpNeverStopsTheServer) {
  // Writing to a connection the peer has closed can raise SIGPIPE, which by default ends the
  // process, and here that would take the test down too.
  for (int i = 0; i < 3; ++i) {
    RawConnection gone(port);
    gone.send(http_post("/session", session_body(company_id)));
    gone.close();  // before the reply
  }
  RawConnection half(port);
  half.send("POST /session HTTP/1.1\r\nContent-Length: 100\r\n\r\n{");
  half.close();
  EXPECT_EQ(exchange(http_get("/health")).status, 200);
}

TEST_F(TeamExchange, SlowClientsDoNotHoldOthersUpAndGetTheRequestErrorAtTheirLimits) {
  // A header a byte a second: its budget runs out before it ends. A body
  // shorter than its Content-Length: nothing more comes. Nothing at all.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"dripped header", http_get("/health")},
      {"short body", "POST /session HTTP/1.1\r\nContent-Length: 10\r\n\r\n{"},
      {"silent", ""},
  };
  // std::launch::async is needed: a deferred task would not start until asked for, and the zero
  // wait below would report deferred instead of timeout.
  std::vector<std::future<RawReply>> slow;
  for (const auto& [name, request] : cases)
    slow.push_back(std::async(std::launch::async, [&, dripped = name == "dripped header", request = request] {
      RawConnection c(port);
      if (!dripped) c.send(request);
      // At one byte a second, 15 bytes do not even finish the request line, so the header is still
      // incomplete when its time runs out.
      for (size_t i = 0; dripped && i < 15 && i < request.size(); ++i) {
        // A failed send means the connection is gone from the server's side, so the dripping stops
        // and the reply is read.
        if (!c.send(request.substr(i, 1))) break;
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
      return c.read_reply();
    }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Answered while all three are still being read.
  EXPECT_EQ(exchange(http_get("/health")).status, 200);
  // A zero wait only asks for the state; timeout means the client has no reply yet, so /health was
  // not answered merely after the slow ones had ended.
  for (auto& s : slow) EXPECT_EQ(s.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    expect_error(slow[i].get(), 400, "Invalid HTTP request");
  }
}

TEST_F(TeamExchange, OnePeerHoldsAtMostItsShareAndANewcomerTakesTheOldestWaitingPlace) {
  // Connections of one address that never finish their request, as many as
  // it may hold; the next comer's whole request is answered, and the one
  // that waited longest is closed for it without a reply.
  std::vector<std::unique_ptr<RawConnection>> waiting;
  for (size_t i = 0; i < team::kTeamConnectionsPerPeer; ++i) {
    waiting.push_back(std::make_unique<RawConnection>(port));
    waiting.back()->send("GET /health HTTP/1.1\r\n");
    // The gap keeps the order of arrival equal to the order in the vector, so front() is the one
    // that has waited longest.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(exchange(http_get("/health")).status, 200);
  const RawReply oldest = waiting.front()->read_reply();
  EXPECT_EQ(oldest.text, "");
}

// ---- the reply's parts ----

TEST(TeamReply, StatusFollowsTheExactTextOnly) {
  // The last two texts contain the code or differ in case only, and both must fall back to 400.
  const std::vector<std::tuple<std::string, int, std::string>> cases = {
      {"AUTH_REQUIRED", 401, "Unauthorized"},
      {"RECORD_CHANGED", 409, "Conflict"},
      {"WRONG_COMPANY", 400, "Bad Request"},
      {"Not AUTH_REQUIRED here", 400, "Bad Request"},
      {"auth_required", 400, "Bad Request"},
  };
  for (const auto& [text, status, reason] : cases) {
    EXPECT_EQ(team::team_error_status(text), status) << text;
    EXPECT_TRUE(team::team_http_response(status, "{}", std::nullopt)
                    .starts_with("HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n"))
        << text;
  }
}

TEST(TeamReply, ParsingTakesTheWholeTailAsBodyAndNeedsAFirstLine) {
  auto r = team::parse_team_request("POST /session HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}  extra");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->method, "POST");
  EXPECT_EQ(r->path, "/session");
  // Content-Length says 2, yet all nine bytes stay: the parser does not cut the body to that
  // length.
  EXPECT_EQ(r->body, "{}  extra");
  EXPECT_FALSE(r->origin.has_value());
  EXPECT_FALSE(team::parse_team_request("GET /health HTTP/1.1\r\n").has_value());
  EXPECT_FALSE(team::parse_team_request("\r\n\r").has_value());
}

TEST(TeamWriteLock, AnEndpointLeftByAnExceptionMakesEveryLaterLockServerError) {
  team::TeamWriteLock lock;
  {
    // Held gives the lock back when this block ends normally, which is why the next lock below
    // succeeds.
    std::optional<team::TeamWriteLock::Held> held;
    ASSERT_TRUE(lock.lock_or_refuse(held).has_value());
  }
  try {
    std::optional<team::TeamWriteLock::Held> held;
    ASSERT_TRUE(lock.lock_or_refuse(held).has_value());
    // Unwinding destroys the held lock while the exception is in flight; that is the only
    // difference from the first block, and it alone makes the next lock refuse.
    throw std::runtime_error("posting failed half way");
  } catch (const std::runtime_error&) {
  }
  std::optional<team::TeamWriteLock::Held> held;
  auto refused = lock.lock_or_refuse(held);
  // Asserted rather than expected, because reading the error of a result that holds a value is not
  // valid.
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "SERVER_ERROR");
}

}  // namespace
}  // namespace korva::testing
