// Income-tax adjustments and the taxable income working through the
// dispatcher: the stored row, the one refusal of the input, update sending a
// row back for review and clearing an absent reference, review and delete
// as single conditional writes with their texts, the audit row of each
// change standing or falling with it, the exact year labels, the working's
// sum and review status over the book profit of its dates, and the grants.
#include "commands/tax/income_tax_adjustments.h"

#include <gtest/gtest.h>

#include "commands/tax/tax_centre_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

// Runs the commands by name and compares the returned JSON, the stored rows and the audit entries.
// Every test starts from one valid input with fixed labels and names only the fields it changes.
// Create returns the id that update, review and delete then need, and the working reads the rows
// back by the same labels. Since the defaults of both helpers agree, an adjustment made without
// extras appears in a working asked for without arguments.
constexpr const char* kInputRefusal = "Positive amount, ADD/DEDUCT direction and reason are required";
constexpr const char* kRemoveRefusal = "Only unreviewed adjustments can be removed";

class IncomeTaxAdjustments : public TaxCentreBooks {
 protected:
  json input(int64_t amount, const std::string& direction = "ADD", json extra = json::object()) {
    // The defaults leave out source_reference, so an input without extras stands for an absent
    // reference; the tests that expect null depend on that.
    json in = {{"financial_year", "2024-25"}, {"assessment_year", "2025-26"}, {"category", "DISALLOWABLE_EXPENSE"},
               {"amount_paise", amount},      {"direction", direction},     {"reason", "Penalty paid"}};
    // A key in `extra` replaces the default of the same name and a new key is added, so `extra`
    // also wins over the amount and direction arguments.
    in.update(extra);
    return in;
  }
  json create(int64_t amount, const std::string& direction = "ADD", json extra = json::object()) {
    return ok("create_income_tax_adjustment", {{"input", input(amount, direction, std::move(extra))}});
  }
  json update(const std::string& id, const json& in) {
    return ok("update_income_tax_adjustment", {{"adjustmentId", id}, {"input", in}});
  }
  json review(const std::string& id) { return ok("review_income_tax_adjustment", {{"adjustmentId", id}}); }
  std::string refuse_delete(const std::string& id) {
    return err("delete_income_tax_adjustment", {{"adjustmentId", id}});
  }
  json working(const std::string& fy = "2024-25", const std::string& ay = "2025-26",
               const std::string& from = "2024-04-01", const std::string& to = "2025-03-31") {
    return ok("get_taxable_income_working",
              {{"financialYear", fy}, {"assessmentYear", ay}, {"fromDate", from}, {"toDate", to}});
  }
  int64_t adjustment_rows() { return count("SELECT COUNT(*) FROM income_tax_adjustment"); }
  std::vector<AuditRow> adjustment_audit() {
    std::vector<AuditRow> out;
    // Rows of other entity types are dropped, so the expected counts and the last entry concern
    // adjustments alone. The order of audit_rows() is kept.
    for (const AuditRow& r : audit_rows())
      if (r.entity_type == "TAX_ADJUSTMENT") out.push_back(r);
    return out;
  }
  // A posted journal of `paise` crediting Sales (income) or debiting Purchase (expense).
  void book(int64_t paise, bool income, const std::string& date = "2024-05-10", const std::string& status = "POSTED") {
    VoucherDraft d = journal(paise);
    d.voucher_date = date;
    d.status = codec::enum_from_name<VoucherStatus>(status).value();
    // Income keeps the two entries the draft came with. An expense replaces both, with the same
    // paise on each side so that the journal still balances.
    if (!income) d.entries = {{ledger_id("Purchase"), Money(paise), Money(0), std::nullopt, std::nullopt},
                              {cash, Money(0), Money(paise), std::nullopt, std::nullopt}};
    post(d);
  }
};

TEST_F(IncomeTaxAdjustments, ANewAdjustmentIsManualAndAwaitsReview) {
  // The padded reason and the empty category must come back unchanged: blanks matter when deciding
  // whether a reason was given, but are not trimmed from what is stored.
  const json a = create(50000, "ADD", {{"reason", "  Penalty paid  "}, {"category", ""}, {"source_reference", "JV/7"}});
  EXPECT_EQ(a["company_id"], company_id);
  EXPECT_EQ(a["financial_year"], "2024-25");
  EXPECT_EQ(a["assessment_year"], "2025-26");
  EXPECT_EQ(a["category"], "");
  EXPECT_EQ(a["amount_paise"], 50000);
  EXPECT_EQ(a["direction"], "ADD");
  EXPECT_EQ(a["reason"], "  Penalty paid  ");
  EXPECT_EQ(a["source_reference"], "JV/7");
  EXPECT_EQ(a["source"], "MANUAL");
  EXPECT_EQ(a["is_manual"], true);
  EXPECT_EQ(a["review_status"], "REVIEW_REQUIRED");
  EXPECT_EQ(a["created_at"], a["updated_at"]);
  EXPECT_TRUE(create(1, "DEDUCT")["source_reference"].is_null());
  const auto rows = adjustment_audit();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (AuditRow{"TAX_ADJUSTMENT", a["id"].get<std::string>(), "TAX_ADJUSTMENT_CREATED",
                               "Manual tax adjustment created", "asha"}));
}

