// The files interrupted company creations leave, as the start sets them
// aside: listed by the company id their names begin with, the most recent
// first, with their size and date; removed on request, one id at a time,
// with an audit row. Anything else in the folder is left alone.
#include "commands/backup/startup_recovery.h"

#include <gtest/gtest.h>

#include <fstream>

#include "db/master_db.h"
#include "support/books_fixture.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOlder = "0b6f3c1e-7d2a-4c8e-9f10-2a3b4c5d6e7f";
constexpr const char* kNewer = "f1e2d3c4-b5a6-4978-8a69-5a4b3c2d1e0f";

class LeftoverCompanyFiles : public BooksTest {
 protected:
  fs::path aside() { return unregistered_company_dir(app.paths()); }
  void put(const std::string& name, size_t bytes, std::chrono::sys_seconds modified) {
    fs::create_directories(aside());
    std::ofstream(aside() / name) << std::string(bytes, 'x');
    fs::last_write_time(aside() / name, fs::file_time_type::clock::from_sys(modified));
  }
};

TEST_F(LeftoverCompanyFiles, AreListedByIdTheMostRecentFirstWithTheirSizeAndDate) {
  using namespace std::chrono;
  EXPECT_EQ(app.ok("list_leftover_company_files"), json::array());  // no folder yet
  const sys_seconds march = sys_days{2026y / March / 2} + 9h, may = sys_days{2026y / May / 7} + 18h;
  put(std::string(kOlder) + ".db", 4096, march);
  put(std::string(kNewer) + ".db", 8192, march);
  put(std::string(kNewer) + ".db-wal", 100, may);
  put(std::string(kNewer) + ".db.1", 10, march);
  put("notes.txt", 5, may);
  EXPECT_EQ(app.ok("list_leftover_company_files"),
            json::parse(R"([{"id":")" + std::string(kNewer) +
                        R"(","size_bytes":8302,"modified_at":"2026-05-07T18:00:00+00:00"},{"id":")" + kOlder +
                        R"(","size_bytes":4096,"modified_at":"2026-03-02T09:00:00+00:00"}])"));
}

TEST_F(LeftoverCompanyFiles, AreRemovedOneIdAtATimeWithAnAuditRow) {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  put(std::string(kOlder) + ".db", 10, now);
  put(std::string(kNewer) + ".db", 20, now);
  put(std::string(kNewer) + ".db-shm", 30, now);
  put("notes.txt", 5, now);
  app.ok("remove_leftover_company_files", {{"id", kNewer}});
  EXPECT_FALSE(fs::exists(aside() / (std::string(kNewer) + ".db")));
  EXPECT_FALSE(fs::exists(aside() / (std::string(kNewer) + ".db-shm")));
  EXPECT_TRUE(fs::exists(aside() / (std::string(kOlder) + ".db")));
  EXPECT_TRUE(fs::exists(aside() / "notes.txt"));
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_log WHERE action = 'LEFTOVER_FILES_REMOVED' AND entity_id = ?1"
                      " AND summary LIKE 'Removed 50 bytes %'",
                      {kNewer}),
            1);

  // Anything that is not the id of files lying there is not found, and no
  // path outside the folder is ever touched.
  for (const std::string& id : {std::string(kNewer), std::string("notes.txt"), std::string("../") + kOlder,
                               std::string(kOlder).substr(0, 8), std::string("")})
    EXPECT_EQ(app.err("remove_leftover_company_files", {{"id", id}}), "Leftover files not found") << id;
  EXPECT_TRUE(fs::exists(aside() / (std::string(kOlder) + ".db")));
}

}  // namespace
}  // namespace korva::testing
