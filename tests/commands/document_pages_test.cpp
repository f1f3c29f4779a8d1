// The paged lists of the trade documents (quotations, sales and purchase
// orders, delivery and goods receipt notes) through the dispatcher: walking
// every page gives the whole list in its order, the search over the number
// and the party's name, the date range and the document's own statuses, the
// refusals of bad filters and cursors, the grants, and the index a page reads.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/purchase/purchase_pages.h"
#include "commands/sales/sales_pages.h"
#include "support/page_walk.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using Ids = std::vector<std::string>;

// One trade document list: its commands, its table's columns and two of its
// statuses (the first is the one most rows have).
struct DocumentKind {
  std::string whole, page, table, number, date, party;
  std::string usual_status, other_status;
  bool has_voucher = false;  // a goods note points at the voucher that moved the goods
  bool unique_numbers = true;
};

const std::vector<DocumentKind>& kinds() {
  static const std::vector<DocumentKind> all = {
      {"list_quotations", "list_quotations_page", "quotations", "quotation_number", "quotation_date",
       "customer_ledger_id", "DRAFT", "SENT"},
      {"list_sales_orders", "list_sales_orders_page", "sales_orders", "order_number", "order_date",
       "customer_ledger_id", "CONFIRMED", "CANCELLED"},
      {"list_purchase_orders", "list_purchase_orders_page", "purchase_orders", "order_number", "order_date",
       "supplier_ledger_id", "CONFIRMED", "PARTIALLY_RECEIVED"},
      {"list_delivery_notes", "list_delivery_notes_page", "delivery_notes", "delivery_note_number", "delivery_date",
       "customer_ledger_id", "ACTIVE", "CONVERTED", true, false},
      {"list_receipt_notes", "list_receipt_notes_page", "receipt_notes", "receipt_note_number", "receipt_date",
       "supplier_ledger_id", "ACTIVE", "CONVERTED", true, false},
  };
  return all;
}

class DocumentPages : public PageWalkTest {
 protected:
  std::string document(const DocumentKind& kind, const std::string& number, const std::string& date,
                       const std::string& party, const std::string& status) {
    const std::string id = new_uuid_v4();
    std::string columns = "id, company_id, financial_year_id, " + kind.number + ", " + kind.date + ", " +
                          kind.party + ", status, created_at, updated_at";
    std::vector<db::Value> values = {id, company_id, "fy", number, date, ledger_id(party), status, now_rfc3339()};
    std::string slots = "?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8";
    if (kind.has_voucher) {
      columns += ", voucher_id";
      slots += ", ?9";
      // The voucher's own number is unique; the note's need not be.
      values.push_back(add_voucher(kind.table == "delivery_notes" ? "DELIVERY_NOTE" : "RECEIPT_NOTE", id, date));
    }
    exec("INSERT INTO " + kind.table + " (" + columns + ") VALUES (" + slots + ")", values);
    return id;
  }

  // Six documents of each kind: three on one day, one of another status,
  // and for the goods notes (whose numbers may repeat) a twin of one.
  void plant() {
    add_ledger("Bharat Stores");
    add_ledger("Chitra Agencies", "Sundry Creditors", "SUPPLIER");
    for (const auto& k : kinds()) {
      const std::string& usual = k.usual_status;
      document(k, "DOC/00007", "2025-05-10", "Bharat Stores", usual);
      document(k, "DOC/00008", "2025-05-10", "Chitra Agencies", k.other_status);
      document(k, "DOC/00009", "2025-05-10", "Bharat Stores", usual);
      document(k, "DOC/00003", "2025-04-02", "Bharat Stores", k.other_status);
      document(k, "DOC/00012", "2025-06-30", "Chitra Agencies", usual);
      document(k, "DOC/00001", "2025-04-01", "Bharat Stores", usual);
      if (!k.unique_numbers) document(k, "DOC/00007", "2025-05-10", "Chitra Agencies", usual);
    }
  }

  json walk(const DocumentKind& kind, const json& filter, int64_t limit) {
    return PageWalkTest::walk(kind.page, filter, limit);
  }

  // The whole list's rows in the list order: newest date, higher number, id.
  json whole_in_order(const DocumentKind& kind) {
    json rows = ok(kind.whole);
    std::stable_sort(rows.begin(), rows.end(), [&](const json& a, const json& b) {
      const auto key = [&](const json& r) {
        return std::tuple(r.at(kind.date).get<std::string>(), r.at(kind.number).get<std::string>());
      };
      if (key(a) != key(b)) return key(a) > key(b);
      return a.at("id").get<std::string>() < b.at("id").get<std::string>();
    });
    return rows;
  }
};

TEST_F(DocumentPages, WalkingEveryPageGivesTheWholeListInItsOrder) {
  plant();
  for (const auto& k : kinds()) {
    const json whole = whole_in_order(k);
    ASSERT_EQ(whole.size(), k.unique_numbers ? 6u : 7u) << k.whole;
    for (int64_t limit : {1, 2, 3, 50}) EXPECT_EQ(walk(k, json::object(), limit), whole) << k.page << " " << limit;
  }
}

