// The tax records: each input record decodes exactly as its command's
// wrapper reads it, and each result record is written in field order with
// its nulls.
#include "commands/tax/tax_records.h"

#include <gtest/gtest.h>

#include "codec/json_writer.h"
#include "dispatch/dispatcher.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// The commands run without a login, so a record that decodes may still be refused further on.
// Those cases therefore check only that the reply does not begin with "invalid args", while a
// record that fails to decode must give its whole error text, word for word.
TEST(TaxRecords, DecodingErrorsAndWhatDecodes) {
  // Leaves out effective_to, so the first case also shows that this field may be absent. The next
  // case shows that an explicit null is taken as well.
  const json section = {{"tax_type", "TDS"}, {"section_code", "194C"}, {"display_name", "Contractors"},
                        {"rate_basis_points", 100}, {"effective_from", "2024-04-01"}};
  const json deduction = {{"source_voucher_id", "PUR/1"}, {"party_ledger_id", "p"}, {"flow", "F"},
                          {"section_id", "s"}, {"base_amount_paise", 1}, {"voucher_date", "d"},
                          {"financial_year_id", "fy"}};
  // Ten of the record's eleven fields are here. bsr_code is optional in object form, but in array
  // form its place must be filled, if only with null, or the later values would shift by one.
  const json challan = {{"tax_type", "TDS"}, {"challan_reference", "C1"}, {"payment_date", "d"},
                        {"amount_paise", 1}, {"tax_paise", 1}, {"interest_paise", 0}, {"fee_paise", 0},
                        {"other_paise", 0}, {"financial_year", "2024-25"}, {"quarter", "Q1"}};
  const json adjustment = {{"financial_year", "2024-25"}, {"assessment_year", "2025-26"}, {"category", "c"},
                           {"amount_paise", 1}, {"direction", "ADD"}, {"reason", "r"}};
  // Only three of the twelve fields are given, and the record still decodes. The array form is
  // stricter: eleven elements are refused even though many of them are null.
  const json profile = {{"legal_name", "Acme"}, {"assessee_type", "COMPANY"}, {"gst_registration", "REGULAR"}};
  const json prepare = {{"tax_type", "GST"}, {"return_form", "GSTR-1"}, {"financial_year", "2024-25"},
                        {"form_version", "v1"}, {"source_from", "a"}, {"source_to", "b"}};
  // The record is taken by value, so the shared base stays unchanged for later cases. Assigning
  // through the key either replaces a field or adds one, which is how the unknown field and the
  // optional ones get in.
  auto with = [](json v, const char* key, json value) {
    v[key] = std::move(value);
    return v;
  };
  // Works on its own copy too, and the keys may come in any order. The expected error names the
  // missing field that the record declares first, not the one listed first here: removing
  // display_name and section_code reports section_code.
  auto without = [](json v, std::initializer_list<const char*> keys) {
    for (auto k : keys) v.erase(k);
    return v;
  };
  // A wrong type is reported ahead of a missing field: a challan with amount_paise "1" and no
  // quarter complains about the string. Values are not range checked at this stage, so a rate of
  // -100 decodes, while 18446744073709551615 fails because it does not fit a signed 64-bit
  // integer. In array form a section may stop before effective_to, so five elements decode, but
  // four report the full length of six.
  struct Case {
    const char* command;
    json input;
    std::string reason;  // empty: the record decodes
  } cases[] = {
      {"create_tax_section", section, ""},
      {"create_tax_section", with(section, "effective_to", nullptr), ""},
      {"create_tax_section", with(section, "rate_basis_points", 150.5),
       "invalid type: floating point `150.5`, expected i64"},
      {"create_tax_section", with(section, "rate_basis_points", "150"), "invalid type: string \"150\", expected i64"},
      {"create_tax_section", with(section, "rate_basis_points", 18446744073709551615ull),
       "invalid value: integer `18446744073709551615`, expected i64"},
      {"create_tax_section", with(section, "rate_basis_points", -100), ""},
      {"create_tax_section", without(section, {"display_name", "section_code"}), "missing field `section_code`"},
      {"create_tax_section", json::array({"TDS", "194C", "C", 100, "2024-04-01"}), ""},
      {"create_tax_section", json::array({"TDS", "194C", "C", 100}),
       "invalid length 4, expected struct NewTaxSectionInput with 6 elements"},
      {"create_tax_section", json::array({"TDS", "194C", "C", 100, "a", "b", "c"}),
       "invalid length 7, expected fewer elements in array"},
      {"create_tax_deduction", deduction, ""},
      {"create_tax_deduction", with(deduction, "unknown", 1), ""},
      {"create_tax_deduction", "x", "invalid type: string \"x\", expected struct NewTaxDeductionInput"},
      {"create_tax_deduction", 5, "invalid type: integer `5`, expected struct NewTaxDeductionInput"},
      {"create_tax_deduction", nullptr, "invalid type: null, expected struct NewTaxDeductionInput"},
      {"create_tax_deduction", without(deduction, {"financial_year_id", "flow"}), "missing field `flow`"},
      {"create_tax_deduction", json::array({"a", "b", "c", "d", 1, "e"}),
       "invalid length 6, expected struct NewTaxDeductionInput with 7 elements"},
      {"create_tax_challan", challan, ""},
      {"create_tax_challan", with(challan, "bsr_code", nullptr), ""},
      {"create_tax_challan", without(challan, {"fee_paise"}), "missing field `fee_paise`"},
      {"create_tax_challan", without(challan, {"tax_paise", "quarter"}), "missing field `tax_paise`"},
      {"create_tax_challan", with(without(challan, {"quarter"}), "amount_paise", "1"),
       "invalid type: string \"1\", expected i64"},
      {"create_tax_challan", json::array({"TDS", "C", "B", "d", 1, 1, 0, 0, 0, "2024-25"}),
       "invalid length 10, expected struct ChallanInput with 11 elements"},
      {"create_tax_challan", json::array({"TDS", "C", nullptr, "d", 1, 1, 0, 0, 0, "2024-25", "Q1"}), ""},
      {"create_income_tax_adjustment", adjustment, ""},
      {"create_income_tax_adjustment", json::array({"a", "b", "c", 1, "d", "e"}),
       "invalid length 6, expected struct AdjustmentInput with 7 elements"},
      {"update_income_tax_adjustment", adjustment, ""},
      {"save_tax_profile", profile, ""},
      {"save_tax_profile", with(profile, "company_id", "x"), ""},
      {"save_tax_profile", json::object(), "missing field `legal_name`"},
      {"save_tax_profile", json::array({"a", nullptr, nullptr, nullptr, nullptr, "b", nullptr, "c", nullptr, nullptr,
                                        nullptr}),
       "invalid length 11, expected struct SaveTaxProfileInput with 12 elements"},
      {"prepare_tax_work", prepare, ""},
      {"prepare_tax_work", with(prepare, "period", 3), "invalid type: integer `3`, expected a string"},
      {"prepare_tax_work", json::array({"a", "b", "c", nullptr, nullptr, "d", "e", "f", nullptr}),
       "invalid length 9, expected struct PrepareInput with 10 elements"},
  };
  TestApp app;
  // The second pointer is the startup state, which these commands are given as null. The
  // application state comes from the one TestApp that all cases share.
  const ManagedState state{&app.state(), nullptr};
  for (const auto& c : cases) {
    // One set of arguments serves all the commands. Only update_income_tax_adjustment is shown to
    // need adjustmentId, and a command that has no use for a key does not complain about it.
    json args = {{"companyId", "c"}, {"adjustmentId", "a"}, {"input", c.input}};
    auto reply = dispatch_invoke(command_registry(), state, c.command, Payload::object(args));
    ASSERT_TRUE(reply) << c.command;
    // An error body is a JSON string, so it is parsed to undo the escaping before it is compared.
    // Without that, the quotes in a reason such as string "150" would still carry backslashes. A
    // successful body is used as it stands.
    const std::string text = reply->ok ? reply->body : json::parse(reply->body).get<std::string>();
    // Searching backwards from position 0 can match only at the very start, so npos means that the
    // text does not begin with the phrase, even if it occurs further on.
    if (c.reason.empty())
      EXPECT_EQ(text.rfind("invalid args", 0), std::string::npos) << c.command << " " << c.input << ": " << text;
    else
      EXPECT_EQ(text, "invalid args `input` for command `" + std::string(c.command) + "`: " + c.reason)
          << c.command << " " << c.input;
  }
  // The record argument is required; a missing other argument is reported first.
  for (const char* command : {"create_tax_section", "create_tax_deduction", "save_tax_profile"}) {
    // With the key absent, the message keeps the same "invalid args" opening, but its reason names
    // the command and the missing key instead of a type.
    auto reply = dispatch_invoke(command_registry(), state, command, Payload::object({{"companyId", "c"}}));
    EXPECT_EQ(json::parse(reply->body).get<std::string>(), "invalid args `input` for command `" +
                                                               std::string(command) + "`: command " + command +
                                                               " missing required key input");
  }
  // Two faults at once: adjustmentId is absent and input is the number 5, which is no record. The
  // reply must name adjustmentId, so this argument is read before the record is decoded.
  auto reply = dispatch_invoke(command_registry(), state, "update_income_tax_adjustment", Payload::object({{"companyId", "c"}, {"input", 5}}));
  EXPECT_EQ(json::parse(reply->body).get<std::string>(),
            "invalid args `adjustmentId` for command `update_income_tax_adjustment`: command "
            "update_income_tax_adjustment missing required key adjustmentId");
}

