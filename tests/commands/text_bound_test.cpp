// Names and the other one-line texts of masters are held to 255 characters
// on every path that writes them: the commands that create and update them,
// the CSV and Tally imports and the Team Mode sessions; so are the one-line
// texts a document prints, as its command decodes it. A 1,000,000-character
// ledger name was stored by create_ledger and both imports, and searching
// the lists for such a name cost seconds and gigabytes in the trigram index;
// a search no name can hold now answers an empty page at once, and so does a
// NUL, which answered the generic database text.
#include "codec/text_bound.h"

#include <gtest/gtest.h>

#include <tuple>

#include "support/books_fixture.h"
#include "team/body_reader.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Appends the unit whole each time, so a multi-byte UTF-8 character is never cut. The result has
// unit.size() * times bytes, which is more than its count of characters when the unit is not
// ASCII.
std::string repeated(std::string_view unit, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// One character past the bound. Being ASCII, it is also 256 bytes, fewer than the 765 of kLongest,
// so a limit counted in bytes could not refuse this one and accept the other.
const std::string kTooLong = repeated("x", 256);
// 255 characters of an Indian script: 765 bytes, still within the bound.
const std::string kLongest = repeated("\xE0\xA4\x85", 255);

// Takes its base by value, so one valid input can serve several cases. Keys in extra replace those
// of the same name and the rest are added.
json with_fields(json a, const json& extra) {
  a.update(extra);
  return a;
}

// The exact wording of a refusal, shared by the command errors and the reasons the CSV import
// gives for a row. Changing the message in the code means changing it here too.
std::string too_long(const std::string& field) {
  return "Text is too long: `" + field + "` holds more than 255 characters";
}

class TextBound : public BooksTest {
 protected:
  // Every master row, to show a refusal wrote nothing.
  int64_t masters() {
    // One sum over the tables, so a row added to any of them moves the number. The audit log is
    // included, so a refused command that still left an audit entry is caught as well. An
    // overwritten field would not change the sum, so updates need a check of their own.
    return count("SELECT (SELECT COUNT(*) FROM ledgers) + (SELECT COUNT(*) FROM items) +"
                 " (SELECT COUNT(*) FROM account_groups) + (SELECT COUNT(*) FROM godowns) +"
                 " (SELECT COUNT(*) FROM units_of_measure) + (SELECT COUNT(*) FROM cost_centres) +"
                 " (SELECT COUNT(*) FROM price_lists) + (SELECT COUNT(*) FROM item_batches) +"
                 " (SELECT COUNT(*) FROM item_external_mappings) + (SELECT COUNT(*) FROM tax_sections) +"
                 " (SELECT COUNT(*) FROM audit_log)");
  }
  // A complete customer ledger, so a test has to name only the field it is about; whatever is in
  // extra wins over these defaults.
  json ledger_input(json extra) {
    json input = {{"name", "Mehta Stores"}, {"group_id", group_id("Sundry Debtors")}, {"party_type", "CUSTOMER"}};
    input.update(extra);
    return input;
  }
};

TEST_F(TextBound, EveryCommandRefusesALongerTextNamingItsField) {
  const json ledger = ok("create_ledger", {{"input", ledger_input(json::object())}});
  const json item = create_item("Tea");
  // The update cases use the ids of rows that exist, so the length of the text is the only thing
  // wrong with them.
  const std::string ledger_id = ledger["id"], item_id = item["id"];
  json update_ledger = ledger_input({{"id", ledger_id}});
  json update_item = item_input("Tea", {{"id", item_id}});
  const std::string bad_input = "invalid args `input` for command `";
  struct Case {
    std::string command;
    json args;
    std::string field;
    // True when the field sits inside the `input` object, where the refusal is prefixed with the
    // argument and command names. Commands that take the text as a direct argument, such as
    // create_price_list, answer with the bare message.
    bool in_record = true;
  };
  const std::vector<Case> cases = {
      {"create_ledger", {{"input", ledger_input({{"name", kTooLong}})}}, "name"},
      {"create_ledger", {{"input", ledger_input({{"name", "Other"}, {"email", kTooLong + "@example.com"}})}}, "email"},
      {"update_ledger", {{"input", with_fields(update_ledger, {{"name", kTooLong}})}}, "name"},
      {"update_ledger", {{"input", with_fields(update_ledger, {{"gstin", kTooLong}})}}, "gstin"},
      {"create_item", {{"input", item_input(kTooLong)}}, "name"},
      {"update_item", {{"input", with_fields(update_item, {{"brand", kTooLong}})}}, "brand"},
      {"create_godown", {{"input", {{"name", kTooLong}}}}, "name"},
      {"create_cost_centre", {{"input", {{"name", kTooLong}}}}, "name"},
      {"create_item_batch", {{"input", {{"item_id", item_id}, {"batch_number", kTooLong}}}}, "batch_number"},
      {"update_bank_meta", {{"input", {{"ledger_id", ledger_id}, {"bank_name", kTooLong}}}}, "bank_name"},
      {"create_item_mapping",
       {{"input", {{"item_id", item_id}, {"source", "AMAZON_FILE"}, {"external_sku", kTooLong}}}},
       "external_sku"},
      {"create_tax_section",
       {{"input",
         {{"tax_type", "TDS"}, {"section_code", "194X"}, {"display_name", kTooLong}, {"rate_basis_points", 100},
          {"effective_from", "2024-04-01"}}}},
       "display_name"},
      {"create_company", {{"input", {{"name", kTooLong}, {"fy_start_year", 2025}}}}, "name"},
      {"update_company",
       {{"input", {{"id", company_id}, {"name", "Acme"}, {"legal_name", kTooLong}, {"country", "India"},
                   {"currency", "INR"}}}},
       "legal_name"},
      {"create_account_group", {{"name", kTooLong}, {"nature", "ASSET"}}, "name", false},
      {"create_price_list", {{"name", kTooLong}}, "name", false},
  };
  // Taken after the ledger and the item are created, so only the cases below could change it.
  const int64_t before = masters();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.field);
    const std::string prefix = c.in_record ? bad_input + c.command + "`: " : "";
    EXPECT_EQ(err(c.command, c.args), prefix + too_long(c.field));
  }
  EXPECT_EQ(masters(), before);
  // The row count can't show an update that went through, so the name is read back: two
  // update_ledger cases tried to change this row.
  EXPECT_EQ(text("SELECT name FROM ledgers WHERE id = ?1", {ledger_id}), "Mehta Stores");
}

