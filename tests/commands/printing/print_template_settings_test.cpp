// Print template settings through the dispatcher: the defaults, the save as a
// whole replacement, the decoding of its input, who may save, and the audit
// row that goes with every save.
#include "commands/printing/print_template_settings.h"

#include <gtest/gtest.h>

#include "support/books_fixture.h"
#include "db/queries_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Saves and reads go through the dispatcher, so the tests see what a client would send and
// receive. Only audit() and the direct SQL checks look behind the commands.
class PrintSettings : public BooksTest {
 protected:
  json save(json input) { return ok("set_print_template_settings", {{"input", std::move(input)}}); }
  json read() { return ok("get_print_template_settings"); }
  // Keeps only this entity type, so rows written for other entities don't upset the expected
  // counts. Action and summary are joined with "|", so one string comparison checks both.
  std::vector<std::string> audit() {
    std::vector<std::string> out;
    for (const AuditRow& r : audit_rows())
      if (r.entity_type == "PRINT_TEMPLATE_SETTINGS") out.push_back(r.action + "|" + r.summary);
    return out;
  }
};

// Sets all seven fields to something other than their defaults, so a first save of it changes each
// one and its audit summary must name them all.
const json kFull = json::parse(R"({"bank_name":"HDFC Bank","bank_account_number":"50100123456789",
    "bank_ifsc":"HDFC0001234","bank_branch":"Baner","show_bank_details":true,
    "terms_and_conditions":"Goods once sold","footer_note":"Thank you"})");

TEST_F(PrintSettings, NothingSavedReadsAsAllNoneAndBankBlockOff) {
  const Reply reply = app.call("get_print_template_settings", with_company({}));
  ASSERT_TRUE(reply.ok) << reply.body;
  // Compared as raw text because nlohmann::json sorts object keys when parsing, and a parsed
  // comparison would miss a change in field order.
  EXPECT_EQ(reply.body,
            R"({"bank_name":null,"bank_account_number":null,"bank_ifsc":null,"bank_branch":null,)"
            R"("show_bank_details":false,"terms_and_conditions":null,"footer_note":null})");
}

TEST_F(PrintSettings, SaveReplacesTheWholeRowAndKeepsTextsAsSent) {
  EXPECT_EQ(save(kFull), kFull);
  EXPECT_EQ(read(), kFull);

  // A key left out or sent as null clears its field; "" and spaces stay.
  const json second = save({{"bank_name", "  HDFC  "}, {"bank_account_number", nullptr}, {"show_bank_details", false},
                            {"footer_note", ""}, {"updated_at", "ignored"}});
  // "updated_at" is not a field of the settings, so it is dropped without an error. The bank name
  // keeps its outer spaces, and the footer stays "" rather than turning into null.
  const json expected = json::parse(R"({"bank_name":"  HDFC  ","bank_account_number":null,"bank_ifsc":null,
      "bank_branch":null,"show_bank_details":false,"terms_and_conditions":null,"footer_note":""})");
  EXPECT_EQ(second, expected);
  EXPECT_EQ(read(), expected);
  // The second save must overwrite the company's row; a second row would leave it unclear which
  // one is read.
  EXPECT_EQ(count("SELECT COUNT(*) FROM print_template_settings"), 1);
  EXPECT_EQ(text("SELECT company_id FROM print_template_settings"), company_id);

  // The array form: the seven values in field order.
  EXPECT_EQ(save(json::parse(R"(["B", "1", null, null, true, "T", null])"))["terms_and_conditions"], "T");
}

