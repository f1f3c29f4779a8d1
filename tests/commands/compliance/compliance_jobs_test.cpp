// Compliance jobs through the dispatcher: what a sales posting queues in
// each mode, the job state table as processing walks it, the audit rows,
// the list, the refusals of processing, the posting's reply untouched by a
// broken queue, and the voucher engine's guard while an e-Invoice is live.
#include "commands/compliance/compliance_jobs.h"

#include <gtest/gtest.h>

#include "commands/compliance/compliance_eligibility.h"
#include "commands/compliance/compliance_fixture.h"
#include "support/query_plans.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// The whole stored message is compared, dash included, so a change of wording in the product has
// to be repeated here.
constexpr const char* kUnknownText = "Provider response was lost — verify before retrying";
// The same text is expected twice for a processed e-Way Bill job: as the job's last_error_message
// and, after "EWAYBILL_FAILED: ", in its audit row.
constexpr const char* kEwayBillText =
    "EWAYBILL cannot be generated from the compliance queue directly — use the existing Generate action, which "
    "collects the details EWAYBILL needs";

// Most jobs here come from posting a document through its command, not from planted rows, so
// queueing runs as it does for a user. The helpers read the outcome back through
// list_compliance_jobs and the audit rows.
class ComplianceJobs : public ComplianceTest {
 protected:
  void SetUp() override {
    ComplianceTest::SetUp();
    // The company's state matches the place of supply in invoice_input(), so the posted invoices
    // are supplies within one state.
    app.exec("UPDATE companies SET state = 'Maharashtra' WHERE id = ?1", {company_id});
    // Quantities are scaled by 1000: the opening 100000 is 100 pieces and each invoice takes 1000,
    // one piece, so the stock covers every posting a test makes.
    widget = create_item("Widget", {{"unit_id", unit_id("PCS")},
                                    {"track_inventory", true},
                                    {"opening_qty_milli", 100000},
                                    {"hsn_sac", "8471"},
                                    {"gst_rate_basis_points", 1800}})["id"];
  }

  // One piece at 100000 paise is a line of 1,000.00, or 1,180.00 with the item's 18%. Each call
  // builds a new object, so a test can change its copy, as the credit note test does with the
  // status.
  json invoice_input() {
    return {{"financial_year_id", year_id},
            {"voucher_date", "2024-05-10"},
            {"customer_ledger_id", customer},
            {"place_of_supply", "Maharashtra"},
            {"status", "POSTED"},
            {"lines", {{{"item_id", widget}, {"quantity_scaled", 1000}, {"rate_paise", 100000}}}}};
  }
  // A sales invoice posted as the screen posts it; its voucher id.
  std::string post() { return ok("create_sales_invoice", {{"input", invoice_input()}})["id"]; }

  // The jobs of a voucher as (type, status, attempts, error code), by type.
  json jobs_of(const std::string& voucher_id) {
    // Starting from an empty array rather than a null value lets a voucher without jobs compare
    // equal to json::array().
    json out = json::array();
    for (const json& job : ok("list_compliance_jobs"))
      if (job["source_voucher_id"] == voucher_id)
        out.push_back({job["compliance_type"], job["status"], job["attempt_count"], job["last_error_code"]});
    // The list comes newest first, which says nothing useful about two jobs of one posting. JSON
    // arrays compare element by element, so the type decides and EINVOICE comes before EWAYBILL.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Gives the full row of one job, for fields that jobs_of() leaves out. If there is none, the
  // failure is recorded here with the type's name and a null value is returned.
  json job(const std::string& voucher_id, const std::string& type) {
    for (const json& j : ok("list_compliance_jobs"))
      if (j["source_voucher_id"] == voucher_id && j["compliance_type"] == type) return j;
    ADD_FAILURE() << "no " << type << " job";
    return json();
  }
  // A generation that fails is still a successful command: the reply is the job's row with status
  // FAILED or UNKNOWN. Tests therefore read the status here and use err() just for refusals.
  json process(const std::string& job_id) { return ok("process_compliance_job", {{"jobId", job_id}}); }
  // Keeps the audit rows of the COMPLIANCE entity, so those written for other entities do not
  // disturb the comparison. The order of audit_rows() is kept, and back() is read as the latest.
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    for (const AuditRow& row : audit_rows())
      if (row.entity_type == "COMPLIANCE") out.push_back(row.action + ": " + row.summary);
    return out;
  }

