// Voucher numbers: the text form, the prefixes, one counter per company, year
// and key, the preview that writes nothing, and the preview command as the
// voucher screens call it.
#include "engine/voucher_numbering.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace korva::testing {
namespace {

// Years print as two digits, the start year and the one after it, each taken modulo 100: 2099
// gives 99 and 2100 gives 00, hence JRN/99-00. The counter is padded with zeros to at least five
// digits, so 12 becomes 00012 and 123456 stays whole.
TEST(VoucherNumberText, PrefixYearsAndCounter) {
  struct Case {
    const char* prefix;
    const char* start;
    int64_t n;
    const char* expected;
  } cases[] = {
      {"SAL", "2024-04-01", 1, "SAL/24-25/00001"},
      {"SAL", "2024-04-01", 7, "SAL/24-25/00007"},
      {"JRN", "2099-04-01", 123456, "JRN/99-00/123456"},
      {"PUR", "2024-04-01", 100000, "PUR/24-25/100000"},
      {"RCT", "2009-04-01", 12, "RCT/09-10/00012"},
      {"VCH", "2024", 3, "VCH/24-25/00003"},  // just a year is enough
      {"SAL", "+024-04-01", 1, "SAL/24-25/00001"},
      // The remainder keeps the sign of a year before 0.
      {"SAL", "-024-04-01", 1, "SAL/-24--23/00001"},
  };
  for (const auto& c : cases) {
    auto number = format_voucher_number(c.prefix, c.start, c.n);
    // A fatal check, because the next line dereferences the result.
    ASSERT_TRUE(number.has_value()) << c.start;
    EXPECT_EQ(*number, c.expected);
  }
  // All of these fail with one message. A signed year passes above, but a leading space, a letter
  // among the digits or fewer than four characters does not.
  for (const char* bad : {"", "24-04-01", "202", "2o24-04-01", "+2o24", " 2024"})
    EXPECT_EQ(format_voucher_number("SAL", bad, 1).error().message(), "Invalid financial year start date") << bad;
}

TEST(VoucherNumberText, EveryTypeHasItsPrefixAndAnythingElseIsVch) {
  // The lookup is case-sensitive: "sales" falls through to VCH just as an unknown or empty type
  // does.
  const std::pair<const char*, const char*> cases[] = {
      {"SALES", "SAL"},         {"PURCHASE", "PUR"},      {"RECEIPT", "RCT"},     {"PAYMENT", "PMT"},
      {"CONTRA", "CTR"},        {"JOURNAL", "JRN"},       {"OPENING", "OPN"},     {"CREDIT_NOTE", "CRN"},
      {"DEBIT_NOTE", "DBN"},    {"RECEIPT_NOTE", "RN"},   {"DELIVERY_NOTE", "DN"}, {"STOCK_JOURNAL", "STJ"},
      {"MANUFACTURING_ENTRY", "MFG"}, {"sales", "VCH"},   {"QUOTATION", "VCH"},   {"", "VCH"}};
  for (const auto& [type, prefix] : cases) EXPECT_EQ(voucher_number_prefix(type), prefix) << type;
}

// The helpers fix the start date at 2024-04-01, so every number reads 24-25 whatever year id is
// given. Here the id serves only as part of the counter's key.
class Numbering : public EngineTest {
 protected:
  // EXPECT rather than ASSERT, since a fatal check cannot be used in a function that returns a
  // value. On failure the empty string also makes the caller's comparison fail.
  std::string next(const std::string& type, const std::string& year = "fy1") {
    auto n = next_voucher_number(conn, company_id, year, type, "2024-04-01");
    EXPECT_TRUE(n.has_value()) << n.error().debug();
    return n.value_or("");
  }
  std::string peek(const std::string& type, const std::string& year = "fy1") {
    auto n = peek_voucher_number(conn, company_id, year, type, "2024-04-01");
    EXPECT_TRUE(n.has_value()) << n.error().debug();
    return n.value_or("");
  }
  // Counts rows for all companies, years and keys, so 0 means that no counter exists at all.
  int64_t sequences() { return count("SELECT COUNT(*) FROM voucher_sequences"); }
};

TEST_F(Numbering, FirstNumberIsOneAndEachSequenceCountsAlone) {
  EXPECT_EQ(next("SALES"), "SAL/24-25/00001");
  // The row holds the last number taken, not the next one to give.
  EXPECT_EQ(count("SELECT last_number FROM voucher_sequences WHERE voucher_type = 'SALES'"), 1);
  EXPECT_EQ(next("SALES"), "SAL/24-25/00002");
  EXPECT_EQ(next("RECEIPT"), "RCT/24-25/00001");
  EXPECT_EQ(next("PAYMENT"), "PMT/24-25/00001");
  // A new year id starts a new counter. The text equals the first SALES number because both calls
  // pass the same start date.
  EXPECT_EQ(next("SALES", "fy2"), "SAL/24-25/00001");
  // Two unknown types share the prefix but not the counter.
  EXPECT_EQ(next("X_ONE"), "VCH/24-25/00001");
  EXPECT_EQ(next("X_TWO"), "VCH/24-25/00001");
}

TEST_F(Numbering, LargeCountersAreWrittenInFull) {
  // Seeding the row makes the next take continue an existing counter: 99999 + 1 needs six digits
  // and is not cut to five.
  exec("INSERT INTO voucher_sequences (company_id, financial_year_id, voucher_type, last_number)"
       " VALUES (?1, 'fy1', 'PURCHASE', 99999)",
       {company_id});
  EXPECT_EQ(next("PURCHASE"), "PUR/24-25/100000");
}

TEST_F(Numbering, PeekCreatesNothingAndMovesOnOnlyAfterATake) {
  EXPECT_EQ(peek("SALES"), "SAL/24-25/00001");
  EXPECT_EQ(peek("SALES"), "SAL/24-25/00001");
  // Two previews have left no row behind, not even one at zero.
  EXPECT_EQ(sequences(), 0);
  next("SALES");
  EXPECT_EQ(peek("SALES"), "SAL/24-25/00002");
  EXPECT_EQ(sequences(), 1);
}

TEST_F(Numbering, ABadStartDateIsRefusedAfterTheIncrement) {
  // Outside a transaction the taken number stands: the caller's rollback is
  // what gives it back.
  auto n = next_voucher_number(conn, company_id, "fy1", "SALES", "24-04-01");
  EXPECT_EQ(n.error().message(), "Invalid financial year start date");
  // The counter moved to 1 although no number was returned, so a later take with a valid date
  // would give 00002 unless the caller rolls back.
  EXPECT_EQ(count("SELECT last_number FROM voucher_sequences WHERE voucher_type = 'SALES'"), 1);
}

TEST_F(Numbering, DocumentSequencesUseTheirOwnKeyAndPrefix) {
  // The prefix comes from the caller here; looking up QUOTATION by type would give VCH.
  auto n = next_document_number(conn, company_id, "fy1", "QUOTATION", "QTN", "2024-04-01");
  EXPECT_EQ(n.value_or(""), "QTN/24-25/00001");
  EXPECT_EQ(next("SALES"), "SAL/24-25/00001");
}

// ---- the preview command ----

TEST_F(Numbering, PeekCommandShowsTheNextNumberAndAdvancesWithPostings) {
  // The command takes no start date, only the id of a stored year, so a made-up key such as fy1
  // would not do.
  const json args = {{"financialYearId", year_id}, {"voucherType", "JOURNAL"}};
  EXPECT_EQ(ok("peek_next_voucher_number", args), "JRN/24-25/00001");
  EXPECT_EQ(sequences(), 0);
  // Posting takes JOURNAL number 1 from the same counter that the command previews, so the next
  // preview shows 2.
  post(journal());
  EXPECT_EQ(ok("peek_next_voucher_number", args), "JRN/24-25/00002");
  // An unknown type is previewed, not refused, and its own counter is still at the start.
  EXPECT_EQ(ok("peek_next_voucher_number", {{"financialYearId", year_id}, {"voucherType", "CUSTOM"}}),
            "VCH/24-25/00001");
}

TEST_F(Numbering, PeekCommandRefusals) {
  const std::string other = app.add_company({.name = "Other", .with_file = true, .owner = owner_id});
  const std::string other_year = new_uuid_v4();
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, created_at)"
           " VALUES (?1, ?2, '2024-04-01', '2025-03-31', ?3)",
           {other_year, other, now_rfc3339()});
  // This year belongs to the current company, so it passes the lookup and fails only when its
  // start date is formatted.
  const std::string odd_year = new_uuid_v4();
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, created_at)"
           " VALUES (?1, ?2, '24-04-01', '25-03-31', ?3)",
           {odd_year, company_id, now_rfc3339()});
  EXPECT_EQ(err("peek_next_voucher_number", {{"financialYearId", "nope"}, {"voucherType", "SALES"}}),
            "Financial year not found");
  // Another company's year gets the same answer as an id that does not exist.
  EXPECT_EQ(err("peek_next_voucher_number", {{"financialYearId", other_year}, {"voucherType", "SALES"}}),
            "Financial year not found");
  EXPECT_EQ(err("peek_next_voucher_number", {{"financialYearId", odd_year}, {"voucherType", "SALES"}}),
            "Invalid financial year start date");
  EXPECT_EQ(err("peek_next_voucher_number", {{"voucherType", "SALES"}}),
            "invalid args `financialYearId` for command `peek_next_voucher_number`: command "
            "peek_next_voucher_number missing required key financialYearId");
  // Logging out comes last because the cases above need a session. The arguments that follow are
  // valid, so the refusal comes from the missing login alone.
  app.log_out();
  EXPECT_EQ(err("peek_next_voucher_number", {{"financialYearId", year_id}, {"voucherType", "SALES"}}),
            "Authentication required.");
}

}  // namespace
}  // namespace korva::testing
