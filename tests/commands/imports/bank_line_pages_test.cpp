// The paged list of a bank ledger's statement lines through the dispatcher.
// Walking every page gives the whole list as its whole command answers it,
// the search and each filter narrow it, bad filters and cursors are refused
// with the user's text, and a page reads the list-order index from the
// cursor on.
#include <gtest/gtest.h>

#include "commands/imports/bank_line_pages.h"
#include "support/page_walk.h"

namespace korva::testing {
namespace {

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

}  // namespace
}  // namespace korva::testing