TEST_F(TextBound, TheBoundIsCountedInCharactersAndHeldExactly) {
  ok("create_ledger", {{"input", ledger_input({{"name", kLongest}, {"city", kLongest}})}});
  create_item(kLongest);
  ok("create_account_group", {{"name", kLongest}, {"nature", "ASSET"}});
  // SQLite's length() counts characters of a text, so it gives 255 for this 765-byte name. It also
  // shows the name was stored whole, not cut to fit.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE name = ?1 AND length(name) = 255", {kLongest}), 1);
  // 255 characters and one ASCII letter make 256, so the refusal starts exactly one character past
  // the bound.
  EXPECT_EQ(err("create_godown", {{"input", {{"name", kLongest + "a"}}}}),
            "invalid args `input` for command `create_godown`: " + too_long("name"));
  // A longer name kept from before the bound still reads and lists.
  exec("UPDATE ledgers SET name = ?1 WHERE name = ?2", {kLongest + kLongest, kLongest});
  // The name is now 510 characters, twice the bound, and is found by a search of three characters,
  // the shortest text a trigram index can match. The bound is applied when a text is written, so
  // reading must not refuse or shorten the stored name.
  const json page =
      ok("list_ledgers_page", {{"filter", {{"search", repeated("\xE0\xA4\x85", 3)}}}, {"page", json::object()}});
  ASSERT_EQ(page["rows"].size(), 1u);
  EXPECT_EQ(page["rows"][0]["name"], kLongest + kLongest);
}