// The encoded text is compared as a string on purpose. Parsing it into a json value first would
// sort the keys, and a change in field order would go unnoticed.
TEST(TaxRecords, ResultsAreWrittenInFieldOrderWithTheirNulls) {
  // The optional fields not set below, such as assessment_year, reviewed_by and filed_at, must
  // still be written, each as null. source_data_changed is not set either and comes out as false.
  TaxFilingWork work;
  work.id = "w";
  work.company_id = "c";
  work.tax_type = "GST";
  work.return_form = "GSTR-1";
  work.financial_year = "2024-25";
  work.period = "04-2024";
  work.form_version = "v1";
  work.status = "PREPARED";
  work.source_from = "2024-04-01";
  work.source_to = "2024-04-30";
  work.source_voucher_count = 3;
  // The summary is already JSON text and must be written as a string, not as a nested object. Its
  // quotes are escaped once more: the backslash and quote inside x\"y become three backslashes and
  // a quote in the output.
  work.summary_json = R"({"a":"x\"y","b":[1]})";
  work.prepared_at = "t";
  work.statement_kind = "ORIGINAL";
  // The issue is filled by position, so the order of its members matters. The nullopt in fourth
  // place is field_section, which is written as null.
  work.validation_issues.push_back({"GSTIN_MISSING", "GST", "GSTR-1", std::nullopt, "m", "ref", "ERROR"});
  EXPECT_EQ(codec::encode_json(work),
            R"({"id":"w","company_id":"c","tax_type":"GST","return_form":"GSTR-1","financial_year":"2024-25",)"
            R"("assessment_year":null,"period":"04-2024","form_version":"v1","status":"PREPARED",)"
            R"("source_from":"2024-04-01","source_to":"2024-04-30","source_voucher_count":3,)"
            R"("source_data_changed":false,"summary_json":"{\"a\":\"x\\\"y\",\"b\":[1]}","prepared_at":"t",)"
            R"("reviewed_by":null,"reviewed_at":null,"review_note":null,"filed_at":null,)"
            R"("acknowledgement_reference":null,"provider_id":null,"last_error_category":null,)"
            R"("statement_kind":"ORIGINAL","original_filing_id":null,"validation_issues":[{"code":"GSTIN_MISSING",)"
            R"("tax_type":"GST","return_form":"GSTR-1","field_section":null,"message":"m","source_reference":"ref",)"
            R"("severity":"ERROR"}]})");

  // Filled by position as well: 2 is the deduction count, the empty braces are the challans added
  // next, and 1 is the number of unallocated deductions. Money is written as a bare integer of
  // paise, so Money(300) becomes 300.
  TdsStatement statement{"TDS", "2024-25", "Q1", "SCHEMA_VERIFICATION_REQUIRED", "VALIDATION_FAILED", false, 2,
                         Money(300), {}, 1, {"MISSING_TAN"}};
  // The nullopt is bsr_code. The last Money(0), just before the status, is allocated_paise, which
  // sits apart from the challan's own amounts.
  statement.challans.push_back({"ch", "c", "TDS", "R1", std::nullopt, "2024-07-07", Money(300), Money(300), Money(0),
                                Money(0), Money(0), "2024-25", "Q1", Money(0), "UNALLOCATED"});
  EXPECT_EQ(codec::encode_json(statement),
            R"({"tax_type":"TDS","financial_year":"2024-25","quarter":"Q1",)"
            R"("form_status":"SCHEMA_VERIFICATION_REQUIRED","status":"VALIDATION_FAILED","tan_present":false,)"
            R"("deduction_count":2,"deduction_total_paise":300,"challans":[{"id":"ch","company_id":"c",)"
            R"("tax_type":"TDS","challan_reference":"R1","bsr_code":null,"payment_date":"2024-07-07",)"
            R"("amount_paise":300,"tax_paise":300,"interest_paise":0,"fee_paise":0,"other_paise":0,)"
            R"("financial_year":"2024-25","quarter":"Q1","allocated_paise":0,"status":"UNALLOCATED"}],)"
            R"("unallocated_deductions":1,"validation_issues":["MISSING_TAN"]})");

  GstReconciliation rec;
  // The third figure and the difference are absent and must be written as null, not as 0, so a
  // missing source can be told from a figure of nothing. The two enum values are written as the
  // texts IGST and MISSING_SOURCE.
  rec.metrics.push_back({GstMetric::Igst, Money(5), Money(5), std::nullopt, std::nullopt, MetricStatus::MissingSource});
  // Central and state tax are left unset here and come out as 0, because they are plain amounts
  // and not optional ones.
  GstRegisterRow b2c;
  b2c.voucher_id = "v";
  b2c.voucher_number = "INV/1";
  b2c.voucher_date = "2024-04-02";
  b2c.party_name = "Ravi";
  b2c.taxable_paise = Money(100);
  b2c.igst_paise = Money(18);
  b2c.classification = "B2C";
  // The drilldown row takes its voucher details and amounts from the register row. Its
  // source_section is derived from the classification: B2C gives "GSTR-1 B2C".
  rec.drilldown.push_back(drilldown_from_register_row(b2c));
  EXPECT_EQ(codec::encode_json(rec),
            R"({"metrics":[{"metric":"IGST","books_paise":5,"gstr1_paise":5,"gstr3b_paise":null,)"
            R"("difference_paise":null,"status":"MISSING_SOURCE"}],"drilldown":[{"voucher_id":"v",)"
            R"("voucher_number":"INV/1","voucher_date":"2024-04-02","party_name":"Ravi","taxable_paise":100,)"
            R"("igst_paise":18,"cgst_paise":0,"sgst_paise":0,"source_section":"GSTR-1 B2C"}],"validation_issues":[]})");
  // Only the classification changes, so the different section text below can come from nothing
  // else.
  b2c.classification = "B2B";
  EXPECT_EQ(drilldown_from_register_row(b2c).source_section, "GSTR-1 B2B");

  EXPECT_EQ(codec::encode_json(TaxDeductionResult{"d", "v", Money(185)}),
            R"({"id":"d","deduction_voucher_id":"v","tax_amount_paise":185})");
  // The nullopt is effective_to, for an entry with no end date, and it is written as null instead
  // of being dropped.
  EXPECT_EQ(codec::encode_json(TaxReturnRegistryEntry{"GST", "GSTR-1", "v1", "2017-07-01", std::nullopt, "always",
                                                      "NOT_CONFIGURED"}),
            R"({"tax_type":"GST","return_form":"GSTR-1","version":"v1","effective_from":"2017-07-01",)"
            R"("effective_to":null,"applicability":"always","filing_provider_status":"NOT_CONFIGURED"})");
}

}  // namespace
}  // namespace korva::testing
