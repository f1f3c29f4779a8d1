// e-Invoice records through the dispatcher: generation in MOCK with its
// record, fingerprint and audit row; reuse without a second provider call;
// cancel and refresh with their refusals in order; the refusals of the
// rules; a scripted live provider for the ambiguous outcomes and for which
// environment may cancel a live record; the generation lock.
#include "commands/compliance/einvoice_records.h"

#include <gtest/gtest.h>

#include <thread>

#include "commands/compliance/compliance_fixture.h"
#include "commands/compliance/einvoice_document.h"
#include "support/permission_fixture.h"
#include "db/queries_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Each test starts from a company whose e-Invoice setting is APPLICABLE. The helpers send
// dispatcher commands and differ in what they expect: `generate` and `refresh` go through `ok`,
// `refuse_generate` and `refused_cancel` through `err`, while `cancel` accepts either outcome and
// leaves the judgement to its caller. Tests that switch to a live environment read the counters in
// `script` to learn which provider operations were really reached.
class EinvoiceRecords : public ComplianceTest {
 protected:
  void SetUp() override {
    // GoogleTest calls only the most derived SetUp, so the base one has to be called by hand, and
    // before `settings`, which works on the company it prepares.
    ComplianceTest::SetUp();
    settings({{"einvoice_status", "APPLICABLE"}});
  }
  json generate(const std::string& voucher_id) { return ok("generate_einvoice", {{"voucherId", voucher_id}}); }
  std::string refuse_generate(const std::string& voucher_id) {
    return err("generate_einvoice", {{"voucherId", voucher_id}});
  }
  // Success is marked by the prefix: a reply whose body is `null` comes back as "null:null", a
  // refusal as its bare body, so one comparison covers both. Nothing is asserted here, so a caller
  // that drops the result does not notice a refusal at this point.
  std::string cancel(const std::string& record_id, const std::string& reason) {
    const Reply reply = app.call("cancel_einvoice", with_company({{"recordId", record_id}, {"reason", reason}}));
    return reply.ok ? "null:" + reply.body : reply.body;
  }
  std::string refused_cancel(const std::string& record_id, const std::string& reason) {
    return err("cancel_einvoice", {{"recordId", record_id}, {"reason", reason}});
  }
  json refresh(const std::string& record_id) { return ok("refresh_einvoice_status", {{"recordId", record_id}}); }
  // Counts rows of every status, so a cancelled record still counts beside the one that replaced
  // it.
  int64_t records() { return count("SELECT COUNT(*) FROM e_invoice_records"); }
  // The fingerprint a document's exact bytes give.
  std::string fingerprint_of(const std::string& voucher_id) {
    // The document is built anew from what the database holds now, so it matches a stored
    // fingerprint only while the voucher and its company data are unchanged since generation.
    auto doc = build_einvoice_document(company_db(), kCompanyGstin, voucher_id);
    EXPECT_TRUE(doc.has_value());
    // A failed build has already failed the expectation above; the empty string only keeps the
    // test from reading a missing document.
    return doc ? fnv1a64_hex(einvoice_document_json(*doc)) : "";
  }

};

