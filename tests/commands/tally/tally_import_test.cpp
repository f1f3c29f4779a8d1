// preview_full_tally_import through the dispatcher, as the Tally screen calls
// it right after a file is chosen: no login, the file's text as "xml". The
// shared samples in every encoding, the record's 24 keys in order, and the
// counting rules as a table of small files.
#include "commands/tally/tally_import.h"

#include <gtest/gtest.h>

#include "exchange/tally_samples.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// Each test hands XML text to preview(), which runs the command through the dispatcher and gives
// back the parsed record. The ordered type is used so that a comparison of whole records also
// covers the order of their members.
class FullTallyPreview : public ::testing::Test {
 protected:
  // A refused call is recorded as a failure with the reply's text, and a null value is returned
  // instead of parsing that text as a record.
  ordered preview(const std::string& xml) {
    Reply r = app.call("preview_full_tally_import", {{"xml", xml}});
    EXPECT_TRUE(r.ok) << r.body;
    return r.ok ? ordered::parse(r.body) : ordered();
  }
  TestApp app;  // nobody logged in: the preview needs no session
};

// The count is part of the sentence, so this constant fits only a file with three such vouchers,
// as the day book sample has.
const char* kBankWarning3 =
    "Bank instrument detail (cheque/UTR number) is not imported for 3 voucher(s) \u2014 the accounting amount is still "
    "imported correctly, only the specific bank-instrument reference is not reconstructed.";

TEST_F(FullTallyPreview, TheAllMastersSampleInEveryEncoding) {
  // The sample holds no voucher, so the two dates are null and not empty text, and the
  // masters-only remark is a warning while the errors stay empty.
  const ordered expected = ordered::parse(R"({
    "company_name": "Sharma Traders", "export_type": "All Masters", "detected_content": "Masters",
    "groups": 12, "ledgers": 17, "units": 3, "items": 3, "godowns": 2, "opening_balances": 5, "opening_stock": 2,
    "sales": 0, "purchase": 0, "credit_notes": 0, "debit_notes": 0, "receipts": 0, "payments": 0, "contra": 0,
    "journal": 0, "unsupported_vouchers": 0, "cancelled_vouchers": 0,
    "earliest_voucher_date": null, "latest_voucher_date": null,
    "warnings": ["Masters only / No vouchers in this export."], "errors": []})");
  // The encoding must leave no trace in the record: all three variants of the sample are compared
  // with the same expected value.
  for (const char* encoding : {"", ".bom", ".utf16"})
    EXPECT_EQ(preview(tally_sample_text("all_masters", encoding)), expected) << encoding;
}

TEST_F(FullTallyPreview, TheDayBookSampleInEveryEncoding) {
  // Each of the eight posted kinds occurs once. The unsupported and the cancelled vouchers are
  // tallied apart from them, so they do not raise the sales or journal counts.
  ordered expected = ordered::parse(R"({
    "company_name": "Sharma Traders", "export_type": "Vouchers", "detected_content": "Transactions",
    "groups": 0, "ledgers": 0, "units": 0, "items": 0, "godowns": 0, "opening_balances": 0, "opening_stock": 0,
    "sales": 1, "purchase": 1, "credit_notes": 1, "debit_notes": 1, "receipts": 1, "payments": 1, "contra": 1,
    "journal": 1, "unsupported_vouchers": 2, "cancelled_vouchers": 3,
    "earliest_voucher_date": "2024-04-05", "latest_voucher_date": "2024-06-10",
    "warnings": ["2 voucher(s) have a type this app doesn't post (e.g. Payroll) and will not be imported."],
    "errors": []})");
  // Added here because a constant cannot be spliced into the raw string above. The order counts:
  // the warning on unsupported types comes before the one on bank details.
  expected["warnings"].push_back(kBankWarning3);
  for (const char* encoding : {"", ".bom", ".utf16"})
    EXPECT_EQ(preview(tally_sample_text("day_book", encoding)), expected) << encoding;
}

