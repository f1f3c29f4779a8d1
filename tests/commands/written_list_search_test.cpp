// The searches of the lists the company writes as it works (e-Invoices,
// e-Way Bills, compliance and notification jobs) through their trigram
// indexes: every searched page walked through the dispatcher gives exactly
// the records the same LIKE finds on the whole list, in the list's order,
// whatever the search's length; the indexes follow a record's changes and its
// voucher's new number; and a search reads the index, never the whole list
// or every voucher.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/compliance/compliance_pages.h"
#include "commands/notifications/notification_job_pages.h"
#include "core/text.h"
#include "support/page_walk.h"

namespace korva::testing {
namespace {

struct WrittenKind {
  std::string page, table, written, voucher, voucher_type;
  std::vector<std::string> texts;  // the record's own searched texts
  std::string insert;              // ?1 id, ?2 company, ?3 voucher, ?4 written, ?5 status, ?6.. the texts
  std::string statuses[2];
};

const std::vector<WrittenKind>& kinds() {
  static const std::vector<WrittenKind> all = {
      {"list_einvoices_page", "e_invoice_records", "created_at", "source_voucher_id", "SALES", {"irn", "ack_no"},
       "INSERT INTO e_invoice_records (id, company_id, source_voucher_id, provider, irn, ack_no, ack_date, status,"
       " is_test, created_at) VALUES (?1, ?2, ?3, 'MOCK_OFFLINE', ?6, ?7, '2025-05-10', ?5, 1, ?4)",
       {"GENERATED", "CANCELLED"}},
      {"list_eway_bills_page", "eway_bill_records", "generated_at", "source_voucher_id", "PURCHASE",
       {"eway_bill_number", "document_number", "vehicle_number"},
       "INSERT INTO eway_bill_records (id, company_id, source_voucher_id, provider, eway_bill_number,"
       " document_number, vehicle_number, generated_at, status, is_test, created_at)"
       " VALUES (?1, ?2, ?3, 'MOCK_OFFLINE', ?6, ?7, ?8, ?4, ?5, 1, ?4)",
       {"GENERATED", "CANCELLED"}},
      {"list_compliance_jobs_page", "compliance_jobs", "created_at", "source_voucher_id", "CREDIT_NOTE", {},
       "INSERT INTO compliance_jobs (id, company_id, source_voucher_id, compliance_type, status, created_at,"
       " updated_at) VALUES (?1, ?2, ?3, 'EINVOICE', ?5, ?4, ?4)",
       {"QUEUED", "FAILED"}},
      {"list_notification_jobs_page", "notification_jobs", "created_at", "voucher_id", "DEBIT_NOTE",
       {"reference_id"},
       "INSERT INTO notification_jobs (id, company_id, event_type, reference_id, voucher_id, channel, recipient,"
       " status, scheduled_at, payload_json, idempotency_key, created_at, updated_at)"
       " VALUES (?1, ?2, 'INVOICE_POSTED', ?6, ?3, 'EMAIL', 'x', ?5, ?4, '{}', ?1, ?4, ?4)",
       {"PENDING", "SENT"}},
  };
  return all;
}

class WrittenSearch : public PageWalkTest {
 protected:
  // Forty records of each list. Eight share each second, six of them the
  // same time (the others in the stored forms "Z" and with a fraction); a
  // few have a time the index cannot order (another form, another offset),
  // which a cursor then carries. The texts hold capitals, `%` and `_`; a few
  // are of one or two characters or hold characters outside ASCII, as do
  // some vouchers' numbers. Then some vouchers are renumbered and some
  // records' texts changed after they were written.
  void plant(const WrittenKind& k) {
    const char* usual[] = {"IRN-%04d-ab", "ACK%d", "MH12AB%04d", "50%%_OFF-%d", "ab%dcd"};
    const char* unusual[] = {"A7", "x", "\xC3\x9Cn\xC3\xAF-%d"};
    for (int i = 0; i < 40; ++i) {
      std::string number = planted_text("SAL/%02d/", i % 3) + std::to_string(i);
      if (i % 11 == 0) number = planted_text("V%d", i % 10);
      if (i % 13 == 5) number = planted_text("N\xC2\xBA%d", i);
      const std::string voucher = add_voucher(k.voucher_type, number, "2025-05-10");
      std::string written = planted_text("2025-05-%02dT10:00:", 10 + i / 16) + planted_text("%02d", (i / 8) % 2);
      written += i % 8 == 1 ? "Z" : i % 8 == 2 ? ".5+00:00" : "+00:00";
      if (i % 17 == 3) written = planted_text("2025-05-%02d 09:00:00", 10 + i / 16);
      if (i % 19 == 7) written = planted_text("2025-05-%02dT12:00:00+05:30", 10 + i / 16);
      if (i == 23) written = "2025-05-11 later";  // not a time at all
      std::vector<db::Value> values{new_uuid_v4(), company_id, voucher, written, k.statuses[i % 5 == 2 ? 1 : 0]};
      for (size_t c = 0; c < k.texts.size(); ++c)
        values.emplace_back(planted_text(c == 0 && i % 10 == 9 ? unusual[(i / 10) % 3] : usual[(i + c) % 5], i));
      exec(k.insert, std::span<const db::Value>(values));
    }
    exec("UPDATE vouchers SET voucher_number = 'RENUM/' || voucher_number WHERE voucher_type = ?1"
         " AND voucher_number LIKE 'SAL/01/%'",
         {k.voucher_type});
    if (!k.texts.empty())
      exec("UPDATE " + k.table + " SET " + k.texts[0] + " = 'CHANGED-' || " + k.texts[0] + " WHERE " + k.texts[0] +
           " LIKE 'ACK%'");
  }

