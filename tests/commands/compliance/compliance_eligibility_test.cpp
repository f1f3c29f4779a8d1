// The eligibility rules through the dispatcher: one table of cases per rule
// set, each case arranging the books and settings and naming the exact
// decision, reasons and details; the read-only promise; the permissions.
#include "commands/compliance/compliance_eligibility.h"

#include <gtest/gtest.h>

#include <functional>

#include "commands/compliance/compliance_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Adds two helpers to the compliance fixture. A test puts the books and settings into one state,
// asks a command for its verdict on one voucher, and compares the whole JSON answer, so an extra
// reason or a changed order fails as surely as a wrong decision.
class Eligibility : public ComplianceTest {
 protected:
  // A settings row written directly: the command refuses some of what old
  // files may hold (an exemption without a reason).
  void raw_settings(const std::string& status, bool exempt = false,
                    const std::optional<std::string>& exemption_reason = std::nullopt,
                    const std::optional<std::string>& effective_from = std::nullopt) {
    // A plain insert that replaces nothing, so a test that calls this more than once has to clear
    // the table in between, as the table loops do.
    exec("INSERT INTO company_compliance_settings (company_id, einvoice_status, einvoice_exempt,"
         " einvoice_exemption_reason, einvoice_effective_from, created_at, updated_at)"
         " VALUES (?1, ?2, ?3, ?4, ?5, 'now', 'now')",
         {company_id, status, exempt ? 1 : 0, exemption_reason, effective_from});
  }

  json einvoice(const std::string& voucher_id) {
    return ok("evaluate_einvoice_eligibility", {{"voucherId", voucher_id}});
  }
};

// One row of a rule table. `arrange` is kept as a function, not run while the table is built, so
// its changes to the books land after the loop's resets and just before its own verdict.
struct Case {
  std::string name;
  std::function<std::string()> arrange;  // the voucher id to judge
  json expected;
};

// Builds the exact answer expected. Leaving out `details` claims an empty array, it does not skip
// the check. Reasons and details are arrays, so their order counts.
json decision(const std::string& d, json reasons, json details = json::array()) {
  return {{"decision", d}, {"reasons", std::move(reasons)}, {"details", std::move(details)}};
}

