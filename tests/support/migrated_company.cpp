#include "support/migrated_company.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "db/migrate.h"
#include "db/migration.h"
#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace korva::testing {

namespace {

// The process's migrated file, in a folder of its own. A forked child that
// exits normally runs this destructor too; only the process that made the
// folder removes it.
class MigratedCompanyFile {
 public:
  MigratedCompanyFile() : owner_(getpid()) {
    folder_ = test_tmp_base() / ("korva-migrated-" + std::to_string(owner_));
    std::filesystem::create_directories(folder_);
    path_ = folder_ / "company.db";
    std::filesystem::remove(path_);
    // Closing the only connection copies the write-ahead log into the file
    // and removes the log, so the file alone holds the whole database.
    auto conn = db::Connection::open_configured(path_, db::kOpenReadWriteCreate);
    EXPECT_TRUE(conn) << conn.error().debug();
    if (conn) {
      auto st = db::run_migrations(*conn, db::company_migrations());
      EXPECT_TRUE(st) << st.error().debug();
    }
  }
  ~MigratedCompanyFile() {
    std::error_code ec;
    if (getpid() == owner_) std::filesystem::remove_all(folder_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  pid_t owner_;
  std::filesystem::path folder_;
  std::filesystem::path path_;
};

}  // namespace

void copy_migrated_company_file(const std::filesystem::path& to) {
  static const MigratedCompanyFile migrated;
  std::error_code ec;
  std::filesystem::copy_file(migrated.path(), to, ec);
  ASSERT_FALSE(ec) << "copying the migrated company file to " << to << ": " << ec.message();
}

}  // namespace korva::testing
