// Bank details and the reconciliation status of entries, through the
// dispatcher: what is stored, what is listed and in which order, the refusals
// in order, and who may change a status.
#include "commands/masters/bank_details.h"

#include <gtest/gtest.h>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Fixture with one bank ledger per test. Replies are checked through the dispatcher, while the
// four bank columns are read back from the company database.
class BankDetails : public BooksTest {
 protected:
  // The base set-up has to run first, because `add_ledger` needs the company and its seeded "Bank
  // Accounts" group.
  void SetUp() override {
    BooksTest::SetUp();
    bank = add_ledger("HDFC Current", "Bank Accounts", "NONE");
  }
  // Returns the four columns as a JSON array in the order of the SELECT, with SQL NULL as JSON
  // null. A cleared column can thus be told apart from an empty string.
  json bank_columns(const std::string& ledger) {
    auto conn = company_db();
    auto row = conn.query_one(
        "SELECT bank_account_number, bank_ifsc, bank_name, bank_branch FROM ledgers WHERE id = ?1", {ledger},
        [](const db::Row& r) -> Result<json> {
          json out = json::array();
          for (int i = 0; i < 4; ++i) {
            auto v = TRY(r.opt_text(i));
            out.push_back(v ? json(*v) : json(nullptr));
          }
          return out;
        });
    // EXPECT is used because a fatal ASSERT needs a function returning void. The next line
    // therefore has to cope with a missing row itself.
    EXPECT_TRUE(row.has_value());
    // A failed read gives a null value, which equals none of the expected arrays, so the calling
    // test fails without reading an empty result.
    return row ? *row : json();
  }
  // Lists for the fixture's bank ledger. Both dates go out as plain text, and a reversed range is
  // passed on unchanged.
  json reconciliation(const std::string& from, const std::string& to) {
    return ok("list_reconciliation", {{"ledgerId", bank}, {"fromDate", from}, {"toDate", to}});
  }
  std::string bank;
};

// An update replaces the whole set of bank details and does not merge. The text is stored
// untouched: the spaces around " 00123 " and the lower-case IFSC survive.
TEST_F(BankDetails, EveryCallOverwritesAllFourColumnsAsSent) {
  Reply reply = app.call("update_bank_meta", with_company({{"input",
                                                            {{"ledger_id", bank},
                                                             {"bank_account_number", " 00123 "},
                                                             {"bank_ifsc", "hdfc0001234"},
                                                             {"bank_name", "HDFC Bank"},
                                                             {"bank_branch", "Fort"}}}}));
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.body, "null");
  EXPECT_EQ(bank_columns(bank), json::parse(R"([" 00123 ","hdfc0001234","HDFC Bank","Fort"])"));
  // The account number and branch are absent and the name is null. All three end as NULL, so a
  // caller that wants to keep a value must send it again.
  ok("update_bank_meta", {{"input", {{"ledger_id", bank}, {"bank_name", nullptr}, {"bank_ifsc", "X"}}}});
  EXPECT_EQ(bank_columns(bank), json::parse(R"([null,"X",null,null])"));
  // The input is an array with one element, the positional form of the record. The first position
  // is `ledger_id`, and the four missing positions are written as NULL.
  ok("update_bank_meta", {{"input", {bank}}});
  EXPECT_EQ(bank_columns(bank), json::parse("[null,null,null,null]"));
  // Any ledger may carry bank details; no audit row is written.
  ok("update_bank_meta", {{"input", {{"ledger_id", ledger_id("Cash")}, {"bank_name", "Petty"}}}});
  // Covers the updates above together: the audit list is still empty after four of them.
  EXPECT_TRUE(audit_rows().empty());
}

// Separates a refusal by the command, which names the unknown ledger, from refusals by the
// decoder, which name the argument and the command.
TEST_F(BankDetails, BankDetailsRefusals) {
  EXPECT_EQ(err("update_bank_meta", {{"input", {{"ledger_id", "no-such-ledger"}}}}), "Ledger no-such-ledger not found");
  EXPECT_EQ(err("update_bank_meta", {{"input", {{"bank_name", "HDFC"}}}}),
            "invalid args `input` for command `update_bank_meta`: missing field `ledger_id`");
  EXPECT_EQ(err("update_bank_meta", {{"input", {{"ledger_id", bank}, {"bank_ifsc", 5}}}}),
            "invalid args `input` for command `update_bank_meta`: invalid type: integer `5`, expected a string");
  // An empty positional record fails on its length, as even the ledger id is missing. The message
  // counts all five fields, including the four that may be left out.
  EXPECT_EQ(err("update_bank_meta", {{"input", json::array()}}),
            "invalid args `input` for command `update_bank_meta`: invalid length 0, expected struct "
            "UpdateBankMetaInput with 5 elements");
}