// The cases also fix which rule answers first: posted, then voucher type, then an existing record,
// then exemption before the effective date, and the document's own contents last. A case that
// breaks two rules expects only the earlier one's reason.
TEST_F(Eligibility, EinvoiceRulesAsATable) {
  const std::string review_text =
      "e-Invoice applicability for this company has not been confirmed yet — review Settings > GST & Compliance.";
  const std::vector<Case> cases = {
      {"draft", [this] {
         auto& t = *this; return t.sale("DRAFT"); },
       decision("NOT_ELIGIBLE", {"NOT_ELIGIBLE"}, {"Voucher is not posted"})},
      {"cancelled", [this] {
         auto& t = *this; return t.sale("CANCELLED"); },
       decision("NOT_ELIGIBLE", {"NOT_ELIGIBLE"}, {"Voucher is not posted"})},
      {"no such voucher", [] { return std::string("no-such-voucher"); },
       decision("NOT_ELIGIBLE", {"NOT_ELIGIBLE"}, {"Voucher is not posted"})},
      {"purchase",
       [this] {
         auto& t = *this;
         // Entries read ledger, debit, credit, in paise: here 1,000.00 debited to Purchase and
         // credited to the party.
         return t.voucher("PURCHASE", {{"Purchase", 100000, 0}, {t.customer, 0, 100000}});
       },
       decision("NOT_ELIGIBLE", {"UNSUPPORTED_VOUCHER_TYPE"}, {"e-Invoice is not supported for PURCHASE"})},
      {"no settings row", [this] {
         auto& t = *this; return t.sale(); },
       decision("REVIEW_REQUIRED", {"COMPANY_STATUS_REVIEW_REQUIRED"}, {review_text})},
      // A generated record wins over settings that now say not applicable.
      {"already generated",
       [this] {
         auto& t = *this;
         t.raw_settings("NOT_APPLICABLE", true, "Small taxpayer");
         const std::string id = t.sale();
         // Called without a status, the helper has to leave a record that counts as generated; the
         // next case passes CANCELLED and the verdict falls back to the settings.
         t.einvoice_row(id);
         return id;
       },
       decision("ELIGIBLE", {"ALREADY_GENERATED"})},
      {"cancelled record does not count",
       [this] {
         auto& t = *this;
         t.raw_settings("NOT_APPLICABLE");
         const std::string id = t.sale();
         t.einvoice_row(id, "CANCELLED");
         return id;
       },
       decision("NOT_ELIGIBLE", {"COMPANY_NOT_APPLICABLE"})},
      {"exempt without reason",
       [this] {
         auto& t = *this;
         t.raw_settings("APPLICABLE", true);
         return t.sale();
       },
       decision("NOT_ELIGIBLE", {"EXEMPT_COMPANY"}, {""})},
      {"exempt hides the date",
       [this] {
         auto& t = *this;
         // The date lies years after the voucher and would give BEFORE_EFFECTIVE_DATE by itself,
         // so getting EXEMPT_COMPANY alone shows that the exemption is asked first.
         t.raw_settings("APPLICABLE", true, "Below threshold", "2030-01-01");
         return t.sale();
       },
       decision("NOT_ELIGIBLE", {"EXEMPT_COMPANY"}, {"Below threshold"})},
      {"a day before the effective date",
       [this] {
         auto& t = *this;
         // This case and the next hold the boundary only while sale() dates its voucher
         // 2024-05-10: an effective date of the 11th refuses it, the 10th itself lets it through.
         t.raw_settings("APPLICABLE", false, std::nullopt, "2024-05-11");
         return t.sale();
       },
       decision("NOT_ELIGIBLE", {"BEFORE_EFFECTIVE_DATE"})},
      {"on the effective date",
       [this] {
         auto& t = *this;
         t.raw_settings("APPLICABLE", false, std::nullopt, "2024-05-10");
         return t.sale();
       },
       decision("ELIGIBLE", {"ELIGIBLE"})},
      // The review status hides the document's problems.
      {"review status before the document",
       [this] {
         auto& t = *this;
         t.raw_settings("REVIEW_REQUIRED");
         // Without a buyer GSTIN the document check would add MISSING_GSTIN; the expected answer
         // has only the company's reason, so the document was not judged.
         t.exec("UPDATE ledgers SET gstin = NULL WHERE id = ?1", {t.customer});
         return t.sale();
       },
       decision("REVIEW_REQUIRED", {"COMPANY_STATUS_REVIEW_REQUIRED"}, {review_text})},
      {"credit note",
       [this] {
         auto& t = *this;
         t.raw_settings("APPLICABLE");
         // A sale turned round: the customer is credited 118000, which is 100000 of value and 9000
         // + 9000 of tax debited back.
         return t.voucher("CREDIT_NOTE", {{t.customer, 0, 118000}, {"Sales", 100000, 0}, {"Output CGST", 9000, 0},
                                          {"Output SGST", 9000, 0}});
       },
       decision("ELIGIBLE", {"ELIGIBLE"})},
      {"every document check failing",
       [this] {
         auto& t = *this;
         t.raw_settings("APPLICABLE");
         t.app.exec("UPDATE companies SET gstin = 'not-a-gstin' WHERE id = ?1", {t.company_id});
         t.exec("UPDATE ledgers SET gstin = 'NOT-A-GSTIN', state = NULL WHERE id = ?1", {t.customer});
         // Two spaces, not NULL: an HSN code that is only blanks has to count as missing.
         t.exec("UPDATE items SET hsn_sac = '  ' WHERE id = ?1", {t.coffee});
         // The entries balance at 118040, but value and tax come to 100000 + 9000 + 9000 = 118000.
         // The 40 paise left over are what makes the totals inconsistent and brings
         // MISSING_TAX_DETAILS. In the expected answer MISSING_GSTIN stands twice, seller first
         // and buyer second, each paired by position with its own text.
         const std::string id = t.voucher(
             "SALES",
             {{t.customer, 118040, 0}, {"Sales", 0, 100000}, {"Output CGST", 0, 9000}, {"Output SGST", 0, 9000},
              {"Cash", 0, 40}});  // 0.40 that is neither value, tax nor round-off
         // Has to follow the voucher's creation, since it blanks the field on the row just made.
         t.exec("UPDATE vouchers SET place_of_supply = NULL WHERE id = ?1", {id});
         return id;
       },
       decision("REVIEW_REQUIRED", {"MISSING_GSTIN", "MISSING_GSTIN", "MISSING_POS", "MISSING_HSN", "MISSING_TAX_DETAILS"},
                {"Seller GSTIN is missing or invalid",
                 "Buyer GSTIN is required and must be valid for e-Invoice (B2B only)", "Place of supply is missing",
                 "One or more line items are missing an HSN/SAC code",
                 "Taxable value/tax totals are incomplete or inconsistent"})},
      // A document that cannot be built carries the build's own text.
      {"document cannot be built",
       [this] {
         auto& t = *this;
         t.raw_settings("APPLICABLE");
         return t.voucher("SALES", {}, false);
       },
       decision("REVIEW_REQUIRED", {"MISSING_TAX_DETAILS"}, {"Voucher not found in GST register"})},
  };
  // The cases share one set of books. Before each, the loop puts back what the arrange functions
  // change: the settings, the company's GSTIN, the customer's GSTIN and state, and the item's HSN
  // code. A new case that alters anything else needs its reset here, or it leaks into the cases
  // after it. Vouchers pile up, which does no harm because each case judges its own id.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM company_compliance_settings");
    app.exec("UPDATE companies SET gstin = ?2 WHERE id = ?1", {company_id, kCompanyGstin});
    exec("UPDATE ledgers SET gstin = ?2, state = 'Maharashtra' WHERE id = ?1", {customer, kPartyGstin});
    exec("UPDATE items SET hsn_sac = '0901' WHERE id = ?1", {coffee});
    const std::string voucher_id = c.arrange();
    EXPECT_EQ(einvoice(voucher_id), c.expected);
  }
}

