// Where the data lives: the storage card, the company selector and the exit
// dialog read these paths.
#include "commands/backup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_app.h"

namespace korva::testing {
namespace {

// With no company chosen and nothing backed up, the folder paths are still filled in; just the
// company file and last backup fields are null.
TEST(DataStorageInfo, WithoutCompanyOrBackups) {
  TestApp app;
  auto info = app.ok("get_data_storage_info", {{"companyId", nullptr}});
  EXPECT_EQ(info["app_data_dir"], app.paths().app_data_dir.string());
  EXPECT_EQ(info["master_db_path"], app.paths().master_db.string());
  EXPECT_EQ(info["backup_dir"], app.paths().backups_dir.string());
  // Operator[] on a non-const json also yields null for an absent key, so this holds for a null
  // field and a left-out one alike.
  for (const char* key : {"company_db_path", "company_db_size_bytes", "last_backup_at", "last_backup_name"})
    EXPECT_TRUE(info[key].is_null()) << key;
  EXPECT_EQ(app.ok("get_data_dir"), app.paths().app_data_dir.string());
}

// The path is built from the id alone, whether or not the file is there; the size stays null until
// it is.
TEST(DataStorageInfo, CompanyFileSizeOnlyWhenItExists) {
  TestApp app;
  const std::string id = "00000000-0000-4000-8000-0000000000aa";
  auto missing = app.ok("get_data_storage_info", {{"companyId", id}});
  EXPECT_EQ(missing["company_db_path"], (app.paths().companies_dir / (id + ".db")).string());
  EXPECT_TRUE(missing["company_db_size_bytes"].is_null());
  // The temporary stream closes at the end of this statement, so all 1234 bytes are on disk before
  // the next call measures them.
  std::ofstream(app.paths().companies_dir / (id + ".db")) << std::string(1234, 'x');
  EXPECT_EQ(app.ok("get_data_storage_info", {{"companyId", id}})["company_db_size_bytes"], 1234);
  // An id that is no company id never names a file.
  EXPECT_TRUE(app.ok("get_data_storage_info", {{"companyId", "../master"}})["company_db_path"].is_null());
}

// Names compare as plain text, not by date: "uploaded-x" beats "backup-20260101-000000", which
// beats "auto-20261201-000000" despite its later date.
TEST(DataStorageInfo, LastBackupIsTheGreatestFolderName) {
  TestApp app;
  for (const char* name : {"backup-20260101-000000", "uploaded-x", "auto-20261201-000000"}) {
    std::filesystem::create_directories(app.paths().backups_dir / name / "companies");
    std::ofstream(app.paths().backups_dir / name / "companies" / "a.db") << "12345";
  }
  // A plain file is no backup entry, so the count below stays at three.
  std::ofstream(app.paths().backups_dir / "stray-file.txt") << "not a backup";
  auto info = app.ok("get_data_storage_info", {{"companyId", nullptr}});
  EXPECT_EQ(info["last_backup_name"], "uploaded-x");
  auto entries = list_backup_entries(app.paths().backups_dir);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[1].name, "backup-20260101-000000");
  EXPECT_EQ((*entries)[1].size_bytes, 5u);
}

}  // namespace
}  // namespace korva::testing