// Ordering goes by voucher date, then voucher number, then the line within the voucher. Both ends
// of the range count: the expected rows lie on 1 April and on 30 April.
TEST_F(BankDetails, ListsEntriesOfPostedVouchersInTheRangeByDateThenNumber) {
  const std::string cash = ledger_id("Cash");
  // The one voucher with a reference number, so the reply shows both a filled and a null
  // `reference_number`.
  const std::string r10 = add_voucher("RECEIPT", "R/10", "2025-04-01", "POSTED", "UTR-9");
  const std::string r2 = add_voucher("RECEIPT", "R/2", "2025-04-01");
  const std::string contra = add_voucher("CONTRA", "C/1", "2025-04-30");
  // The second line is stored before the first. The reply must still put `first_line` ahead, so
  // the order comes from the line number, the last argument here, and not from insertion.
  const std::string second_line = add_entry(contra, bank, 0, 2500, std::nullopt, 2);
  const std::string first_line = add_entry(contra, bank, 10000, 0, std::nullopt, 1);
  // Completes the contra voucher, 10000 debit against 2500 and 7500 credit. This line belongs to
  // Cash, so it must not show in the bank's list.
  add_entry(contra, cash, 0, 7500);
  const std::string e10 = add_entry(r10, bank, 500, 0);
  const std::string e2 = add_entry(r2, bank, 700, 0);
  // Left out: other dates, a draft, a cancelled voucher, another ledger.
  add_entry(add_voucher("RECEIPT", "R/3", "2025-03-31"), bank, 1, 0);
  // One day past the end of the range, as the voucher above is one day before its start. Together
  // they fix both limits.
  add_entry(add_voucher("RECEIPT", "R/4", "2025-05-01"), bank, 1, 0);
  // This draft and the cancelled voucher below are dated inside the range, so their status alone
  // keeps them out.
  add_entry(add_voucher("RECEIPT", "R/5", "2025-04-15", "DRAFT"), bank, 1, 0);
  add_entry(add_voucher("RECEIPT", "R/6", "2025-04-15", "CANCELLED"), bank, 1, 0);
  // Sets the reconciled state with SQL, so the listing is tested apart from `set_reconciliation`.
  // Reconciled and unreconciled entries must both be listed.
  exec("UPDATE voucher_entries SET reconciliation_status = 'RECONCILED', bank_date = '2025-04-02' WHERE id = ?1",
       {e10});

  Reply reply = app.call("list_reconciliation",
                         with_company({{"ledgerId", bank}, {"fromDate", "2025-04-01"}, {"toDate", "2025-04-30"}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  // Voucher numbers compare as text: R/10 before R/2.
  EXPECT_EQ(reply.body, R"([{"entry_id":")" + e10 + R"(","voucher_id":")" + r10 +
                            R"(","voucher_number":"R/10","voucher_date":"2025-04-01","reference_number":"UTR-9",)"
                            R"("debit_paise":500,"credit_paise":0,"bank_date":"2025-04-02","reconciliation_status":"RECONCILED"},)"
                            R"({"entry_id":")" + e2 + R"(","voucher_id":")" + r2 +
                            R"(","voucher_number":"R/2","voucher_date":"2025-04-01","reference_number":null,)"
                            R"("debit_paise":700,"credit_paise":0,"bank_date":null,"reconciliation_status":"UNRECONCILED"},)"
                            R"({"entry_id":")" + first_line + R"(","voucher_id":")" + contra +
                            R"(","voucher_number":"C/1","voucher_date":"2025-04-30","reference_number":null,)"
                            R"("debit_paise":10000,"credit_paise":0,"bank_date":null,"reconciliation_status":"UNRECONCILED"},)"
                            R"({"entry_id":")" + second_line + R"(","voucher_id":")" + contra +
                            R"(","voucher_number":"C/1","voucher_date":"2025-04-30","reference_number":null,)"
                            R"("debit_paise":0,"credit_paise":2500,"bank_date":null,"reconciliation_status":"UNRECONCILED"}])");
  // A range whose start lies after its end gives an empty list and no error.
  EXPECT_TRUE(reconciliation("2025-04-30", "2025-04-01").empty());
  // An unknown ledger is not refused here, unlike in `update_bank_meta`: it just has no entries.
  EXPECT_EQ(ok("list_reconciliation", {{"ledgerId", "no-such-ledger"}, {"fromDate", "2025-01-01"},
                                       {"toDate", "2025-12-31"}}),
            json::array());
}