// The starting point differs from e-Invoice: with no settings row the verdict is ELIGIBLE, not
// REVIEW_REQUIRED, so a case writes only the setting it is about. The voucher types differ too: a
// purchase passes here and a credit note does not, the reverse of the e-Invoice table.
TEST_F(Eligibility, EwayBillRulesAsATable) {
  const std::vector<Case> cases = {
      {"draft", [this] {
         auto& t = *this; return t.sale("DRAFT"); },
       decision("NOT_ELIGIBLE", {"NOT_ELIGIBLE"}, {"Voucher is not posted"})},
      {"credit note",
       [this] {
         auto& t = *this;
         return t.voucher("CREDIT_NOTE", {{t.customer, 0, 118000}, {"Sales", 100000, 0}, {"Output CGST", 9000, 0},
                                          {"Output SGST", 9000, 0}});
       },
       decision("NOT_ELIGIBLE", {"SERVICE_ONLY"}, {"E-Way Bill does not apply to CREDIT_NOTE"})},
      // The default mode MANUAL does not stop the rules.
      {"no settings row", [this] {
         auto& t = *this; return t.sale(); }, decision("ELIGIBLE", {"ELIGIBLE"})},
      {"already generated wins over disabled",
       [this] {
         auto& t = *this;
         t.settings({{"ewaybill_mode", "DISABLED"}});
         const std::string id = t.sale();
         // Written by SQL, so no generating command has to run while the mode is DISABLED.
         t.exec("INSERT INTO eway_bill_records (id, company_id, source_voucher_id, provider, eway_bill_number,"
                 " generated_at, status, created_at) VALUES (?1, ?2, ?3, 'MOCK_OFFLINE', 'EWB1', 'now', 'GENERATED', 'now')",
                {new_uuid_v4(), t.company_id, id});
         return id;
       },
       decision("ELIGIBLE", {"ALREADY_GENERATED"})},
      {"disabled",
       [this] {
         auto& t = *this;
         t.settings({{"ewaybill_mode", "DISABLED"}});
         return t.sale();
       },
       decision("NOT_ELIGIBLE", {"EXEMPT_CATEGORY"}, {"E-Way Bill is disabled for this company"})},
      {"a day before the effective date",
       [this] {
         auto& t = *this;
         t.settings({{"ewaybill_effective_from", "2024-05-11"}});
         return t.sale();
       },
       decision("NOT_ELIGIBLE", {"BEFORE_EFFECTIVE_DATE"})},
      {"document cannot be built", [this] {
         // The same voucher as in the e-Invoice table and the same build text, but this rule set
         // files it under NO_GOODS_MOVEMENT instead of MISSING_TAX_DETAILS.
         auto& t = *this; return t.voucher("SALES", {}, false); },
       decision("REVIEW_REQUIRED", {"NO_GOODS_MOVEMENT"}, {"Voucher not found in GST register"})},
      {"value equal to the threshold",
       [this] {
         auto& t = *this;
         // Together with the next case this pins the compared value at exactly 118000 paise: a
         // threshold of 118000 is met, 118001 is not. The limit is therefore inclusive.
         t.settings({{"ewaybill_threshold_paise", 118000}});
         return t.sale();
       },
       decision("ELIGIBLE", {"ELIGIBLE"})},
      {"a paisa below the threshold",
       [this] {
         auto& t = *this;
         t.settings({{"ewaybill_threshold_paise", 118001}});
         return t.sale();
       },
       decision("NOT_ELIGIBLE", {"BELOW_CONFIGURED_THRESHOLD"})},
      {"purchase",
       [this] {
         auto& t = *this;
         return t.voucher("PURCHASE", {{"Purchase", 100000, 0}, {"Input CGST", 9000, 0}, {"Input SGST", 9000, 0},
                                       {t.customer, 0, 118000}});
       },
       decision("ELIGIBLE", {"ELIGIBLE"})},
  };
  // Clearing the settings is enough here, because no case in this table touches the company, the
  // ledgers or the items.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM company_compliance_settings");
    // `arrange` runs while the arguments are being built, so the books are ready before the
    // command starts.
    EXPECT_EQ(ok("evaluate_ewaybill_eligibility", {{"voucherId", c.arrange()}}), c.expected);
  }
}

