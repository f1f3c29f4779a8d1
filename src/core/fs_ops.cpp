/*
 * Wraps Linux file calls so that failures come back as Io errors naming the path. Each operation
 * first passes through step(), which numbers it and applies the installed fault plan before the
 * disk is touched. The copying and writing operations sync the file's contents before they report
 * success. A new or renamed entry also needs sync_dir on its folder if it is to be sure to survive
 * a power loss.
 */
#include "core/fs_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace korva {

namespace fs = std::filesystem;

namespace {

// Guards active_plan. The counter is atomic, so fs_operations_seen can read it without this lock.
std::mutex plan_mutex;
std::optional<FaultPlan> active_plan;
std::atomic<uint64_t> seen{0};

// Counts the operation; under a fault plan, operation N fails as a full disk
// would, or the process dies at once, with nothing flushed and no destructor run.
Status step(std::string_view what, const fs::path& path) {
  // The atomic increment gives each operation its own number, even across threads; the first after
  // a plan is installed is 1.
  const uint64_t n = ++seen;
  // The plan is copied under the lock so that the lock is not held while a slow plan sleeps.
  std::optional<FaultPlan> plan;
  {
    std::lock_guard lock(plan_mutex);
    plan = active_plan;
  }
  // In this mode `at` is a delay in milliseconds for every operation, not an operation number:
  // "slow:50" holds each one up by 50 ms.
  if (plan && plan->mode == FaultMode::Slow) {
    std::this_thread::sleep_for(std::chrono::milliseconds(plan->at));
    return {};
  }
  // Callers run step() before their first system call, so an operation that is made to fail has
  // changed nothing on disk.
  if (!plan || plan->at != n) return {};
  if (plan->mode == FaultMode::Crash) ::kill(::getpid(), SIGKILL);
  return io_error(std::string(what) + " " + path.string() + ": " + std::strerror(ENOSPC));
}

// The default argument reads errno at the call, before the body builds strings that might change
// it. A caller passes `err` itself where errno does not describe the failure, as make_dirs does
// with ENOTDIR.
std::unexpected<AppError> sys_error(std::string_view what, const fs::path& path, int err = errno) {
  return io_error(std::string(what) + " " + path.string() + ": " + std::strerror(err));
}

// Owns one descriptor and closes it on every way out of a function; a negative value means there
// is none. Copying is deleted because two owners would close the same number twice, and by then it
// might belong to another file.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// write() may take fewer bytes than offered, so the loop goes on with the remainder, and it
// retries after a signal. On failure errno is left as it is for the caller's sys_error.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A fresh descriptor is enough, because fsync flushes the file itself and not just what this
// descriptor wrote. It also suits folders, which cannot be opened for writing.
Status sync_path(const fs::path& path, int flags) {
  Fd fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (fd.get() < 0) return sys_error("cannot open", path);
  if (::fsync(fd.get()) != 0) return sys_error("cannot sync", path);
  return {};
}

// Removes `name` inside the open folder `dir_fd`, depth first, opening each
// sub-folder without following a link.
bool remove_at(int dir_fd, const char* name) {
  struct stat st {};
  // An entry that is already gone counts as removed, here and at the unlink calls below.
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  // The entry was examined without following links, so a link to a folder is unlinked itself and
  // its target stays.
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT;
  // If the name has become a link since the check above, this open fails and the walk does not
  // enter the link's target.
  const int sub = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return false;
  // On success the stream owns `sub`, and closedir closes it; only a failed fdopendir leaves it to
  // be closed by hand.
  DIR* d = ::fdopendir(sub);
  if (!d) {
    ::close(sub);
    return false;
  }
  bool ok = true;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // The call stands left of && so that the remaining entries are still removed after one
    // failure. The folder itself is then kept and false is returned.
    ok = remove_at(::dirfd(d), e->d_name) && ok;
  }
  ::closedir(d);
  return ok && (::unlinkat(dir_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

}  // namespace

Status FsOps::make_dirs(const fs::path& dir) {
  TRY_OK(step("make folder", dir));
  fs::path partial;
  // For "/a/b" partial becomes "/", "/a" and "/a/b" in turn. Folders that exist already are
  // accepted and keep their mode; 0700 applies to new ones.
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return sys_error("cannot make folder", partial);
  }
  struct stat st {};
  // EEXIST is also what mkdir reports when a plain file has the name, so the end result is
  // checked. stat follows links, so a link to a folder passes.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return sys_error("not a folder", dir, ENOTDIR);
  return {};
}

Status FsOps::copy_file(const fs::path& from, const fs::path& to) {
  TRY_OK(step("copy", to));
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return sys_error("cannot open", from);
  // O_EXCL makes the copy fail when the target exists, so nothing is overwritten. A copy that
  // fails later leaves its partly written target behind.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return sys_error("cannot create", to);
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sys_error("cannot read", from);
    if (n == 0) break;
    if (!write_all(out.get(), std::string_view(buffer, static_cast<size_t>(n)))) return sys_error("cannot write", to);
  }
  if (::fsync(out.get()) != 0) return sys_error("cannot sync", to);
  return {};
}

