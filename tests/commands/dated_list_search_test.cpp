// The searches of a bank ledger's statement lines and a period's ITC records
// through their trigram indexes: every searched page walked through the
// dispatcher gives exactly the rows the same LIKE finds on the whole list, in
// the list's order, whatever the search's length; the index follows a row's
// changed texts and date; a search reads the index, never the whole list;
// and the ITC records' reasons read only the page's suppliers' GSTINs.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/gst/itc_record_pages.h"
#include "commands/imports/bank_line_pages.h"
#include "core/text.h"
#include "support/page_walk.h"

namespace korva::testing {
namespace {

struct DatedKind {
  std::string page, table, owner, date, order;
  std::vector<std::string> texts;  // the row's searched texts
  std::string insert;              // ?1 id, ?2 company, ?3 owner, ?4 date, ?5 status, ?6 ?7 the texts, ?8 imported
  std::string statuses[2];
  std::string owner_arg;
};

const std::vector<DatedKind>& kinds() {
  static const std::vector<DatedKind> all = {
      {"list_bank_statement_lines_page", "bank_statement_lines", "bank_ledger_id", "txn_date",
       "txn_date DESC, created_at DESC, id", {"description", "reference"},
       "INSERT INTO bank_statement_lines (id, company_id, bank_ledger_id, txn_date, description, reference,"
       " debit_paise, credit_paise, fingerprint, import_batch_id, status, created_at)"
       " VALUES (?1, ?2, ?3, ?4, ?6, ?7, 100, 0, ?1, 'batch', ?5, ?8)",
       {"UNMATCHED", "CONFIRMED"}, "bankLedgerId"},
      {"list_itc_records_page", "itc_reconciliation_records", "source_period", "invoice_date",
       "invoice_date, invoice_number, supplier_gstin, id", {"invoice_number", "supplier_gstin"},
       "INSERT INTO itc_reconciliation_records (id, company_id, source_period, invoice_date, match_status,"
       " invoice_number, supplier_gstin, taxable_value_paise, imported_at)"
       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 100000, ?8)",
       {"MISSING_IN_BOOKS", "EXACT_MATCH"}, "sourcePeriod"},
  };
  return all;
}

class DatedSearch : public PageWalkTest {
 protected:
  // Forty rows of the owner over six dates, several on each (of two imports),
  // and twelve of another owner on the same dates with the same texts. The
  // texts hold capitals, `%` and `_`; a few are of one or two characters,
  // hold characters outside ASCII or are none; two rows have a date the index
  // cannot order by. Then some rows' texts and one row's date are changed
  // after they were written.
  std::string plant(const DatedKind& k) {
    const bool bank = k.table == "bank_statement_lines";
    const std::string owner = bank ? add_ledger("HDFC Current", "Bank Accounts", "NONE") : "052025";
    const std::string other = bank ? add_ledger("SBI Savings", "Bank Accounts", "NONE") : "042025";
    const char* usual[] = {"NEFT ACME %04d", "UTR#%d", "27AAAPL%04dA1Z5", "50%%_OFF-%d", "ab%dcd"};
    const char* unusual[] = {"A7", "x", "\xC3\x9Cn\xC3\xAF-%d"};
    for (int i = 0; i < 52; ++i) {
      std::string date = planted_text("2025-05-%02d", 1 + (i * 7) % 6 * 3);
      if (i == 17) date = "2025-5-7";
      if (i == 29) date = "2025-05-10 ";  // the same row numbers as 2025-05-10
      const std::string imported = planted_text("2025-06-0%dT10:00:00Z", 1 + i % 2);
      std::vector<db::Value> values{new_uuid_v4(), company_id, i < 40 ? owner : other, date,
                                    k.statuses[i % 5 == 2 ? 1 : 0]};
      for (size_t c = 0; c < 2; ++c) {
        if (c == 1 && bank && i % 7 == 3) {
          values.emplace_back();  // a line without a reference
          continue;
        }
        values.emplace_back(planted_text(c == 0 && i % 10 == 9 ? unusual[(i / 10) % 3] : usual[(i + c) % 5], i));
      }
      values.emplace_back(imported);
      exec(k.insert, std::span<const db::Value>(values));
    }
    exec("UPDATE " + k.table + " SET " + k.texts[0] + " = 'CHANGED-' || " + k.texts[0] + " WHERE " + k.texts[0] +
         " LIKE 'UTR%'");
    exec("UPDATE " + k.table + " SET " + k.date + " = '2025-05-30' WHERE " + k.texts[0] + " LIKE 'ab1%'");
    return owner;
  }