TEST_F(TextBound, TheCsvImportRefusesTheRowNamingTheColumn) {
  // The policy lets a row whose name is already taken update that record, which the "Tea" row
  // below relies on to reach the update path.
  const auto validate = [&](const std::string& type, const std::string& csv, const json& mapping) {
    return ok("validate_data_import", {{"importType", type}, {"csvContent", csv}, {"mapping", mapping},
                                       {"duplicatePolicy", "UPDATE_ALLOWED_FIELDS"}});
  };
  // An error quotes only the first 40 characters of the value and an ellipsis, so a huge cell is
  // not repeated in full in the reply.
  const std::string start = kTooLong.substr(0, 40) + "…";
  const json ledgers = validate("LEDGERS", "name,group,phone\n" + kTooLong + ",Sundry Debtors,1\nOk,Sundry Debtors," +
                                               kTooLong + "\n",
                                {{"name", "name"}, {"group", "group"}, {"phone", "phone"}});
  // Compares the whole list, so there must be exactly these two errors, in file order. Rows are
  // numbered with the header as row 1, which makes the first data line row 2. The second line has
  // a good name and is refused for its phone alone.
  EXPECT_EQ(ledgers["errors"], json::parse(R"([{"row": 2, "field": "name", "value": ")" + start + R"(", "reason": ")" +
                                           too_long("name") + R"("}, {"row": 3, "field": "phone", "value": ")" +
                                           start + R"(", "reason": ")" + too_long("phone") + R"("}])"));
  // An update is held to it too.
  create_item("Tea");
  const json items = validate("ITEMS", "name,unit,hsn_sac\nTea,NOS,\"" + kTooLong + "\"\n",
                              {{"name", "name"}, {"unit", "unit"}, {"hsn_sac", "hsn_sac"}});
  EXPECT_EQ(items["errors"][0]["field"], "hsn_sac");
  EXPECT_EQ(items["errors"][0]["reason"], too_long("hsn_sac"));
  const json groups =
      validate("ACCOUNT_GROUPS", "name,nature\n" + kTooLong + ",ASSET\n", {{"name", "name"}, {"nature", "nature"}});
  EXPECT_EQ(groups["errors"][0]["reason"], too_long("name"));
}

TEST_F(TextBound, ATallyFileWithALongerNameIsRefusedBeforeAnythingIsWritten) {
  // The group comes first and is valid in itself. An import that wrote as it read would have
  // stored Retail before reaching the long ledger name, and the count of masters would show it.
  const std::string xml = "<ENVELOPE><BODY><GROUP NAME=\"Retail\"><PARENT>Sundry Debtors</PARENT></GROUP>"
                          "<LEDGER NAME=\"" + kTooLong + "\"><PARENT>Retail</PARENT></LEDGER></BODY></ENVELOPE>";
  const std::string refusal =
      "Text is too long: the name of ledger '" + kTooLong.substr(0, 40) + "…' holds more than 255 characters";
  const int64_t before = masters();
  // Preview and commit must give the same refusal, so a user sees at the preview what would stop
  // the import.
  EXPECT_EQ(err("preview_tally_import", {{"xml", xml}}), refusal);
  EXPECT_EQ(err("commit_tally_import", {{"xml", xml}, {"strategy", "SKIP"}}), refusal);
  EXPECT_EQ(app.err("preview_full_tally_import", {{"xml", xml}}), refusal);
  EXPECT_EQ(masters(), before);

  // A company made from the file would take its name.
  const std::string company = "<ENVELOPE><HEADER><SVCURRENTCOMPANY>" + kTooLong +
                               "</SVCURRENTCOMPANY></HEADER><BODY></BODY></ENVELOPE>";
  EXPECT_EQ(app.err("preview_full_tally_import", {{"xml", company}}),
            "Text is too long: the company name holds more than 255 characters");

  const std::string phone = "<ENVELOPE><BODY><LEDGER NAME=\"Ravi\"><PARENT>Sundry Debtors</PARENT>"
                            "<LEDGERPHONE>" + kTooLong + "</LEDGERPHONE></LEDGER></BODY></ENVELOPE>";
  // Fields other than the name are held to the bound too, and the message says which ledger the
  // phone belongs to. The short name 'Ravi' is quoted without an ellipsis.
  EXPECT_EQ(err("commit_tally_import", {{"xml", phone}, {"strategy", "SKIP"}}),
            "Text is too long: the phone of ledger 'Ravi' holds more than 255 characters");
  EXPECT_EQ(masters(), before);
}

