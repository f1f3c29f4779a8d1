// The file-operation seam: what each operation promises, and the fault plan
// that tests put in its way.
#include "core/fs_ops.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_dir.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;

// lstat looks at a link itself, not its target; the mask drops the file type bits so that the
// result compares with plain permissions.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// A file that cannot be opened reads as "", so a match with a non-empty text also shows that the
// file is there.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FsOps, FoldersAndFilesArePrivate) {
  TempDir dir;
  ASSERT_TRUE(FsOps::make_dirs(dir / "a/b/c"));
  // The folders made on the way are as private as the last one.
  EXPECT_EQ(mode_of(dir / "a"), 0700u);
  EXPECT_EQ(mode_of(dir / "a/b/c"), 0700u);
  EXPECT_TRUE(FsOps::make_dirs(dir / "a/b/c"));  // already there
  ASSERT_TRUE(FsOps::write_file(dir / "a/f", "bytes"));
  EXPECT_EQ(mode_of(dir / "a/f"), 0600u);
  EXPECT_EQ(read_file(dir / "a/f"), "bytes");
  ASSERT_TRUE(FsOps::copy_file(dir / "a/f", dir / "a/g"));
  EXPECT_EQ(mode_of(dir / "a/g"), 0600u);
  EXPECT_EQ(read_file(dir / "a/g"), "bytes");
  EXPECT_FALSE(FsOps::copy_file(dir / "a/f", dir / "a/g"));  // never over an existing file
  ::chmod((dir / "a/g").c_str(), 0644);
  // The mode was widened to 0644 just before, so this shows make_private narrowing an existing
  // file.
  ASSERT_TRUE(FsOps::make_private(dir / "a/g"));
  EXPECT_EQ(mode_of(dir / "a/g"), 0600u);
  ASSERT_TRUE(FsOps::sync_file(dir / "a/f"));
  ASSERT_TRUE(FsOps::sync_dir(dir / "a"));
}

TEST(FsOps, RenameNeverReplacesAndExchangeSwaps) {
  TempDir dir;
  ASSERT_TRUE(FsOps::write_file(dir / "one", "1"));
  ASSERT_TRUE(FsOps::write_file(dir / "two", "2"));
  auto refused = FsOps::rename_noreplace(dir / "one", dir / "two");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), AppErrorKind::Io);
  EXPECT_EQ(read_file(dir / "two"), "2");
  // "three" now holds "1" and "two" still "2", so the exchange below must leave them the other way
  // round.
  ASSERT_TRUE(FsOps::rename_noreplace(dir / "one", dir / "three"));
  EXPECT_FALSE(fs::exists(dir / "one"));
  ASSERT_TRUE(FsOps::exchange(dir / "two", dir / "three"));
  EXPECT_EQ(read_file(dir / "two"), "1");
  EXPECT_EQ(read_file(dir / "three"), "2");
  EXPECT_FALSE(FsOps::exchange(dir / "two", dir / "missing"));
}

TEST(FsOps, ListAndStatSeeLinksAsLinks) {
  TempDir dir;
  ASSERT_TRUE(FsOps::make_dirs(dir / "d"));
  ASSERT_TRUE(FsOps::write_file(dir / "f", "12345"));
  fs::create_directory_symlink(dir / "d", dir / "link");
  auto names = FsOps::list(dir.path());
  ASSERT_TRUE(names);
  // Sorted because the test relies on no order from list().
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"d", "f", "link"}));
  auto file = FsOps::stat(dir / "f");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size_bytes, 5u);
  EXPECT_FALSE(file->is_dir);
  EXPECT_GT(file->modified_unix_ns, 0);
  EXPECT_TRUE(FsOps::stat(dir / "d")->is_dir);
  EXPECT_TRUE(FsOps::stat(dir / "link")->is_symlink);
  // A link to a folder is not reported as a folder, so a walk that descends on is_dir stays out of
  // the target.
  EXPECT_FALSE(FsOps::stat(dir / "link")->is_dir);
  EXPECT_FALSE(FsOps::stat(dir / "missing"));
  EXPECT_FALSE(FsOps::list(dir / "missing"));
}