// Each call writes the status and the bank date together, so the date stored is the one sent last.
// The listing is read after the calls to see what was kept.
TEST_F(BankDetails, StatusIsSetAndClearedWithItsBankDate) {
  const std::string entry = add_entry(add_voucher("RECEIPT", "R/1", "2025-04-01"), bank, 500, 0);
  // Called directly because the reply itself is checked: success answers a bare JSON null, not the
  // changed entry.
  Reply reply = app.call("set_reconciliation", with_company({{"entryId", entry}, {"status", "RECONCILED"},
                                                              {"bankDate", "2025-04-03"}}));
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.body, "null");
  // The range is one day long, and this voucher is the test's only one, so index 0 is safe to read
  // as the changed entry.
  EXPECT_EQ(reconciliation("2025-04-01", "2025-04-01")[0]["bank_date"], "2025-04-03");
  // UNRECONCILED keeps a date it is given; a null date clears it.
  ok("set_reconciliation", {{"entryId", entry}, {"status", "UNRECONCILED"}, {"bankDate", "2025-04-04"}});
  EXPECT_EQ(reconciliation("2025-04-01", "2025-04-01")[0]["bank_date"], "2025-04-04");
  // Clears the date set by the call before. Without that earlier date, a null here would prove
  // nothing.
  ok("set_reconciliation", {{"entryId", entry}, {"status", "UNRECONCILED"}, {"bankDate", nullptr}});
  const json row = reconciliation("2025-04-01", "2025-04-01")[0];
  EXPECT_TRUE(row["bank_date"].is_null());
  EXPECT_EQ(row["reconciliation_status"], "UNRECONCILED");
  // RECONCILED needs no date.
  ok("set_reconciliation", {{"entryId", entry}, {"status", "RECONCILED"}});
  EXPECT_EQ(reconciliation("2025-04-01", "2025-04-01")[0]["reconciliation_status"], "RECONCILED");
  // Neither reconciling nor un-reconciling leaves an audit row.
  EXPECT_TRUE(audit_rows().empty());
}

// The status is judged before the entry is looked up: with both wrong, the first case reports the
// status. It must match exactly, so neither "reconciled" nor " RECONCILED" with a leading space
// will do.
TEST_F(BankDetails, StatusRefusalsComeInTheirOrder) {
  const std::string entry = add_entry(add_voucher("RECEIPT", "R/1", "2025-04-01"), bank, 500, 0);
  EXPECT_EQ(err("set_reconciliation", {{"entryId", "no-such-entry"}, {"status", "reconciled"}}),
            "Invalid reconciliation status");
  EXPECT_EQ(err("set_reconciliation", {{"entryId", entry}, {"status", " RECONCILED"}}),
            "Invalid reconciliation status");
  // With a valid status the same unknown id is now reported, which places the entry lookup second.
  EXPECT_EQ(err("set_reconciliation", {{"entryId", "no-such-entry"}, {"status", "RECONCILED"}}),
            "Voucher entry no-such-entry not found");
  // Entry and status are both good here, so the wrongly typed date alone causes the refusal, and
  // it comes from the decoder.
  EXPECT_EQ(err("set_reconciliation", {{"entryId", entry}, {"status", "RECONCILED"}, {"bankDate", 5}}),
            "invalid args `bankDate` for command `set_reconciliation`: invalid type: integer `5`, expected a string");
}

