// The VOUCHERS stage of the Tally import, through the executor on the
// company's kept connection: the refusal rows in their order, the bills and
// allocations and stock a posted voucher leaves, the sample Day Book against
// its figures and imported twice, the file keys, failures inside and around
// the posting, and the progress of the stage.
#include "commands/tally/tally_voucher_import.h"

#include <gtest/gtest.h>

#include "db/company_connections.h"
#include "engine/voucher_numbering.h"
#include "exchange/tally_samples.h"
#include "support/books_fixture.h"
#include "support/query_plans.h"

namespace korva::testing {
namespace {

// The one financial year a voucher may be dated in. Both ends count as inside: the refusal test
// posts vouchers dated 2024-04-01 and 2025-03-31 and sees 2024-03-31 and 2025-04-01 refused.
const TallyVoucherTarget kYear{{{"fy", "2024-04-01", "2025-03-31", false}}, std::nullopt};

// Amounts are whole paise, and the side not used is zero, so dr("Ravi", 10000) is a debit of
// 100.00 rupees with a credit of 0.
TallyLedgerEntry dr(const std::string& ledger, int64_t paise) { return {ledger, Money(paise), Money(0)}; }
TallyLedgerEntry cr(const std::string& ledger, int64_t paise) { return {ledger, Money(0), Money(paise)}; }

// Builds a voucher as the reader would hand it over, with no GUID, no flags and no bill rows
// unless the caller sets them. Passing nullopt as the type makes a voucher of an unsupported kind;
// its source type name then becomes "Payroll", which is the name the warning for 'U1' prints.
TallyVoucher voucher(std::optional<VoucherType> type, const std::string& number, const std::string& date,
                     std::vector<TallyLedgerEntry> entries, std::vector<TallyInventoryEntry> lines = {}) {
  TallyVoucher v;
  v.voucher_type = type;
  v.tally_voucher_type = type ? std::string(codec::enum_name(*type)) : "Payroll";
  v.voucher_number = number;
  v.voucher_date = date;
  v.ledger_entries = std::move(entries);
  v.inventory_entries = std::move(lines);
  return v;
}

// A balanced sale of 10000 paise dated inside kYear. It has no GUID, so a repeat can be recognised
// by its type and number alone; tests that need the key path set the GUID themselves.
TallyVoucher sale(const std::string& number, const std::string& date = "2024-06-01") {
  return voucher(VoucherType::Sales, number, date, {dr("Ravi", 10000), cr("Sales", 10000)});
}

// The voucher counts of a summary in one line, in the record's order.
std::string counts(const TallyImportSummary& s) {
  // The skipped count is a total that contains the cancelled, unsupported, failed and already
  // imported ones. In the refusal test 3 + 1 + 7 + 2 gives the 13 skipped. Comparing one string
  // shows all the counts at once when a single one is off.
  return "created " + std::to_string(s.vouchers_created) + ", skipped " + std::to_string(s.vouchers_skipped) +
         ", cancelled " + std::to_string(s.vouchers_cancelled_preserved) + ", unsupported " +
         std::to_string(s.vouchers_unsupported_preserved) + ", failed " + std::to_string(s.vouchers_failed_explicit) +
         ", already " + std::to_string(s.vouchers_already_imported) + ", no bills " +
         std::to_string(s.vouchers_missing_bill_allocations) + ", no bank " +
         std::to_string(s.vouchers_missing_bank_allocations);
}

// Gives each test a company with a customer, a supplier, one stock item and a second godown, and
// runs the import on it. The ledgers Sales, Purchase and Cash are used by the tests without being
// added here, so they have to come with the base fixture.
class TallyVoucherImport : public BooksTest {
 protected:
  // The base set-up has to run first, because the rows added below need its company_id. Annex is
  // marked as not a system godown, so "Main Location" stays the one that lines without a usable
  // godown fall back to.
  void SetUp() override {
    BooksTest::SetUp();
    add_ledger("Ravi");
    add_ledger("Gupta", "Sundry Creditors", "SUPPLIER");
    create_item("Bolt");
    exec("INSERT INTO godowns (id, company_id, name, is_system, created_at) VALUES ('annex', ?1, 'Annex', 0, ?2)",
         {company_id, now_rfc3339()});
  }

  // The executor with vouchers, as the full imports call it, on the kept
  // connection the commands use.
  Result<TallyImportSummary> run(const TallyData& data, const TallyImportProgress& progress = {}) {
    // A connection that cannot be opened is returned as an error in the same Result, so callers
    // see one kind of failure whether the opening or the import went wrong.
    auto conn = open_company_db(app.state(), company_id);
    if (!conn) return std::unexpected(conn.error());
    return execute_tally_import(*conn, company_id, data, "SKIP", progress, kYear);
  }
  // A failed import is reported but does not stop the test: the caller gets an empty summary, and
  // its own count checks then fail as well. A test that expects the stage to end with an error has
  // to call the executor directly.
  TallyImportSummary import(const TallyData& data, const TallyImportProgress& progress = {}) {
    auto s = run(data, progress);
    // The error is read in the message part, which gtest evaluates when the check fails. Reading
    // error() from a result that holds a value would be undefined.
    EXPECT_TRUE(s.has_value()) << s.error().debug();
    return s ? *s : TallyImportSummary{};
  }
  // Carries vouchers without any masters, so the ledgers and items they name must already be in
  // the books. A name that is missing refuses the voucher instead of creating the ledger.
  TallyImportSummary import(std::vector<TallyVoucher> vouchers) {
    TallyData data;
    data.vouchers = std::move(vouchers);
    return import(data);
  }