TEST(TextBoundTeam, ASessionRequestWithALongerDeviceNameIsRefused) {
  // Only the device name varies and the other fields are filled in, so the difference between the
  // two calls below comes from its length.
  const auto body = [](const std::string& device_name) {
    return json{{"company_id", "c"}, {"device_id", "d"},   {"device_name", device_name},
                {"app_version", "0.1.13"}, {"username", "u"}, {"password", "p"}}
        .dump();
  };
  // The 765-byte name is accepted, so this reader counts characters just as the commands do.
  EXPECT_TRUE(team::read_session_request(body(kLongest)));
  const auto refused = team::read_session_request(body(kTooLong));
  ASSERT_FALSE(refused);
  // Unlike the commands, the session reader gives one general message that doesn't name the field.
  EXPECT_EQ(refused.error().message(), "Invalid session request");
}

// ---- searches ----

TEST_F(TextBound, ASearchNoNameCanHoldAnswersAnEmptyPage) {
  ok("create_ledger", {{"input", ledger_input({{"name", kLongest}})}});
  const auto search = [&](const std::string& text) {
    return ok("list_ledgers_page", {{"filter", {{"search", text}}}, {"page", json::object()}});
  };
  EXPECT_EQ(search(kLongest)["rows"].size(), 1u);
  // With two spaces and a tab the text is 258 characters, so it would find nothing if it were
  // measured before trimming.
  EXPECT_EQ(search("  " + kLongest + "\t")["rows"].size(), 1u);  // trimmed first
  // One character more than the longest name that can be written, so the answer is an empty page.
  // The null cursor tells the caller there is nothing further to fetch.
  const json beyond = search(kLongest + "\xE0\xA4\x85");
  EXPECT_EQ(beyond["rows"], json::array());
  EXPECT_TRUE(beyond["next_cursor"].is_null());
  EXPECT_EQ(search(repeated(kLongest, 4000))["rows"], json::array());  // 3 MB
}

TEST_F(TextBound, ANulInTheSearchOfEveryPagedListMatchesNothing) {
  // The bank statement list needs a bank ledger's id among its arguments, so one is made first.
  const std::string bank = add_ledger("HDFC Bank", "Bank Accounts", "NONE");
  // The name begins with "Meh", so a search for "Meh\0ta" that was cut at the NUL would find this
  // ledger and fail the test. Its two words are joined by a no-break space, not a plain one.
  add_ledger("Mehta\xC2\xA0Stores");
  struct Case {
    std::string command;
    json args;
  };
  const std::vector<Case> cases = {
      {"list_ledgers_page", json::object()},
      {"list_parties_page", json::object()},
      {"list_items_page", json::object()},
      {"list_boms_page", json::object()},
      {"list_simple_vouchers_page", {{"voucherType", "RECEIPT"}}},
      {"list_notes_page", {{"voucherType", "CREDIT_NOTE"}}},
      {"list_sales_invoices_page", json::object()},
      {"list_purchase_invoices_page", json::object()},
      {"list_quotations_page", json::object()},
      {"list_sales_orders_page", json::object()},
      {"list_purchase_orders_page", json::object()},
      {"list_delivery_notes_page", json::object()},
      {"list_receipt_notes_page", json::object()},
      {"get_receivables_page", {{"asOfDate", "2024-06-01"}}},
      {"get_payables_page", {{"asOfDate", "2024-06-01"}}},
      {"list_itc_records_page", {{"sourcePeriod", "2024-05"}}},
      {"list_compliance_jobs_page", json::object()},
      {"list_einvoices_page", json::object()},
      {"list_eway_bills_page", json::object()},
      {"list_notification_jobs_page", json::object()},
      {"list_bank_statement_lines_page", {{"bankLedgerId", bank}}},
      {"list_item_mappings_page", json::object()},
  };
  // The lengths are given because a std::string made from a plain literal stops at the first NUL:
  // "Meh\0ta" would become "Meh". The three texts have the NUL in the middle, alone and at the
  // end.
  for (const std::string& search : {std::string("Meh\0ta", 6), std::string(1, '\0'), std::string("ab\0", 3)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command);
      // Copied because the cases are shared by all three searches and each run adds its own filter
      // and page.
      json args = c.args;
      args["filter"] = {{"search", search}};
      args["page"] = json::object();
      const json page = ok(c.command, args);
      EXPECT_EQ(page["rows"], json::array());
      EXPECT_TRUE(page["next_cursor"].is_null());
    }
  }
}