  std::string widget;
};

TEST_F(ComplianceJobs, PostingQueuesByTheModes) {
  struct Case {
    std::string einvoice_mode, ewaybill_mode;
    json expected;
  };
  // Each expected job is a list of four values, which the JSON library reads as an array; a list
  // made up of pairs that start with a string would become an object instead. AUTOMATIC shows one
  // attempt for the e-Invoice and none for the e-Way Bill, which waits for transport details.
  const std::vector<Case> cases = {
      {"MANUAL", "MANUAL", json::array()},
      {"MANUAL", "DISABLED", json::array()},
      {"ASK", "ASK", {{"EINVOICE", "QUEUED", 0, nullptr}, {"EWAYBILL", "QUEUED", 0, nullptr}}},
      {"ASK", "DISABLED", {{"EINVOICE", "QUEUED", 0, nullptr}}},
      {"AUTOMATIC", "AUTOMATIC",
       {{"EINVOICE", "GENERATED", 1, nullptr}, {"EWAYBILL", "AWAITING_INPUT", 0, "MISSING_TRANSPORT_DETAILS"}}},
  };
  // All cases share one company file, so jobs of earlier cases remain in the queue. jobs_of()
  // looks at the new voucher alone, which keeps the cases independent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.einvoice_mode + "/" + c.ewaybill_mode);
    settings({{"einvoice_status", "APPLICABLE"}, {"einvoice_mode", c.einvoice_mode}, {"ewaybill_mode", c.ewaybill_mode}});
    EXPECT_EQ(jobs_of(post()), c.expected);
  }
}

// The settings table does not hold the modes to their sets, so a company
// file may carry one the settings command refuses: an e-Invoice mode of
// DISABLED still queues nothing, and a mode no set names queues a job that
// waits for the user, its audit row naming the mode as stored.
TEST_F(ComplianceJobs, StoredModesOutsideTheSettingsSetsKeepTheirMeaning) {
  // The command has to run first because it saves the settings row; the plain UPDATE below would
  // otherwise find nothing to change.
  settings({{"einvoice_status", "APPLICABLE"}, {"einvoice_mode", "ASK"}});
  exec("UPDATE company_compliance_settings SET einvoice_mode = 'DISABLED'");
  EXPECT_EQ(jobs_of(post()), json::array());
  exec("UPDATE company_compliance_settings SET einvoice_mode = 'Automatic'");
  // "Automatic" differs from AUTOMATIC in case alone, yet the job stays QUEUED with no attempt:
  // modes are matched exactly.
  EXPECT_EQ(jobs_of(post()), json::array({{"EINVOICE", "QUEUED", 0, nullptr}}));
  // Two invoices were posted but one audit row is expected, so the posting under DISABLED left no
  // trace here either.
  EXPECT_EQ(actions(), (std::vector<std::string>{"EINVOICE_QUEUED: EINVOICE generation queued (Automatic mode)"}));
}

TEST_F(ComplianceJobs, PostedCreditNoteQueuesItsEinvoiceOnly) {
  settings({{"einvoice_status", "APPLICABLE"}, {"einvoice_mode", "ASK"}, {"ewaybill_mode", "ASK"}});
  // This invoice queues jobs of its own, so the check on the note also shows that its jobs are
  // kept apart by voucher.
  post();
  json note = invoice_input();
  const std::string note_id = ok("create_credit_note", {{"input", note}})["id"];
  EXPECT_EQ(jobs_of(note_id), json::array({{"EINVOICE", "QUEUED", 0, nullptr}}));

  // The input is otherwise the one just posted, so the empty result below comes from the DRAFT
  // status alone.
  note["status"] = "DRAFT";
  const std::string draft_id = ok("create_credit_note", {{"input", note}})["id"];
  EXPECT_EQ(jobs_of(draft_id), json::array());
}

// settings() is deliberately not called: the posting must succeed and leave neither a job nor a
// compliance audit row.
TEST_F(ComplianceJobs, CompanyWithoutSettingsGetsNoJob) {
  post();
  EXPECT_EQ(ok("list_compliance_jobs"), json::array());
  EXPECT_TRUE(actions().empty());
}