TEST_F(PrintSettings, MalformedInputIsRefusedAndChangesNothing) {
  // Gives the refused saves something to damage. This one save also accounts for the single audit
  // row expected at the end.
  save(kFull);
  const std::string prefix = "invalid args `input` for command `set_print_template_settings`: ";
  struct Case {
    json input;
    std::string reason;
  };
  // Only show_bank_details is required in the object form, while the array form needs all seven
  // values. A null is accepted for the text fields but not for the boolean.
  const std::vector<Case> cases = {
      {json::object(), "missing field `show_bank_details`"},
      {{{"bank_name", "X"}}, "missing field `show_bank_details`"},
      {json::parse(R"(["a","b","c","d",true,"t"])"), "invalid length 6, expected struct PrintTemplateSettings with 7 elements"},
      {{{"bank_name", 1}, {"show_bank_details", true}}, "invalid type: integer `1`, expected a string"},
      {{{"show_bank_details", "yes"}}, "invalid type: string \"yes\", expected a boolean"},
      {{{"show_bank_details", nullptr}}, "invalid type: null, expected a boolean"},
      {"settings", "invalid type: string \"settings\", expected struct PrintTemplateSettings"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(err("set_print_template_settings", {{"input", c.input}}), prefix + c.reason) << c.input.dump();
  // Here the whole `input` key is absent, which gives a different reason from an `input` that is
  // present but malformed.
  EXPECT_EQ(err("set_print_template_settings", json::object()),
            "invalid args `input` for command `set_print_template_settings`: command set_print_template_settings "
            "missing required key input");
  EXPECT_EQ(read(), kFull);
  EXPECT_EQ(audit().size(), 1u);
}

TEST_F(PrintSettings, EverySaveIsAuditedWithTheAccountNumberMasked) {
  save(kFull);
  // The new number ends in 6789 like the one in kFull, so both sides mask to the same text.
  // bank_branch and terms_and_conditions are left out and so go back to (none).
  save({{"bank_name", "HDFC Bank"}, {"bank_account_number", "99990000006789"}, {"bank_ifsc", "HDFC0001234"},
        {"show_bank_details", false}, {"footer_note", ""}});
  save({{"bank_name", "HDFC Bank"}, {"bank_account_number", "99990000006789"}, {"bank_ifsc", "HDFC0001234"},
        {"show_bank_details", false}, {"footer_note", ""}});
  // A summary names only the changed fields, in field order, which is why bank_name and bank_ifsc
  // are absent from the second. A cleared field shows as (none) and an empty one as ''.
  EXPECT_EQ(audit(),
            (std::vector<std::string>{
                "UPDATED|Print template settings updated: bank_name (none) -> 'HDFC Bank'; bank_account_number (none) "
                "-> '****6789'; bank_ifsc (none) -> 'HDFC0001234'; bank_branch (none) -> 'Baner'; show_bank_details "
                "false -> true; terms_and_conditions (none) -> 'Goods once sold'; footer_note (none) -> 'Thank you'",
                // Two numbers ending alike still count as a change.
                "UPDATED|Print template settings updated: bank_account_number '****6789' -> '****6789'; bank_branch "
                "'Baner' -> (none); show_bank_details true -> false; terms_and_conditions 'Goods once sold' -> "
                "(none); footer_note 'Thank you' -> ''",
                "UPDATED|Print template settings saved without changes",
            }));
  // Looks through the audit rows of all entity types for the first ten digits of both account
  // numbers, the part that the mask must hide.
  for (const AuditRow& r : audit_rows()) {
    EXPECT_EQ(r.summary.find("5010012345"), std::string::npos);
    EXPECT_EQ(r.summary.find("9999000000"), std::string::npos);
  }
  // The settings have no id of their own in the audit: the row points at the company.
  const AuditRow last = audit_rows().back();
  EXPECT_EQ(last.entity_id, company_id);
  EXPECT_EQ(last.performed_by, "asha");
}

TEST_F(PrintSettings, ShortAccountNumbersAndWholeCharactersInTheMask) {
  // With two characters there is nothing left to hide, so the whole number follows the stars.
  // show_bank_details equals its default and is not listed as a change.
  save({{"bank_account_number", "12"}, {"show_bank_details", false}});
  // Each rupee sign takes three bytes. The mask keeps the last four characters, twelve bytes here;
  // keeping four bytes would cut a sign in two and leave invalid UTF-8.
  save({{"bank_account_number", "AC\xE2\x82\xB9\xE2\x82\xB9\xE2\x82\xB9\xE2\x82\xB9"}, {"show_bank_details", false}});
  const auto rows = audit();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "UPDATED|Print template settings updated: bank_account_number (none) -> '****12'");
  EXPECT_EQ(rows[1], "UPDATED|Print template settings updated: bank_account_number '****12' -> "
                     "'****\xE2\x82\xB9\xE2\x82\xB9\xE2\x82\xB9\xE2\x82\xB9'");
}

TEST_F(PrintSettings, SavingNeedsCompanySettingsEditReadingNeedsMembership) {
  save(kFull);
  // The input sent below is valid, so the refusal can only come from the missing EDIT permission,
  // while reading still works for the same user.
  for (const char* role : {"VIEWER", "ACCOUNTANT", "SALES_USER"}) {
    SCOPED_TRACE(role);
    log_in_new_user(std::string("u_") + role, role);
    EXPECT_EQ(read(), kFull);
    EXPECT_EQ(err("set_print_template_settings", {{"input", {{"show_bank_details", false}}}}),
              "You do not have permission to EDIT COMPANY_SETTINGS.");
  }
  log_in_new_user("admin", "ADMIN");
  EXPECT_EQ(save({{"show_bank_details", false}})["bank_name"], nullptr);
  // The user's own OWNER role gives no access here, because the user was not made a member of this
  // company.
  app.log_in(app.add_user({.username = "outsider", .role = "OWNER"}));
  EXPECT_EQ(err("get_print_template_settings"), "You do not have access to this company.");
}

TEST_F(PrintSettings, ASaveWhoseAuditRowFailsLeavesNothingBehind) {
  save(kFull);
  // From here the audit insert fails, so the save must be undone with it. The two belong in one
  // transaction, or a change could stand without a trace.
  app.refuse_audit_rows(company_id);
  EXPECT_EQ(err("set_print_template_settings", {{"input", {{"show_bank_details", false}}}}),
            "Something went wrong while accessing your data. Please try again.");
  EXPECT_EQ(read(), kFull);
}

using PrintSettingsStoredRow = db::testing::NamedQueries;

// No saved settings are the defaults; an unreadable file is an error, never
// the defaults.
TEST_F(PrintSettingsStoredRow, MissingRowIsTheDefaults) {
  using db::testing::field_of;
  using db::testing::kDb;
  // The last three values are the expected outcomes for a stored row, for no row and for an
  // unreadable file.
  check({
      {"load_print_template_settings",
       RUN(field_of(load_print_template_settings(x.c, x.id("c1")), [](const PrintTemplateSettings& s) {
         // One field is enough to tell the cases apart: a stored row gives its bank name, the
         // defaults give none.
         return s.bank_name;
       })),
       "\"Canara Bank\"", "none", kDb},
  });
}

}  // namespace
}  // namespace korva::testing
