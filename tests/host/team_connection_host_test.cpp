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
  // The test waits 8 seconds on the silent server: long enough that the
  // other call is surely asked and answered inside that wait, on any machine.
  korva.extra_env.push_back("KORVA_TEST_TEAM_CONNECTION_DEADLINE_MS=8000");
  ASSERT_TRUE(korva.start(dir / "data", dir.path())) << read_text(korva.stderr_file);
  const std::string body = R"({"address":")" + silent.base() + R"(","expectedCompanyId":"c1"})";
  auto waiting = std::async(std::launch::async, [&] { return korva.call("test_team_connection", body); });
  std::this_thread::sleep_for(300ms);

  EXPECT_EQ(korva.call("get_startup_recovery").first, 200);
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout) << "answered only after the connection test";

  EXPECT_EQ(waiting.get(), std::make_pair(400, std::string(R"("SERVER_ERROR")")));
}

}  // namespace
}  // namespace korva::testing