TEST_F(ComplianceJobs, AutomaticModesGenerateTheEinvoiceAndParkTheEwayBill) {
  settings({{"einvoice_status", "APPLICABLE"}, {"einvoice_mode", "AUTOMATIC"}, {"ewaybill_mode", "AUTOMATIC"}});
  const std::string voucher_id = post();
  const json einvoice = job(voucher_id, "EINVOICE");
  const json record = ok("list_einvoices")[0];
  // The job points to the record it produced, and the record points to the voucher, so the link
  // can be followed from either side.
  EXPECT_EQ(einvoice["result_record_id"], record["id"]);
  EXPECT_EQ(record["source_voucher_id"], voucher_id);
  EXPECT_TRUE(einvoice["last_attempt_at"].is_string());
  const json eway = job(voucher_id, "EWAYBILL");
  EXPECT_TRUE(eway["last_error_message"].is_null());
  // last_attempt_at is set by an attempt, not by queueing. The parked job has had none, and it
  // carries an error code without a message.
  EXPECT_TRUE(eway["last_attempt_at"].is_null());
  // Both jobs are queued with the posting; the e-Invoice is generated once
  // the posting is committed.
  EXPECT_EQ(actions(), (std::vector<std::string>{
                           "EINVOICE_QUEUED: EINVOICE generation queued (AUTOMATIC mode)",
                           "EWAYBILL_QUEUED: EWAYBILL generation queued (AUTOMATIC mode)",
                           "EINVOICE_GENERATED: e-Invoice generated (MOCK)",
                           "EINVOICE_GENERATED: Compliance document generated",
                       }));
  // The parked e-Way Bill job fails when processed: the queue never makes one.
  const json failed = process(eway["id"]);
  EXPECT_EQ(failed["status"], "FAILED");
  // Processing by hand counts as an attempt even though it cannot succeed, so the count goes from
  // 0 to 1.
  EXPECT_EQ(failed["attempt_count"], 1);
  EXPECT_EQ(failed["last_error_code"], "GENERATION_FAILED");
  EXPECT_EQ(failed["last_error_message"], kEwayBillText);
  EXPECT_EQ(actions().back(), std::string("EWAYBILL_FAILED: ") + kEwayBillText);
}

TEST_F(ComplianceJobs, QueueingTwiceKeepsOneRowAndAuditsBoth) {
  settings({{"einvoice_status", "APPLICABLE"}, {"einvoice_mode", "ASK"}});
  const std::string voucher_id = post();
  // The posting made the first request; this direct call is the second for the same voucher and
  // type. It must hand back the existing job's id, while the audit trail records both requests.
  auto again = enqueue_compliance_jobs(app.state(), conn, company_id, kCompanyGstin, voucher_id, "EINVOICE");
  ASSERT_TRUE(again.has_value()) << again.error().debug();
  ASSERT_TRUE(again->has_value());
  EXPECT_EQ((*again)->id, job(voucher_id, "EINVOICE")["id"]);
  EXPECT_EQ(count("SELECT COUNT(*) FROM compliance_jobs"), 1);
  EXPECT_EQ(actions(), (std::vector<std::string>{"EINVOICE_QUEUED: EINVOICE generation queued (ASK mode)",
                                                 "EINVOICE_QUEUED: EINVOICE generation queued (ASK mode)"}));
  // An unknown type is an error, not an empty optional.
  auto unknown = enqueue_compliance_jobs(app.state(), conn, company_id, kCompanyGstin, voucher_id, "GSTR1");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message(), "Unknown compliance type: GSTR1");
}