// One voucher serves every case, since only the transport argument varies and evaluating changes
// nothing in the books.
TEST_F(Eligibility, TransportChecksAsATable) {
  const std::string id = sale();
  // An empty object fails every transport check at once. The vehicle reason comes twice, for
  // having neither transporter nor vehicle and for having no vehicle without a transporter ID,
  // while one PIN reason covers both ends.
  const json missing_all =
      decision("REVIEW_REQUIRED",
               {"MISSING_VEHICLE_OR_TRANSPORTER", "MISSING_VEHICLE_OR_TRANSPORTER", "MISSING_DISTANCE", "MISSING_PINCODE"},
               {"Transporter ID/Name or vehicle number is required",
                "Vehicle number is required when no transporter ID is given",
                "Approximate transport distance (km) is required", "Dispatch and delivery PIN codes are required"});
  const json full = {{"vehicle_number", "MH12AB1234"}, {"distance_km", 120}, {"from_pincode", "411001"},
                     {"to_pincode", "400001"}};
  // Works on a copy of `full`. `update` overwrites keys and keeps a null as an explicit null, so a
  // case can send a key with no value instead of dropping it.
  auto with = [&](json changes) {
    json t = full;
    t.update(changes);
    return t;
  };
  struct TransportCase {
    std::string name;
    // An empty optional and a JSON null are different requests, and both skip the transport
    // checks; an empty object does not.
    std::optional<json> transport;  // none: the key is left out
    json expected;
  };
  // A transporter name meets the first check but not the second, which wants an ID or a vehicle; a
  // vehicle number of blanks counts as none. Distance has to be above zero, so 0 and -5 fail
  // alike.
  const std::vector<TransportCase> cases = {
      {"absent", std::nullopt, decision("ELIGIBLE", {"ELIGIBLE"})},
      {"null", json(nullptr), decision("ELIGIBLE", {"ELIGIBLE"})},
      {"empty", json::object(), missing_all},
      {"vehicle, pins and distance", full, decision("ELIGIBLE", {"ELIGIBLE"})},
      {"transporter id alone", with({{"vehicle_number", nullptr}, {"transporter_id", "27AAACR5055K1Z5"}}),
       decision("ELIGIBLE", {"ELIGIBLE"})},
      {"transporter name alone", with({{"vehicle_number", "  "}, {"transporter_name", "Speed Logistics"}}),
       decision("REVIEW_REQUIRED", {"MISSING_VEHICLE_OR_TRANSPORTER"},
                {"Vehicle number is required when no transporter ID is given"})},
      {"zero distance", with({{"distance_km", 0}}),
       decision("REVIEW_REQUIRED", {"MISSING_DISTANCE"}, {"Approximate transport distance (km) is required"})},
      {"negative distance", with({{"distance_km", -5}}),
       decision("REVIEW_REQUIRED", {"MISSING_DISTANCE"}, {"Approximate transport distance (km) is required"})},
      {"pin of spaces", with({{"to_pincode", " \t"}}),
       decision("REVIEW_REQUIRED", {"MISSING_PINCODE"}, {"Dispatch and delivery PIN codes are required"})},
  };
  for (const TransportCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built afresh each round, so one case's transport cannot reach the next.
    json args = {{"voucherId", id}};
    if (c.transport) args["transport"] = *c.transport;
    EXPECT_EQ(ok("evaluate_ewaybill_eligibility", args), c.expected);
  }
}