TEST_F(DocumentPages, SearchDatesAndStatusNarrowEveryList) {
  plant();
  using Rows = std::vector<std::string>;  // the numbers in list order
  struct Case {
    json filter;
    Rows expected;
    bool twin;  // whether the goods notes' twin of 00007 (Chitra's, of the usual status) is listed too
  };
  for (const auto& k : kinds()) {
    const Case cases[] = {
        // the number, the party's name in any ASCII case, trimmed; a LIKE wildcard is plain text
        {{{"search", " 0012 "}}, {"DOC/00012"}, false},
        {{{"search", "chitra"}}, {"DOC/00012", "DOC/00008"}, true},
        {{{"search", "%"}}, {}, false},
        {{{"from_date", "2025-04-02"}, {"to_date", "2025-05-10"}},
         {"DOC/00009", "DOC/00008", "DOC/00007", "DOC/00003"},
         true},
        {{{"to_date", "2025-04-02"}}, {"DOC/00003", "DOC/00001"}, false},
        {{{"status", k.other_status}}, {"DOC/00008", "DOC/00003"}, false},
        {{{"status", k.usual_status}, {"search", "bharat"}, {"from_date", "2025-05-01"}},
         {"DOC/00009", "DOC/00007"},
         false},
        {{{"search", ""}, {"from_date", ""}, {"to_date", nullptr}, {"status", ""}},
         {"DOC/00012", "DOC/00009", "DOC/00008", "DOC/00007", "DOC/00003", "DOC/00001"},
         true},
    };
    for (const auto& c : cases) {
      Rows expected = c.expected;
      // The numbers fall as the dates do, so the twin goes before the first lower or equal number.
      if (!k.unique_numbers && c.twin)
        expected.insert(std::ranges::find_if(expected, [](const std::string& n) { return n <= "DOC/00007"; }),
                        "DOC/00007");
      for (int64_t limit : {1, 50}) {
        Rows got;
        for (const auto& r : walk(k, c.filter, limit)) got.push_back(r.at(k.number));
        EXPECT_EQ(got, expected) << k.page << " " << c.filter.dump() << " limit " << limit;
      }
    }
  }
}

TEST_F(DocumentPages, BadFiltersAndCursorsAreRefusedWithClearErrors) {
  plant();
  const json ledger_cursor = ok("list_ledgers_page", {{"filter", json::object()}, {"page", {{"limit", 1}}}});
  const std::string status_sets[] = {
      "DRAFT, SENT, ACCEPTED, REJECTED, CONVERTED",
      "CONFIRMED, PARTIALLY_FULFILLED, FULFILLED, CANCELLED",
      "CONFIRMED, PARTIALLY_RECEIVED, RECEIVED, CANCELLED",
      "ACTIVE, CONVERTED",
      "ACTIVE, CONVERTED",
  };
  for (size_t i = 0; i < kinds().size(); ++i) {
    const DocumentKind& k = kinds()[i];
    struct Case {
      json filter, request;
      std::string expected;
    } cases[] = {
        {{{"status", "POSTED"}}, json::object(), "Status must be one of: " + status_sets[i]},
        {{{"status", "draft"}}, json::object(), "Status must be one of: " + status_sets[i]},
        {{{"from_date", "2025-02-30"}}, json::object(), "From date must be a date in the form YYYY-MM-DD"},
        {{{"to_date", "10-05-2025"}}, json::object(), "To date must be a date in the form YYYY-MM-DD"},
        {{{"from_date", "2025-06-01"}, {"to_date", "2025-05-01"}}, json::object(),
         "From date must not be after To date"},
        {json::object(), {{"cursor", ledger_cursor.at("next_cursor")}},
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

TEST_F(DocumentPages, EachPageReadsItsDateAndNumberIndexFromTheCursorOn) {
  plant();
  const auto conn = company_db();
  const DocumentListFilter any;
  struct Case {
    std::string index;
    std::function<std::optional<std::string>(const PageRequest&)> cursor;  // reads a page, gives its next cursor
  };
  const auto case_of = [&](std::string index, auto list) {
    return Case{std::move(index), [this, &conn, &any, list](const PageRequest& p) -> std::optional<std::string> {
                  auto r = list(conn, company_id, any, p);
                  EXPECT_TRUE(r) << (r ? "" : r.error().debug());
                  return r ? r->next_cursor : std::nullopt;
                }};
  };
  Case cases[] = {
      case_of("idx_quotations_date_number", &list_quotations_page),
      case_of("idx_sales_orders_date_number", &list_sales_orders_page),
      case_of("idx_purchase_orders_date_number", &list_purchase_orders_page),
      case_of("idx_delivery_notes_date_number", &list_delivery_notes_page),
      case_of("idx_receipt_notes_date_number", &list_receipt_notes_page),
  };
  for (auto& c : cases) {
    const auto first = c.cursor(PageRequest{std::nullopt, 1});
    ASSERT_TRUE(first.has_value()) << c.index;
    const auto statements = statements_run(conn, [&] { c.cursor(PageRequest{first, 1}); });
    ASSERT_EQ(statements.size(), 1u) << c.index;
    const std::string plan = plans_of(conn, statements);
    EXPECT_NE(plan.find(c.index), std::string::npos) << plan;
    EXPECT_EQ(plan.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << plan;
  }
}

TEST(DocumentPageGrants, EachPageNeedsItsWholeListsGrant) {
  const auto args = company_args({{"filter", json::object()}, {"page", json::object()}});
  expect_permission_refusals(
      {
          {"list_quotations_page", "SALES", "VIEW", Scope::Company, args},
          {"list_sales_orders_page", "SALES", "VIEW", Scope::Company, args},
          {"list_purchase_orders_page", "PURCHASE", "VIEW", Scope::Company, args},
          {"list_delivery_notes_page", "SALES", "VIEW", Scope::Company, args},
          {"list_receipt_notes_page", "PURCHASE", "VIEW", Scope::Company, args},
      },
      company_with_file);
}

}  // namespace
}  // namespace korva::testing
