// The paged list of the compliance jobs through the dispatcher. Walking
// every page gives the whole list in its order (newest written first, ties
// by the higher id), the search and each filter narrow it, bad filters and
// cursors are refused with the user's text, a page reads the written-order
// index from the cursor on, and a page needs the whole list's grant.
#include <gtest/gtest.h>

#include "commands/compliance/compliance_pages.h"
#include "support/page_walk.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

class ComplianceJobPages : public PageWalkTest {
 protected:
  void job(const std::string& id, const std::string& voucher_number, const std::string& type,
           const std::string& status, const std::string& created_at) {
    const std::string voucher = add_voucher("SALES", voucher_number, "2025-05-10");
    exec("INSERT INTO compliance_jobs (id, company_id, source_voucher_id, compliance_type, status, created_at,"
         " updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
         {id, company_id, voucher, type, status, created_at});
  }

  // Six jobs; j3a and j3b written in the same second (j3b first: the higher id).
  void plant() {
    job("j1", "SAL/001", "EINVOICE", "GENERATED", "2025-05-10T10:00:00Z");
    job("j2", "SAL/002", "EWAYBILL", "AWAITING_INPUT", "2025-05-10T11:00:00Z");
    job("j3a", "SAL/003", "EINVOICE", "FAILED", "2025-05-11T09:00:00Z");
    job("j3b", "SAL/013", "EINVOICE", "QUEUED", "2025-05-11T09:00:00Z");
    job("j4", "SAL/014", "EWAYBILL", "QUEUED", "2025-05-12T08:30:00Z");
    job("j5", "SAL/015", "EINVOICE", "UNKNOWN", "2025-06-01T12:00:00Z");
  }
};

TEST_F(ComplianceJobPages, WalkingEveryPageGivesTheWholeListInItsOrder) {
  plant();
  const json whole = ok("list_compliance_jobs");
  ASSERT_EQ(ids_of(whole), (Ids{"j5", "j4", "j3b", "j3a", "j2", "j1"}));
  for (int64_t limit : {1, 2, 4, 50})
    EXPECT_EQ(walk("list_compliance_jobs_page", json::object(), limit), whole) << limit;
}

TEST_F(ComplianceJobPages, SearchTypeAndStatusNarrowTheList) {
  plant();
  expect_cases("list_compliance_jobs_page",
               {
                   {{{"search", " sal/01 "}}, {"j5", "j4", "j3b"}},
                   {{{"search", "SAL/002"}}, {"j2"}},
                   {{{"search", "%"}}, {}},
                   {{{"compliance_type", "EWAYBILL"}}, {"j4", "j2"}},
                   {{{"status", "QUEUED"}}, {"j4", "j3b"}},
                   {{{"compliance_type", "EINVOICE"}, {"status", "QUEUED"}}, {"j3b"}},
                   {{{"compliance_type", "EINVOICE"}, {"search", "SAL/00"}}, {"j3a", "j1"}},
                   {{{"search", ""}, {"compliance_type", ""}, {"status", ""}}, {"j5", "j4", "j3b", "j3a", "j2", "j1"}},
               });
}

TEST_F(ComplianceJobPages, BadFiltersAndCursorsAreRefusedWithClearErrors) {
  plant();
  expect_refusals("list_compliance_jobs_page",
                  {
                      {{{"status", "CANCELLED"}}, json::object(),
                       "Status must be one of: QUEUED, AWAITING_INPUT, GENERATED, FAILED, UNKNOWN"},
                      {{{"compliance_type", "einvoice"}}, json::object(),
                       "Document type must be one of: EINVOICE, EWAYBILL"},
                      {json::object(), {{"cursor", encode_cursor(PageKey{{"2025-05-10", "SAL/001"}, "j1"})}},
                       "The list position is not valid; open the list again from the start"},
                      {json::object(), {{"cursor", "not a cursor"}},
                       "The list position is not valid; open the list again from the start"},
                      {json::object(), {{"limit", 0}}, "Page size must be at least 1"},
                  });
}

TEST_F(ComplianceJobPages, EachPageReadsTheWrittenOrderIndexFromTheCursorOn) {
  plant();
  expect_index("idx_compliance_jobs_written", [this](const db::Connection& conn, const PageRequest& p) {
    auto r = list_compliance_jobs_page(conn, company_id, ComplianceJobFilter{}, p);
    EXPECT_TRUE(r) << (r ? "" : r.error().debug());
    return r ? r->next_cursor : std::nullopt;
  });
}

TEST(ComplianceJobPageGrants, APageNeedsTheWholeListsGrant) {
  const auto args = company_args({{"filter", json::object()}, {"page", json::object()}});
  expect_permission_refusals(
      {
          {"list_compliance_jobs_page", "EINVOICE", "VIEW", Scope::Company, args},
      },
      company_with_file);
}

}  // namespace
}  // namespace korva::testing