  // The records the search's LIKE finds on the whole list, in its order.
  Ids expected(const WrittenKind& k, const std::string& search, const std::optional<std::string>& status) {
    const std::string pattern = like_contains_pattern(trim_unicode_space(search));
    std::string holds = "EXISTS (SELECT 1 FROM vouchers v WHERE v.id = d." + k.voucher +
                        " AND v.voucher_number LIKE ?1 ESCAPE '\\')";
    for (const auto& t : k.texts) holds += " OR d." + t + " LIKE ?1 ESCAPE '\\'";
    auto ids = company_db().query_all(
        "SELECT d.id FROM " + k.table + " d WHERE (" + holds + ") AND (?2 IS NULL OR d.status = ?2) ORDER BY d." +
            k.written + " DESC, d.id DESC",
        {pattern, status ? db::Value(*status) : db::Value()}, [](const db::Row& r) { return r.text(0); });
    EXPECT_TRUE(ids) << ids.error().debug();
    return ids.value_or(Ids{});
  }
};

TEST_F(WrittenSearch, EverySearchedPageHoldsWhatTheSameLikeFindsOnTheWholeList) {
  const std::vector<std::string> searches = {
      "ab",       "AB",        "IRN-00",     "changed-ack", "ack1", "%",    "_",   "0%_",  "50%_off", "\xC3\xBCn\xC3\xAF",
      "\xC3\x9C", "\xC3\xAF-", "A7",         "7",           "x",    "V1",   "V",   "N\xC2\xBA", "\xC2\xBA" "1",
      "SAL/01",   "renum/sal", "sal/00/1",   "no such text", "zq",   " 12 ", "4-a", "-2"};
  for (const auto& k : kinds()) {
    plant(k);
    for (const auto& search : searches)
      for (const std::optional<std::string>& status : {std::optional<std::string>(), std::optional(k.statuses[1])}) {
        const Ids want = expected(k, search, status);
        json filter = {{"search", search}};
        if (status) filter["status"] = *status;
        for (int64_t limit : {1, 3, 50})
          EXPECT_EQ(ids_of(walk(k.page, filter, limit)), want)
              << k.page << " " << filter.dump() << " limit " << limit;
      }
  }
}

// The statements of a searched page: the index's proposals, the docs it
// cannot order or show (by their partial index), and the page among them,
// each record and its voucher looked up by id: no list is walked.
TEST_F(WrittenSearch, ASearchReadsTheIndexNeverTheListOrEveryVoucher) {
  for (const auto& k : kinds()) plant(k);
  const auto conn = company_db();
  const PageRequest first{std::nullopt, 2};
  const struct {
    std::string docs;
    std::function<void(std::string)> read;
  } lists[] = {
      {"einvoice_search_docs",
       [&](std::string s) { EXPECT_TRUE(list_einvoices_page(conn, company_id, {.search = s}, first)); }},
      {"eway_bill_search_docs",
       [&](std::string s) { EXPECT_TRUE(list_eway_bills_page(conn, company_id, {.search = s}, first)); }},
      {"compliance_job_search_docs",
       [&](std::string s) { EXPECT_TRUE(list_compliance_jobs_page(conn, company_id, {.search = s}, first)); }},
      {"notification_job_search_docs",
       [&](std::string s) { EXPECT_TRUE(list_notification_jobs_page(conn, company_id, {.search = s}, first)); }},
  };
  for (const auto& list : lists)
    for (const std::string search : {"SAL/0", "ab"}) {
      const std::string plan = plans_of(conn, own_statements_run(conn, [&] { list.read(search); }));
      EXPECT_NE(plan.find("VIRTUAL TABLE INDEX"), std::string::npos) << list.docs << "\n" << plan;
      EXPECT_NE(plan.find("idx_" + list.docs + "_unindexed"), std::string::npos) << list.docs << "\n" << plan;
      EXPECT_EQ(plan.find("SCAN d"), std::string::npos) << list.docs << "\n" << plan;
      EXPECT_EQ(plan.find("SCAN sv"), std::string::npos) << list.docs << "\n" << plan;
    }
}

// The docs are derived data: the data scan notices ones out of step (here a
// renumbered voucher's, missed by a writer that went round the triggers)
// and rebuilds them, and the search finds the record again.
TEST_F(WrittenSearch, TheDataScanRebuildsTextsOutOfStepWithTheRecords) {
  const WrittenKind& einvoices = kinds()[0];
  plant(einvoices);
  // The fixture's vouchers have no entries; the scan says so each time.
  const std::vector<std::string> as_planted = scan_issues();
  const auto found = [&](const std::string& search) { return ids_of(walk(einvoices.page, {{"search", search}}, 50)); };
  const Ids before = found("SAL/02/");
  ASSERT_FALSE(before.empty());
  exec("DROP TRIGGER search_written_voucher_renumber");
  exec("UPDATE vouchers SET voucher_number = replace(voucher_number, 'SAL/02/', 'INV/02/')");
  EXPECT_LT(found("INV/02/").size(), before.size())
      << "the index holds the old numbers only; it finds only the records read beside it";
  expect_scan_adds(as_planted,
                   "Search indexes differed from the records in " + std::to_string(2 * before.size()) + " rows");
  EXPECT_EQ(found("INV/02/"), before);
  EXPECT_EQ(scan_issues(), as_planted);
}

}  // namespace
}  // namespace korva::testing
