// The failure-injection driver proves itself on a toy flow of file steps
// that replaces one file: the careful flow survives a failure or a crash at
// every step, and a careless one that loses the file between two renames is
// caught.
#include "support/fault_driver.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_book(const fs::path& folder) {
  std::ifstream in(folder / "book", std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

FaultFlow book_flow(std::function<Status(const fs::path&)> run) {
  return {
      std::move(run),
      // The next start removes the working file, as the start-up sweep does.
      [](const fs::path& folder) {
        for (const auto& e : fs::directory_iterator(folder))
          if (e.path().filename().string().ends_with(".partial")) (void)FsOps::remove_tree(e.path());
      },
      [](const fs::path& folder, bool finished) -> std::optional<std::string> {
        const auto book = read_book(folder);
        if (!book) return "the book is gone";
        if (finished && *book != "new") return "the flow said done but the book is \"" + *book + "\"";
        if (*book != "old" && *book != "new") return "the book is half written: \"" + *book + "\"";
        for (const auto& e : fs::directory_iterator(folder))
          if (e.path().filename() != "book") return "a working file remains: " + e.path().filename().string();
        return std::nullopt;
      },
  };
}

Status careful_replace(const fs::path& folder) {
  TRY_OK(FsOps::write_file(folder / ".book.partial", "new"));
  TRY_OK(FsOps::sync_dir(folder));
  TRY_OK(FsOps::exchange(folder / ".book.partial", folder / "book"));
  TRY_OK(FsOps::sync_dir(folder));
  return FsOps::remove_tree(folder / ".book.partial");
}

// Removes the old file before the new one has its name.
Status careless_replace(const fs::path& folder) {
  TRY_OK(FsOps::write_file(folder / ".book.partial", "new"));
  TRY_OK(FsOps::remove_tree(folder / "book"));
  return FsOps::rename_noreplace(folder / ".book.partial", folder / "book");
}

class FaultDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "fixture");
    std::ofstream(dir_ / "fixture" / "book") << "old";
  }
  FaultOutcome run(std::function<Status(const fs::path&)> flow) {
    return run_fault_matrix(dir_ / "fixture", dir_.path(), book_flow(std::move(flow)));
  }
  TempDir dir_;
};

TEST_F(FaultDriver, CarefulFlowSurvivesEveryStep) {
  const auto outcome = run(careful_replace);
  EXPECT_EQ(outcome.steps, 5u);
  EXPECT_TRUE(outcome.faults.empty()) << ::testing::PrintToString(outcome.faults);
}

TEST_F(FaultDriver, CatchesTheFileLostBetweenTwoRenames) {
  const auto outcome = run(careless_replace);
  EXPECT_EQ(outcome.steps, 3u);
  EXPECT_EQ(outcome.faults, (std::vector<std::string>{"fail at 3: the book is gone", "crash at 3: the book is gone"}));
}

}  // namespace
}  // namespace korva::testing