// A job queued while the document needs review can still be processed: the
// rules are not judged again, the provider's own checks still apply.
TEST_F(ComplianceJobs, FailedAttemptThenSuccessWalkTheStateTable) {
  settings({{"einvoice_status", "APPLICABLE"}, {"einvoice_mode", "ASK"}});
  // The HSN code is removed before posting, so the job is queued for a document that the
  // provider's checks will reject.
  exec("UPDATE items SET hsn_sac = NULL WHERE id = ?1", {widget});
  const std::string voucher_id = post();
  const json queued = job(voucher_id, "EINVOICE");
  EXPECT_EQ(queued["status"], "QUEUED");

  const json failed = process(queued["id"]);
  EXPECT_EQ(failed["status"], "FAILED");
  EXPECT_EQ(failed["attempt_count"], 1);
  EXPECT_EQ(failed["last_error_code"], "GENERATION_FAILED");
  const std::string problem = failed["last_error_message"];
  EXPECT_NE(problem.find("HSN"), std::string::npos) << problem;
  EXPECT_EQ(actions().back(), "EINVOICE_FAILED: " + problem);

  // Correcting the item is enough for the retry to pass, without touching the voucher: generation
  // reads the item's present code. The second attempt also clears the error left by the first.
  exec("UPDATE items SET hsn_sac = '8471' WHERE id = ?1", {widget});
  const json generated = process(queued["id"]);
  EXPECT_EQ(generated["status"], "GENERATED");
  EXPECT_EQ(generated["attempt_count"], 2);
  EXPECT_TRUE(generated["last_error_code"].is_null());
  EXPECT_TRUE(generated["last_error_message"].is_null());
  EXPECT_EQ(generated["result_record_id"], ok("list_einvoices")[0]["id"]);

  // GENERATED is final: processing again changes and writes nothing.
  const size_t audit = audit_rows().size();
  // The whole row is compared, so the attempt count and the time of the last attempt must stay as
  // they were too.
  EXPECT_EQ(process(queued["id"]), generated);
  EXPECT_EQ(audit_rows().size(), audit);
}

TEST_F(ComplianceJobs, AmbiguousOutcomeLeavesTheJobUnknownWithoutAnAuditRow) {
  settings({{"einvoice_status", "APPLICABLE"}, {"einvoice_mode", "ASK"}});
  const std::string voucher_id = post();
  // Going live after the posting is fine because ASK mode leaves the job QUEUED; the provider is
  // first needed when the job is processed.
  go_live();
  script.ambiguous_generate = true;
  // Counted after the posting and the change of configuration, so any difference later comes from
  // processing the job.
  const size_t audit = audit_rows().size();
  const json unknown = process(job(voucher_id, "EINVOICE")["id"]);
  EXPECT_EQ(unknown["status"], "UNKNOWN");
  EXPECT_EQ(unknown["attempt_count"], 1);
  EXPECT_EQ(unknown["last_error_code"], "UNKNOWN_RESPONSE");
  EXPECT_EQ(unknown["last_error_message"], kUnknownText);
  EXPECT_EQ(audit_rows().size(), audit);
  EXPECT_EQ(count("SELECT COUNT(*) FROM e_invoice_records"), 0);

  // The retry asks the generation core again, whose look-up finds the IRN.
  script.lookup_finds = true;
  // ambiguous_generate is still true, so a second generate call would end as UNKNOWN again.
  // Reaching GENERATED proves that the look-up supplied the result and no second document was
  // requested.
  const json generated = process(unknown["id"]);
  EXPECT_EQ(generated["status"], "GENERATED");
  EXPECT_EQ(generated["attempt_count"], 2);
}

