// A test's fault plan reaches a real korva: the count of file operations is
// read from the test route, and a crash plan kills the process at that step.
#include <gtest/gtest.h>

#include <fstream>

#include "korva_process.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;

// Each process its own scratch folder, so no ready file of an earlier one is taken for its own.
fs::path scratch(const TempDir& dir, const std::string& name) {
  fs::create_directories(dir / name);
  return dir / name;
}

TEST(FaultPlanHost, TheCountIsReadAndACrashKillsTheProcess) {
  TempDir dir;
  const fs::path data = dir / "data";
  uint64_t seen_at_start = 0;
  {
    KorvaProcess korva;
    ASSERT_TRUE(korva.start(data, scratch(dir, "first"))) << read_text(korva.stderr_file);
    auto c = korva.client();
    auto res = c.Get("/__korva/test/fs-operations", korva.headers());
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    seen_at_start = std::stoull(res->body);
    EXPECT_GT(seen_at_start, 0u);  // the start-up sweep lists its folders
    auto without_token = c.Get("/__korva/test/fs-operations");
    ASSERT_TRUE(without_token);
    EXPECT_EQ(without_token->status, 403);
  }
  // A stale working folder that the sweep would remove stays when the
  // process dies at the sweep's first step.
  fs::create_directories(data / "backups" / ".upload-staging-x");
  KorvaProcess crashing;
  crashing.extra_env = {"KORVA_TEST_FAULT_PLAN=crash:1"};
  EXPECT_FALSE(crashing.start(data, scratch(dir, "crashing")));
  ASSERT_TRUE(crashing.finished(std::chrono::milliseconds(5000)));
  EXPECT_EQ(crashing.exit_code, 128 + SIGKILL);
  EXPECT_TRUE(fs::exists(data / "backups" / ".upload-staging-x"));

  KorvaProcess unreadable_plan;
  unreadable_plan.extra_env = {"KORVA_TEST_FAULT_PLAN=sometimes"};
  EXPECT_FALSE(unreadable_plan.start(data, scratch(dir, "unreadable")));
  EXPECT_NE(read_text(unreadable_plan.stderr_file).find("KORVA_TEST_FAULT_PLAN must be fail:N, crash:N or slow:MS"),
            std::string::npos);

  // The next ordinary start sweeps it.
  KorvaProcess again;
  ASSERT_TRUE(again.start(data, scratch(dir, "again"))) << read_text(again.stderr_file);
  EXPECT_FALSE(fs::exists(data / "backups" / ".upload-staging-x"));
}

}  // namespace
}  // namespace korva::testing
