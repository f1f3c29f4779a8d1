// The connection test waits on the network for up to 3 seconds; the bridge
// runs it beside the command executor, so the page's other calls are
// answered meanwhile.
#include <gtest/gtest.h>

#include <future>

#include "host/korva_process.h"

namespace korva::testing {
namespace {

using namespace std::chrono_literals;

TEST(TeamConnectionHost, OtherCallsAreAnsweredWhileATestWaitsOnASilentServer) {
  // Listens and never accepts: the connection is made and no answer comes.
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);

  TempDir dir;
  KorvaProcess korva;
  ASSERT_TRUE(korva.start(dir / "data", dir.path())) << read_text(korva.stderr_file);
  const std::string body = R"({"address":"http://127.0.0.1:)" + std::to_string(ntohs(addr.sin_port)) +
                           R"(","expectedCompanyId":"c1"})";
  const auto start = std::chrono::steady_clock::now();
  auto waiting = std::async(std::launch::async, [&] { return korva.call("test_team_connection", body); });
  std::this_thread::sleep_for(300ms);

  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(korva.call("get_startup_recovery").first, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1500ms);

  EXPECT_EQ(waiting.get(), std::make_pair(400, std::string(R"("SERVER_ERROR")")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4500ms);
  ::close(silent);
}

}  // namespace
}  // namespace korva::testing