TEST_F(EinvoiceRecords, MockGenerationStoresTheThirteenKeyRecordWithItsAuditRow) {
  const std::string voucher_id = sale();
  // The raw reply is needed here, not the parsed value from `generate`, because the order of the
  // keys can only be seen in the text.
  const Reply reply = app.call("generate_einvoice", with_company({{"voucherId", voucher_id}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  const json r = json::parse(reply.body);
  std::vector<std::string> keys;
  // The reply writer keeps the declared order; parse and list it from the text.
  for (const char* key : {"id", "source_voucher_id", "provider", "environment", "irn", "ack_no", "ack_date",
                          "signed_qr_code", "status", "is_test", "cancel_reason", "cancelled_at", "created_at"})
    keys.push_back(key);
  size_t at = 0;
  // Each search starts where the previous key was found, so a key that stands too early is not
  // found and fails the test. The opening quote belongs to the pattern: without it the search for
  // `id` could stop at the end of `source_voucher_id`.
  for (const std::string& key : keys) {
    const size_t found = reply.body.find("\"" + key + "\":", at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found;
  }
  // The loop above would not notice an additional key; the size does.
  EXPECT_EQ(r.size(), 13u);
  EXPECT_EQ(r["source_voucher_id"], voucher_id);
  EXPECT_EQ(r["provider"], "MOCK_OFFLINE");
  EXPECT_EQ(r["environment"], "MOCK");
  // The mock's IRN follows from the voucher id alone, which is why the test can work it out
  // without asking the provider.
  EXPECT_EQ(r["irn"], "TEST-IRN-" + fnv1a64_hex(voucher_id));
  EXPECT_EQ(r["status"], "GENERATED");
  EXPECT_EQ(r["is_test"], true);
  EXPECT_TRUE(r["cancel_reason"].is_null());
  EXPECT_TRUE(r["cancelled_at"].is_null());
  // The fingerprint is not among the reply's keys, so it is read from the row itself.
  EXPECT_EQ(text("SELECT request_fingerprint FROM e_invoice_records WHERE id = ?1", {r["id"].get<std::string>()}),
            fingerprint_of(voucher_id));
  EXPECT_EQ(text("SELECT company_id FROM e_invoice_records"), company_id);
  // The audit row of a generation names the voucher as its entity; that of a cancellation names
  // the record.
  const AuditRow last = audit_rows().back();
  EXPECT_EQ(last.entity_type, "COMPLIANCE");
  EXPECT_EQ(last.entity_id, voucher_id);
  EXPECT_EQ(last.action, "EINVOICE_GENERATED");
  EXPECT_EQ(last.summary, "e-Invoice generated (MOCK)");
}

TEST_F(EinvoiceRecords, SecondGenerationReturnsTheSameRecordAndWritesNothing) {
  const std::string voucher_id = sale();
  const json first = generate(voucher_id);
  // Taken after the first generation, so that only rows added by the second one could change the
  // number.
  const size_t audit = audit_rows().size();
  // The whole reply is compared, id and creation time included, so a new record with the same IRN
  // would not pass.
  EXPECT_EQ(generate(voucher_id), first);
  EXPECT_EQ(records(), 1);
  EXPECT_EQ(audit_rows().size(), audit);
}

TEST_F(EinvoiceRecords, CancelThenGenerateAgainKeepsBothNewestFirst) {
  const std::string voucher_id = sale();
  const std::string first = generate(voucher_id)["id"];
  // Sent as given: the screen trims, the command does not.
  EXPECT_EQ(cancel(first, "  Wrong buyer  "), "null:null");
  EXPECT_EQ(text("SELECT status FROM e_invoice_records WHERE id = ?1", {first}), "CANCELLED");
  EXPECT_EQ(text("SELECT cancel_reason FROM e_invoice_records WHERE id = ?1", {first}), "  Wrong buyer  ");
  const AuditRow last = audit_rows().back();
  EXPECT_EQ(last.action, "EINVOICE_CANCELLED");
  EXPECT_EQ(last.entity_id, first);
  EXPECT_EQ(last.summary, "  Wrong buyer  ");

  // Only a record that is not cancelled is reused, so this call has to store a second row beside
  // the first.
  const std::string second = generate(voucher_id)["id"];
  EXPECT_NE(second, first);
  const json list = ok("list_einvoices");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], second);
  EXPECT_EQ(list[1]["id"], first);
  EXPECT_EQ(list[1]["cancel_reason"], "  Wrong buyer  ");
}

TEST_F(EinvoiceRecords, CancelRefusalsComeInTheirOrder) {
  const std::string record = generate(sale())["id"];
  // The reason is checked before any record is looked for.
  EXPECT_EQ(refused_cancel("no-such-record", " \t "), "A cancellation reason is required");
  EXPECT_EQ(refused_cancel("no-such-record", "Duplicate"), "Active e-Invoice record not found");
  EXPECT_EQ(cancel(record, "Duplicate"), "null:null");
  // The row still exists but is no longer active, and the refusal is the same as for an unknown
  // id.
  EXPECT_EQ(refused_cancel(record, "Again"), "Active e-Invoice record not found");
  EXPECT_EQ(err("refresh_einvoice_status", {{"recordId", "no-such-record"}}), "e-Invoice record not found");
}

// What was wrong: a refresh through the mock turned a cancelled record
// GENERATED again, locking the voucher on a dead IRN. Now it stays.
TEST_F(EinvoiceRecords, RefreshAnswersGeneratedForALiveMockRecordAndLeavesACancelledOne) {
  const std::string record = generate(sale())["id"];
  // A stored value other than GENERATED shows that the answer below comes from the refresh and is
  // not just the old column read back.
  exec("UPDATE e_invoice_records SET status = 'SOMETHING' WHERE id = ?1", {record});
  EXPECT_EQ(refresh(record)["status"], "GENERATED");
  // The result is not checked here; a cancel that failed would show in the CANCELLED status
  // expected below.
  cancel(record, "Duplicate");
  const json refreshed = refresh(record);
  EXPECT_EQ(refreshed["status"], "CANCELLED");
  EXPECT_EQ(refreshed["cancel_reason"], "Duplicate");
}

TEST_F(EinvoiceRecords, RecordOfAnotherCompanyIdIsListedButNotFound) {
  const std::string record = generate(sale())["id"];
  // Cancel and refresh look a record up by its id and its company together, so changing the
  // company hides it from them. The list does not filter on the company and still shows the row.
  exec("UPDATE e_invoice_records SET company_id = 'other' WHERE id = ?1", {record});
  EXPECT_EQ(refused_cancel(record, "Duplicate"), "Active e-Invoice record not found");
  EXPECT_EQ(err("refresh_einvoice_status", {{"recordId", record}}), "e-Invoice record not found");
  EXPECT_EQ(ok("list_einvoices").size(), 1u);
}

TEST_F(EinvoiceRecords, RulesRefuseWithTheirReasons) {
  const std::string voucher_id = sale();
  settings({{"einvoice_status", "NOT_APPLICABLE"}});
  EXPECT_EQ(refuse_generate(voucher_id), "e-Invoice is not applicable for this voucher: COMPANY_NOT_APPLICABLE");
  settings({{"einvoice_status", "REVIEW_REQUIRED"}});
  EXPECT_EQ(refuse_generate(voucher_id),
            "e-Invoice requires review before it can be generated: e-Invoice applicability for this company has not "
            "been confirmed yet — review Settings > GST & Compliance.");
  // The setting goes back to APPLICABLE first, so that the missing GSTIN is the only thing left to
  // refuse.
  settings({{"einvoice_status", "APPLICABLE"}});
  app.exec("UPDATE companies SET gstin = NULL WHERE id = ?1", {company_id});
  EXPECT_EQ(refuse_generate(voucher_id),
            "e-Invoice requires review before it can be generated: Seller GSTIN is missing or invalid");
  // The seller's GSTIN is still missing at this point, yet the answer is NOT_ELIGIBLE: the
  // voucher's own eligibility is settled before the GSTIN is looked at.
  EXPECT_EQ(refuse_generate("no-such-voucher"), "e-Invoice is not applicable for this voucher: NOT_ELIGIBLE");
  EXPECT_EQ(records(), 0);
}

// What was wrong: an invoice rounded to the rupee never added up without its
// round-off, so it could not get an e-Invoice at all.
TEST_F(EinvoiceRecords, AnInvoiceRoundedToTheRupeeGeneratesAndAMismatchStillNeedsReview) {
  // 99.99 + 18.00 IGST = 117.99, booked at 118.00.
  const json invoice = ok("create_sales_invoice",
                          {{"input",
                            {{"financial_year_id", year_id},
                             {"voucher_date", "2024-05-10"},
                             {"customer_ledger_id", customer},
                             {"place_of_supply", "Maharashtra"},
                             {"status", "POSTED"},
                             {"lines", {{{"item_id", coffee}, {"quantity_scaled", 1000}, {"rate_paise", 9999}}}}}}});
  // The rest of the test needs the rounding to have happened: 9999 + 1800 = 11799 paise, booked as
  // 11800.
  ASSERT_EQ(invoice["grand_total_paise"], 11800);
  const json doc = ok("build_einvoice_payload", {{"voucherId", invoice["id"]}});
  EXPECT_EQ(doc["taxable_paise"], 9999);
  EXPECT_EQ(doc["igst_paise"], 1800);
  // The document carries the difference as a member of its own, 11800 - 9999 - 1800 = 1, and with
  // it the parts add up to the total.
  EXPECT_EQ(doc["round_off_paise"], 1);
  EXPECT_EQ(doc["total_paise"], 11800);
  const json record = generate(invoice["id"]);
  EXPECT_EQ(record["status"], "GENERATED");
  EXPECT_EQ(record["provider"], "MOCK_OFFLINE");

  // 0.40 more on the customer than the invoice's lines, taxes and rounding.
  const std::string off = voucher("SALES", {{customer, 118040, 0}, {"Sales", 0, 100000}, {"Output CGST", 0, 9000},
                                            {"Output SGST", 0, 9000}});
  // The credits come to 100000 + 9000 + 9000 = 118000 against a debit of 118040. No entry books
  // the other 40 paise as rounding, so the totals count as inconsistent.
  EXPECT_EQ(refuse_generate(off),
            "e-Invoice requires review before it can be generated: Taxable value/tax totals are incomplete or "
            "inconsistent");
  // The one record belongs to the rounded invoice; the refused voucher left none.
  EXPECT_EQ(records(), 1);
}

// What was wrong: a failed reuse look-up counted as "nothing to reuse" and
// asked the provider for a second IRN. Now only "no row" does.
TEST_F(EinvoiceRecords, UnreadableReuseLookUpEndsWithTheDbErrorBeforeAnyProvider) {
  const std::string voucher_id = sale();
  go_live();
  const std::string planted = einvoice_row(voucher_id);
  // The row still matches the voucher, but its `is_test` cannot be read, so the look-up ends in an
  // error and not in "no row".
  exec("UPDATE e_invoice_records SET is_test = 'yes' WHERE id = ?1", {planted});
  EXPECT_EQ(refuse_generate(voucher_id), "Something went wrong while accessing your data. Please try again.");
  EXPECT_EQ(script.generates, 0);
  EXPECT_EQ(records(), 1);
}

TEST_F(EinvoiceRecords, LiveGenerationStoresTheGatewayRecord) {
  const std::string voucher_id = sale();
  go_live();
  const json r = generate(voucher_id);
  EXPECT_EQ(r["provider"], "GATEWAY_HTTP");
  EXPECT_EQ(r["environment"], "SANDBOX");
  EXPECT_EQ(r["irn"], "IRN-GENERATED");
  // A SANDBOX record counts as a test record even though a gateway issued it.
  EXPECT_EQ(r["is_test"], true);
  EXPECT_EQ(audit_rows().back().summary, "e-Invoice generated (SANDBOX)");
  // A clear answer to the generate needs no look-up; only an ambiguous one leads to it.
  EXPECT_EQ(script.lookups, 0);
}

TEST_F(EinvoiceRecords, AmbiguousGenerateFoundByTheLookUpIsStoredAsASuccess) {
  const std::string voucher_id = sale();
  go_live();
  script.ambiguous_generate = true;
  script.lookup_finds = true;
  const json r = generate(voucher_id);
  // The scripted provider gives different IRNs for its two ways of answering, so this value proves
  // that the record came from the look-up.
  EXPECT_EQ(r["irn"], "IRN-FOUND");
  // The fingerprint is still that of the voucher's document, whichever call delivered the IRN.
  EXPECT_EQ(text("SELECT request_fingerprint FROM e_invoice_records"), fingerprint_of(voucher_id));
  EXPECT_EQ(script.lookups, 1);
}

TEST_F(EinvoiceRecords, AmbiguousGenerateNotFoundStoresNothing) {
  const std::string voucher_id = sale();
  go_live();
  script.ambiguous_generate = true;
  const size_t audit = audit_rows().size();
  // The text keeps the error of the generate itself, since the look-up brought nothing that could
  // replace it.
  EXPECT_EQ(refuse_generate(voucher_id), "ambiguous provider response, verify before retrying: Gateway returned HTTP 502");
  EXPECT_EQ(records(), 0);
  EXPECT_EQ(audit_rows().size(), audit);
}

TEST_F(EinvoiceRecords, LiveGateAndBaseUrlRefuseBeforeAnyProvider) {
  const std::string voucher_id = sale();
  // An authorization of SANDBOX_READY does not cover PRODUCTION, so the gate closes before the
  // provider is asked.
  go_live("PRODUCTION", "SANDBOX_READY");
  EXPECT_NE(refuse_generate(voucher_id), "");
  EXPECT_EQ(script.generates, 0);
  EXPECT_EQ(records(), 0);
}

// What was wrong: after switching back to MOCK, the mock "cancelled" a live
// IRN that stayed active at the portal. A live record now goes only to the
// environment that issued it.
TEST_F(EinvoiceRecords, LiveRecordIsCancelledOnlyThroughItsOwnEnvironment) {
  const std::string voucher_id = sale();
  go_live();
  const std::string record = generate(voucher_id)["id"];
  back_to_mock();
  const std::string refusal =
      "This e-Invoice was issued in SANDBOX; set the e-Invoice integration back to SANDBOX to cancel or refresh it.";
  EXPECT_EQ(refused_cancel(record, "Duplicate"), refusal);
  EXPECT_EQ(err("refresh_einvoice_status", {{"recordId", record}}), refusal);
  // Neither refusal may touch the row, or the record would no longer agree with the portal.
  EXPECT_EQ(text("SELECT status FROM e_invoice_records WHERE id = ?1", {record}), "GENERATED");

  go_live();
  EXPECT_EQ(refresh(record)["status"], "ACTIVE");
  EXPECT_EQ(script.statuses, 1);
  // Puts back the status that generation gives, so that the cancel below does not depend on what
  // the refresh left in the row.
  exec("UPDATE e_invoice_records SET status = 'GENERATED' WHERE id = ?1", {record});
  EXPECT_EQ(cancel(record, "Duplicate"), "null:null");
  EXPECT_EQ(script.cancels, 1);
}

TEST_F(EinvoiceRecords, MockRecordStaysWithTheMockAfterGoingLive) {
  const std::string record = generate(sale())["id"];
  go_live();
  EXPECT_EQ(refresh(record)["status"], "GENERATED");
  EXPECT_EQ(cancel(record, "Duplicate"), "null:null");
  // Both calls succeeded without reaching the live provider, so the record's own environment chose
  // the mock and the current configuration did not.
  EXPECT_EQ(script.statuses + script.cancels, 0);
}

TEST_F(EinvoiceRecords, ConcurrentGenerationsOfOneVoucherMakeOneRecord) {
  const std::string voucher_id = sale();
  // Sized before the threads start, so each one writes only its own element and the vector never
  // moves; no lock is needed for the results.
  std::vector<std::string> ids(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < ids.size(); ++i)
    threads.emplace_back([&, i] {
      // Each thread opens its own connection; what the four share is `app.state()`, so keeping
      // them apart cannot rest on a common connection.
      const db::Connection conn = company_db();
      auto r = generate_einvoice_record(app.state(), conn, company_id, kCompanyGstin, voucher_id);
      // An error takes the place of the id, so one failing thread shows up as a differing entry
      // below.
      ids[i] = r ? r->id : r.error().debug();
    });
  for (std::thread& t : threads) t.join();
  for (const std::string& id : ids) EXPECT_EQ(id, ids[0]);
  // Needed besides the comparison of ids: four identical errors would pass that one but leave no
  // row.
  EXPECT_EQ(records(), 1);
}

TEST_F(EinvoiceRecords, CommandsNeedTheirGrants) {
  // The refresh asks only for VIEW, although it can change the stored status. The ids in the
  // arguments name no real rows, so the grants have to be checked before any look-up.
  expect_permission_refusals(
      {
          {"generate_einvoice", "EINVOICE", "CREATE", Scope::Company, company_args({{"voucherId", "v"}})},
          {"list_einvoices", "EINVOICE", "VIEW", Scope::Company, company_args({})},
          {"cancel_einvoice", "EINVOICE", "CANCEL", Scope::Company,
           company_args({{"recordId", "r"}, {"reason", "x"}})},
          {"refresh_einvoice_status", "EINVOICE", "VIEW", Scope::Company, company_args({{"recordId", "r"}})},
      },
      company_with_file);
}

using EinvoiceStoredRow = db::testing::NamedQueries;

TEST_F(EinvoiceStoredRow, LoadPropagatesAMissingRow) {
  using db::testing::field_of;
  using db::testing::kDb;
  using db::testing::kNoRows;
  // The expected outcomes are the loaded row cut down to its id, the error for a missing row and
  // the database error; a missing row must not come back as an empty record.
  check({
      {"load_einvoice_record",
       RUN(field_of(load_einvoice_record(x.c, x.id("ei1")), [](const EinvoiceRecord& r) { return r.id; })),
       "\"ei1\"", kNoRows, kDb},
  });
}

}  // namespace
}  // namespace korva::testing