TEST_F(IncomeTaxAdjustments, ABadInputIsRefusedByCreateAndUpdateAndWritesNothing) {
  // A real row gives update a valid id, so its refusal below can only come from the input and not
  // from a failed lookup.
  const json a = create(100);
  const struct {
    const char* name;
    json change;
  } cases[] = {
      {"zero", {{"amount_paise", 0}}},
      {"negative", {{"amount_paise", -5}}},
      {"lower-case direction", {{"direction", "add"}}},
      {"mixed-case direction", {{"direction", "Deduct"}}},
      {"other direction", {{"direction", "SUBTRACT"}}},
      {"empty reason", {{"reason", ""}}},
      {"blank reason", {{"reason", " \t\n "}}},
  };
  for (const auto& c : cases) {
    // Each case starts again from a valid input, so exactly one field is wrong and a change made
    // for one case cannot leak into the next.
    json in = input(100);
    in.update(c.change);
    EXPECT_EQ(err("create_income_tax_adjustment", {{"input", in}}), kInputRefusal) << c.name;
    EXPECT_EQ(err("update_income_tax_adjustment", {{"adjustmentId", a["id"]}, {"input", in}}), kInputRefusal)
        << c.name;
  }
  // Seven cases through two commands make fourteen refused calls, after which only the first
  // create's row and audit entry exist.
  EXPECT_EQ(adjustment_rows(), 1);
  EXPECT_EQ(adjustment_audit().size(), 1u);
}

TEST_F(IncomeTaxAdjustments, UpdateReopensAReviewedAdjustmentAndClearsAnAbsentReference) {
  const std::string id = create(100, "ADD", {{"source_reference", "JV/7"}})["id"];
  // Moves the creation time into the past, so that the check further down can tell a kept
  // created_at from one rewritten by the update.
  exec("UPDATE income_tax_adjustment SET created_at = '2024-01-01T00:00:00Z'");
  EXPECT_EQ(review(id)["review_status"], "REVIEWED");
  // The new input carries no source_reference, and the stored JV/7 must go: an update replaces the
  // editable fields as a whole and does not merge them with the old row. The year label can change
  // too.
  const json u = update(id, input(250, "DEDUCT", {{"financial_year", "2025-26"}, {"category", "PRIOR_PERIOD"}}));
  EXPECT_EQ(u["review_status"], "REVIEW_REQUIRED");
  EXPECT_EQ(u["amount_paise"], 250);
  EXPECT_EQ(u["direction"], "DEDUCT");
  EXPECT_EQ(u["financial_year"], "2025-26");
  EXPECT_EQ(u["category"], "PRIOR_PERIOD");
  EXPECT_TRUE(u["source_reference"].is_null());
  EXPECT_EQ(u["created_at"], "2024-01-01T00:00:00Z");
  EXPECT_EQ(u["source"], "MANUAL");
  EXPECT_EQ(audit_count("TAX_ADJUSTMENT_UPDATED"), 1);
}