// Was: list_ledgers and list_items made a LIKE pattern past SQLite's bound
// of a search longer than any name (or from a NUL) and answered the generic
// database text, where their paged lists answered an empty page. Now they
// answer an empty list, and a search at the bound still finds its name.
TEST_F(TextBound, ThePlainListsFindNothingForASearchNoNameCanHold) {
  add_ledger(kLongest);
  create_item(kLongest);
  for (const std::string command : {"list_ledgers", "list_items"}) {
    SCOPED_TRACE(command);
    const json found = ok(command, {{"filter", {{"search", kLongest}}}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["name"], kLongest);
    // The first is 256 characters, over the bound by one but far below SQLite's usual LIKE pattern
    // limit of 50,000 bytes; the second is past that limit too. The third holds a NUL and must not
    // be searched as "Ca".
    for (const std::string& search : {kLongest + "a", repeated("x", 60'000), std::string("Ca\0sh", 5)})
      EXPECT_EQ(ok(command, {{"filter", {{"search", search}}}}), json::array());
  }
}

// Was: a document's texts that go on its print took any length, and a PDF of
// a document with 1 MB texts took 6 to 10 seconds. Now each one-line text a
// document prints is held to the bound as the document is decoded.
TEST_F(TextBound, EveryDocumentRefusesALongerPrintedTextNamingItsField) {
  // Each case sends its one field and nothing else, so the length has to be refused while the
  // input is decoded, before the command complains of the fields that are absent.
  const std::vector<std::tuple<std::string, std::string>> cases = {
      {"create_sales_invoice", "place_of_supply"},     {"create_sales_invoice", "reference_number"},
      {"create_sales_invoice", "buyer_order_number"},  {"create_sales_invoice", "dispatched_through"},
      {"create_sales_invoice", "destination"},         {"create_sales_invoice", "payment_terms"},
      {"create_sales_invoice", "delivery_terms"},      {"create_sales_invoice", "other_reference"},
      {"create_purchase_invoice", "supplier_invoice_number"}, {"create_credit_note", "original_invoice_reference"},
      {"create_debit_note", "original_invoice_date"},  {"create_quotation", "place_of_supply"},
      {"create_sales_order", "expected_delivery_date"}, {"create_purchase_order", "place_of_supply"},
      {"create_delivery_note", "place_of_supply"},     {"create_receipt_note", "place_of_supply"},
      {"create_simple_voucher", "reference_number"},
  };
  // Documents are stored as vouchers, which masters() does not count, so this test counts that
  // table itself.
  const int64_t before = count("SELECT COUNT(*) FROM vouchers");
  for (const auto& [command, field] : cases) {
    SCOPED_TRACE(command + " " + field);
    EXPECT_EQ(err(command, {{"input", {{field, repeated("x", 1'000'000)}}}}),
              "invalid args `input` for command `" + command + "`: " + too_long(field));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), before);
}

}  // namespace
}  // namespace korva::testing
