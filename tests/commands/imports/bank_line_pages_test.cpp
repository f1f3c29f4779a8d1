// The paged lists of the reconciliation screens through the dispatcher: a
// bank ledger's statement lines and a period's ITC records. Walking every
// page gives the whole list as its whole command answers it (the ITC records
// with their reasons), the search and each filter narrow it, bad filters
// and cursors are refused with the user's text, a page reads the list-order
// index from the cursor on, and each page needs its whole list's grant.
#include <gtest/gtest.h>

#include "commands/gst/itc_record_pages.h"
#include "commands/imports/bank_line_pages.h"
#include "support/page_walk.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

// ---- bank statement lines ----

class BankLinePages : public PageWalkTest {
 protected:
  void SetUp() override {
    PageWalkTest::SetUp();
    bank = add_ledger("HDFC Current", "Bank Accounts", "NONE");
    other = add_ledger("SBI Savings", "Bank Accounts", "NONE");
  }

  void line(const std::string& id, const std::string& date, const std::string& description,
            const std::optional<std::string>& reference, const std::string& status, const std::string& imported_at,
            const std::string& ledger = "") {
    exec("INSERT INTO bank_statement_lines (id, company_id, bank_ledger_id, txn_date, description, reference,"
         " debit_paise, credit_paise, fingerprint, import_batch_id, status, created_at)"
         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 100, 0, ?1, 'batch', ?7, ?8)",
         {id, company_id, ledger.empty() ? bank : ledger, date, description, reference, status, imported_at});
  }

  // Six lines of the bank and one of another ledger. b2a and b2b are of one
  // day and one import (by id, ascending); b3 is of that day's later import.
  void plant() {
    line("b1", "2025-05-01", "NEFT ACME TRADERS", "UTR001", "CONFIRMED", "2025-05-20T10:00:00Z");
    line("b2a", "2025-05-02", "ATM WITHDRAWAL", std::nullopt, "UNMATCHED", "2025-05-20T10:00:00Z");
    line("b2b", "2025-05-02", "CHQ 4411 ACME", "CHQ4411", "SUGGESTED", "2025-05-20T10:00:00Z");
    line("b3", "2025-05-02", "Bank charges", std::nullopt, "IGNORED", "2025-06-02T09:00:00Z");
    line("b4", "2025-05-03", "IMPS 100% refund", "UTR004", "AMBIGUOUS", "2025-05-20T10:00:00Z");
    line("b5", "2025-06-01", "NEFT BETA LTD", "UTR005", "UNMATCHED", "2025-06-02T09:00:00Z");
    line("x1", "2025-05-02", "NEFT ACME TRADERS", "UTR001", "UNMATCHED", "2025-05-20T10:00:00Z", other);
  }

  json args() const { return {{"bankLedgerId", bank}}; }

  std::string bank, other;
};

TEST_F(BankLinePages, WalkingEveryPageGivesTheWholeListInItsOrder) {
  plant();
  const json whole = ok("list_bank_statement_lines", args());
  ASSERT_EQ(ids_of(whole), (Ids{"b5", "b4", "b3", "b2a", "b2b", "b1"}));
  for (int64_t limit : {1, 2, 4, 50})
    EXPECT_EQ(walk("list_bank_statement_lines_page", json::object(), limit, args()), whole) << limit;
}

TEST_F(BankLinePages, SearchAndStatusNarrowTheList) {
  plant();
  expect_cases("list_bank_statement_lines_page",
               {
                   {{{"search", " acme "}}, {"b2b", "b1"}},
                   {{{"search", "chq4411"}}, {"b2b"}},  // the reference
                   {{{"search", "100%"}}, {"b4"}},      // a percent sign is a character, not a wildcard
                   {{{"search", "%"}}, {"b4"}},
                   {{{"status", "UNMATCHED"}}, {"b5", "b2a"}},
                   {{{"status", "UNMATCHED"}, {"search", "NEFT"}}, {"b5"}},
                   {{{"search", ""}}, {"b5", "b4", "b3", "b2a", "b2b", "b1"}},
               },
               args());
  // Another ledger's lines are its own.
  EXPECT_EQ(ids_of(walk("list_bank_statement_lines_page", json::object(), 1, {{"bankLedgerId", other}})),
            (Ids{"x1"}));
  EXPECT_EQ(ids_of(walk("list_bank_statement_lines_page", json::object(), 1, {{"bankLedgerId", "no-such-ledger"}})),
            Ids{});
}

TEST_F(BankLinePages, BadFiltersAndCursorsAreRefusedWithClearErrors) {
  plant();
  const std::string two_key_cursor = encode_cursor(PageKey{{"2025-05-02", "2025-05-20T10:00:00Z"}, "b2a"});
  const std::string whole_status = err("list_bank_statement_lines_page",
                                {{"bankLedgerId", bank}, {"filter", {{"status", "MATCHED"}}}, {"page", json::object()}});
  EXPECT_NE(whole_status.find("MATCHED"), std::string::npos) << whole_status;
  expect_refusals("list_bank_statement_lines_page",
                  {
                      {json::object(), {{"cursor", two_key_cursor}},
                       "The list position is not valid; open the list again from the start"},
                      {json::object(), {{"cursor", "not a cursor"}},
                       "The list position is not valid; open the list again from the start"},
                      {json::object(), {{"limit", 0}}, "Page size must be at least 1"},
                  },
                  args());
}

TEST_F(BankLinePages, EachPageReadsTheLedgersListOrderIndexFromTheCursorOn) {
  plant();
  expect_index("idx_bank_statement_lines_ledger_order", [this](const db::Connection& conn, const PageRequest& p) {
    auto r = list_bank_statement_lines_page(conn, company_id, bank, BankStatementLineFilter{}, p);
    EXPECT_TRUE(r) << (r ? "" : r.error().debug());
    return r ? r->next_cursor : std::nullopt;
  });
}

