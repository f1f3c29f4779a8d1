// The paged lists of the e-Invoices and e-Way Bills through the dispatcher:
// walking every page gives the whole list in its order (newest written
// first, ties by the higher id), the search over the document's numbers and
// its voucher's number, the status filter, the refusals of bad filters and
// cursors, the grants, and the index a page reads.
#include <gtest/gtest.h>

#include "commands/compliance/compliance_pages.h"
#include "support/page_walk.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

struct ComplianceKind {
  std::string whole, page, table, number, written;
};

const std::vector<ComplianceKind>& kinds() {
  static const std::vector<ComplianceKind> all = {
      {"list_einvoices", "list_einvoices_page", "e_invoice_records", "irn", "created_at"},
      {"list_eway_bills", "list_eway_bills_page", "eway_bill_records", "eway_bill_number", "generated_at"},
  };
  return all;
}

class CompliancePages : public PageWalkTest {
 protected:
  void document(const ComplianceKind& kind, const std::string& number, const std::string& voucher,
                const std::string& created_at, const std::string& status = "GENERATED") {
    if (kind.table == "e_invoice_records")
      exec("INSERT INTO e_invoice_records (id, company_id, source_voucher_id, provider, irn, ack_no, ack_date,"
           " status, is_test, created_at) VALUES (?1, ?2, ?3, 'MOCK_OFFLINE', ?4, 'ACK', '2025-05-10', ?5, 1, ?6)",
           {new_uuid_v4(), company_id, voucher, number, status, created_at});
    else
      exec("INSERT INTO eway_bill_records (id, company_id, source_voucher_id, provider, eway_bill_number,"
           " generated_at, status, is_test, created_at) VALUES (?1, ?2, ?3, 'MOCK_OFFLINE', ?4, ?5, ?6, 1, ?5)",
           {new_uuid_v4(), company_id, voucher, number, created_at, status});
  }

  // Five documents of each kind, two written in the same second, one
  // cancelled; each on its own invoice.
  void plant() {
    for (const auto& k : kinds()) {
      const auto doc = [&](const std::string& n, const std::string& inv, const std::string& at,
                           const std::string& status = "GENERATED") {
        document(k, n, add_voucher("SALES", k.table + "/" + inv, "2025-05-10"), at, status);
      };
      doc("DOC-1001", "SAL/001", "2025-05-10T10:00:00Z");
      doc("DOC-1002", "SAL/002", "2025-05-11T09:00:00Z", "CANCELLED");
      doc("DOC-1003", "SAL/003", "2025-05-11T09:00:00Z");
      doc("DOC-1004", "SAL/014", "2025-05-12T08:30:00Z");
      doc("DOC-1005", "SAL/015", "2025-06-01T12:00:00Z");
    }
  }

  json walk(const ComplianceKind& kind, const json& filter, int64_t limit) {
    return PageWalkTest::walk(kind.page, filter, limit);
  }
};

TEST_F(CompliancePages, WalkingEveryPageGivesTheWholeListInItsOrder) {
  plant();
  for (const auto& k : kinds()) {
    const json whole = ok(k.whole);
    ASSERT_EQ(whole.size(), 5u) << k.whole;
    for (int64_t limit : {1, 2, 50}) EXPECT_EQ(walk(k, json::object(), limit), whole) << k.page << " " << limit;
  }
}

TEST_F(CompliancePages, SearchAndStatusNarrowEveryList) {
  plant();
  using Numbers = std::vector<std::string>;  // in list order
  // The two written in the same second go by the higher id first.
  for (const auto& k : kinds()) {
    const json whole = ok(k.whole);
    Numbers tied;
    for (const auto& r : whole)
      if (r.at(k.written) == "2025-05-11T09:00:00Z") tied.push_back(r.at(k.number));
    ASSERT_EQ(tied.size(), 2u);
    const struct Case {
      json filter;
      Numbers expected;
    } cases[] = {
        {{{"search", " 1004 "}}, {"DOC-1004"}},
        {{{"search", "doc-100"}}, {"DOC-1005", "DOC-1004", tied[0], tied[1], "DOC-1001"}},
        // the voucher's number, and only this list's vouchers
        {{{"search", k.table + "/SAL/01"}}, {"DOC-1005", "DOC-1004"}},
        {{{"search", "%"}}, {}},
        {{{"status", "CANCELLED"}}, {"DOC-1002"}},
        {{{"status", "GENERATED"}, {"search", "SAL/00"}}, {"DOC-1003", "DOC-1001"}},
        {{{"search", ""}, {"status", ""}}, {"DOC-1005", "DOC-1004", tied[0], tied[1], "DOC-1001"}},
    };
    for (const auto& c : cases)
      for (int64_t limit : {1, 50}) {
        Numbers got;
        for (const auto& r : walk(k, c.filter, limit)) got.push_back(r.at(k.number));
        EXPECT_EQ(got, c.expected) << k.page << " " << c.filter.dump() << " limit " << limit;
      }
  }
}

TEST_F(CompliancePages, BadFiltersAndCursorsAreRefusedWithClearErrors) {
  plant();
  // A cursor of a list sorted by two keys, as the voucher lists hand out.
  const std::string invoice_cursor = encode_cursor(PageKey{{"2025-05-10", "SAL/001"}, new_uuid_v4()});
  for (const auto& k : kinds()) {
    const struct Case {
      json filter, request;
      std::string expected;
    } cases[] = {
        {{{"status", "ACTIVE"}}, json::object(), "Status must be one of: GENERATED, CANCELLED"},
        {{{"status", "generated"}}, json::object(), "Status must be one of: GENERATED, CANCELLED"},
        {json::object(), {{"cursor", invoice_cursor}},
         "The list position is not valid; open the list again from the start"},
        {json::object(), {{"cursor", "not a cursor"}},
         "The list position is not valid; open the list again from the start"},
        {json::object(), {{"limit", 0}}, "Page size must be at least 1"},
    };
    for (const auto& c : cases)
      EXPECT_EQ(err(k.page, {{"filter", c.filter}, {"page", c.request}}), c.expected) << k.page << " "
                                                                                      << c.filter.dump();
  }
}

TEST_F(CompliancePages, EachPageReadsItsWrittenOrderIndexFromTheCursorOn) {
  plant();
  const auto read_with = [this](auto list) {
    return [this, list](const db::Connection& conn, const PageRequest& p) -> std::optional<std::string> {
      auto r = list(conn, company_id, ComplianceDocumentFilter{}, p);
      EXPECT_TRUE(r) << (r ? "" : r.error().debug());
      return r ? r->next_cursor : std::nullopt;
    };
  };
  expect_index("idx_e_invoice_records_written", read_with(&list_einvoices_page));
  expect_index("idx_eway_bill_records_written", read_with(&list_eway_bills_page));
}

TEST(CompliancePageGrants, EachPageNeedsItsWholeListsGrant) {
  const auto args = company_args({{"filter", json::object()}, {"page", json::object()}});
  expect_permission_refusals(
      {
          {"list_einvoices_page", "EINVOICE", "VIEW", Scope::Company, args},
          {"list_eway_bills_page", "EWAYBILL", "VIEW", Scope::Company, args},
      },
      company_with_file);
}

}  // namespace
}  // namespace korva::testing