  // The rows of the owner the search's LIKE finds on the whole list, in its order.
  Ids expected(const DatedKind& k, const std::string& owner, const std::string& search,
               const std::optional<std::string>& status) {
    const std::string pattern = like_contains_pattern(trim_unicode_space(search));
    auto ids = company_db().query_all("SELECT id FROM " + k.table + " WHERE " + k.owner + " = ?3 AND (" +
                                          k.texts[0] + " LIKE ?1 ESCAPE '\\' OR " + k.texts[1] +
                                          " LIKE ?1 ESCAPE '\\') AND (?2 IS NULL OR " +
                                          (k.owner == "source_period" ? "match_status" : "status") +
                                          " = ?2) ORDER BY " + k.order,
                                      {pattern, status ? db::Value(*status) : db::Value(), owner},
                                      [](const db::Row& r) { return r.text(0); });
    EXPECT_TRUE(ids) << ids.error().debug();
    return ids.value_or(Ids{});
  }
};

TEST_F(DatedSearch, EverySearchedPageHoldsWhatTheSameLikeFindsOnTheWholeList) {
  const std::vector<std::string> searches = {
      "neft acme", "NEFT", "changed-utr", "utr1", "27aaapl00", "%", "_", "0%_", "50%_off", "\xC3\xBCn\xC3\xAF",
      "\xC3\x9C",  "A7",   "ab",          "AB",   "7",         "x", "1", "no such text", "zq", " 12 ", "-1",
      "#",         "@"};
  for (const auto& k : kinds()) {
    const std::string owner = plant(k);
    for (const auto& search : searches)
      for (const std::optional<std::string> status : {std::optional<std::string>(), std::optional(k.statuses[1])}) {
        const Ids want = expected(k, owner, search, status);
        json filter = {{"search", search}};
        if (status) filter[k.owner == "source_period" ? "match_status" : "status"] = *status;
        for (int64_t limit : {1, 3, 50})
          EXPECT_EQ(ids_of(walk(k.page, filter, limit, {{k.owner_arg, owner}})), want)
              << k.page << " " << filter.dump() << " limit " << limit;
      }
  }
}

// The statements of a searched page: the owner's dates, the index's
// proposals, the docs it cannot order or show (by their partial index), and
// the page among them, each row looked up by id: no list is walked, and the
// ITC records' reasons look up their suppliers' GSTINs by the ledgers' index.
TEST_F(DatedSearch, ASearchReadsTheIndexNeverTheListOrEveryLedger) {
  const std::string bank = plant(kinds()[0]);
  plant(kinds()[1]);
  const auto conn = company_db();
  const PageRequest first{std::nullopt, 2};
  const struct {
    std::string docs, table;
    std::function<void(std::string)> read;
  } lists[] = {
      {"bank_line_search_docs", "l",
       [&](std::string s) {
         EXPECT_TRUE(list_bank_statement_lines_page(conn, company_id, bank, {.search = s}, first));
       }},
      {"itc_record_search_docs", "r",
       [&](std::string s) { EXPECT_TRUE(list_itc_records_page(conn, company_id, "052025", {.search = s}, first)); }},
  };
  for (const auto& list : lists)
    for (const std::string search : {"27AAAPL", "ab"}) {
      const std::string plan = plans_of(conn, own_statements_run(conn, [&] { list.read(search); }));
      EXPECT_NE(plan.find("VIRTUAL TABLE INDEX"), std::string::npos) << list.docs << "\n" << plan;
      EXPECT_NE(plan.find("idx_" + list.docs + "_unindexed"), std::string::npos) << list.docs << "\n" << plan;
      EXPECT_EQ(plan.find("SCAN " + list.table), std::string::npos) << list.docs << "\n" << plan;
      EXPECT_EQ(plan.find("SCAN ledgers"), std::string::npos) << list.docs << "\n" << plan;
    }
  // One rare character reads the docs holding one through their partial
  // indexes; the ITC records' reasons their suppliers' GSTINs by the index.
  std::vector<std::string> statements;
  for (auto& sql : statements_run(conn, [&] {
         for (const auto& list : lists) list.read("#");
         EXPECT_TRUE(list_itc_records_page(conn, company_id, "052025", {}, first));
       }))
    statements.push_back(std::move(sql));
  const std::string plan = plans_of(conn, statements);
  for (const auto& list : lists) {
    EXPECT_NE(plan.find("idx_" + list.docs + "_marked"), std::string::npos) << list.docs << "\n" << plan;
    EXPECT_EQ(plan.find("SCAN " + list.table + "\n"), std::string::npos) << list.docs << "\n" << plan;
  }
  EXPECT_NE(plan.find("idx_ledgers_gstin"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("SCAN ledgers"), std::string::npos) << plan;
}

// The docs are derived data: the data scan notices ones out of step (here
// texts changed by a writer that went round the triggers) and rebuilds them,
// and the search finds the rows again.
TEST_F(DatedSearch, TheDataScanRebuildsTextsOutOfStepWithTheRows) {
  const DatedKind& lines = kinds()[0];
  const std::string bank = plant(lines);
  const std::vector<std::string> as_planted = scan_issues();
  const auto found = [&](const std::string& search) {
    return ids_of(walk(lines.page, {{"search", search}}, 50, {{"bankLedgerId", bank}}));
  };
  const Ids before = found("NEFT ACME");
  ASSERT_FALSE(before.empty());
  exec("DROP TRIGGER search_bank_line_update");
  exec("UPDATE bank_statement_lines SET description = replace(description, 'NEFT ACME', 'RTGS BETA'),"
       " reference = replace(reference, 'NEFT ACME', 'RTGS BETA')");
  EXPECT_LT(found("RTGS BETA").size(), before.size())
      << "the index holds the old texts only; it finds only the lines read beside it";
  // Each changed line's doc differs both ways, the other ledger's lines too.
  const int64_t changed =
      *company_db().query_i64("SELECT COUNT(*) FROM bank_statement_lines WHERE description LIKE 'RTGS BETA%'"
                              " OR reference LIKE 'RTGS BETA%'");
  expect_scan_adds(as_planted,
                   "Search indexes differed from the records in " + std::to_string(2 * changed) + " rows");
  EXPECT_EQ(found("RTGS BETA"), before);
  EXPECT_EQ(scan_issues(), as_planted);
}

}  // namespace
}  // namespace korva::testing
