// Matching of supplier (2B) records against the purchase books: the rules
// as one table over the pure matcher, then through the dispatcher the book
// side (dates, status, debit notes, suppliers without GSTIN), the write-back,
// the listing with its reasons and the summary.
#include "reports/itc_matching.h"

#include <gtest/gtest.h>

#include <limits>

#include "reports/itc_fixture.h"

namespace korva::testing {
namespace {

// Fields are filled by position and the last four are all Money, so two amounts swapped here would
// still compile. Figures are whole paise; the GSTIN and reference are optional because a purchase
// may lack either.
ItcBookDocument book(const std::string& voucher, std::optional<std::string> gstin, std::optional<std::string> reference,
                     const std::string& date, BookFigures f) {
  return {voucher, std::move(gstin), std::move(reference), date, Money(f.taxable), Money(f.cgst), Money(f.sgst),
          Money(f.igst)};
}

// The supplier's side of a pair, in the same order of amounts as book(). GSTIN and number are
// plain strings here, since the cases give each record both.
ItcMatchRow row(const std::string& id, const std::string& gstin, const std::string& number, const std::string& date,
                BookFigures f) {
  return {id, gstin, number, date, Money(f.taxable), Money(f.cgst), Money(f.sgst), Money(f.igst)};
}

// No database is involved: each case hands the matcher a list of books, a list of records and a
// tolerance. Most cases change one thing from the first, so a failing name points at one rule. The
// order shown is: a voucher already taken gives DUPLICATE before amounts are compared, then value,
// then date; a normalised number is accepted only when amounts and date agree too.
TEST(ItcMatching, RulesDecideInTheirOrder) {
  const std::string g = "27AAACR5055K1Z5";
  const std::string d = "2026-06-01";
  const BookFigures f{100000, 9000, 9000, 0};
  // One paisa is the smallest possible difference, so it shows exactly where a tolerance of 0 ends
  // and a tolerance of 1 begins.
  const BookFigures cgst_plus_one{100000, 9001, 9000, 0};
  // For the overflow case: the largest value minus the smallest is 2^64 - 1, which wraps to -1 in
  // 64 bits. A matcher that subtracted plainly could take that for a difference of 1 and call the
  // pair exact.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  using Books = std::vector<ItcBookDocument>;
  using Rows = std::vector<ItcMatchRow>;
  // The voucher is set for mismatches and duplicates as well as for matches; in these cases it is
  // empty only with MISSING_IN_BOOKS.
  struct Expect {
    std::string status;
    std::optional<std::string> voucher;
  };
  struct Case {
    const char* name;
    // Order matters: when two books share a number, the earlier one decides, even if the later one
    // agrees in every figure.
    Books books;
    Rows rows;
    // In paise, and inclusive: 9001 against 9000 passes at 1 and fails at 0. At -1 even a
    // difference of 0 is too large, so nothing can match.
    int64_t tolerance;
    // One entry for each record, in the order of rows.
    std::vector<Expect> expected;
  } cases[] = {
      {"all equal", Books{book("v1", g, "INV-1", d, f)}, Rows{row("r", g, "INV-1", d, f)}, 0, {{"EXACT_MATCH", "v1"}}},
      {"one paisa off, tolerance 0", Books{book("v1", g, "INV-1", d, f)}, Rows{row("r", g, "INV-1", d, cgst_plus_one)},
       0, {{"VALUE_MISMATCH", "v1"}}},
      {"one paisa off, tolerance 1", Books{book("v1", g, "INV-1", d, f)}, Rows{row("r", g, "INV-1", d, cgst_plus_one)},
       1, {{"EXACT_MATCH", "v1"}}},
      {"tolerance 1, another date", Books{book("v1", g, "INV-1", d, f)},
       Rows{row("r", g, "INV-1", "2026-06-02", cgst_plus_one)}, 1, {{"DATE_MISMATCH", "v1"}}},
      {"value is looked at before the date", Books{book("v1", g, "INV-1", d, f)},
       Rows{row("r", g, "INV-1", "2026-06-02", cgst_plus_one)}, 0, {{"VALUE_MISMATCH", "v1"}}},
      {"negative tolerance: equal amounts mismatch", Books{book("v1", g, "INV-1", d, f)},
       Rows{row("r", g, "INV-1", d, f)}, -1, {{"VALUE_MISMATCH", "v1"}}},
      {"negative tolerance: no probable match", Books{book("v1", g, "inv-001", d, f)},
       Rows{row("r", g, "INV/001", d, f)}, -1, {{"MISSING_IN_BOOKS", std::nullopt}}},
      {"numbers trimmed and case-blind", Books{book("v1", g, "  INV-001 ", d, f)}, Rows{row("r", g, "inv-001", d, f)},
       0, {{"EXACT_MATCH", "v1"}}},
      {"book GSTIN trimmed and case-blind", Books{book("v1", " 27aaacr5055k1z5 ", "INV-1", d, f)},
       Rows{row("r", g, "INV-1", d, f)}, 0, {{"EXACT_MATCH", "v1"}}},
      {"normalised number", Books{book("v1", g, "inv-001", d, f)}, Rows{row("r", g, "INV/001", d, f)}, 0,
       {{"PROBABLE_MATCH", "v1"}}},
      {"normalised number, another date", Books{book("v1", g, "inv-001", d, f)},
       Rows{row("r", g, "INV/001", "2026-06-02", f)}, 0, {{"MISSING_IN_BOOKS", std::nullopt}}},
      {"the first normalised row alone decides",
       Books{book("v1", g, "INV.001", d, cgst_plus_one), book("v2", g, "INV_001", d, f)},
       Rows{row("r", g, "INV/001", d, f)}, 0, {{"MISSING_IN_BOOKS", std::nullopt}}},
      {"the first equal row decides", Books{book("v1", g, "INV-1", d, cgst_plus_one), book("v2", g, "INV-1", d, f)},
       Rows{row("r", g, "INV-1", d, f)}, 0, {{"VALUE_MISMATCH", "v1"}}},
      {"a number without letters or digits matches only as written", Books{book("v1", g, "-", d, f)},
       Rows{row("r", g, "---", d, f)}, 0, {{"MISSING_IN_BOOKS", std::nullopt}}},
      {"another supplier", Books{book("v1", "29AABCT1332L1ZV", "INV-1", d, f)}, Rows{row("r", g, "INV-1", d, f)}, 0,
       {{"MISSING_IN_BOOKS", std::nullopt}}},
      {"a supplier without GSTIN is never matched", Books{book("v1", std::nullopt, "INV-1", d, f)},
       Rows{row("r", g, "INV-1", d, f)}, 0, {{"MISSING_IN_BOOKS", std::nullopt}}},
      {"later records on one voucher are duplicates", Books{book("v1", g, "INV1", d, f)},
       Rows{row("a", g, "INV1", d, f), row("b", g, "inv1", d, cgst_plus_one), row("c", g, "INV/1", d, f)}, 0,
       {{"EXACT_MATCH", "v1"}, {"DUPLICATE", "v1"}, {"DUPLICATE", "v1"}}},
      {"differences beyond 64 bits", Books{book("v1", g, "INV-1", d, {kMax, 0, 0, 0})},
       Rows{row("r", g, "INV-1", d, {std::numeric_limits<int64_t>::min(), 0, 0, 0})}, kMax,
       {{"VALUE_MISMATCH", "v1"}}},
  };
  for (const Case& c : cases) {
    const auto outcomes = match_itc_records(c.books, c.rows, c.tolerance);
    // This must stop the test rather than just report, because the loop below uses the same index
    // into the expected list.
    ASSERT_EQ(outcomes.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < outcomes.size(); ++i) {
      // Outcomes come back in the order of the records given, which is what lets the expectations
      // be listed by position.
      EXPECT_EQ(outcomes[i].record_id, c.rows[i].id) << c.name;
      EXPECT_EQ(outcomes[i].status, c.expected[i].status) << c.name << " #" << i;
      EXPECT_EQ(outcomes[i].voucher_id, c.expected[i].voucher) << c.name << " #" << i;
    }
  }
}

TEST(ItcMatching, NormalisedNumbersKeepAsciiLettersAndDigitsOnly) {
  // The space, slash, hyphen, accented letter and Arabic-Indic digit all go, while the zeros stay:
  // INV-001 and INV-1 therefore remain different numbers.
  EXPECT_EQ(normalize_invoice_number(" inv/00-1 \u00E9\u0661x"), "inv001x");
  // Numbers made of punctuation alone would all look alike once normalised, which is why the table
  // has a case keeping "-" and "---" apart.
  EXPECT_EQ(normalize_invoice_number("--"), "");
}

// Adds one supplier with a GSTIN to the shared books. The two helpers find a record by invoice
// number alone, so a test should give each record it asks about its own number.
class ItcReconcile : public ItcBooks {
 protected:
  void SetUp() override {
    ItcBooks::SetUp();
    acme = supplier("Acme Supplies", kGstin);
  }
  // The fallback is not a status the matcher gives, so a record that was never imported fails the
  // comparison with a readable value.
  std::string status_of(const std::string& number) {
    return text("SELECT match_status FROM itc_reconciliation_records WHERE invoice_number = ?1", {number})
        .value_or("none");
  }
  // An empty result does not say why there is no voucher, so the tests check the status beside it.
  std::optional<std::string> voucher_of(const std::string& number) {
    return text("SELECT matched_voucher_id FROM itc_reconciliation_records WHERE invoice_number = ?1", {number});
  }
  std::string acme;
};

TEST_F(ItcReconcile, BookSideCountsPostedPurchasesAndDebitNotesOfThePeriod) {
  // The last day of the financial year is still inside the range, and P2, dated one day later, is
  // outside it.
  const std::string in_range = purchase("P1", "2027-03-31", "INV-1", acme, {100000, 9000, 9000, 0});
  purchase("P2", "2027-04-01", "INV-2", acme, {100000, 9000, 9000, 0});
  // The draft and the cancelled purchase agree with their records in every figure and date, so
  // their status alone must keep them out.
  purchase("P3", "2026-06-01", "INV-3", acme, {100000, 9000, 9000, 0}, "DRAFT");
  purchase("P4", "2026-06-01", "INV-4", acme, {100000, 9000, 9000, 0}, "CANCELLED");
  const std::string note = document("DEBIT_NOTE", "D1", "2026-06-01", "CN-1", acme, {5000, 450, 450, 0});
  const std::string bare = supplier("No Gstin Co", std::nullopt);
  purchase("P5", "2026-06-01", "INV-5", bare, {100000, 0, 0, 18000});
  // Imported amounts are text in rupees and the books hold paise: "1000" is 100000 and "4.50" is
  // 450. Each record repeats its voucher's figures, so a missing match can't be blamed on the
  // amounts.
  import_json(json::array({record(kGstin, "INV-1", "2027-03-31", "1000", "90", "90"),
                           record(kGstin, "INV-2", "2027-04-01", "1000", "90", "90"),
                           record(kGstin, "INV-3", "2026-06-01", "1000", "90", "90"),
                           record(kGstin, "INV-4", "2026-06-01", "1000", "90", "90"),
                           record(kGstin, "CN-1", "2026-06-01", "50", "4.50", "4.50"),
                           record(kOtherGstin, "INV-5", "2026-06-01", "1000", "0", "0", "180")}));
  reconcile();
  EXPECT_EQ(status_of("INV-1"), "EXACT_MATCH");
  EXPECT_EQ(voucher_of("INV-1"), in_range);
  for (const char* missing : {"INV-2", "INV-3", "INV-4", "INV-5"}) {
    EXPECT_EQ(status_of(missing), "MISSING_IN_BOOKS") << missing;
    EXPECT_EQ(voucher_of(missing), std::nullopt) << missing;
  }
  // A debit note's figures are its credits: it used to read as all zero and
  // mismatch every supplier credit note.
  EXPECT_EQ(status_of("CN-1"), "EXACT_MATCH");
  EXPECT_EQ(voucher_of("CN-1"), note);
}

// One record goes through three runs with different outcomes, to show that a run replaces the
// earlier result instead of adding to it.
TEST_F(ItcReconcile, EveryRunRewritesStatusesAndKeepsTheReviewState) {
  const std::string v = purchase("P1", "2026-06-01", "INV-1", acme, {100000, 9000, 9000, 0});
  // SGST is Rs.91 against Rs.90 in the books, a difference of 100 paise.
  import_json(json::array({record(kGstin, "INV-1", "2026-06-01", "1000", "90", "91")}));
  const std::string id = record_id("INV-1");
  // The review marks are set before the first run, so each of the three runs has a chance to lose
  // them.
  ok("mark_itc_record_reviewed", {{"recordId", id}, {"reviewed", true}});
  ok("ignore_itc_record", {{"recordId", id}, {"reason", "supplier to amend"}});
  reconcile("062026", 0);
  EXPECT_EQ(status_of("INV-1"), "VALUE_MISMATCH");
  // The tolerance equals the difference exactly, so this also checks that the limit itself is
  // accepted.
  reconcile("062026", 100);
  EXPECT_EQ(status_of("INV-1"), "EXACT_MATCH");
  // Dates that select no voucher clear the match.
  ok("reconcile_itc", {{"sourcePeriod", "062026"}, {"fromDate", "2025-04-01"}, {"toDate", "2026-03-31"}});
  EXPECT_EQ(status_of("INV-1"), "MISSING_IN_BOOKS");
  EXPECT_EQ(voucher_of("INV-1"), std::nullopt);
  // No WHERE is needed, as the table holds a single record; the 1 is its reviewed flag, not a
  // number of rows.
  EXPECT_EQ(count("SELECT reviewed FROM itc_reconciliation_records"), 1);
  EXPECT_EQ(text("SELECT ignored_reason FROM itc_reconciliation_records"), "supplier to amend");
  (void)v;
}

TEST_F(ItcReconcile, ToleranceIsAnIntegerOrAbsent) {
  import_json(json::array({record(kGstin, "INV-1", "2026-06-01", "1000")}));
  json args = reconcile_args();
  // An explicit null is accepted like an absent argument, while a fraction is refused with an
  // error that names the argument and the command.
  args["tolerancePaise"] = nullptr;
  EXPECT_TRUE(ok("reconcile_itc", args).is_null());
  args["tolerancePaise"] = 1.5;
  EXPECT_TRUE(err("reconcile_itc", args).starts_with("invalid args `tolerancePaise` for command `reconcile_itc`: "));
  // A period without records is not an error: the run has nothing to do and succeeds.
  EXPECT_TRUE(ok("reconcile_itc", reconcile_args("never imported")).is_null());
}

// A matching run used to write its outcomes one by one, so a failure
// part-way left some records re-matched and the rest stale.
TEST_F(ItcReconcile, AFailureAtAnyRecordLeavesEveryStatusAsItWas) {
  for (int i = 1; i <= 3; ++i)
    purchase("P" + std::to_string(i), "2026-06-01", "INV-" + std::to_string(i), acme, {100000, 9000, 9000, 0});
  // All three records would turn into exact matches, so a single update left behind by a failed
  // run changes the table's text.
  import_json(json::array({record(kGstin, "INV-1", "2026-06-01", "1000", "90", "90"),
                           record(kGstin, "INV-2", "2026-06-01", "1000", "90", "90"),
                           record(kGstin, "INV-3", "2026-06-01", "1000", "90", "90")}));
  const std::string before = table_text();
  for (int n = 1; n <= 3; ++n) {
    // The trigger refuses the update of one chosen record. Moving it from the first to the third
    // covers a failure before, between and after the writes to the others.
    exec("CREATE TRIGGER inject BEFORE UPDATE ON itc_reconciliation_records WHEN NEW.invoice_number = 'INV-" +
         std::to_string(n) + "' BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_EQ(err("reconcile_itc", reconcile_args()), kDbText) << n;
    // The next round creates a trigger of the same name, which would fail if this one were still
    // there.
    exec("DROP TRIGGER inject");
    EXPECT_EQ(table_text(), before) << n;
  }
}

TEST_F(ItcReconcile, ListingGivesEveryKeyAndTheReasons) {
  const std::string v1 = purchase("P1", "2026-06-01", "INV-1", acme, {100000, 9000, 9000, 0});
  const std::string v2 = purchase("P2", "2026-06-01", "INV-2", acme, {100000, 9000, 9000, 0});
  supplier("Lower Case Co", "29aabct1332l1zv");
  // One record for each outcome: CGST off by a rupee, date off by a day, no such invoice, a GSTIN
  // the books hold only in another case, and a second missing invoice of the first supplier. Their
  // dates rise in the order the list is checked.
  import_json(json::array({record(kGstin, "INV-1", "2026-06-01", "1000", "91", "90"),
                           record(kGstin, "INV-2", "2026-06-02", "1000", "90", "90"),
                           record(kGstin, "INV-9", "2026-06-03", "1"),
                           record(kOtherGstin, "X-1", "2026-06-04", "1"),
                           record(kGstin, "INV-8", "2026-06-05", "1")}));
  reconcile();
  Reply reply = app.call("list_itc_records", with_company({{"sourcePeriod", "062026"}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  // The ordered type keeps keys as the reply wrote them; plain json would sort them and hide a
  // change of order.
  const auto list = nlohmann::ordered_json::parse(reply.body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : list.at(0).items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "supplier_gstin", "invoice_number", "invoice_date",
                                            "taxable_value_paise", "igst_paise", "cgst_paise", "sgst_paise",
                                            "cess_paise", "document_type", "source_period", "match_status",
                                            "matched_voucher_id", "linked_voucher_id", "reviewed", "review_note",
                                            "ignored_reason", "missing_reason", "mismatch_reason"}));
  // The checks below index the list directly, so a shorter one must end the test here.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0]["match_status"], "VALUE_MISMATCH");
  EXPECT_EQ(list[0]["mismatch_reason"], "CGST differs: book Rs.90.00 vs 2B Rs.91.00");
  EXPECT_TRUE(list[0]["missing_reason"].is_null());
  EXPECT_EQ(list[1]["match_status"], "DATE_MISMATCH");
  EXPECT_EQ(list[1]["mismatch_reason"], "Invoice date differs: book 2026-06-01 vs 2B 2026-06-02");
  EXPECT_EQ(list[2]["missing_reason"],
            "A party ledger with this GSTIN exists, but no matching Purchase/Debit Note was found for this "
            "period/invoice.");
  EXPECT_TRUE(list[2]["mismatch_reason"].is_null());
  // The ledger holds this GSTIN in lower case: exact text decides.
  EXPECT_EQ(list[3]["missing_reason"],
            "Book supplier GSTIN missing \u2014 no party ledger in this company has this GSTIN recorded. Update the "
            "supplier's GSTIN in Parties, then re-run matching.");
  // The list is written as its records are read, each supplier's GSTIN
  // looked up once: a later record of the same supplier keeps its reason.
  EXPECT_EQ(list[4]["missing_reason"], list[2]["missing_reason"]);
  // The reasons follow the books as they are now, until matching runs again.
  exec("UPDATE vouchers SET voucher_date = '2026-06-02' WHERE id = ?1", {v2});
  // The voucher's date now equals the record's, so there is no difference left to describe, though
  // matching has not run again.
  EXPECT_TRUE(records()[1]["mismatch_reason"].is_null());
  (void)v1;
}

TEST_F(ItcReconcile, SummaryCountsEachVoucherOnce) {
  // A purchase credited to the party and to Round Off has two party-side
  // entries; its tax used to be counted, and the voucher listed, twice.
  const std::string twice = purchase("P1", "2026-06-01", "INV-1", acme, {100000, 9000, 9000, 0});
  add_entry(twice, ledger_id("Round Off"), 0, 50, std::nullopt, 9);
  const std::string matched = purchase("P2", "2026-06-02", "INV-2", acme, {50000, 0, 0, 9000});
  // A purchase without tax adds nothing to the book total and is not listed as missing from 2B,
  // although no record matches it.
  purchase("P3", "2026-06-03", "INV-3", acme, {10000, 0, 0, 0});
  const std::string note = document("DEBIT_NOTE", "D1", "2026-06-04", "CN-1", acme, {10000, 900, 900, 0});
  // In turn: an exact match, a duplicate of it under a normalised number, a debit note whose SGST
  // is 100 paise too high, and a record with no voucher.
  import_json(json::array({record(kGstin, "INV-2", "2026-06-02", "500", "0", "0", "90"),
                           record(kGstin, "INV/2", "2026-06-02", "500", "0", "0", "90"),
                           record(kGstin, "CN-1", "2026-06-04", "100", "9", "10"),
                           record(kGstin, "INV-8", "2026-06-05", "1", "1", "1", "1")}));
  reconcile();
  // The unmatched purchase is linked by hand: a link does not take it off the list.
  ok("link_itc_record_to_voucher", {{"recordId", record_id("INV-8")}, {"voucherId", twice}});
  // The debit note's 1800 is added to the book total, not taken off. The duplicate's 9000 counts
  // in the 2B total but not as matched, nor as a mismatch. The debit note's record mismatches, yet
  // it names the voucher, so the note is not listed as missing from 2B.
  EXPECT_EQ(summary(), (json{{"book_itc_paise", 18000 + 9000 + 1800},
                             {"itc_2b_paise", 9000 + 9000 + 1900 + 300},
                             {"matched_itc_paise", 9000},
                             {"mismatch_count", 1},
                             {"missing_in_books_count", 1},
                             {"missing_in_2b", json::array({twice})}}));
  // The book total does not depend on the period's records: it stays at 28800, and with nothing to
  // match, all three vouchers that carry tax are listed.
  EXPECT_EQ(summary("no such period"), (json{{"book_itc_paise", 28800},
                                             {"itc_2b_paise", 0},
                                             {"matched_itc_paise", 0},
                                             {"mismatch_count", 0},
                                             {"missing_in_books_count", 0},
                                             {"missing_in_2b", json::array({twice, matched, note})}}));
}

}  // namespace
}  // namespace korva::testing