TEST_F(Eligibility, EvaluationWritesNothing) {
  raw_settings("APPLICABLE");
  const std::string id = sale();
  // Counted after the settings and the sale are in place, so that rows from the setup are not
  // blamed on the evaluation.
  const size_t audit_before = audit_rows().size();
  EXPECT_EQ(einvoice(id), decision("ELIGIBLE", {"ELIGIBLE"}));
  EXPECT_EQ(audit_rows().size(), audit_before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM e_invoice_records"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM compliance_jobs"), 0);
}

// The seller's GSTIN is NULL here, where the table uses a malformed one. It still has to end in a
// verdict with the one seller reason, not in an error.
TEST_F(Eligibility, CompanyWithoutGstinIsJudgedWithAnEmptySupplier) {
  raw_settings("APPLICABLE");
  app.exec("UPDATE companies SET gstin = NULL WHERE id = ?1", {company_id});
  EXPECT_EQ(einvoice(sale()),
            decision("REVIEW_REQUIRED", {"MISSING_GSTIN"}, {"Seller GSTIN is missing or invalid"}));
}

// A failed look-up taken for "no record" would call this voucher ELIGIBLE, as the same setup is in
// the test above, even if it had already been generated. The failure has to reach the caller as an
// error.
TEST_F(Eligibility, BrokenLookUpIsTheDbErrorNotAVerdict) {
  raw_settings("APPLICABLE");
  const std::string id = sale();
  exec("ALTER TABLE e_invoice_records RENAME TO e_invoice_records_gone");
  EXPECT_EQ(err("evaluate_einvoice_eligibility", {{"voucherId", id}}),
            "Something went wrong while accessing your data. Please try again.");
}

// Each command is held to its own module. The voucher id need not exist: an unknown voucher gets a
// verdict, not an error, so it cannot pass for a refusal.
TEST_F(Eligibility, CommandsNeedTheirModulesView) {
  expect_permission_refusals(
      {
          {"evaluate_einvoice_eligibility", "EINVOICE", "VIEW", Scope::Company, company_args({{"voucherId", "v"}})},
          {"evaluate_ewaybill_eligibility", "EWAYBILL", "VIEW", Scope::Company, company_args({{"voucherId", "v"}})},
      },
      company_with_file);
}

}  // namespace
}  // namespace korva::testing
