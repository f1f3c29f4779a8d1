// The connection test waits on the network for up to 3 seconds; the bridge
// runs it beside the command executor, so the page's other calls are
// answered meanwhile.
#include <gtest/gtest.h>

#include <future>

#include "host/korva_process.h"
#include "support/silent_listener.h"

namespace korva::testing {
namespace {

using namespace std::chrono_literals;

TEST(TeamConnectionHost, OtherCallsAreAnsweredWhileATestWaitsOnASilentServer) {
  SilentListener silent;
  TempDir dir;
  KorvaProcess korva;
  ASSERT_TRUE(korva.start(dir / "data", dir.path())) << read_text(korva.stderr_file);
  const std::string body = R"({"address":")" + silent.base() + R"(","expectedCompanyId":"c1"})";
  const auto start = std::chrono::steady_clock::now();
  auto waiting = std::async(std::launch::async, [&] { return korva.call("test_team_connection", body); });
  std::this_thread::sleep_for(300ms);

  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(korva.call("get_startup_recovery").first, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1500ms);

  EXPECT_EQ(waiting.get(), std::make_pair(400, std::string(R"("SERVER_ERROR")")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4500ms);
}

}  // namespace
}  // namespace korva::testing