TEST_F(ComplianceJobs, ABrokenQueueNeverChangesThePostingsReply) {
  settings({{"einvoice_status", "APPLICABLE"}, {"einvoice_mode", "ASK"}, {"ewaybill_mode", "ASK"}});
  // Every write to the queue fails; the company file still opens.
  exec("CREATE TRIGGER broken_queue BEFORE INSERT ON compliance_jobs BEGIN SELECT RAISE(ABORT, 'broken'); END");
  // The raw reply is taken so that its body can be shown on failure and its status read. The count
  // that follows confirms that the voucher was really stored and not undone along with the failed
  // queue write.
  const Reply reply = app.call("create_sales_invoice", with_company({{"input", invoice_input()}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(json::parse(reply.body)["status"], "POSTED");
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'SALES'"), 1);
}

TEST_F(ComplianceJobs, ProcessingRefusals) {
  // Was: the generic database text.
  EXPECT_EQ(err("process_compliance_job", {{"jobId", "no-such-job"}}), "Compliance job not found");
  settings({{"einvoice_status", "APPLICABLE"}, {"einvoice_mode", "ASK"}});
  const std::string job_id = job(post(), "EINVOICE")["id"];
  // A job of another company gets the same text as a missing one, so the reply does not reveal
  // that it exists.
  exec("UPDATE compliance_jobs SET company_id = 'other' WHERE id = ?1", {job_id});
  EXPECT_EQ(err("process_compliance_job", {{"jobId", job_id}}), "Compliance job not found");
}

TEST_F(ComplianceJobs, ListIsNewestFirst) {
  EXPECT_EQ(ok("list_compliance_jobs"), json::array());
  settings({{"einvoice_status", "APPLICABLE"}, {"einvoice_mode", "ASK"}});
  const std::string first = post();
  const std::string second = post();
  const json list = ok("list_compliance_jobs");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["source_voucher_id"], second);
  EXPECT_EQ(list[1]["source_voucher_id"], first);
  // Pins the number of fields in a listed job; adding or dropping one means changing this count.
  EXPECT_EQ(list[0].size(), 12u);
}

TEST_F(ComplianceJobs, EngineRefusesToChangeAVoucherWithALiveEinvoice) {
  // Posted before any settings are saved, so no job is queued and the e-Invoice below comes from
  // the direct command.
  const std::string voucher_id = post();
  settings({{"einvoice_status", "APPLICABLE"}});
  const std::string record = ok("generate_einvoice", {{"voucherId", voucher_id}})["id"];
  const std::string refusal =
      "This voucher has an active statutory document (e-Invoice/e-Way Bill). Cancel that document first.";
  EXPECT_EQ(err("update_sales_invoice", {{"id", voucher_id}, {"input", invoice_input()}}), refusal);
  EXPECT_EQ(err("cancel_voucher", {{"id", voucher_id}}), refusal);
  // Cancelling the e-Invoice lifts the guard: the same cancel_voucher call that was refused above
  // now succeeds, with null as its reply.
  ok("cancel_einvoice", {{"recordId", record}, {"reason", "Wrong rate"}});
  EXPECT_EQ(ok("cancel_voucher", {{"id", voucher_id}}), nullptr);
}

// The engine's guard runs on every edit and cancel, and the look-ups on
// every judged posting: each must probe the records' voucher index.
TEST_F(ComplianceJobs, GuardAndLookUpsReadThroughTheVoucherIndexes) {
  const std::string id = sale();
  // The decisions are run for the SQL they issue, so their results are discarded. Taking the
  // statements from a real run keeps the check in step with the look-ups as they are written.
  std::vector<std::string> statements = statements_run(conn, [&] {
    (void)evaluate_einvoice_decision(conn, company_id, kCompanyGstin, id);
    (void)evaluate_ewaybill_decision(conn, company_id, id, std::nullopt);
  });
  std::erase_if(statements, [](const std::string& sql) {
    return sql.find("e_invoice_records") == std::string::npos && sql.find("eway_bill_records") == std::string::npos;
  });
  // Fixes the number of look-ups, so that an empty capture cannot pass and an added query on these
  // tables is noticed.
  ASSERT_EQ(statements.size(), 2u);
  // The guard's query is written out by hand, so it has to be kept in line with the engine's own.
  statements.push_back(
      "SELECT (SELECT COUNT(*) FROM e_invoice_records WHERE source_voucher_id='x' AND status='GENERATED')"
      " + (SELECT COUNT(*) FROM eway_bill_records WHERE source_voucher_id='x' AND status='GENERATED')");
  const std::string plans = plans_of(conn, statements);
  EXPECT_NE(plans.find("idx_e_invoice_records_source_voucher_id"), std::string::npos) << plans;
  EXPECT_NE(plans.find("idx_eway_bill_records_source_voucher_id"), std::string::npos) << plans;
  // Finding the index names is not enough, since one statement could use an index while another
  // reads the full table. SQLite's plan marks such a full read as SCAN, so that word must not
  // appear for either table.
  EXPECT_EQ(plans.find("SCAN e_invoice_records"), std::string::npos) << plans;
  EXPECT_EQ(plans.find("SCAN eway_bill_records"), std::string::npos) << plans;
}

TEST_F(ComplianceJobs, ListNeedsEinvoiceView) {
  // The list holds jobs of both types, yet the e-Invoice VIEW grant is the one it asks for.
  expect_permission_refusals(
      {{"list_compliance_jobs", "EINVOICE", "VIEW", Scope::Company, company_args({})}}, company_with_file);
}

}  // namespace
}  // namespace korva::testing
