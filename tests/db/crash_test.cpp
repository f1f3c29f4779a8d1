// A process killed outright (kill -9) in the middle of its writes loses no
// write it had acknowledged: a commit is in the write-ahead log, synced,
// before the program answers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace korva::db {
namespace {

// The child: commits one row per transaction and reports each id on `ack`
// only once its commit returned. Never returns.
[[noreturn]] void write_until_killed(const std::filesystem::path& file, int ack) {
  auto conn = Connection::open_configured(file, kOpenReadWrite);
  if (!conn) _exit(2);
  for (int64_t id = 1;; ++id) {
    auto done = in_transaction(*conn, [&]() -> Status {
      TRY(conn->execute("INSERT INTO acked (id, note) VALUES (?1, printf('%.200c', 'x'))", {id}));
      return {};
    });
    if (!done) _exit(3);
    if (write(ack, &id, sizeof id) != sizeof id) _exit(4);
  }
}

TEST(Crash, KillNineLosesNoAcknowledgedWrite) {
  korva::testing::TempDir dir;
  const auto file = dir.path() / "books.db";
  {
    auto conn = Connection::open_configured(file, kOpenReadWriteCreate);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->exec_script("CREATE TABLE acked (id INTEGER PRIMARY KEY, note TEXT NOT NULL)"));
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    write_until_killed(file, fds[1]);
  }
  close(fds[1]);
  // Some hundreds of acknowledged commits, then the kill lands mid-write.
  std::vector<int64_t> acked;
  int64_t id = 0;
  while (acked.size() < 300 && read(fds[0], &id, sizeof id) == sizeof id) acked.push_back(id);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  while (read(fds[0], &id, sizeof id) == sizeof id) acked.push_back(id);  // acknowledged before the kill
  close(fds[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
  ASSERT_GE(acked.size(), 300u);

  auto conn = Connection::open_configured(file, kOpenReadWrite);
  ASSERT_TRUE(conn);
  EXPECT_EQ(*conn->query_text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(*conn->query_text("PRAGMA journal_mode"), "wal");
  EXPECT_GE(*conn->query_i64("SELECT MAX(id) FROM acked"), acked.back());
  EXPECT_EQ(*conn->query_i64("SELECT COUNT(*) FROM acked WHERE id <= ?1", {acked.back()}), acked.back());
}

}  // namespace
}  // namespace korva::db