// The right is looked up from the voucher the entry belongs to, so one user can be allowed for one
// entry and refused for another by the same command.
TEST_F(BankDetails, ChangingAStatusNeedsTheRightToEditThatVoucherType) {
  // Un-reconciling lets the voucher be edited or cancelled again, so it takes
  // the same right as editing a voucher of that type.
  const std::string receipt = add_entry(add_voucher("RECEIPT", "R/1", "2025-04-01"), bank, 500, 0);
  // Differs from the receipt above in voucher type and number only, which makes the type the
  // deciding difference in the two calls below.
  const std::string sale = add_entry(add_voucher("SALES", "S/1", "2025-04-01"), bank, 500, 0);
  // This role may edit SALES but not RECEIPT. Everything after this line in the test's own company
  // runs as that user.
  log_in_new_user("sam", "SALES_USER");
  EXPECT_EQ(err("set_reconciliation", {{"entryId", receipt}, {"status", "RECONCILED"}}),
            "You do not have permission to EDIT RECEIPT.");
  ok("set_reconciliation", {{"entryId", sale}, {"status", "RECONCILED"}});
  // One reconciled row means that the sale was changed and the refused receipt was left alone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_entries WHERE reconciliation_status = 'RECONCILED'"), 1);
  // Listing needs only access to the company.
  EXPECT_EQ(reconciliation("2025-04-01", "2025-04-01").size(), 2u);

  // The set-up callback below supplies a company holding a known entry. The status command needs
  // one, since the right it asks for depends on the type of an existing voucher.
  expect_permission_refusals(
      {{"set_reconciliation", "RECEIPT", "EDIT", Scope::Company,
        [](const std::string& company) {
          // "entry-1" is the fixed id inserted by `seed` below. The two have to stay the same.
          return json{{"companyId", company}, {"entryId", "entry-1"}, {"status", "UNRECONCILED"}};
        }},
       {"update_bank_meta", "PARTIES", "EDIT", Scope::Company,
        [](const std::string& company) {
          // The ledger does not exist, so a permission refusal here also shows that the right is
          // checked before the ledger is looked up.
          return json{{"companyId", company}, {"input", {{"ledger_id", "no-such-ledger"}}}};
        }}},
      [](TestApp& a) {
        // The company comes first because the seeding reads its ledgers.
        const std::string company = company_with_file(a);
        // A separate lambda because ASSERT_TRUE needs a function returning void, while the
        // callback around it returns the company id.
        const auto seed = [](const db::Connection& conn) {
          // Takes the company id from an existing ledger row. LIMIT 1 keeps the fixed id
          // 'voucher-1' from being inserted once per ledger.
          ASSERT_TRUE(conn.execute("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                                   " voucher_date, status, created_at, updated_at)"
                                   " SELECT 'voucher-1', company_id, 'fy', 'RECEIPT', 'R/1', '2025-04-01', 'POSTED',"
                                   " 'now', 'now' FROM ledgers LIMIT 1"));
          // Must follow the voucher insert, whose id it refers to. The type RECEIPT set there is
          // what makes RECEIPT the resource named in the refusal.
          ASSERT_TRUE(conn.execute("INSERT INTO voucher_entries (id, voucher_id, ledger_id)"
                                   " SELECT 'entry-1', 'voucher-1', id FROM ledgers WHERE name = 'Cash'"));
        };
        seed(a.company_db(company));
        return company;
      });
}

// Calls `set_entry_reconciliation` on a connection without the dispatcher. Status and entry are
// still checked here, but a caller has to check the permission itself.
TEST_F(BankDetails, TheSharedOperationChecksTheStatusButNoPermission) {
  const std::string entry = add_entry(add_voucher("PAYMENT", "P/1", "2025-04-01"), bank, 0, 500);
  auto conn = company_db();
  EXPECT_EQ(set_entry_reconciliation(conn, entry, "Reconciled", std::nullopt).error().message(),
            "Invalid reconciliation status");
  EXPECT_EQ(set_entry_reconciliation(conn, "missing", "RECONCILED", std::nullopt).error().message(),
            "Voucher entry missing not found");
  // With no session left, the success below proves that the function does not ask who is logged
  // in.
  clear_session();
  ASSERT_TRUE(set_entry_reconciliation(conn, entry, "RECONCILED", std::string("2025-04-05")));
  // Joins both columns into one text, which would be NULL if either were missing.
  EXPECT_EQ(text("SELECT reconciliation_status || ' ' || bank_date FROM voucher_entries WHERE id = ?1", {entry}),
            "RECONCILED 2025-04-05");
}

}  // namespace
}  // namespace korva::testing
