// The Team Mode server's connections with a handler of the test's own, over
// raw sockets from several loopback addresses: the addresses take turns with
// the handler, one whole request each, and an address whose sign-ins keep
// failing waits before its next sign-in reaches the handler while its other
// requests, and every other address, go on.
#include "team/team_connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "team/team_client.h"

namespace korva::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The mark a test request carries in its "X-Mark" header line.
std::string mark_of(const std::string& request) {
  const size_t at = request.find("X-Mark: ");
  if (at == std::string::npos) return "";
  return request.substr(at + 8, request.find("\r\n", at) - at - 8);
}

std::string marked(std::string_view method, std::string_view path, const std::string& mark) {
  return std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nX-Mark: " + mark + "\r\n\r\n";
}

std::string reply_of(int status) {
  const std::string reason = status == 200 ? "OK" : "Bad Request";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
}

// A server on 127.0.0.1 whose handler writes down the marks in the order it
// is given them. It holds the first request until `open_gate`; a sign-in
// marked "good" succeeds, every other one is refused.
class TeamTurns : public ::testing::Test {
 protected:
  void SetUp() override {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, SOMAXCONN), 0);
    ASSERT_EQ(::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    port = ntohs(addr.sin_port);
    server = std::make_unique<team::TeamConnections>(
        listener, team::TeamConnections::Hooks{.handle = [this](std::string request) { return handle(request); }});
    server->start();
  }
  void TearDown() override {
    open_gate();
    server->stop();
  }

  std::string handle(const std::string& request) {
    std::unique_lock lock(mutex);
    const std::string mark = mark_of(request);
    handled.push_back(mark);
    changed.notify_all();
    changed.wait(lock, [&] { return gate_open; });
    if (!request.starts_with("POST /session ")) return reply_of(200);
    return reply_of(mark == "good" ? 200 : 400);
  }
  void open_gate() {
    std::lock_guard lock(mutex);
    gate_open = true;
    changed.notify_all();
  }
  void wait_handled(size_t n) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return handled.size() >= n; }));
  }
  std::vector<std::string> order() {
    std::lock_guard lock(mutex);
    return handled;
  }

  // One request from `from`, its reply read on a thread of its own.
  std::future<RawReply> send(const char* from, const std::string& request) {
    auto connection = std::make_shared<RawConnection>(port, from);
    EXPECT_TRUE(connection->connected()) << from;
    connection->send(request);
    return std::async(std::launch::async, [connection] { return connection->read_reply(); });
  }

  uint16_t port = 0;
  std::unique_ptr<team::TeamConnections> server;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> handled;
  bool gate_open = false;
};

// Was: requests were handled first come, first served, so /health and a
// workstation's post waited behind every request of a flooding address.
// Now each address has one request with the handler at a time, and the
// addresses take turns.
TEST_F(TeamTurns, AddressesTakeTurnsOneWholeRequestEach) {
  std::vector<std::future<RawReply>> replies;
  replies.push_back(send("127.0.0.2", marked("POST", "/sales", "a0")));
  ASSERT_NO_FATAL_FAILURE(wait_handled(1));  // a0 is with the handler, which holds it
  for (int i = 1; i < 5; ++i) replies.push_back(send("127.0.0.2", marked("POST", "/sales", "a" + std::to_string(i))));
  for (int i = 0; i < 5; ++i) replies.push_back(send("127.0.0.3", marked("POST", "/sales", "b" + std::to_string(i))));
  replies.push_back(send("127.0.0.4", marked("GET", "/health", "c0")));
  std::this_thread::sleep_for(1s);  // every request read whole while a0 is held
  open_gate();
  for (auto& r : replies) EXPECT_EQ(r.get().status, 200);

  const std::vector<std::string> seen = order();
  ASSERT_EQ(seen.size(), 11u);
  EXPECT_EQ(seen[0], "a0");
  // The other two addresses go first, then each address in turn.
  EXPECT_EQ(std::set<std::string>(seen.begin() + 1, seen.begin() + 3), (std::set<std::string>{"b0", "c0"}));
  const std::vector<std::string> turns(seen.begin() + 3, seen.end());
  EXPECT_EQ(turns, (std::vector<std::string>{"a1", "b1", "a2", "b2", "a3", "b3", "a4", "b4"}));
}

// Was: every sign-in went straight to the password check, so one address
// trying password after password took the handler from everyone. Now its
// sign-ins wait once it has failed a few times; its other requests and the
// other addresses do not.
TEST_F(TeamTurns, FailedSignInsOfOneAddressMakeItsNextSignInWait) {
  open_gate();
  Clock::time_point last_sent;
  for (int i = 0; i < team::kTeamFreeSignInFailures; ++i) {
    last_sent = Clock::now();
    EXPECT_EQ(send("127.0.0.2", marked("POST", "/session", "wrong")).get().status, 400) << i;
  }
  // The sixth waits; meanwhile the same address's other request and another
  // address's sign-in are handled.
  auto held = send("127.0.0.2", marked("POST", "/session", "held"));
  auto health = send("127.0.0.2", marked("GET", "/health", "health"));
  auto other = send("127.0.0.3", marked("POST", "/session", "other"));
  EXPECT_EQ(health.get().status, 200);
  EXPECT_EQ(other.get().status, 400);
  EXPECT_EQ(held.get().status, 400);
  const auto first_wait = Clock::now() - last_sent;
  EXPECT_GE(first_wait, team::kTeamSignInFirstWait);
  const std::vector<std::string> seen = order();
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen.back(), "held");

  // The wait doubles with the next failure: the held sign-in failed no
  // sooner than its own wait after the fifth failure, and the next one waits
  // twice as long after it.
  EXPECT_EQ(send("127.0.0.2", marked("POST", "/session", "wrong")).get().status, 400);
  EXPECT_GE(Clock::now() - last_sent, 3 * team::kTeamSignInFirstWait);

  // A sign-in that succeeds (after its wait) clears the count: the next few
  // failures are free again.
  EXPECT_EQ(send("127.0.0.2", marked("POST", "/session", "good")).get().status, 200);
  const auto free_from = Clock::now();
  for (int i = 0; i < team::kTeamFreeSignInFailures; ++i)
    EXPECT_EQ(send("127.0.0.2", marked("POST", "/session", "wrong")).get().status, 400) << i;
  EXPECT_LT(Clock::now() - free_from, team::kTeamSignInLongestWait);
}

}  // namespace
}  // namespace korva::testing