TEST(FsOps, RemoveTreeNeverFollowsALink) {
  TempDir dir;
  ASSERT_TRUE(FsOps::make_dirs(dir / "keep/inner"));
  ASSERT_TRUE(FsOps::write_file(dir / "keep/inner/precious", "x"));
  ASSERT_TRUE(FsOps::make_dirs(dir / "tree/sub"));
  ASSERT_TRUE(FsOps::write_file(dir / "tree/sub/f", "x"));
  // Both links lead out of the tree; following either one would reach the files under "keep".
  fs::create_directory_symlink(dir / "keep", dir / "tree/sub/to-keep");
  fs::create_symlink(dir / "keep/inner/precious", dir / "tree/to-file");
  ASSERT_TRUE(FsOps::remove_tree(dir / "tree"));
  // symlink_status does not follow links, so even a dangling link left at this path would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
  EXPECT_EQ(read_file(dir / "keep/inner/precious"), "x");
  // A link given itself is removed as a link.
  fs::create_directory_symlink(dir / "keep", dir / "alias");
  ASSERT_TRUE(FsOps::remove_tree(dir / "alias"));
  EXPECT_TRUE(fs::exists(dir / "keep/inner/precious"));
  // Removing what is not there succeeds, so a clean-up can be repeated.
  EXPECT_TRUE(FsOps::remove_tree(dir / "missing"));
}

TEST(FaultPlan, ParsesOnlyItsTwoForms) {
  // The number counts operations from 1, so 0 is refused, as are signs, blanks, capitals and
  // trailing characters.
  EXPECT_EQ(parse_fault_plan("fail:3")->at, 3u);
  EXPECT_EQ(parse_fault_plan("crash:12")->mode, FaultMode::Crash);
  for (const char* bad : {"", "fail:", "fail:0", "fail:-1", "fail:2x", "crash", "FAIL:1", "stop:1", "fail: 1"})
    EXPECT_FALSE(parse_fault_plan(bad)) << bad;
}

TEST(FaultPlan, OperationNFailsAndTheCountGoesOn) {
  TempDir dir;
  // The write is operation 1, the announcement 2 and the first rename 3, which fails. The plan
  // strikes once: the repeated rename is operation 4 and goes through.
  install_fault_plan(FaultPlan{3, FaultMode::Fail});
  EXPECT_TRUE(FsOps::write_file(dir / "a", "1"));
  EXPECT_TRUE(FsOps::announce("commit"));
  auto failed = FsOps::rename_noreplace(dir / "a", dir / "b");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), AppErrorKind::Io);
  EXPECT_TRUE(fs::exists(dir / "a"));  // the failed step did nothing
  EXPECT_TRUE(FsOps::rename_noreplace(dir / "a", dir / "b"));
  EXPECT_EQ(fs_operations_seen(), 4u);
  // Clearing the plan also resets the count, and keeps the plan from reaching tests that run later
  // in this process.
  install_fault_plan(std::nullopt);
  EXPECT_EQ(fs_operations_seen(), 0u);
}

TEST(FaultPlan, CrashIsAKillOnTheSpot) {
  TempDir dir;
  // The crash kills the whole process, so a child takes it; the plan is installed after the fork
  // and the parent has none.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    install_fault_plan(FaultPlan{2, FaultMode::Crash});
    (void)FsOps::write_file(dir / "before", "1");
    (void)FsOps::write_file(dir / "at", "2");  // never happens
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // If the plan did not strike, the child would leave through _exit(0) and this would fail.
  // WTERMSIG has a meaning only after a death by signal.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_TRUE(fs::exists(dir / "before"));
  // The kill comes before operation 2 does its work, so not even an empty file appears, while the
  // result of operation 1 stays.
  EXPECT_FALSE(fs::exists(dir / "at"));
}

}  // namespace
}  // namespace korva::testing
