/*
 * Writes rows to a company's audit log and reads them back, checking stored values, order,
 * transactions and unreadable data. The fixture registers one company with a file and keeps a
 * connection to it, which the tests hand to write_audit_log and list_audit_log. The user name on a
 * row comes from the app's current login and its time from the clock, so tests that check times or
 * ties set a FixedClock before writing.
 */
#include "auth/audit_log.h"

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/timestamp.h"
#include "auth/company_gate.h"
#include "support/test_app.h"

namespace korva::db {
namespace {

using korva::testing::TestApp;
using namespace std::chrono_literals;
using std::chrono::April;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::sys_days;

// The company file's audit log (master and company share the table's shape).
class AuditLog : public ::testing::Test {
 protected:
  void SetUp() override { conn_ = f_.company_db(f_.add_company({.name = "Shakti Traders", .with_file = true})); }
  // Members are destroyed in reverse order, so the connection goes before the app that supplied
  // it; keep f_ declared first.
  TestApp f_;
  Connection conn_;
};

TEST_F(AuditLog, WritesSessionUsernameOrNullAndListsNewestFirst) {
  FixedClock clock(UtcTime(sys_days(2024y / April / 1)) + seconds(30));
  ASSERT_TRUE(write_audit_log(conn_, std::nullopt, "BACKUP", std::nullopt, "BACKUP_CREATED", "Backup created"));
  clock.advance(milliseconds(250));
  f_.log_in(f_.add_user({.username = "asha"}));
  ASSERT_TRUE(write_audit_log(conn_, "c-1", "VOUCHER", "v-1", "VOUCHER_POSTED", "Posted S/1"));
  f_.log_out();
  // Time moves on after the last write, yet the newest row must still read .250: the stamp belongs
  // to the write, not the listing.
  clock.advance(microseconds(1));

  auto entries = list_audit_log(conn_);
  ASSERT_TRUE(entries.has_value()) << entries.error().source();
  ASSERT_EQ(entries->size(), 2u);
  const AuditEntry& newest = (*entries)[0];
  EXPECT_EQ(newest.company_id, "c-1");
  EXPECT_EQ(newest.entity_type, "VOUCHER");
  EXPECT_EQ(newest.entity_id, "v-1");
  EXPECT_EQ(newest.action, "VOUCHER_POSTED");
  EXPECT_EQ(newest.summary, "Posted S/1");
  EXPECT_EQ(newest.created_at, "2024-04-01T00:00:30.250+00:00");
  EXPECT_EQ(newest.performed_by, "asha");
  EXPECT_TRUE(is_canonical_uuid(newest.id));

  const AuditEntry& oldest = (*entries)[1];
  EXPECT_EQ(oldest.created_at, "2024-04-01T00:00:30+00:00");
  EXPECT_EQ(oldest.company_id, std::nullopt);
  EXPECT_EQ(oldest.entity_id, std::nullopt);
  EXPECT_EQ(oldest.performed_by, std::nullopt);  // nobody was logged in
}

TEST_F(AuditLog, RowsOfTheSameInstantHaveTheirOwnIdsAndAStableOrder) {
  FixedClock clock(UtcTime(sys_days(2024y / April / 1)));
  // The clock stands still, so the three rows tie on created_at and time alone cannot order them.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(write_audit_log(conn_, std::nullopt, "USER", std::nullopt, "X", "same instant"));
  auto first = *list_audit_log(conn_);
  auto second = *list_audit_log(conn_);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_NE(first[0].id, first[1].id);
  EXPECT_NE(first[1].id, first[2].id);
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].id, second[i].id);
}

TEST_F(AuditLog, RowBelongsToTheCallersTransaction) {
  {
    // Nothing commits txn; leaving the block destroys it, and that has to undo the row.
    auto txn = *Transaction::begin(conn_);
    ASSERT_TRUE(write_audit_log(conn_, std::nullopt, "COMPANY", std::nullopt, "X", "rolled back"));
  }
  EXPECT_TRUE(list_audit_log(conn_)->empty());  // an empty log lists as an empty list
}

TEST_F(AuditLog, OneBadRowFailsTheWholeListing) {
  ASSERT_TRUE(write_audit_log(conn_, std::nullopt, "USER", std::nullopt, "X", "fine"));
  // SQLite keeps the blob x'2a' as a blob even in a text column, so the insert succeeds and the
  // failure surfaces only when listing.
  ASSERT_TRUE(conn_.execute(
      "INSERT INTO audit_log (id, entity_type, action, summary, created_at) VALUES ('bad', 'USER', 'X', x'2a', '2000')"));
  auto entries = list_audit_log(conn_);
  ASSERT_FALSE(entries.has_value());
  EXPECT_EQ(entries.error().kind(), AppErrorKind::Db);
}

}  // namespace
}  // namespace korva::db