  // Every row a posting writes, counted over the tables it writes.
  int64_t posting_rows() {
    // Tests compare this sum before and after an import to show that nothing was left behind.
    // Audit rows are limited to vouchers, so the audit rows of other records do not move it. A
    // journal with a GUID and two entries adds 5: the voucher, its entries, its key and its audit
    // row.
    return count(
        "SELECT (SELECT COUNT(*) FROM vouchers) + (SELECT COUNT(*) FROM voucher_entries) + "
        "(SELECT COUNT(*) FROM voucher_inventory_lines) + (SELECT COUNT(*) FROM inventory_movements) + "
        "(SELECT COUNT(*) FROM bill_allocations) + (SELECT COUNT(*) FROM imported_voucher_keys) + "
        "(SELECT COUNT(*) FROM audit_log WHERE entity_type = 'VOUCHER')");
  }
  // Returns "none" when no voucher matches, so a missing voucher shows up as a failed comparison
  // in the caller. The type is part of the search because different types may carry the same
  // number, as the sample Day Book's do.
  std::string voucher_of_number(const std::string& type, const std::string& number) {
    return text("SELECT id FROM vouchers WHERE voucher_type = ?1 AND voucher_number = ?2", {type, number})
        .value_or("none");
  }
};

// ---- the refusal rows ----

TEST_F(TallyVoucherImport, RefusalRowsInTheirOrderWithTheirWarningsAndCounts) {
  // S/9 is in the books before the run, with the key G-OLD pointing at it. That lets the file
  // below repeat it in two ways, once by GUID and once by number.
  const std::string old = add_voucher("SALES", "S/9", "2024-05-01");
  exec("INSERT INTO imported_voucher_keys VALUES (?1, 'TALLY', 'G-OLD', ?2, ?3)", {company_id, old, now_rfc3339()});

  // Where the order of the checks matters, a row breaks more than one rule, and the warning shows
  // which check spoke first. E1, for example, has no entries and also a date in 1999, and it is
  // refused for the entries.
  std::vector<TallyVoucher> file;
  auto add = [&](TallyVoucher v, auto&& change) {
    change(v);
    file.push_back(std::move(v));
  };
  const auto as_is = [](TallyVoucher&) {};
  // C1 is cancelled and also has no type and no entries. It must come out as cancelled, so that
  // flag has to be looked at before the type and the entries.
  add(voucher(std::nullopt, "C1", "2024-06-01", {}), [](TallyVoucher& v) { v.is_cancelled = true; });
  // O1 and P1 would post as ordinary sales without their flags. Both are counted with the
  // cancelled ones, which is why that count is 3 although one voucher is really cancelled.
  add(sale("O1"), [](TallyVoucher& v) { v.is_optional = true; });
  add(sale("P1"), [](TallyVoucher& v) { v.is_post_dated = true; });
  add(voucher(std::nullopt, "U1", "2024-06-01", {dr("Ravi", 1), cr("Sales", 1)}), as_is);
  add(sale("S/1", "2024-04-01"), as_is);                                 // posted: the year's first day
  add(sale("S/1"), as_is);                                               // the same number again
  add(sale("S/1"), [](TallyVoucher& v) { v.guid = "G-OLD"; });           // the key decides first
  add(voucher(VoucherType::Sales, "S/9", "2024-06-01", {}), as_is);      // the number before the entries
  add(voucher(VoucherType::Sales, "E1", "1999-01-01", {}), as_is);       // the entries before the date
  // D1 names a ledger that does not exist and is dated one day before the year. The date is what
  // gets reported, so it is checked before the ledgers are looked up.
  add(voucher(VoucherType::Sales, "D1", "2024-03-31", {dr("Nowhere", 1), cr("Sales", 1)}), as_is);
  add(sale("D2", "2025-04-01"), as_is);
  // Ledger names match without regard to case, so "rAVI" and "SALES" find Ravi and Sales. The date
  // is the last day of the year.
  add(voucher(VoucherType::Sales, "D3", "2025-03-31", {dr("rAVI", 5), cr("SALES", 5)}), as_is);  // posted
  // Two ledgers and the stock item are unknown here. The warning names the first missing ledger,
  // 'Nowhere', and says nothing of 'Gone' or 'Widget': ledgers are resolved before items, and the
  // search stops at the first miss.
  add(voucher(VoucherType::Sales, "L1", "2024-06-01", {dr("Ravi", 1), cr("Nowhere", 1), cr("Gone", 0)},
              {{"Widget", std::nullopt, Quantity(1000), Money(100)}}),
      as_is);
  // The ledgers and the first item are found, so the refusal falls on the second line. 'Widget' is
  // reported and 'Gizmo' is not.
  add(voucher(VoucherType::Sales, "I1", "2024-06-01", {dr("Ravi", 1), cr("Sales", 1)},
              {{"Bolt", std::nullopt, Quantity(1000), Money(1)},
               {"Widget", std::nullopt, Quantity(1000), Money(1)},
               {"Gizmo", std::nullopt, Quantity(1000), Money(1)}}),
      as_is);
  // B1 passes the earlier checks and is refused for its balance, 10000 against 9000. The text
  // after "skipped: " gives both totals in paise.
  add(voucher(VoucherType::Sales, "B1", "2024-06-01", {dr("Ravi", 10000), cr("Sales", 9000)}), as_is);

  const TallyImportSummary s = import(file);
  EXPECT_EQ(counts(s), "created 2, skipped 13, cancelled 3, unsupported 1, failed 7, already 2, no bills 0, no bank 0");
  // The whole list is compared, so the order of the warnings, which follows the file, is checked
  // along with their wording. The posted S/1 and D3 add none.
  EXPECT_EQ(s.warnings,
            (std::vector<std::string>{
                "Voucher 'C1' preserved, not posted: cancelled in source Tally data",
                "Voucher 'O1' preserved, not posted: optional (memorandum) voucher in source Tally data",
                "Voucher 'P1' preserved, not posted: post-dated in source Tally data",
                "Voucher 'U1' (Payroll) preserved, not posted: unsupported voucher type",
                "Voucher 'S/1' (SALES) skipped: another voucher earlier in this same import already used this "
                "voucher number \u2014 cannot store two distinct vouchers under the same number",
                "Voucher 'S/1' (SALES) already imported \u2014 skipping to avoid a duplicate",
                "Voucher 'S/9' (SALES) already imported \u2014 skipping to avoid a duplicate",
                "Voucher 'E1' skipped: no ledger entries",
                "Voucher 'D1' skipped: date 2024-03-31 is outside the target company's financial year (2024-04-01 to "
                "2025-03-31)",
                "Voucher 'D2' skipped: date 2025-04-01 is outside the target company's financial year (2024-04-01 to "
                "2025-03-31)",
                "Voucher 'L1' skipped: ledger 'Nowhere' not found",
                "Voucher 'I1' skipped: stock item 'Widget' not found",
                "Voucher 'B1' skipped: Voucher is not balanced: total debit 10000 != total credit 9000",
            }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE source = 'IMPORT'"), 2);
  // The date shows which S/1 was kept: 2024-04-01 belongs to the first one in the file, while the
  // two refused ones are dated 2024-06-01.
  EXPECT_EQ(text("SELECT group_concat(voucher_number || ' ' || voucher_date, '; ') FROM "
                 "(SELECT * FROM vouchers WHERE source = 'IMPORT' ORDER BY voucher_date)"),
            "S/1 2024-04-01; D3 2025-03-31");
}

// A file long enough for several batches: a voucher the engine refuses in
// the middle of one, and a GUID repeated within one, come out as they would
// one voucher at a time, and the batches before and after them stay posted.
TEST_F(TallyVoucherImport, ARefusalInsideABatchRefusesOnlyThatVoucher) {
  std::vector<TallyVoucher> file;
  for (int i = 1; i <= 1200; ++i) file.push_back(sale("S-" + std::to_string(i)));
  // Indexes start at 0 and the numbers at 1, so file[699] is S-700. Its debit exceeds its credit
  // by 1000 paise.
  file[699].ledger_entries = {dr("Ravi", 10000), cr("Sales", 9000)};
  // S-750 and the voucher 51 places after it share a GUID. The later one also gets a number of its
  // own, X-1, so the GUID is the one thing that can mark it as a repeat.
  file[749].guid = "G-750";
  file[800].guid = "G-750";
  file[800].voucher_number = "X-1";
  TallyData data;
  data.vouchers = file;
  std::vector<std::pair<int64_t, int64_t>> seen;
  const TallyImportSummary s =
      import(data, [&](std::string_view stage, int64_t done, int64_t, const TallyImportSummary& so_far) {
        // Other stages call the same callback and are left out. The created count is copied at the
        // moment of the call, because later records have to be compared with what was true then.
        if (stage == "VOUCHERS") seen.emplace_back(done, so_far.vouchers_created);
      });
  EXPECT_EQ(counts(s), "created 1198, skipped 2, cancelled 0, unsupported 0, failed 1, already 1, no bills 0, no bank 0");
  EXPECT_EQ(s.warnings, (std::vector<std::string>{
                            "Voucher 'S-700' skipped: Voucher is not balanced: total debit 10000 != total credit 9000",
                            "Voucher 'X-1' (SALES) already imported \u2014 skipping to avoid a duplicate"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE source = 'IMPORT'"), 1198);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_number IN ('S-700', 'X-1')"), 0);
  // Each posted sale debits 10000 paise, so entries left behind by S-700 or X-1 would push the sum
  // above 1198 times that amount.
  EXPECT_EQ(count("SELECT SUM(debit_paise) FROM voucher_entries"), 1198 * 10000);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations"), 1198);
  // The records every 25 vouchers, each with the count of that moment.
  ASSERT_EQ(seen.size(), 50u);
  // The 50 records are one at the start, 48 for 0, 25 and so on up to 1175, and one at the end.
  // The loop checks the 48, so seen[1] stands for 0 done and seen[48] for 1175.
  for (size_t i = 1; i + 1 < seen.size(); ++i) {
    const int64_t done = static_cast<int64_t>(i - 1) * 25;
    // Each comparison takes off 1 once the bad voucher at that index has been handled. At 700
    // done, 699 are created; at 800 done it is still 799, because index 800 comes next; at 825
    // done it is 823.
    EXPECT_EQ(seen[i], std::make_pair(done, done - (done > 699) - (done > 800))) << i;
  }
  EXPECT_EQ(seen.back(), std::make_pair(int64_t{1200}, int64_t{1198}));
}

// ---- what a posted voucher leaves ----

TEST_F(TallyVoucherImport, BillsAllocationsGodownsAndStockFollowTheVoucherType) {
  auto with = [](TallyVoucher v, auto&& change) {
    change(v);
    return v;
  };
  // Quantities are scaled by 1000 and the money is a rate in paise, so this is 5 units at 200.00
  // rupees. The name is in lower case and still has to find the item Bolt.
  const TallyInventoryEntry bolt{"bolt", std::nullopt, Quantity(5000), Money(20000)};
  // INV-7 and R-1 say they had bill or bank allocations but bring no rows for them. Both are still
  // posted, and each adds 1 to its own count of missing allocations.
  const TallyImportSummary s = import({
      with(voucher(VoucherType::Sales, "INV-7", "2024-06-15", {dr("Ravi", 118000), cr("Sales", 118000)},
                   {{"Bolt", "Back Room", Quantity(5000), Money(20000)}}),
           [](TallyVoucher& v) { v.has_bill_allocations = true; }),
      voucher(VoucherType::Purchase, "P-1", "2024-06-16", {dr("Purchase", 50000), cr("Gupta", 50000)},
              {{"Bolt", "annex", Quantity(2000), Money(25000)}}),
      with(voucher(VoucherType::Receipt, "R-1", "2024-06-17", {dr("Cash", 30000), cr("Ravi", 30000)}),
           [](TallyVoucher& v) { v.has_bank_allocations = true; }),
      voucher(VoucherType::Journal, "J-1", "2024-06-18", {dr("Ravi", 100), cr("Sales", 100)}, {bolt}),
      voucher(VoucherType::CreditNote, "CN-1", "2024-06-19", {dr("Sales", 100), cr("Ravi", 100)}, {bolt}),
      voucher(VoucherType::DebitNote, "DN-1", "2024-06-20", {dr("Gupta", 100), cr("Purchase", 100)}, {bolt}),
  });
  EXPECT_EQ(counts(s), "created 6, skipped 0, cancelled 0, unsupported 0, failed 0, already 0, no bills 1, no bank 1");
  // A godown that is named but unknown gives a warning. CN-1 and DN-1 name none and go to the
  // system godown without one.
  EXPECT_EQ(s.warnings, (std::vector<std::string>{"Voucher 'INV-7': godown 'Back Room' referenced but not found "
                                                  "\u2014 line posted to the default godown instead"}));

  // One bill for each invoice's party, due on its date; one on-account row
  // for the receipt; nothing for the others.
  EXPECT_EQ(text("SELECT group_concat(r, '; ') FROM (SELECT v.voucher_number || ' ' || l.name || ' ' || "
                 "b.reference_type || ' ' || b.bill_reference || ' ' || IFNULL(b.bill_date, '-') || ' ' || "
                 "IFNULL(b.due_date, '-') || ' ' || b.amount_paise AS r FROM bill_allocations b "
                 "JOIN vouchers v ON v.id = b.source_voucher_id JOIN ledgers l ON l.id = b.party_ledger_id "
                 "ORDER BY v.voucher_date)"),
            "INV-7 Ravi NEW_REF INV-7 2024-06-15 2024-06-15 118000; P-1 Gupta NEW_REF P-1 2024-06-16 2024-06-16 "
            "50000; R-1 Ravi ON_ACCOUNT ON_ACCOUNT 2024-06-17 - 30000");

  // Lines stay on every type; movements only where stock moves, in the
  // line's godown (the system one for an unknown or absent godown).
  EXPECT_EQ(text("SELECT group_concat(r, '; ') FROM (SELECT v.voucher_number || ' ' || "
                 "(SELECT COUNT(*) FROM voucher_inventory_lines l WHERE l.voucher_id = v.id) || ' ' || "
                 "IFNULL((SELECT m.movement_type || ' ' || g.name || ' ' || m.quantity_scaled FROM inventory_movements m "
                 "JOIN godowns g ON g.id = m.godown_id WHERE m.voucher_id = v.id), 'none') AS r "
                 "FROM vouchers v ORDER BY v.voucher_date)"),
            "INV-7 1 SALE_OUT Main Location 5000; P-1 1 PURCHASE_IN Annex 2000; R-1 0 none; J-1 1 none; "
            "CN-1 1 SALES_RETURN_IN Main Location 5000; DN-1 1 PURCHASE_RETURN_OUT Main Location 5000");
  // The line amount is worked out from quantity and rate: 5000 / 1000 x 20000 = 100000 paise. It
  // does not have to equal the 118000 on the ledger side.
  EXPECT_EQ(count("SELECT amount_paise FROM voucher_inventory_lines WHERE voucher_id = ?1",
                  {voucher_of_number("SALES", "INV-7")}),
            100000);
  // Imported vouchers may take stock below zero: 5 out, 2 in, 5 back, 5 out.
  EXPECT_EQ(count("SELECT SUM(CASE WHEN movement_type LIKE '%_IN' THEN quantity_scaled ELSE -quantity_scaled END) "
                  "FROM inventory_movements"),
            -3000);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE entity_type = 'VOUCHER'"), 6);
}

// A receipt's Agst Ref row found its party's bill by reading every bill row
// of the party, so each receipt cost more as the party's history grew; the
// bill of that name is now sought in the party's index, and still settled.
TEST_F(TallyVoucherImport, AnAgstRefRowFindsItsBillByPartyAndNameInTheIndex) {
  // The entry index must be that of the party's ledger line: 0 for a sale, where Ravi is debited
  // first, and 1 for the receipt, where Cash comes first.
  auto with_bill = [](TallyVoucher v, size_t entry, TallyBill bill) {
    v.ledger_entries[entry].bills.push_back(std::move(bill));
    return v;
  };
  std::vector<TallyVoucher> vouchers;
  // Bill amounts in the file carry a sign: negative on the debit side, as here, and positive for
  // the receipt's credit. The books keep the bill as a positive 10000.
  for (int n = 1; n <= 3; ++n)
    vouchers.push_back(with_bill(sale("INV-" + std::to_string(n)), 0,
                                 {"INV-" + std::to_string(n), "New Ref", std::nullopt, std::nullopt, Money(-10000)}));
  vouchers.push_back(with_bill(voucher(VoucherType::Receipt, "R-1", "2024-06-20", {dr("Cash", 4000), cr("Ravi", 4000)}),
                               1, {"INV-2", "Agst Ref", std::nullopt, std::nullopt, Money(4000)}));
  // The executor on the traced connection, as run() calls it.
  auto conn = open_company_db(app.state(), company_id);
  ASSERT_TRUE(conn) << conn.error().debug();
  TallyData data;
  data.vouchers = std::move(vouchers);
  Result<TallyImportSummary> s;
  // The summary is assigned inside the callback, because the call itself returns the statements
  // that ran on this connection.
  const auto statements = statements_run(*conn, [&] { s = execute_tally_import(*conn, company_id, data, "SKIP", {}, kYear); });
  ASSERT_TRUE(s) << s.error().debug();
  EXPECT_EQ(counts(*s), "created 4, skipped 0, cancelled 0, unsupported 0, failed 0, already 0, no bills 0, no bank 0");
  // What is open of each bill: the receipt settled part of the one it names.
  EXPECT_EQ(text("SELECT group_concat(r, '; ') FROM (SELECT b.bill_reference || ' ' || (b.amount_paise -"
                 " IFNULL((SELECT SUM(s.amount_paise) FROM bill_allocations s WHERE s.against_bill_id = b.id), 0)) AS r"
                 " FROM bill_allocations b WHERE b.reference_type = 'NEW_REF' ORDER BY b.rowid)"),
            "INV-1 10000; INV-2 6000; INV-3 10000");

  // Keeps the statements that look a bill up by name. Trace entries starting with "--" are SQL
  // comments and not statements that could be planned.
  std::vector<std::string> by_name;
  for (const std::string& sql : statements)
    if (!sql.starts_with("--") && sql.find("b.bill_reference = ") != std::string::npos) by_name.push_back(sql);
  // One is expected because the receipt has the one Agst Ref row; the three New Ref rows need no
  // lookup.
  ASSERT_EQ(by_name.size(), 1u);
  const std::string plan = plans_of(*conn, by_name);
  // Both columns have to appear in the SEARCH. With party_ledger_id=? alone, SQLite would still
  // walk all of the party's rows. The match is on text, so renaming the index or the alias b in
  // the query breaks this check even if the plan stays good.
  EXPECT_NE(plan.find("SEARCH b USING INDEX idx_bill_allocations_party_ledger_id (party_ledger_id=? AND "
                      "bill_reference=?)"),
            std::string::npos)
      << plan;
}

// ---- the sample Day Book ----

struct PostedVoucher {
  // The entries are joined into one string, "ledger debit/credit" in line order, so a wrong
  // ledger, amount or order all show in a single comparison.
  std::string type, date, entries;
};

TEST_F(TallyVoucherImport, SampleDayBookMatchesItsFiguresAndASecondImportPostsNothing) {
  // The masters go in before the Day Book, because a voucher whose ledger is not in the books is
  // refused.
  auto masters = parse_tally_xml(tally_sample_text("all_masters"));
  ASSERT_TRUE(masters.has_value());
  auto day_book = parse_tally_xml(tally_sample_text("day_book"));
  ASSERT_TRUE(day_book.has_value());
  import(*masters);

  const TallyImportSummary first = import(*day_book);
  // Of 13 vouchers 8 are posted. The 3 counted as cancelled are one cancelled, one optional and
  // one post-dated, and the 2 unsupported ones are the Tax Invoice and the Payroll voucher.
  EXPECT_EQ(counts(first), "created 8, skipped 5, cancelled 3, unsupported 2, failed 0, already 0, no bills 0, no bank 2");
  EXPECT_EQ(first.warnings,
            (std::vector<std::string>{
                "Voucher 'TI/1' (Tax Invoice) preserved, not posted: unsupported voucher type",
                "Voucher '2' preserved, not posted: cancelled in source Tally data",
                "Voucher '2' preserved, not posted: optional (memorandum) voucher in source Tally data",
                "Voucher '1' (Payroll) preserved, not posted: unsupported voucher type",
                "Voucher '2' preserved, not posted: post-dated in source Tally data",
            }));

  // The inner SELECT sorts by line_order before group_concat joins the rows. The posted vouchers
  // all have different dates, so sorting by date gives one fixed order to compare with.
  const auto posted = company_db().query_all(
      "SELECT v.voucher_type, v.voucher_date, (SELECT group_concat(l.name || ' ' || e.debit_paise || '/' || "
      "e.credit_paise, '; ') FROM (SELECT * FROM voucher_entries WHERE voucher_id = v.id ORDER BY line_order) e "
      "JOIN ledgers l ON l.id = e.ledger_id) FROM vouchers v ORDER BY v.voucher_date",
      {}, [](const db::Row& r) -> Result<PostedVoucher> {
        return PostedVoucher{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2))};
      });
  ASSERT_TRUE(posted.has_value()) << posted.error().debug();
  // Each row balances within itself. The sale's 1120000 is 1000000 plus 60000 for each of the two
  // taxes, and the purchase's 2360000 is 2000000 plus twice 180000.
  const std::vector<std::tuple<std::string, std::string, std::string>> expected{
      {"SALES", "2024-04-05",
       "Mehta & Sons 1120000/0; Output CGST 0/60000; Output SGST 0/60000; Sales 0/1000000"},
      {"RECEIPT", "2024-04-10", "Mehta & Sons 0/1120000; HDFC Bank 1120000/0"},
      {"PAYMENT", "2024-04-15", "Gupta Suppliers 2220000/0; HDFC Bank 0/2220000"},
      {"PURCHASE", "2024-04-20",
       "Gupta Suppliers 0/2360000; Input CGST 180000/0; Input SGST 180000/0; Purchase 2000000/0"},
      {"JOURNAL", "2024-04-30", "Office Rent 1500000/0; Gupta Suppliers 0/1500000"},
      {"CONTRA", "2024-05-02", "Cash 500000/0; HDFC Bank 0/500000"},
      {"CREDIT_NOTE", "2024-05-06", "Mehta & Sons 0/112000; Sales 100000/0; Output CGST 6000/0; Output SGST 6000/0"},
      {"DEBIT_NOTE", "2024-05-08", "Gupta Suppliers 236000/0; Purchase 0/200000; Input CGST 0/18000; Input SGST 0/18000"},
  };
  // This has to stop the test on a mismatch, since the loop below indexes the posted rows by the
  // length of the expected list.
  ASSERT_EQ(posted->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& [type, date, entries] = expected[i];
    EXPECT_EQ((*posted)[i].type, type) << i;
    EXPECT_EQ((*posted)[i].date, date) << i;
    EXPECT_EQ((*posted)[i].entries, entries) << type;
  }
  // The sum of the eight debit sides: 1120000 + 1120000 + 2220000 + 2360000 + 1500000 + 500000 +
  // 112000 + 236000. The credits must reach the same figure.
  EXPECT_EQ(count("SELECT SUM(debit_paise) FROM voucher_entries"), 9168000);
  EXPECT_EQ(count("SELECT SUM(credit_paise) FROM voucher_entries"), 9168000);
  // Was: the file's bill rows were not imported; the receipt went on
  // account and the payment left the supplier's opening open. Now the sale's
  // and the purchase's New Ref rows name their bills (the purchase's by the
  // supplier's number), the receipt settles the sale's bill "1" and the
  // payment's "Opening" (a name no voucher gave) the supplier's opening.
  EXPECT_EQ(text("SELECT group_concat(r, '; ') FROM (SELECT v.voucher_type || ' ' || l.name || ' ' || "
                 "b.reference_type || ' ' || b.bill_reference || ' ' || IFNULL(t.bill_reference, '-') || ' ' || "
                 "b.amount_paise AS r FROM bill_allocations b JOIN vouchers v ON v.id = b.source_voucher_id "
                 "JOIN ledgers l ON l.id = b.party_ledger_id LEFT JOIN bill_allocations t ON t.id = b.against_bill_id "
                 "ORDER BY v.voucher_date)"),
            "SALES Mehta & Sons NEW_REF 1 - 1120000; RECEIPT Mehta & Sons AGAINST_REF 1 1 1120000; "
            "PAYMENT Gupta Suppliers AGAINST_REF Opening Balance - 2220000; "
            "PURCHASE Gupta Suppliers NEW_REF GS/101 - 2360000");
  // The sale's stock line is posted; the purchase's line sits where the
  // reader does not look, so it posts its entries alone.
  EXPECT_EQ(text("SELECT group_concat(v.voucher_type || ' ' || m.quantity_scaled) FROM inventory_movements m "
                 "JOIN vouchers v ON v.id = m.voucher_id"),
            "SALES 20000");
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_inventory_lines"), 1);
  // The journal without a number was numbered here and is known by its key.
  EXPECT_EQ(count("SELECT COUNT(*) FROM imported_voucher_keys"), 8);
  EXPECT_EQ(text("SELECT v.voucher_type FROM imported_voucher_keys k JOIN vouchers v ON v.id = k.voucher_id "
                 "WHERE k.external_id = '5a1f0c2e-0d4b-4a61-9a0e-3c55b7d1e901-00001007'"),
            "JOURNAL");

  const int64_t rows = posting_rows();
  const TallyImportSummary second = import(*day_book);
  // The 8 posted before are now already imported and the other 5 are turned away as before, which
  // makes 13. Missing bank allocations fall from 2 to 0, because a voucher skipped as a repeat is
  // not counted for them.
  EXPECT_EQ(counts(second),
            "created 0, skipped 13, cancelled 3, unsupported 2, failed 0, already 8, no bills 0, no bank 0");
  EXPECT_EQ(second.warnings.at(0), "Voucher '1' (SALES) already imported \u2014 skipping to avoid a duplicate");
  // The journal has no number in the file, so the warning shows an empty one and not the number
  // given to it here. Its GUID is what identifies it.
  EXPECT_EQ(second.warnings.at(6), "Voucher '' (JOURNAL) already imported \u2014 skipping to avoid a duplicate");
  EXPECT_EQ(posting_rows(), rows);
}

TEST_F(TallyVoucherImport, AVoucherWithNeitherNumberNorGuidIsPostedEachTimeAndSaysSo) {
  // The number is a single space, which cannot serve to recognise the voucher; its GUID does that
  // on the second pass.
  TallyVoucher keyed = voucher(VoucherType::Journal, " ", "2024-07-01", {dr("Ravi", 700), cr("Sales", 700)});
  keyed.guid = "G-7";
  const TallyVoucher bare = voucher(VoucherType::Journal, "", "2024-07-02", {dr("Ravi", 800), cr("Sales", 800)});
  const std::string warning =
      "Voucher dated 2024-07-02 (JOURNAL) has neither a number nor a GUID in the file \u2014 importing the file again "
      "would post it again";
  // The first pass posts both vouchers. The second finds the key of the first one and posts the
  // bare one again, so the warning about it comes last both times.
  for (int run = 0; run < 2; ++run) {
    const TallyImportSummary s = import({keyed, bare});
    EXPECT_EQ(s.vouchers_created, run == 0 ? 2 : 1);
    EXPECT_EQ(s.vouchers_already_imported, run == 0 ? 0 : 1);
    EXPECT_EQ(s.warnings.back(), warning);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_date = '2024-07-02'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_date = '2024-07-01'"), 1);
}

// The number the engine gives a voucher without one is taken in this run:
// a later voucher of the file with that number repeats it, it was not
// imported before.
TEST_F(TallyVoucherImport, ANumberTheEngineGaveInThisRunCountsAsUsedInIt) {
  // Works out the first journal number of the year with the engine's own functions, so the test
  // does not depend on how numbers look. Sequence 1 is right because the books hold no journal
  // yet.
  const auto given = format_voucher_number(voucher_number_prefix("JOURNAL"), kYear.years.front().start, 1);
  ASSERT_TRUE(given.has_value());
  const TallyImportSummary s =
      import({voucher(VoucherType::Journal, "", "2024-07-01", {dr("Ravi", 700), cr("Sales", 700)}),
              voucher(VoucherType::Journal, *given, "2024-07-02", {dr("Ravi", 800), cr("Sales", 800)})});
  // The second voucher counts as failed and not as already imported. By then its number is in the
  // books, but this same run put it there, and calling it already imported would hide that a
  // different voucher was left out.
  EXPECT_EQ(counts(s), "created 1, skipped 1, cancelled 0, unsupported 0, failed 1, already 0, no bills 0, no bank 0");
  EXPECT_EQ(s.warnings.back(), "Voucher '" + *given +
                                   "' (JOURNAL) skipped: another voucher earlier in this same import already used "
                                   "this voucher number \u2014 cannot store two distinct vouchers under the same "
                                   "number");
}

// A key must not outlive its voucher. If it stayed behind after the deletion, the next import
// would take the voucher for a repeat and it could not be brought back from the file.
TEST_F(TallyVoucherImport, ADeletedVoucherTakesItsKeyAndIsImportedAgain) {
  TallyVoucher v = voucher(VoucherType::Journal, "J-5", "2024-07-01", {dr("Ravi", 700), cr("Sales", 700)});
  v.guid = "G-5";
  import({v});
  const std::string id = voucher_of_number("JOURNAL", "J-5");
  EXPECT_EQ(text("SELECT voucher_id FROM imported_voucher_keys WHERE source = 'TALLY' AND external_id = 'G-5'"), id);
  exec("DELETE FROM vouchers WHERE id = ?1", {id});
  EXPECT_EQ(count("SELECT COUNT(*) FROM imported_voucher_keys"), 0);
  EXPECT_EQ(import({v}).vouchers_created, 1);
}

// ---- failures ----

TEST_F(TallyVoucherImport, AFailureInsideThePostingLeavesNothingOfThatVoucher) {
  // Each case pairs a voucher with a trigger that refuses one of the inserts its posting makes.
  // RAISE(ABORT) undoes just the failing statement and leaves the transaction open, so whatever
  // was written before it has to be undone by the import itself.
  struct Case {
    const char* what;
    const char* trigger;
    TallyVoucher v;
  };
  // A journal makes no bill row, so its posting gets as far as the key. The amount 777 marks the
  // vouchers meant to fail in the other two cases; the sale of 10000 that follows does not set off
  // any of the triggers.
  TallyVoucher keyed = voucher(VoucherType::Journal, "J-1", "2024-07-01", {dr("Ravi", 777), cr("Sales", 777)});
  keyed.guid = "G-1";
  const std::vector<Case> cases{
      {"the bill",
       "CREATE TRIGGER refuse BEFORE INSERT ON bill_allocations WHEN NEW.amount_paise = 777 "
       "BEGIN SELECT RAISE(ABORT, 'full'); END",
       voucher(VoucherType::Sales, "S-1", "2024-07-01", {dr("Ravi", 777), cr("Sales", 777)})},
      {"the allocation",
       "CREATE TRIGGER refuse BEFORE INSERT ON bill_allocations WHEN NEW.amount_paise = 777 "
       "BEGIN SELECT RAISE(ABORT, 'full'); END",
       voucher(VoucherType::Receipt, "R-1", "2024-07-01", {dr("Cash", 777), cr("Ravi", 777)})},
      {"the key",
       "CREATE TRIGGER refuse BEFORE INSERT ON imported_voucher_keys WHEN NEW.external_id = 'G-1' "
       "BEGIN SELECT RAISE(ABORT, 'full'); END",
       keyed},
  };
  int next = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one company, so the good sale needs a new number each time or it would be
    // skipped as a repeat of the last case's.
    const std::string ok_number = "OK-" + std::to_string(++next);
    const int64_t before = posting_rows();
    exec(c.trigger);
    // The failing voucher comes first, so the sale after it shows that the run goes on and that
    // undoing the one does not touch the other.
    const TallyImportSummary s = import({c.v, sale(ok_number)});
    // All the triggers share one name, so each must be dropped before the next case creates its
    // own.
    exec("DROP TRIGGER refuse");
    EXPECT_EQ(counts(s), "created 1, skipped 1, cancelled 0, unsupported 0, failed 1, already 0, no bills 0, no bank 0");
    EXPECT_EQ(s.warnings, (std::vector<std::string>{"Voucher '" + c.v.voucher_number +
                                                    "' skipped: Something went wrong while accessing your data. "
                                                    "Please try again."}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_number = ?1", {c.v.voucher_number}), 0);
    // Only the voucher after it: its row, two entries, its bill, its audit row.
    EXPECT_EQ(posting_rows() - before, 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_number = ?1", {ok_number}), 1);
  }
}

TEST_F(TallyVoucherImport, FailingLookupsRefuseTheVoucherOrEndTheStage) {
  // The number cannot be looked up: the voucher is refused, never posted as
  // new.
  exec("ALTER TABLE vouchers RENAME COLUMN voucher_number TO number_gone");
  const TallyImportSummary refused = import({sale("S-1")});
  // The column gets its name back before the checks, because the later queries and imports need
  // it.
  exec("ALTER TABLE vouchers RENAME COLUMN number_gone TO voucher_number");
  EXPECT_EQ(counts(refused),
            "created 0, skipped 1, cancelled 0, unsupported 0, failed 1, already 0, no bills 0, no bank 0");
  EXPECT_EQ(refused.warnings, (std::vector<std::string>{std::string("Voucher 'S-1' skipped: ") + kDbText}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);

  // The system godown cannot be read: the stage ends with the error, and
  // the masters of the same file and the vouchers of an earlier import stay.
  // (A new connection reads the system godown as it opens: the kept one is
  // used throughout.)
  import({sale("S-2")});
  auto conn = open_company_db(app.state(), company_id);
  ASSERT_TRUE(conn.has_value());
  // Here the failure hits something the whole stage depends on, not one voucher, so the result is
  // an error and no summary with a skipped voucher.
  ASSERT_TRUE(conn->execute("ALTER TABLE godowns RENAME COLUMN is_system TO system_gone").has_value());
  TallyData data;
  // The new ledger travels in the same file as the voucher, to show that masters are kept when the
  // voucher stage after them fails.
  data.ledgers = {{.name = "Fresh", .parent = "Sundry Debtors"}};
  data.vouchers = {sale("S-3")};
  const auto ended = execute_tally_import(*conn, company_id, data, "SKIP", {}, kYear);
  // Restored before the result is checked: the ASSERT below leaves the test when it fails, and the
  // column would then stay renamed.
  ASSERT_TRUE(conn->execute("ALTER TABLE godowns RENAME COLUMN system_gone TO is_system").has_value());
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error().message(), kDbText);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE name = 'Fresh'"), 1);
  // S-3 is absent and S-2 from the earlier import is untouched, so the error took nothing with it.
  EXPECT_EQ(text("SELECT group_concat(voucher_number) FROM vouchers"), "S-2");
}

// ---- progress ----

TEST_F(TallyVoucherImport, ProgressForSixtyVouchers) {
  TallyData data;
  // Sixty is not a multiple of 25, so the last record, 60/60, has to come from the end of the
  // stage and not from the regular step.
  for (int i = 1; i <= 60; ++i) data.vouchers.push_back(sale("S-" + std::to_string(i)));
  std::vector<std::string> seen;
  const TallyImportSummary s = import(data, [&](std::string_view stage, int64_t done, int64_t total,
                                                const TallyImportSummary& so_far) {
    if (stage == "VOUCHERS")
      seen.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + std::to_string(so_far.vouchers_created));
  });
  EXPECT_EQ(s.vouchers_created, 60);
  // The record for 0 comes twice, once at the start of the stage and once as the first regular
  // step, which is also why 1200 vouchers give 50 records. In each record the created count equals
  // the number done, so progress does not run ahead of the posting.
  EXPECT_EQ(seen, (std::vector<std::string>{"0/60 0", "0/60 0", "25/60 25", "50/60 50", "60/60 60"}));
}

}  // namespace
}  // namespace korva::testing