// ---- ITC records ----

constexpr const char* kSupplierA = "27AAAAA0000A1Z5";  // on file as a ledger's GSTIN
constexpr const char* kSupplierB = "29BBBBB1111B1Z5";  // on no ledger

class ItcRecordPages : public PageWalkTest {
 protected:
  void record(const std::string& id, const std::string& gstin, const std::string& number, const std::string& date,
              const std::string& status, const std::string& period = "052025") {
    exec("INSERT INTO itc_reconciliation_records (id, company_id, supplier_gstin, invoice_number, invoice_date,"
         " taxable_value_paise, source_period, match_status, imported_at)"
         " VALUES (?1, ?2, ?3, ?4, ?5, 100000, ?6, ?7, '2025-06-10T10:00:00Z')",
         {id, company_id, gstin, number, date, period, status});
  }

  // Six records of May 2025 and one of June. r2a and r2b share a date and a
  // number (two suppliers); r3 is of the same date, a later number.
  void plant() {
    const std::string supplier = add_ledger("Acme Supplies", "Sundry Creditors", "SUPPLIER");
    exec("UPDATE ledgers SET gstin = ?1 WHERE id = ?2", {kSupplierA, supplier});
    record("r1", kSupplierA, "INV-9", "2025-05-01", "EXACT_MATCH");
    record("r2a", kSupplierA, "INV-10", "2025-05-02", "MISSING_IN_BOOKS");
    record("r2b", kSupplierB, "INV-10", "2025-05-02", "MISSING_IN_BOOKS");
    record("r3", kSupplierB, "INV-11", "2025-05-02", "DUPLICATE");
    record("r4", kSupplierA, "A_1", "2025-05-03", "PROBABLE_MATCH");
    record("r5", kSupplierB, "AB1", "2025-05-20", "EXACT_MATCH");
    record("j1", kSupplierA, "INV-10", "2025-06-02", "EXACT_MATCH", "062025");
  }

  json args(const std::string& period = "052025") const { return {{"sourcePeriod", period}}; }
};

TEST_F(ItcRecordPages, WalkingEveryPageGivesTheWholeListWithItsReasons) {
  plant();
  const json whole = ok("list_itc_records", args());
  ASSERT_EQ(ids_of(whole), (Ids{"r1", "r2a", "r2b", "r3", "r4", "r5"}));
  ASSERT_NE(whole.at(1).at("missing_reason"), whole.at(2).at("missing_reason")) << "one supplier is on file";
  for (int64_t limit : {1, 2, 4, 50})
    EXPECT_EQ(walk("list_itc_records_page", json::object(), limit, args()), whole) << limit;
  EXPECT_EQ(ids_of(walk("list_itc_records_page", json::object(), 1, args("062025"))), (Ids{"j1"}));
  EXPECT_EQ(ids_of(walk("list_itc_records_page", json::object(), 1, args("012020"))), Ids{});
}

TEST_F(ItcRecordPages, SearchAndStatusNarrowTheList) {
  plant();
  expect_cases("list_itc_records_page",
               {
                   {{{"search", " inv-1 "}}, {"r2a", "r2b", "r3"}},
                   {{{"search", "29bbbbb"}}, {"r2b", "r3", "r5"}},  // the supplier's GSTIN
                   {{{"search", "A_1"}}, {"r4"}},  // an underscore is a character, not a wildcard
                   {{{"match_status", "MISSING_IN_BOOKS"}}, {"r2a", "r2b"}},
                   {{{"match_status", "EXACT_MATCH"}, {"search", kSupplierB}}, {"r5"}},
                   {{{"search", ""}, {"match_status", ""}}, {"r1", "r2a", "r2b", "r3", "r4", "r5"}},
               },
               args());
}

TEST_F(ItcRecordPages, BadFiltersAndCursorsAreRefusedWithClearErrors) {
  plant();
  expect_refusals(
      "list_itc_records_page",
      {
          {{{"match_status", "MATCHED"}}, json::object(),
           "Status must be one of: EXACT_MATCH, PROBABLE_MATCH, VALUE_MISMATCH, DATE_MISMATCH, MISSING_IN_BOOKS, "
           "DUPLICATE"},
          // a voucher list's cursor has two keys; this list's has three
          {json::object(), {{"cursor", encode_cursor(PageKey{{"2025-05-02", "INV-10"}, "r2a"})}},
           "The list position is not valid; open the list again from the start"},
          {json::object(), {{"limit", 0}}, "Page size must be at least 1"},
      },
      args());
}

TEST_F(ItcRecordPages, EachPageReadsThePeriodsListOrderIndexFromTheCursorOn) {
  plant();
  // Exact matches only: a page with a record missing in the books reads the
  // ledgers' GSTINs too.
  expect_index("idx_itc_records_period_order", [this](const db::Connection& conn, const PageRequest& p) {
    auto r = list_itc_records_page(conn, company_id, "052025", ItcRecordFilter{.match_status = "EXACT_MATCH"}, p);
    EXPECT_TRUE(r) << (r ? "" : r.error().debug());
    return r ? r->next_cursor : std::nullopt;
  });
}

TEST(ReconciliationPageGrants, EachPageNeedsItsWholeListsGrant) {
  const auto args = company_args({{"sourcePeriod", "052025"}, {"filter", json::object()}, {"page", json::object()}});
  expect_permission_refusals(
      {
          {"list_itc_records_page", "GST_RETURN", "VIEW", Scope::Company, args},
      },
      company_with_file);
}

}  // namespace
}  // namespace korva::testing