TEST_F(FullTallyPreview, TheRecordHasItsTwentyFourKeysInOrder) {
  std::vector<std::string> keys;
  // An envelope with nothing in it is enough, since the record carries every key even when there
  // is nothing to count.
  const ordered record = preview("<ENVELOPE/>");
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "company_name", "export_type", "detected_content", "groups", "ledgers", "units", "items",
                      "godowns", "opening_balances", "opening_stock", "sales", "purchase", "credit_notes",
                      "debit_notes", "receipts", "payments", "contra", "journal", "unsupported_vouchers",
                      "cancelled_vouchers", "earliest_voucher_date", "latest_voucher_date", "warnings", "errors"}));
}

std::string file_of(const std::string& body) { return "<ENVELOPE><BODY>" + body + "</BODY></ENVELOPE>"; }

// The type goes into the VCHTYPE attribute and the date is written as eight digits. The extra part
// is placed as raw XML after the date, which is how the cases add flags and entry lists.
std::string voucher(const std::string& type, const std::string& date, const std::string& extra = "") {
  return "<VOUCHER VCHTYPE=\"" + type + "\"><DATE>" + date + "</DATE>" + extra + "</VOUCHER>";
}

TEST_F(FullTallyPreview, CountsKindsDatesWarningsAndErrorsOfSmallFiles) {
  // This text is expected among the errors and the next one among the warnings; no case below
  // expects both.
  const std::string nothing = "No recognizable Tally masters or vouchers were found in this file.";
  const std::string masters_only = "Masters only / No vouchers in this export.";
  // One small file and the part of its record that matters. Members that a case does not name are
  // not compared, so a new case needs to state only the rule it is about.
  struct Case {
    std::string name;
    std::string body;
    json expected;  // the members to compare
  };
  // Some results are easy to misread. Units and godowns alone are counted, yet the file still gets
  // the error that nothing was found; a godown beside a voucher is enough for "Mixed". An opening
  // counts by its value, whatever its sign: -1.00 and -2 Nos count, while 0.009, less than one
  // paisa, does not. A cancelled voucher leaves its kind's count but still sets the date range, so
  // the cancelled receipt of 2024-01-05 is the earliest date there.
  const std::vector<Case> cases = {
      {"masters without vouchers", "<GROUP NAME=\"G\"/><LEDGER NAME=\"L\"><OPENINGBALANCE>0</OPENINGBALANCE></LEDGER>",
       {{"export_type", "Masters"}, {"detected_content", "Masters"}, {"groups", 1}, {"ledgers", 1},
        {"opening_balances", 0}, {"earliest_voucher_date", nullptr}, {"warnings", {masters_only}},
        {"errors", json::array()}}},
      {"only an item", "<STOCKITEM NAME=\"I\"><OPENINGBALANCE>0 Nos</OPENINGBALANCE></STOCKITEM>",
       {{"items", 1}, {"opening_stock", 0}, {"warnings", {masters_only}}, {"errors", json::array()}}},
      {"vouchers only", voucher("Sales", "20240401"),
       {{"export_type", "Transactions / Vouchers"}, {"detected_content", "Transactions"}, {"sales", 1}}},
      {"vouchers and a ledger", voucher("Sales", "20240401") + "<LEDGER NAME=\"L\"/>",
       {{"detected_content", "Mixed"}, {"warnings", json::array()}}},
      {"vouchers and a godown", voucher("Sales", "20240401") + "<GODOWN NAME=\"Main\"/>",
       {{"detected_content", "Mixed"}, {"errors", json::array()}}},
      {"a report name is kept", "<REPORTNAME>All Masters</REPORTNAME>" + voucher("Sales", "20240401"),
       {{"export_type", "All Masters"}, {"detected_content", "Transactions"}}},
      {"nothing recognised", "<TALLYMESSAGE><COMPANY/></TALLYMESSAGE>",
       {{"company_name", nullptr}, {"export_type", "Masters"}, {"detected_content", "Masters"},
        {"warnings", json::array()}, {"errors", {nothing}}}},
      {"units and godowns only", "<UNIT NAME=\"Nos\"/><GODOWN NAME=\"Main\"/>",
       {{"units", 1}, {"godowns", 1}, {"warnings", json::array()}, {"errors", {nothing}}}},
      {"unsupported and cancelled",
       voucher("Payroll", "20240401") + voucher("Payroll", "20240402") +
           voucher("Sales", "20240403", "<ISCANCELLED>Yes</ISCANCELLED>"),
       {{"sales", 0}, {"unsupported_vouchers", 2}, {"cancelled_vouchers", 1},
        {"warnings",
         {"2 voucher(s) have a type this app doesn't post (e.g. Payroll) and will not be imported."}}}},
      {"a cancelled voucher still counts for dates; bill rows are imported, so no warning",
       voucher("Receipt", "20240105",
               "<ISCANCELLED>yes</ISCANCELLED><ALLLEDGERENTRIES.LIST><BILLALLOCATIONS.LIST/></ALLLEDGERENTRIES.LIST>") +
           voucher("Receipt", "20240310"),
       {{"receipts", 1}, {"cancelled_vouchers", 1}, {"earliest_voucher_date", "2024-01-05"},
        {"latest_voucher_date", "2024-03-10"}, {"warnings", json::array()}}},
      // Was: counted as a journal here and as cancelled on the import's
      // result. An optional or post-dated voucher is not posted: counted
      // once, with the cancelled ones, as the result counts it.
      {"optional and post-dated vouchers count as the import counts them",
       voucher("Journal", "20240401", "<ISOPTIONAL>Yes</ISOPTIONAL>") +
           voucher("Payment", "20240402", "<ISPOSTDATED>Yes</ISPOSTDATED>") + voucher("Journal", "20240403"),
       {{"journal", 1}, {"payments", 0}, {"cancelled_vouchers", 2}, {"unsupported_vouchers", 0}}},
      {"dates in text order", voucher("Sales", "20240401") + voucher("Sales", "20230331") + voucher("Sales", "20240401"),
       {{"sales", 3}, {"earliest_voucher_date", "2023-03-31"}, {"latest_voucher_date", "2024-04-01"}}},
      {"opening figures count only when not zero",
       "<LEDGER NAME=\"A\"><OPENINGBALANCE>-1.00</OPENINGBALANCE></LEDGER><LEDGER NAME=\"B\"/>"
       "<LEDGER NAME=\"C\"><OPENINGBALANCE>0.009</OPENINGBALANCE></LEDGER>"
       "<STOCKITEM NAME=\"I\"><OPENINGBALANCE>-2 Nos</OPENINGBALANCE></STOCKITEM><STOCKITEM NAME=\"J\"/>",
       {{"ledgers", 3}, {"opening_balances", 1}, {"items", 2}, {"opening_stock", 1}}},
  };
  for (const Case& c : cases) {
    const ordered got = preview(file_of(c.body));
    // The record is ordered json and the expected value plain json, hence the conversion before
    // comparing. at() throws when the key is absent, so a missing member cannot pass.
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(json(got.at(key)), value) << c.name << ": " << key;
  }
}

TEST_F(FullTallyPreview, TheReadersErrorsAreRepliedUnchanged) {
  // An unclosed element, a DOCTYPE and text that is no XML give one and the same message; the user
  // is not told which of them it was.
  for (const char* xml : {"<ENVELOPE>", "<!DOCTYPE ENVELOPE><ENVELOPE/>", "not xml"})
    EXPECT_EQ(app.err("preview_full_tally_import", {{"xml", xml}}),
              "Unable to read this Tally XML file. It contains malformed XML or an unsupported construct.")
        << xml;
  // A number in place of the text is refused as a bad argument, before any XML is read. Only the
  // first 50 characters are compared, which end inside the command's name.
  EXPECT_EQ(app.err("preview_full_tally_import", {{"xml", 5}}).substr(0, 50),
            "invalid args `xml` for command `preview_full_tally");
}

}  // namespace
}  // namespace korva::testing
