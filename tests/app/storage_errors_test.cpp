// What a full disk and a read-only data folder make the commands answer,
// through the dispatcher. The
// faults are planted where SQLite's own file layer calls the system, so each
// command meets them wherever SQLite happens to write: the database, its
// write-ahead log or its shared-memory index.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "app/setup.h"
#include "support/books_fixture.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kDiskFull =
    "The disk is full. Free some space on the disk that holds the KORVA ERP data folder, then try again.";
constexpr const char* kReadOnly =
    "The data folder is read-only. KORVA ERP cannot save changes until it can write to its data folder.";

// The system as a full disk or a folder its owner made read-only shows it to
// SQLite, for the files under one folder; the real calls are put back at the
// end. A full disk refuses every write with ENOSPC (an empty new file still
// finds its place); a read-only folder refuses new files in it (the files
// already there stay writable, as their own modes say).
class PlantedFaults {
 public:
  enum class Fault { None, DiskFull, ReadOnly };

  explicit PlantedFaults(const fs::path& folder) {
    folder_ = fs::canonical(folder).string();
    vfs_ = sqlite3_vfs_find(nullptr);
    real_open_ = reinterpret_cast<OpenFn>(vfs_->xGetSystemCall(vfs_, "open"));
    real_access_ = reinterpret_cast<AccessFn>(vfs_->xGetSystemCall(vfs_, "access"));
    real_write_ = reinterpret_cast<WriteFn>(vfs_->xGetSystemCall(vfs_, "write"));
    real_pwrite_ = reinterpret_cast<PwriteFn>(vfs_->xGetSystemCall(vfs_, "pwrite"));
    real_pwrite64_ = reinterpret_cast<Pwrite64Fn>(vfs_->xGetSystemCall(vfs_, "pwrite64"));
    replace("open", reinterpret_cast<sqlite3_syscall_ptr>(&faulty_open));
    replace("access", reinterpret_cast<sqlite3_syscall_ptr>(&faulty_access));
    replace("write", reinterpret_cast<sqlite3_syscall_ptr>(&faulty_write));
    replace("pwrite", reinterpret_cast<sqlite3_syscall_ptr>(&faulty_pwrite));
    replace("pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&faulty_pwrite64));
  }
  ~PlantedFaults() {
    fault_ = Fault::None;
    vfs_->xSetSystemCall(vfs_, nullptr, nullptr);  // every call back to its default
  }

  void set(Fault f) { fault_ = f; }

 private:
  using OpenFn = int (*)(const char*, int, int);
  using AccessFn = int (*)(const char*, int);
  using WriteFn = ssize_t (*)(int, const void*, size_t);
  using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
  using Pwrite64Fn = ssize_t (*)(int, const void*, size_t, off64_t);

  void replace(const char* name, sqlite3_syscall_ptr fn) {
    if (!vfs_->xGetSystemCall(vfs_, name)) return;  // not a call this build makes
    ASSERT_EQ(vfs_->xSetSystemCall(vfs_, name, fn), SQLITE_OK) << name;
  }

  static bool under(const std::string& path) { return path.starts_with(folder_); }
  static bool fd_under(int fd) {
    char link[PATH_MAX];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    return n > 0 && under(std::string(link, static_cast<size_t>(n)));
  }
  static bool refuse_write(int fd) {
    if (fault_ != Fault::DiskFull || !fd_under(fd)) return false;
    errno = ENOSPC;
    return true;
  }
  static int faulty_open(const char* path, int flags, int mode) {
    const bool creates = (flags & O_CREAT) && !fs::exists(path);
    if (fault_ == Fault::ReadOnly && creates && under(fs::absolute(path).lexically_normal().string())) {
      errno = EACCES;
      return -1;
    }
    return real_open_(path, flags, mode);
  }
  static int faulty_access(const char* path, int mode) {
    if (fault_ == Fault::ReadOnly && (mode & W_OK) && under(path)) {
      errno = EACCES;
      return -1;
    }
    return real_access_(path, mode);
  }
  static ssize_t faulty_write(int fd, const void* buf, size_t n) {
    return refuse_write(fd) ? -1 : real_write_(fd, buf, n);
  }
  static ssize_t faulty_pwrite(int fd, const void* buf, size_t n, off_t at) {
    return refuse_write(fd) ? -1 : real_pwrite_(fd, buf, n, at);
  }
  static ssize_t faulty_pwrite64(int fd, const void* buf, size_t n, off64_t at) {
    return refuse_write(fd) ? -1 : real_pwrite64_(fd, buf, n, at);
  }

  sqlite3_vfs* vfs_ = nullptr;
  static inline std::string folder_;
  static inline Fault fault_ = Fault::None;
  static inline OpenFn real_open_ = nullptr;
  static inline AccessFn real_access_ = nullptr;
  static inline WriteFn real_write_ = nullptr;
  static inline PwriteFn real_pwrite_ = nullptr;
  static inline Pwrite64Fn real_pwrite64_ = nullptr;
};

using Fault = PlantedFaults::Fault;

class StorageErrors : public BooksTest {
 protected:
  PlantedFaults faults{app.data_dir()};
};

// On a full disk seven of eight writes once answered the generic text: only
// a write SQLite itself reported as "full" said so, not one that met the
// full disk while growing its log or index, or making a new file.
TEST_F(StorageErrors, EveryKindOfWriteOnAFullDiskSaysTheDiskIsFull) {
  const json ledger = with_company({{"input", {{"name", "Ravi Stores"}, {"group_id", group_id("Sundry Debtors")}}}});
  const json user = {{"fullName", "Ravi Kumar"}, {"email", "ravi@example.in"}, {"phone", "9123456780"},
                     {"role", "SALES_USER"},     {"password", "sales1234"},     {"designation", nullptr}};
  struct Case {
    const char* command;
    json args;
  } cases[] = {
      {"create_ledger", ledger},
      {"create_item", with_company({{"input", item_input("Pen")}})},
      {"create_godown", with_company({{"input", {{"name", "Store"}}}})},
      {"set_einvoice_settings", with_company({{"enabled", true}, {"minTurnoverPaise", 100}})},
      {"create_company", {{"input", {{"name", "Beta Traders"}, {"fy_start_year", 2025}}}}},
      {"create_user", user},
      {"login", {{"identifier", "asha"}, {"password", kTestPassword}}},
  };
  for (const auto& c : cases) {
    faults.set(Fault::DiskFull);
    const std::string refused = app.err(c.command, c.args);
    faults.set(Fault::None);
    EXPECT_EQ(refused, kDiskFull) << c.command;
  }
  // Space freed, the same writes go through.
  app.ok("create_ledger", ledger);
  EXPECT_EQ(app.ok("create_company", {{"input", {{"name", "Beta Traders"}, {"fy_start_year", 2025}}}})["name"],
            "Beta Traders");
}

TEST_F(StorageErrors, ANewCompanyInAReadOnlyFolderSaysTheFolderIsReadOnly) {
  faults.set(Fault::ReadOnly);
  EXPECT_EQ(app.err("create_company", {{"input", {{"name", "Beta Traders"}, {"fy_start_year", 2025}}}}), kReadOnly);
  faults.set(Fault::None);
  // Nothing of the refused company is left registered.
  for (const auto& company : app.ok("list_companies")) EXPECT_NE(company["name"], "Beta Traders");
}

TEST(StorageErrorsAtStart, AStartInAReadOnlyFolderSaysTheFolderIsReadOnly) {
  TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directories(data);
  PlantedFaults faults(data);
  faults.set(Fault::ReadOnly);
  auto setup = setup_app(data);
  faults.set(Fault::None);
  ASSERT_TRUE(setup) << setup.error().debug();
  ASSERT_TRUE(setup->startup->recovery);
  EXPECT_EQ(setup->startup->recovery->category, "MASTER_DB_FAILURE");
  EXPECT_EQ(setup->startup->recovery->message, kReadOnly);
}

}  // namespace
}  // namespace korva::testing
