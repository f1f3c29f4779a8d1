#include "core/uuid.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "core/app_paths.h"

namespace korva {
namespace {

TEST(UuidV4, CanonicalLowerCaseVersion4AndDistinct) {
  std::set<std::string> seen;
  // Past several draws of the generator's bytes.
  for (int i = 0; i < 1000; ++i) {
    std::string id = new_uuid_v4();
    ASSERT_TRUE(is_canonical_uuid(id)) << id;
    EXPECT_EQ(id[14], '4') << id;                                 // version
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;  // variant
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

// A forked child goes on making ids beside its parent: it must not make the
// ones its parent makes next.
TEST(UuidV4, AForkedChildMakesIdsOfItsOwn) {
  (void)new_uuid_v4();  // the parent holds unused random bytes
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string id = new_uuid_v4();
    _exit(write(fds[1], id.data(), id.size()) == static_cast<ssize_t>(id.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string child(36, '\0');
  const ssize_t n = read(fds[0], child.data(), child.size());
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(n, 36);
  EXPECT_NE(child, new_uuid_v4());
}

}  // namespace
}  // namespace korva