TEST_F(IncomeTaxAdjustments, ReviewAndDeleteAnswerOnlyForTheirOwnRows) {
  const std::string id = create(100)["id"];
  // Planted by SQL under another company's id, because the create helper only makes rows for the
  // company under test.
  exec("INSERT INTO income_tax_adjustment (id, company_id, financial_year, assessment_year, category, amount_paise,"
       " reason, source, is_manual, review_status, created_at, updated_at)"
       " VALUES ('foreign', 'another-company', '2024-25', '2025-26', '', 5, 'r', 'MANUAL', 1, 'REVIEW_REQUIRED', 'x', 'x')");
  for (const std::string missing : {"no-such-adjustment", "foreign"}) {
    // A row of another company gets the same answer as an id that does not exist, so the reply
    // does not reveal that the row is there.
    EXPECT_EQ(err("review_income_tax_adjustment", {{"adjustmentId", missing}}), "Adjustment not found") << missing;
    EXPECT_EQ(err("update_income_tax_adjustment", {{"adjustmentId", missing}, {"input", input(5)}}),
              "Adjustment not found")
        << missing;
    // Delete has one text for a missing, a foreign and a reviewed row, unlike review and update,
    // which say that nothing was found.
    EXPECT_EQ(refuse_delete(missing), kRemoveRefusal) << missing;
  }
  // Reviewing twice is two reviews; a reviewed row cannot be deleted until
  // an update reopens it.
  review(id);
  review(id);
  EXPECT_EQ(audit_count("TAX_ADJUSTMENT_REVIEWED"), 2);
  EXPECT_EQ(refuse_delete(id), kRemoveRefusal);
  update(id, input(100));
  EXPECT_TRUE(ok("delete_income_tax_adjustment", {{"adjustmentId", id}}).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM income_tax_adjustment WHERE id = ?1", {id}), 0);
  const auto rows = adjustment_audit();
  EXPECT_EQ(rows.back(), (AuditRow{"TAX_ADJUSTMENT", id, "TAX_ADJUSTMENT_DELETED",
                                   "Unreviewed manual tax adjustment deleted", "asha"}));
  // The query returns the result of the comparison, not a number of rows. Reading 1 shows that the
  // foreign row still exists and that the refused review did not touch it.
  EXPECT_EQ(count("SELECT review_status = 'REVIEW_REQUIRED' FROM income_tax_adjustment WHERE id = 'foreign'"), 1);
}

// Was: each change committed before its audit row, so a failed audit row
// left the change in place behind an error, and a retried create doubled it.
TEST_F(IncomeTaxAdjustments, AFailedAuditRowLeavesNoChange) {
  // Must come before audit rows are refused, or this create would fail as well and leave no id to
  // work with.
  const std::string id = create(100)["id"];
  app.refuse_audit_rows(company_id);
  EXPECT_EQ(err("create_income_tax_adjustment", {{"input", input(5)}}), kDbText);
  EXPECT_EQ(err("review_income_tax_adjustment", {{"adjustmentId", id}}), kDbText);
  // The database text is itself evidence here: had the failed review stuck, delete would have
  // answered that only unreviewed adjustments can be removed.
  EXPECT_EQ(refuse_delete(id), kDbText);
  // One unreviewed row out of one in total rules out all three leftovers: an added row, a kept
  // review and a lost row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM income_tax_adjustment WHERE review_status = 'REVIEW_REQUIRED'"), 1);
  EXPECT_EQ(adjustment_rows(), 1);
}

TEST_F(IncomeTaxAdjustments, TheListMatchesBothLabelsExactlyOldestFirst) {
  // The names follow the timestamps set below, which run against the order of creation, so a list
  // in insertion order would fail.
  const std::string later = create(1)["id"];
  const std::string earlier = create(2)["id"];
  // This row and the next each differ from the request in one label only, so a filter that ignored
  // either label, or treated the long and short forms as equal, would return too many.
  create(3, "ADD", {{"financial_year", "2024-2025"}});
  create(4, "ADD", {{"assessment_year", "2025-2026"}});
  // As the clock writes them: a whole second has no fraction, and its "+"
  // sorts before the "." of a later instant in the same second.
  exec("UPDATE income_tax_adjustment SET created_at = '2025-01-02T00:00:00.5+00:00' WHERE id = ?1", {later});
  exec("UPDATE income_tax_adjustment SET created_at = '2025-01-02T00:00:00+00:00' WHERE id = ?1", {earlier});
  const json list = ok("list_income_tax_adjustments", {{"financialYear", "2024-25"}, {"assessmentYear", "2025-26"}});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], earlier);
  EXPECT_EQ(list[1]["id"], later);
  EXPECT_TRUE(ok("list_income_tax_adjustments", {{"financialYear", "2025-26"}, {"assessmentYear", "2026-27"}}).empty());
}