Status FsOps::copy_file_seen(const fs::path& from, const fs::path& to, uint64_t length,
                             const std::function<void(std::span<char>)>& see) {
  TRY_OK(step("copy", to));
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return sys_error("cannot open", from);
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return sys_error("cannot create", to);
  (void)::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  // Requests of 8 MiB: the kernel's per-request cost (a 4 KB page at a time
  // through SQLite) was most of a copy of a large file.
  constexpr size_t kBlock = size_t{8} << 20;
  std::unique_ptr<char[]> buffer(new char[kBlock]);
  uint64_t done = 0;
  // Copies exactly `length` bytes: anything the source holds beyond that is ignored, and a source
  // that ends sooner is an error.
  while (done < length) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock, length - done));
    size_t got = 0;
    // pread may return less than asked, so the block is filled before `see` gets it. A length of
    // 20 MiB reaches `see` as blocks of 8, 8 and 4 MiB.
    while (got < want) {
      const ssize_t n = ::pread(in.get(), buffer.get() + got, want - got, static_cast<off_t>(done + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return sys_error("cannot read", from);
      if (n == 0) return sys_error("shorter than expected:", from);
      got += static_cast<size_t>(n);
    }
    // `see` gets a writable span before the write, so any change it makes goes into the target
    // while the source stays as it was.
    see(std::span<char>(buffer.get(), want));
    if (!write_all(out.get(), std::string_view(buffer.get(), want))) return sys_error("cannot write", to);
    done += want;
  }
  if (::fsync(out.get()) != 0) return sys_error("cannot sync", to);
  return {};
}

Status FsOps::rename_noreplace(const fs::path& from, const fs::path& to) {
  TRY_OK(step("rename", to));
  // The kernel tests for an existing target and renames in one step, so no other process can
  // create `to` in between. Both paths must be on the same file system.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    return sys_error("cannot rename " + from.string() + " to", to);
  return {};
}

Status FsOps::exchange(const fs::path& a, const fs::path& b) {
  TRY_OK(step("exchange", b));
  // Both names must exist. They swap in one step, so at no moment is either of them missing.
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
    return sys_error("cannot exchange " + a.string() + " with", b);
  return {};
}

Status FsOps::write_file(const fs::path& path, std::string_view bytes) {
  return write_file_pieces(path, [bytes](const auto& write) { return write(bytes); });
}

Status FsOps::write_file_pieces(const fs::path& path,
                                const std::function<Status(const std::function<Status(std::string_view)>&)>& fill) {
  TRY_OK(step("write", path));
  // An existing file is emptied in place, so a failure further on leaves it short and its old
  // contents lost.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) return sys_error("cannot create", path);
  // The mode given to open applies only to a file it creates; this narrows an existing one before
  // the first byte is written.
  if (::fchmod(fd.get(), 0600) != 0) return sys_error("cannot protect", path);
  // `fill` must pass on an error it gets from the writer, because its own returned status is the
  // only one looked at here.
  TRY_OK(fill([&](std::string_view piece) -> Status {
    if (!write_all(fd.get(), piece)) return sys_error("cannot write", path);
    return {};
  }));
  if (::fsync(fd.get()) != 0) return sys_error("cannot sync", path);
  return {};
}

