// The start-up sweep: what a crash leaves of a backup, upload, restore,
// export or import is gone at the next start; nothing else is touched.
#include "commands/backup/backup_sweep.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_app.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

TEST(StartupSweep, RemovesOnlyWhatACrashLeaves) {
  TestApp app;
  const AppPaths p = app.paths();  // a copy: restart() replaces the state it lives in
  const fs::path stale[] = {
      p.backups_dir / ".backup-20261214-101010.partial/master.db",
      p.backups_dir / ".backup-20261214-101010.partial-journal",
      p.backups_dir / ".upload-staging-0b5f6f4e/companies/a.db",
      p.app_data_dir / ".restore-stage-0b5f6f4e/master.db",
      p.exports_dir / "import-staging-0b5f6f4e.db",
      p.exports_dir / "import-staging-0b5f6f4e.db-wal",
      p.exports_dir / "import-staging-0b5f6f4e.db-shm",
      p.exports_dir / "company-a.export-tmp",
      p.exports_dir / "company-a.export-tmp-journal",
  };
  const fs::path kept[] = {
      p.backups_dir / "backup-20261214-101010/master.db",
      p.backups_dir / "uploaded-x.partial/master.db",  // no leading dot: a finished folder
      p.backups_dir / ".partial",
      p.app_data_dir / ".restore-rollback-0b5f6f4e/master.db",
      p.exports_dir / "import-staging-0b5f6f4e.db.keep",
      p.exports_dir / "company-a.korvabackup",
      p.exports_dir / ".export-tmp",
      fs::path(app.data_dir()) / "outside/precious",
  };
  for (const auto& f : stale) touch(f);
  for (const auto& f : kept) touch(f);
  // A link named like a working folder goes, what it points at stays.
  fs::create_directory_symlink(app.data_dir() / "outside", p.backups_dir / ".upload-staging-link");

  app.restart();
  for (const auto& f : stale) EXPECT_FALSE(fs::exists(fs::symlink_status(f))) << f;
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_FALSE(fs::exists(p.backups_dir / ".backup-20261214-101010.partial"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(p.backups_dir / ".upload-staging-link")));
  // The start is an ordinary one.
  EXPECT_EQ(app.ok("get_data_dir"), p.app_data_dir.string());
}

}  // namespace
}  // namespace korva::testing
