// The paged list of the notification jobs through the dispatcher. Walking
// every page gives the whole list in its order (newest written first, ties
// by the higher id), the search and each filter narrow it, bad filters and
// cursors are refused with the user's text, a page reads the written-order
// index from the cursor on, and a page needs the whole list's grant.
#include <gtest/gtest.h>

#include "commands/notifications/notification_job_pages.h"
#include "support/page_walk.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

class NotificationJobPages : public PageWalkTest {
 protected:
  void job(const std::string& id, const std::string& event, const std::string& reference,
           const std::optional<std::string>& voucher, const std::string& channel, const std::string& status,
           const std::string& created_at) {
    exec("INSERT INTO notification_jobs (id, company_id, event_type, reference_id, voucher_id, channel, recipient,"
         " status, scheduled_at, payload_json, idempotency_key, created_at, updated_at)"
         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, '9876543210', ?7, ?8, '{}', ?1, ?8, ?8)",
         {id, company_id, event, reference, voucher, channel, status, created_at});
  }

  // Six jobs; n3a and n3b written in the same second (n3b first: the higher
  // id). The invoice jobs name their voucher; the reminders a bill.
  void plant() {
    const std::string inv1 = add_voucher("SALES", "SAL/001", "2025-05-10");
    const std::string inv2 = add_voucher("SALES", "SAL/002", "2025-05-11");
    job("n1", "INVOICE_POSTED", inv1, inv1, "WHATSAPP", "SENT", "2025-05-10T10:00:00Z");
    job("n2", "INVOICE_POSTED", inv1, inv1, "EMAIL", "FAILED", "2025-05-10T10:00:01Z");
    job("n3a", "INVOICE_POSTED", inv2, inv2, "WHATSAPP", "PENDING", "2025-05-11T09:00:00Z");
    job("n3b", "PAYMENT_DUE", "bill-77", std::nullopt, "EMAIL", "PENDING", "2025-05-11T09:00:00Z");
    job("n4", "PAYMENT_OVERDUE", "bill-78", std::nullopt, "WHATSAPP", "SKIPPED_INVALID_RECIPIENT",
        "2025-05-12T08:30:00Z");
    job("n5", "PAYMENT_DUE", "bill-77", std::nullopt, "WHATSAPP", "CANCELLED", "2025-06-01T12:00:00Z");
  }
};

TEST_F(NotificationJobPages, WalkingEveryPageGivesTheWholeListInItsOrder) {
  plant();
  const json whole = ok("list_notification_jobs");
  ASSERT_EQ(ids_of(whole), (Ids{"n5", "n4", "n3b", "n3a", "n2", "n1"}));
  for (int64_t limit : {1, 2, 4, 50})
    EXPECT_EQ(walk("list_notification_jobs_page", json::object(), limit), whole) << limit;
}

TEST_F(NotificationJobPages, SearchEventChannelAndStatusNarrowTheList) {
  plant();
  expect_cases("list_notification_jobs_page",
               {
                   // the voucher's number, or the reference as shown
                   {{{"search", "sal/001"}}, {"n2", "n1"}},
                   {{{"search", "BILL-77"}}, {"n5", "n3b"}},
                   {{{"search", "9876"}}, {}},  // the recipient is not searched: the screen masks it
                   {{{"event_type", "PAYMENT_DUE"}}, {"n5", "n3b"}},
                   {{{"event_type", "NO_SUCH_EVENT"}}, {}},
                   {{{"channel", "EMAIL"}}, {"n3b", "n2"}},
                   {{{"status", "PENDING"}}, {"n3b", "n3a"}},
                   {{{"channel", "WHATSAPP"}, {"status", "PENDING"}, {"event_type", "INVOICE_POSTED"}}, {"n3a"}},
                   {{{"search", ""}, {"event_type", ""}, {"channel", ""}, {"status", ""}},
                    {"n5", "n4", "n3b", "n3a", "n2", "n1"}},
               });
}

TEST_F(NotificationJobPages, BadFiltersAndCursorsAreRefusedWithClearErrors) {
  plant();
  expect_refusals(
      "list_notification_jobs_page",
      {
          {{{"status", "DELIVERED"}}, json::object(),
           "Status must be one of: PENDING, CLAIMED, SENDING, SENT, FAILED, CANCELLED, SKIPPED_INVALID_RECIPIENT"},
          {{{"channel", "SMS"}}, json::object(), "Channel must be one of: WHATSAPP, EMAIL"},
          {json::object(), {{"cursor", "not a cursor"}},
           "The list position is not valid; open the list again from the start"},
          {json::object(), {{"limit", -1}}, "Page size must be at least 1"},
      });
}

TEST_F(NotificationJobPages, EachPageReadsTheWrittenOrderIndexFromTheCursorOn) {
  plant();
  expect_index("idx_notification_jobs_written", [this](const db::Connection& conn, const PageRequest& p) {
    auto r = list_notification_jobs_page(conn, company_id, NotificationJobFilter{}, p);
    EXPECT_TRUE(r) << (r ? "" : r.error().debug());
    return r ? r->next_cursor : std::nullopt;
  });
}

TEST(NotificationJobPageGrants, APageNeedsTheWholeListsGrant) {
  const auto args = company_args({{"filter", json::object()}, {"page", json::object()}});
  expect_permission_refusals(
      {
          {"list_notification_jobs_page", "NOTIFICATIONS", "VIEW", Scope::Company, args},
      },
      company_with_file);
}

}  // namespace
}  // namespace korva::testing