Status FsOps::sync_file(const fs::path& path) {
  TRY_OK(step("sync", path));
  return sync_path(path, O_RDONLY);
}

Status FsOps::sync_dir(const fs::path& dir) {
  TRY_OK(step("sync folder", dir));
  return sync_path(dir, O_RDONLY | O_DIRECTORY);
}

Result<std::vector<std::string>> FsOps::list(const fs::path& dir) {
  TRY_OK(step("list", dir));
  DIR* d = ::opendir(dir.c_str());
  if (!d) return sys_error("cannot list", dir);
  // Names come in the order the file system gives them, unsorted.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  return names;
}

Result<FsEntryInfo> FsOps::stat(const fs::path& path) {
  TRY_OK(step("stat", path));
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    return sys_error("cannot read", path);
  FsEntryInfo info;
  info.is_dir = S_ISDIR(st.stx_mode);
  info.is_symlink = S_ISLNK(st.stx_mode);
  info.size_bytes = st.stx_size;
  info.modified_unix_ns = st.stx_mtime.tv_sec * 1'000'000'000LL + st.stx_mtime.tv_nsec;
  // Not every file system records a creation time, and the mask tells whether the kernel filled it
  // in. Otherwise created_unix_ns keeps its initial value.
  if (st.stx_mask & STATX_BTIME) info.created_unix_ns = st.stx_btime.tv_sec * 1'000'000'000LL + st.stx_btime.tv_nsec;
  return info;
}

Status FsOps::remove_tree(const fs::path& path) {
  TRY_OK(step("remove", path));
  // A bare name such as "data" has an empty parent path, which open() would refuse, so the current
  // folder stands in.
  const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  Fd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // If the parent is missing there is nothing to remove, and that counts as success.
  if (dir.get() < 0) return errno == ENOENT ? Status{} : sys_error("cannot open", parent);
  if (!remove_at(dir.get(), path.filename().c_str())) return sys_error("cannot remove", path);
  return {};
}

Status FsOps::make_private(const fs::path& path) {
  TRY_OK(step("protect", path));
  if (::chmod(path.c_str(), 0600) != 0) return sys_error("cannot protect", path);
  return {};
}

// Gives a step done outside this class a number of its own, so that a fault plan can fail, kill or
// delay it too.
Status FsOps::announce(std::string_view what) { return step(what, {}); }

std::optional<FaultPlan> parse_fault_plan(std::string_view text) {
  FaultPlan plan;
  std::string_view number;
  if (text.starts_with("fail:")) {
    plan.mode = FaultMode::Fail;
    number = text.substr(5);
  } else if (text.starts_with("crash:")) {
    plan.mode = FaultMode::Crash;
    number = text.substr(6);
  } else if (text.starts_with("slow:")) {
    plan.mode = FaultMode::Slow;
    number = text.substr(5);
  } else {
    return std::nullopt;
  }
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), plan.at);
  // The number must take up all the rest, so "fail:3x" and "fail:" are refused. Zero is refused as
  // well, since step() counts from 1 and would never match it.
  if (ec != std::errc() || end != number.data() + number.size() || plan.at == 0) return std::nullopt;
  return plan;
}

void install_fault_plan(std::optional<FaultPlan> plan) {
  std::lock_guard lock(plan_mutex);
  active_plan = plan;
  // Counting starts again with each plan, so "fail:3" hits the third operation after this call.
  // Passing none removes the plan and resets the count as well.
  seen = 0;
}

uint64_t fs_operations_seen() { return seen; }

}  // namespace korva