TEST_F(IncomeTaxAdjustments, TheWorkingAddsAndDeductsFromTheBookProfitOfItsDates) {
  book(1500000, true);
  book(500000, false);
  book(999, true, "2024-05-11", "DRAFT");   // never counted
  book(777, true, "2025-03-15");            // outside the dates
  // The range ends one day before the 777 entry. The profit is 1500000 - 500000 = 1000000.
  json w = working("2024-25", "2025-26", "2024-04-01", "2025-03-14");
  EXPECT_EQ(w["book_profit_paise"], 1000000);
  EXPECT_EQ(w["additions_paise"], 0);
  EXPECT_EQ(w["taxable_income_working_paise"], 1000000);
  // With no adjustments nothing awaits review, so an empty working counts as reviewed.
  EXPECT_EQ(w["review_status"], "REVIEWED");
  EXPECT_TRUE(w["adjustments"].empty());

  const std::string add = create(50000)["id"];
  const std::string deduct = create(20000, "DEDUCT")["id"];
  create(99999, "ADD", {{"financial_year", "2025-26"}});  // other labels, though the dates cover it
  w = working("2024-25", "2025-26", "2024-04-01", "2025-03-14");
  EXPECT_EQ(w["additions_paise"], 50000);
  EXPECT_EQ(w["deductions_paise"], 20000);
  // 1000000 + 50000 - 20000 = 1030000; the 99999 under the other year label stays out.
  EXPECT_EQ(w["taxable_income_working_paise"], 1030000);
  EXPECT_EQ(w["review_status"], "REVIEW_REQUIRED");
  EXPECT_EQ(w["adjustments"].size(), 2u);
  review(add);
  // One unreviewed adjustment is enough to hold the whole working back. These calls use the
  // default dates, which take in the 777 entry, but only the status is compared.
  EXPECT_EQ(working()["review_status"], "REVIEW_REQUIRED");
  review(deduct);
  EXPECT_EQ(working()["review_status"], "REVIEWED");
  update(add, input(50000));
  EXPECT_EQ(working()["review_status"], "REVIEW_REQUIRED");

  // A loss and deductions beyond it stay negative; dates the wrong way round give no profit.
  w = working("2024-25", "2025-26", "2025-03-15", "2025-03-15");
  // The range is a single day, the date of the entry itself, so both ends are inclusive.
  EXPECT_EQ(w["book_profit_paise"], 777);
  book(5000, false, "2025-03-20");
  w = working("2024-25", "2025-26", "2025-03-16", "2025-03-31");
  EXPECT_EQ(w["book_profit_paise"], -5000);
  // Adjustments are chosen by label and not by date, so this two-week range still takes both in
  // full: -5000 + 50000 - 20000 = 25000.
  EXPECT_EQ(w["taxable_income_working_paise"], -5000 + 50000 - 20000);
  EXPECT_EQ(working("2024-25", "2025-26", "2025-03-31", "2024-04-01")["book_profit_paise"], 0);
}

TEST_F(IncomeTaxAdjustments, GrantsAndTeamClients) {
  auto with = [](json extra) {
    // The inner function outlives the call that made it and therefore holds its own copy of
    // `extra`; each use copies that again before setting the company.
    return [extra](const std::string& c) {
      json a = extra;
      a["companyId"] = c;
      return a;
    };
  };
  const json in = input(5);
  // Review and delete ask for the EDIT grant, just as update does. The role further down, which
  // lacks only CREATE, can therefore do all three.
  expect_permission_refusals(
      {{"create_income_tax_adjustment", "INCOME_TAX", "CREATE", Scope::Company, with({{"input", in}})},
       {"update_income_tax_adjustment", "INCOME_TAX", "EDIT", Scope::Company,
        with({{"adjustmentId", "x"}, {"input", in}})},
       {"review_income_tax_adjustment", "INCOME_TAX", "EDIT", Scope::Company, with({{"adjustmentId", "x"}})},
       {"delete_income_tax_adjustment", "INCOME_TAX", "EDIT", Scope::Company, with({{"adjustmentId", "x"}})},
       {"list_income_tax_adjustments", "INCOME_TAX", "VIEW", Scope::Company,
        with({{"financialYear", "a"}, {"assessmentYear", "b"}})},
       {"get_taxable_income_working", "INCOME_TAX", "VIEW", Scope::Company,
        with({{"financialYear", "a"}, {"assessmentYear", "b"}, {"fromDate", "c"}, {"toDate", "d"}})}},
      [](TestApp& a) { return a.add_company({.name = "Guarded Co", .with_file = true}); });

  // A role with EDIT but not CREATE keeps its adjustments in shape but adds none.
  app.log_in(owner_id);
  const std::string id = create(100)["id"];
  const std::string role = insert_role_lacking(app, "INCOME_TAX", "CREATE");
  log_in_new_user("meena", "ACCOUNTANT", role);
  EXPECT_EQ(err("create_income_tax_adjustment", {{"input", in}}), "You do not have permission to CREATE INCOME_TAX.");
  update(id, input(200));
  review(id);
  // Needed before the delete: the review has just closed the row, and this second update reopens
  // it.
  update(id, input(300));
  EXPECT_TRUE(ok("delete_income_tax_adjustment", {{"adjustmentId", id}}).is_null());

  app.log_in(owner_id);
  // Created before the switch to a team client, which could no longer add it. The earlier row is
  // already deleted, so the list below holds exactly this one.
  const std::string kept = create(100)["id"];
  become_team_client();
  const char* team = "Server connection is required to post this voucher.";
  EXPECT_EQ(err("create_income_tax_adjustment", {{"input", in}}), team);
  EXPECT_EQ(err("update_income_tax_adjustment", {{"adjustmentId", kept}, {"input", in}}), team);
  EXPECT_EQ(err("review_income_tax_adjustment", {{"adjustmentId", kept}}), team);
  EXPECT_EQ(refuse_delete(kept), team);
  EXPECT_EQ(ok("list_income_tax_adjustments", {{"financialYear", "2024-25"}, {"assessmentYear", "2025-26"}}).size(), 1u);
  EXPECT_EQ(working()["review_status"], "REVIEW_REQUIRED");
}

}  // namespace
}  // namespace korva::testing
