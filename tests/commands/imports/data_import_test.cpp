// The CSV master import through the dispatcher: templates, the preview and
// its suggestions, the run's errors in order, every row reason per type, the
// one transaction (a bad row keeps nothing, a validation keeps nothing), the
// history, updates that keep what the file does not carry, files as
// spreadsheets save them, and the grants of a commit.
#include "commands/imports/data_import.h"

#include <gtest/gtest.h>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"
#include "support/query_plans.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// The exact header line of the ITEMS template. Rows built on it are positional, so a test row
// carries seven cells in this order, and reordering the names here would shift the values in the
// tests that append rows to it.
constexpr const char* kItemsHeader = "name,type,unit,hsn/sac,gst rate,opening qty,opening rate";
// Ten columns, so a full row has nine commas outside quotes. Tests leave cells empty rather than
// drop them, which keeps later values such as the address under their own header.
constexpr const char* kLedgersHeader = "name,group,opening balance,dr/cr,gstin,pan,address,state,phone,email";
constexpr const char* kPolicyText =
    "Duplicate policy must be one of: SKIP_EXISTING, UPDATE_ALLOWED_FIELDS, CREATE_ONLY";

// The mapping a template-shaped file gets: each field by its first alias.
json template_mapping(const std::string& type) {
  json mapping = json::object();
  // An unknown type has no alias table and gets an empty mapping instead of a failure here. That
  // lets the run-error test build arguments for the type "items" and leave the refusal to the
  // command.
  if (auto columns = import_alias_table(type))
    for (const auto& f : (*columns)->fields) mapping[f.key] = f.aliases.front();
  return mapping;
}

// The helpers send the same arguments to the validating and the committing command, so a test can
// hold both answers against one expected value. CREATE_ONLY is the default policy, under which a
// name already in the books is a row error.
class DataImport : public BooksTest {
 protected:
  json args(const std::string& type, const std::string& csv, const std::string& policy = "CREATE_ONLY") {
    // The mapping names the type's whole set of fields even when the CSV has only some of the
    // columns. A file of just name and unit still passes, because a mapped header that is absent
    // from the file is an error only for a required field.
    return {{"importType", type}, {"csvContent", csv}, {"mapping", template_mapping(type)},
            {"duplicatePolicy", policy}};
  }
  // Bad rows do not fail the command: it still answers normally, and the failures are in
  // failed_count and errors. Only a refusal of the whole run is read through err instead.
  json commit(const std::string& type, const std::string& csv, const std::string& policy = "CREATE_ONLY") {
    return ok("commit_data_import", args(type, csv, policy));
  }
  json validate(const std::string& type, const std::string& csv, const std::string& policy = "CREATE_ONLY") {
    return ok("validate_data_import", args(type, csv, policy));
  }
  json history() { return ok("list_import_history"); }
  int64_t items() { return count("SELECT COUNT(*) FROM items"); }
  int64_t audits() { return count("SELECT COUNT(*) FROM audit_log"); }
  // The one error of a one-row file.
  json only_error(const std::string& type, const std::string& csv, const std::string& policy = "CREATE_ONLY") {
    // Validation keeps nothing, so many cases can run one after another against the same books
    // without an earlier one changing what a later one finds.
    const json r = validate(type, csv, policy);
    EXPECT_EQ(r["failed_count"], 1) << r.dump();
    // EXPECT_EQ above does not stop the helper, so an answer without errors still gets here.
    // Indexing an empty const array is undefined in nlohmann json, hence the null value, which
    // then fails the caller's comparison.
    return r["errors"].empty() ? json() : r["errors"][0];
  }
  void add_price_list(const std::string& name) { ok("create_price_list", {{"name", name}}); }
};

// Takes its first argument by value, so the caller's object stays as it was. A key present in both
// gets the value from extra.
json with(json a, const json& extra) {
  a.update(extra);
  return a;
}

// Rows count from the header as row 1, so the first data row is 2. A reason tied to one cell names
// its field and value; a reason about the row as a whole has an empty field and carries the row's
// name as the value, as in row 2, "", "Coffee", "Invalid GST rate".
json row_error(int row, const std::string& field, const std::string& value, const std::string& reason) {
  return {{"row", row}, {"field", field}, {"value", value}, {"reason", reason}};
}

// ---- templates and preview ----

TEST_F(DataImport, TemplatesAreExactAndNeedNoSession) {
  // Logged out for the whole test, and the preview below even names a company that does not exist:
  // neither command may come to depend on a session or on a company's books.
  app.log_out();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"ITEMS", std::string(kItemsHeader) + "\nWidget,GOODS,NOS,8471,18,100,250.00\n"},
      {"LEDGERS", std::string(kLedgersHeader) +
                      "\nAcme Traders,Sundry Debtors,10000.00,DEBIT,27ABCDE1234F1Z0,ABCDE1234F,123 Main St,"
                      "Maharashtra,9999999999,accounts@example.com\n"},
      {"ACCOUNT_GROUPS", "name,nature,parent\nSundry Debtors (Retail),ASSET,Sundry Debtors\n"},
      {"OPENING_STOCK", "item,opening qty,opening rate\nWidget,100,250.00\n"},
      {"OPENING_BALANCES", "ledger,opening balance,dr/cr\nAcme Traders,10000.00,DEBIT\n"},
      {"PRICE_LIST_ITEMS", "price list,item,rate,effective from\nWholesale,Widget,220.00,2026-04-01\n"},
  };
  for (const auto& [type, text] : expected) {
    SCOPED_TRACE(type);
    EXPECT_EQ(app.ok("get_import_template", {{"importType", type}}), text);
    // A file made from the template is suggested every field.
    const json preview =
        app.ok("preview_data_import", {{"companyId", "nowhere"}, {"importType", type}, {"csvContent", text}});
    EXPECT_EQ(preview["suggested_mapping"], template_mapping(type));
    // The template text ends in a line break, which must not count as a second, empty row.
    EXPECT_EQ(preview["row_count"], 1);
  }
  // Type names are matched with their case, so "items" is unknown although "ITEMS" is served
  // above.
  EXPECT_EQ(app.err("get_import_template", {{"importType", "items"}}), "Unknown import type 'items'");
}

TEST_F(DataImport, PreviewSuggestsByFirstMatchingHeaderWithAnAsciiFold) {
  struct Case {
    std::string type, header;
    json suggested;
  };
  // In the first case both "GST%" and "GST %" fit the rate, and the one further left wins. In the
  // second "item" wins over "name" for the same reason, although "name" is the field's first
  // alias. The third and fourth share one header: qty and rate are known names for OPENING_STOCK
  // but not for ITEMS, so there they get no suggestion.
  const std::vector<Case> cases = {
      {"ITEMS", "Item Name,HSN,GST%,Opening_Qty,GST %",
       {{"name", "Item Name"}, {"hsn_sac", "HSN"}, {"gst_rate", "GST%"}, {"opening_qty", "Opening_Qty"}}},
      {"ITEMS", "item,name", {{"name", "item"}}},
      {"ITEMS", "name,qty,rate", {{"name", "name"}}},
      {"OPENING_STOCK", "name,qty,rate", {{"item", "name"}, {"opening_qty", "qty"}, {"opening_rate", "rate"}}},
      {"LEDGERS", "E-Mail,name,name", {{"email", "E-Mail"}, {"name", "name"}}},
  };
  app.log_out();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + ": " + c.header);
    const json preview = app.ok("preview_data_import", {{"companyId", "unknown-company"}, {"importType", c.type},
                                                        {"csvContent", c.header + "\n1"}});
    // The whole object is compared, so a field without a matching header must be left out rather
    // than suggested as null or empty.
    EXPECT_EQ(preview["suggested_mapping"], c.suggested);
  }
}

TEST_F(DataImport, PreviewShowsFiveSampleRowsAsSplitAndCountsEveryRow) {
  std::string csv = "name,unit\n";
  // Only the second row gets a third cell, one more than the header has, to show that a sample row
  // is neither cut nor refused in the preview.
  for (int i = 1; i <= 12; ++i) csv += "Item " + std::to_string(i) + (i == 2 ? ",NOS,extra\n" : ",NOS\n");
  const json preview = app.ok("preview_data_import", {{"companyId", company_id}, {"importType", "ITEMS"},
                                                      {"csvContent", csv}});
  // Two strings in braces make a JSON array here. nlohmann json builds an object only when each
  // element is itself a two-element array that starts with a string.
  EXPECT_EQ(preview["headers"], json({"name", "unit"}));
  ASSERT_EQ(preview["sample_rows"].size(), 5u);
  EXPECT_EQ(preview["sample_rows"][1], json({"Item 2", "NOS", "extra"}));
  EXPECT_EQ(preview["row_count"], 12);

  const json header_only = app.ok("preview_data_import", {{"companyId", company_id}, {"importType", "ITEMS"},
                                                          {"csvContent", "name\n"}});
  EXPECT_EQ(header_only["sample_rows"], json::array());
  EXPECT_EQ(header_only["row_count"], 0);
}

// ---- the run's errors, in order ----

TEST_F(DataImport, RunErrorsComeInTheirOrderAndLeaveNoHistory) {
  // A valid file, so the refusals that use it come from the session, the company or the policy and
  // not from the text.
  const std::string good = "name,unit\nTea,NOS\n";
  for (const char* command : {"validate_data_import", "commit_data_import"}) {
    SCOPED_TRACE(command);
    app.log_out();
    // The type and the text report themselves before the session is asked for.
    json a = args("items", "");
    // The text is empty as well, yet the type is what gets reported, which fixes the order of
    // those two checks.
    EXPECT_EQ(err(command, a), "Unknown import type 'items'");
    a = args("ITEMS", "");
    EXPECT_EQ(err(command, a), "File is empty");
    // One byte over the limit and nothing but line breaks. The file has no data rows either, so
    // this answer also shows that the size is checked before rows are looked for.
    a = args("ITEMS", std::string(kCsvMaxBytes + 1, '\n'));
    EXPECT_EQ(err(command, a), "Import file is too large (5MB limit)");
    a = args("ITEMS", "name,unit\n\n");
    EXPECT_EQ(err(command, a), "No data rows found");
    EXPECT_EQ(err(command, args("ITEMS", good)), "Authentication required.");
    // Logging in comes only after the authentication refusal has been seen. The loop logs out
    // again at the start of its second pass, and the last pass leaves the session open for the
    // history and item counts below.
    app.log_in(owner_id);
    EXPECT_EQ(app.err(command, with(args("ITEMS", good), {{"companyId", "nope"}})), "Company nope not found");
    EXPECT_EQ(err(command, args("ITEMS", good, "skip_existing")), kPolicyText);
    // Tea does not exist in these books, but the policy is refused first and for the whole run. An
    // empty policy is refused for opening stock too, a type whose rows only change existing items.
    EXPECT_EQ(err(command, args("OPENING_STOCK", "item,opening qty\nTea,1\n", "")), kPolicyText);
  }
  // A commit refused as a whole writes no history entry, unlike one that ran and had failing rows,
  // which is listed as FAILED.
  EXPECT_EQ(history(), json::array());
  EXPECT_EQ(items(), 0);
}

// ---- row reasons ----

TEST_F(DataImport, EveryRowReasonIsExact) {
  // Tea, Mehta Stores and Wholesale must exist so that some cases collide with a name and others
  // get past the look-ups to a later check. A bad price date, for instance, is reached only once
  // both the price list and the item are found.
  create_item("Tea");
  add_ledger("Mehta Stores");
  add_price_list("Wholesale");
  // Each number is readable alone, but the value is their product: about 10^13 units at 10^13
  // rupees is 10^26 rupees, or 10^28 paise, far beyond the 9.2 x 10^18 that a signed 64-bit
  // integer holds.
  const std::string big = "9999999999999";
  struct Case {
    std::string type, csv;
    json error;
    // Last and defaulted, so a case names a policy only when it needs another. The cash case does:
    // under SKIP_EXISTING an existing ledger would be skipped, and it shows that a system ledger
    // is refused even then.
    std::string policy = "CREATE_ONLY";
  };
  // A row reports only its first failure: ",Tea,," lacks a price list, a rate and a date but
  // answers for the price list alone. Sides and GSTINs are reported in upper case, so "both" comes
  // back as "BOTH" and "27abc" as "27ABC", while amounts and names come back as written.
  const std::vector<Case> cases = {
      {"ITEMS", "name,unit\n,NOS", row_error(2, "name", "", "Required")},
      {"ITEMS", "name,unit\nCoffee,", row_error(2, "unit", "", "Required")},
      {"ITEMS", "name,unit\nCoffee,CRATE", row_error(2, "unit", "CRATE", "Unknown unit")},
      {"ITEMS", "name,unit,gst rate\nCoffee,NOS,18%", row_error(2, "gst_rate", "18%", "invalid decimal amount: '18%'")},
      {"ITEMS", "name,unit,gst rate\nCoffee,NOS,12.5", row_error(2, "", "Coffee", "Invalid GST rate")},
      {"ITEMS", "name,unit,opening qty\nCoffee,NOS,1,000",
       row_error(2, "", "Coffee",
                 "This row has more values than the header has columns; put a value holding a comma in double "
                 "quotes")},
      {"ITEMS", "name,unit,opening qty\nCoffee,NOS,\"1,00\"",
       row_error(2, "opening_qty", "1,00", "invalid decimal quantity: '1,00'")},
      {"ITEMS", "name,unit,opening qty\nCoffee,NOS,x", row_error(2, "opening_qty", "x", "invalid decimal quantity: 'x'")},
      {"ITEMS", "name,unit,opening rate\nCoffee,NOS,1e3", row_error(2, "opening_rate", "1e3", "invalid decimal amount: '1e3'")},
      {"ITEMS", "name,unit\ntea,NOS", row_error(2, "name", "tea", "Already exists")},
      {"LEDGERS", "name,group\nAcme,", row_error(2, "group", "", "Required")},
      {"LEDGERS", "name,group\nAcme,Debtors", row_error(2, "group", "Debtors", "Unknown group")},
      {"LEDGERS", "name,group,dr/cr\nAcme,Sundry Debtors,d", row_error(2, "dr_cr", "D", "Must be DEBIT or CREDIT")},
      {"LEDGERS", "name,group,gstin\nAcme,Sundry Debtors,27abc", row_error(2, "gstin", "27ABC", "Invalid GSTIN format")},
      {"LEDGERS", "name,group\ncash,Cash-in-Hand", row_error(2, "name", "cash", "System ledger cannot be modified by import"),
       "SKIP_EXISTING"},
      {"LEDGERS", "name,group\nmehta stores,Sundry Debtors", row_error(2, "name", "mehta stores", "Already exists")},
      {"LEDGERS", "name,group,opening balance\nAcme,Sundry Debtors,-5", row_error(2, "", "Acme",
                                                                                   "Opening balance cannot be negative")},
      {"ACCOUNT_GROUPS", "name,parent\nRetail,Nowhere", row_error(2, "parent", "Nowhere", "Unknown parent group")},
      {"ACCOUNT_GROUPS", "name,nature\nRetail,", row_error(2, "", "Retail",
                                                          "Nature must be one of: ASSET, LIABILITY, INCOME, EXPENSE, EQUITY")},
      {"OPENING_STOCK", "item,opening qty\nTea,", row_error(2, "opening_qty", "", "Required")},
      {"OPENING_STOCK", "item,opening qty\nCoffee,1", row_error(2, "item", "Coffee", "Item not found")},
      {"OPENING_STOCK", "item,opening qty,opening rate\nTea," + big + "," + big,
       row_error(2, "", "Tea", "Opening value is too large")},
      {"OPENING_BALANCES", "ledger,opening balance\nCash,", row_error(2, "opening_balance", "", "Required")},
      {"OPENING_BALANCES", "ledger,opening balance\nNobody,5", row_error(2, "ledger", "Nobody", "Ledger not found")},
      {"OPENING_BALANCES", "ledger,opening balance,dr/cr\nCash,5,both", row_error(2, "dr_cr", "BOTH",
                                                                               "Must be DEBIT or CREDIT")},
      {"PRICE_LIST_ITEMS", "price list,item,rate,effective from\nWholesale,Tea,5,", row_error(2, "effective_from", "",
                                                                                           "Required")},
      {"PRICE_LIST_ITEMS", "price list,item,rate,effective from\n,Tea,,", row_error(2, "price_list", "", "Required")},
      {"PRICE_LIST_ITEMS", "price list,item,rate,effective from\nRetail,Tea,5,2026-04-01",
       row_error(2, "price_list", "Retail", "Price list not found")},
      {"PRICE_LIST_ITEMS", "price list,item,rate,effective from\nWholesale,Coffee,5,2026-04-01",
       row_error(2, "item", "Coffee", "Item not found")},
      {"PRICE_LIST_ITEMS", "price list,item,rate,effective from\nWholesale,Tea,5,soon",
       row_error(2, "", "Tea", "effective_from must be a valid date (YYYY-MM-DD)")},
      {"PRICE_LIST_ITEMS", "price list,item,rate,effective from\nWholesale,Tea,-5,2026-04-01",
       row_error(2, "", "Tea", "Rate cannot be negative")},
  };
  // Taken after the set-up, so that audit entries made by creating the item, ledger and price list
  // do not count against the validations.
  const int64_t audit_before = audits();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + ": " + c.csv);
    EXPECT_EQ(only_error(c.type, c.csv, c.policy), c.error);
  }
  EXPECT_EQ(audits(), audit_before);
}

// ---- one transaction ----

TEST_F(DataImport, OneBadRowOfTenKeepsNothingAndValidationMatchesTheCommit) {
  std::string csv = std::string(kItemsHeader) + "\r\n";
  for (int i = 1; i <= 10; ++i)
    csv += "Item " + std::to_string(i) + ",GOODS," + (i == 7 ? "" : "NOS") + ",8471,18,1,10\r\n";
  const int64_t audit_before = audits();
  // success_count is 0 although nine rows are good, because it tells what the run keeps. The bad
  // item is number 7, which the header pushes to row 8. json::array is spelled out so that a
  // single error object stays wrapped in a list.
  const json expected = {{"success_count", 0},
                         {"failed_count", 1},
                         {"skipped_count", 0},
                         {"errors", json::array({row_error(8, "unit", "", "Required")})}};
  EXPECT_EQ(validate("ITEMS", csv), expected);
  // Checked between the two runs, since after the commit it could no longer be told whether the
  // validation had written an entry.
  EXPECT_EQ(history(), json::array());
  EXPECT_EQ(commit("ITEMS", csv), expected);
  EXPECT_EQ(items(), 0);
  EXPECT_EQ(audits(), audit_before);
  // The entry of a failed commit outlives the rows that were undone, and its row_count is what the
  // file held, not what was stored.
  const json h = history();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0]["status"], "FAILED");
  EXPECT_EQ(h[0]["row_count"], 10);
  EXPECT_EQ(h[0]["failed_count"], 1);

  // Filled in, the validation passes every row and still keeps none.
  const size_t at = csv.find("GOODS,,");
  // Only item 7 has two commas straight after GOODS, and the seven characters replaced are exactly
  // that text. The unit goes in as lower-case "nos" so that the commit also proves the look-up
  // ignores case; the join below finds the unit NOS.
  csv.replace(at, 7, "GOODS,nos,");
  EXPECT_EQ(validate("ITEMS", csv)["success_count"], 10);
  EXPECT_EQ(items(), 0);
  EXPECT_EQ(audits(), audit_before);
  EXPECT_EQ(commit("ITEMS", csv)["success_count"], 10);
  EXPECT_EQ(items(), 10);
  EXPECT_EQ(text("SELECT u.code FROM items i JOIN units_of_measure u ON u.id = i.unit_id WHERE i.name = 'Item 7'"),
            "NOS");
  // Rates are stored in basis points, a hundredth of a percent each: 18 x 100 = 1800.
  EXPECT_EQ(count("SELECT gst_rate_basis_points FROM items WHERE name = 'Item 1'"), 1800);
}

TEST_F(DataImport, LaterRowsSeeEarlierRowsUnderEachPolicy) {
  // The two names differ only in case, so the second row meets the first one inside the same run.
  // What happens then depends on the policy: an error, a skip or an update.
  const std::string csv = "name,unit,opening qty\nTea,NOS,1\ntea,NOS,5\n";
  EXPECT_EQ(validate("ITEMS", csv)["errors"], json::array({row_error(3, "name", "tea", "Already exists")}));
  const json skipped = validate("ITEMS", csv, "SKIP_EXISTING");
  EXPECT_EQ(skipped["success_count"], 1);
  EXPECT_EQ(skipped["skipped_count"], 1);
  // Both rows count as successes, one as an insert and one as an update, but a single item
  // remains. It has the second row's spelling and quantity: 5 units are 5000 thousandths.
  EXPECT_EQ(commit("ITEMS", csv, "UPDATE_ALLOWED_FIELDS")["success_count"], 2);
  EXPECT_EQ(text("SELECT name FROM items"), "tea");
  EXPECT_EQ(count("SELECT opening_qty_milli FROM items"), 5000);

  // A parent made by an earlier row; the other way round it is unknown.
  EXPECT_EQ(validate("ACCOUNT_GROUPS", "name,nature,parent\nRetail,ASSET,\nShops,ASSET,Retail\n")["success_count"], 2);
  // The validation just before made Retail but kept nothing, so here the name is still unknown
  // when the first row asks for it. Parents must stand above their children in the file.
  EXPECT_EQ(validate("ACCOUNT_GROUPS", "name,nature,parent\nShops,ASSET,Retail\nRetail,ASSET,\n")["errors"],
            json::array({row_error(2, "parent", "Retail", "Unknown parent group")}));

  // Two new ledgers with one GSTIN: the second is refused by the service.
  const json dup = validate("LEDGERS", "name,group,gstin\nA,Sundry Debtors,27aaacr5055k1z5\nB,Sundry Debtors,27AAACR5055K1Z5\n");
  // The GSTINs are written in different case and still clash, because they are compared in upper
  // case. The refusal has no field name and gives the ledger's name as the value.
  EXPECT_EQ(dup["errors"], json::array({row_error(3, "", "B", "Another party already uses GSTIN '27AAACR5055K1Z5'")}));
}

// ---- what the rows store ----

TEST_F(DataImport, OpeningsStoreWhatTheRowSaysNegativesIncluded) {
  create_item("Tea");
  // A service that tracks no inventory still takes an opening quantity and value from the import.
  create_item("Support", {{"item_type", "SERVICE"}, {"track_inventory", false}});
  const json r = commit("OPENING_STOCK", "item,opening qty,opening rate\ntea,2.5,10.01\nSupport,-2.5,100.00\n");
  EXPECT_EQ(r["success_count"], 2);
  // 2.5 x 10.01 is 25.025 rupees, or 2502.5 paise, and the half is rounded up to 2503. The
  // quantities are chosen so that a truncating calculation would fail here.
  EXPECT_EQ(count("SELECT opening_value_paise FROM items WHERE name = 'Tea'"), 2503);
  EXPECT_EQ(count("SELECT opening_qty_milli FROM items WHERE name = 'Tea'"), 2500);
  EXPECT_EQ(count("SELECT opening_value_paise FROM items WHERE name = 'Support'"), -25000);

  // The sign and the side are stored separately: -12.50 on the credit side stays -1250 with CREDIT
  // and is not turned into a debit. The LEDGERS import, by contrast, refuses a negative opening
  // balance.
  EXPECT_EQ(commit("OPENING_BALANCES", "ledger,opening balance,dr/cr\nCASH,-12.50,credit\n")["success_count"], 1);
  EXPECT_EQ(count("SELECT opening_balance_paise FROM ledgers WHERE name = 'Cash'"), -1250);
  EXPECT_EQ(text("SELECT opening_balance_type FROM ledgers WHERE name = 'Cash'"), "CREDIT");
  // One audit entry for each stored row: two for the stock file and one for the balance file.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action IN ('OPENING_STOCK_IMPORTED', "
                  "'OPENING_BALANCE_IMPORTED')"),
            3);
  EXPECT_EQ(text("SELECT summary FROM audit_log WHERE action = 'OPENING_BALANCE_IMPORTED'"),
            "Opening balance imported for 'CASH'");
}

TEST_F(DataImport, NewRecordsTakeTheRowsValues) {
  ok("create_price_list", {{"name", "Wholesale"}});
  const json r = commit("ITEMS", "name,type,unit\nConsulting,service,nos\n");
  ASSERT_EQ(r["success_count"], 1) << r.dump();
  EXPECT_EQ(text("SELECT item_type FROM items"), "SERVICE");
  // The file has no column for this; it follows from the type SERVICE.
  EXPECT_EQ(count("SELECT track_inventory FROM items"), 0);

  commit("LEDGERS", std::string(kLedgersHeader) + "\nAcme,sundry debtors,100,credit,27aaacr5055k1z5,abcde1234f,,,,\n"
                        "Plain,Sundry Debtors,,,,,,,,\n");
  EXPECT_EQ(text("SELECT gstin FROM ledgers WHERE name = 'Acme'"), "27AAACR5055K1Z5");
  EXPECT_EQ(text("SELECT pan FROM ledgers WHERE name = 'Acme'"), "ABCDE1234F");
  EXPECT_EQ(text("SELECT opening_balance_type FROM ledgers WHERE name = 'Acme'"), "CREDIT");
  EXPECT_EQ(count("SELECT gst_registered FROM ledgers WHERE name = 'Plain'"), 0);

  // The second row repeats the first apart from the case of the names. Even under CREATE_ONLY both
  // succeed and both are stored, so price rows are not matched against existing ones the way items
  // and ledgers are.
  EXPECT_EQ(commit("PRICE_LIST_ITEMS", "price list,item,rate,effective from\nwholesale,consulting,220,2026-04-01\n"
                                       "Wholesale,Consulting,220,2026-04-01\n")["success_count"],
            2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM price_list_items"), 2);
}

// ---- updates keep what the file does not carry ----

TEST_F(DataImport, AnUpdateKeepsEveryValueTheFileDoesNotCarry) {
  const json customer = ok("create_ledger", {{"input",
                                              {{"name", "Mehta Stores"},
                                               {"group_id", group_id("Sundry Debtors")},
                                               {"party_type", "CUSTOMER"},
                                               {"credit_days", 30},
                                               {"city", "Pune"},
                                               {"phone", "111"}}}});
  // Set directly in the table so that the update starts from an inactive ledger. The status is the
  // one thing the update changes without a column for it: the ledger comes back ACTIVE.
  exec("UPDATE ledgers SET status = 'INACTIVE' WHERE id = ?1", {customer["id"].get<std::string>()});
  // Two ways of not carrying a value are covered. Credit days and city have no column at all,
  // while phone has a column with an empty cell; in both cases the stored value must survive.
  const json r = commit("LEDGERS", std::string(kLedgersHeader) + "\nmehta stores,Sundry Debtors,500,,,,Main Road,,,\n",
                        "UPDATE_ALLOWED_FIELDS");
  ASSERT_EQ(r["success_count"], 1) << r.dump();
  const json ledger = ok("list_ledgers", {{"filter", {{"search", "Mehta"}}}})[0];
  EXPECT_EQ(ledger["name"], "mehta stores");
  EXPECT_EQ(ledger["party_type"], "CUSTOMER");
  EXPECT_EQ(ledger["credit_days"], 30);
  EXPECT_EQ(ledger["city"], "Pune");
  EXPECT_EQ(ledger["phone"], "111");
  EXPECT_EQ(ledger["address"], "Main Road");
  EXPECT_EQ(ledger["opening_balance_paise"], 50000);
  EXPECT_EQ(ledger["status"], "ACTIVE");

  create_item("Tea", {{"item_code", "T-1"}, {"barcode", "890"}, {"category", "Drinks"}, {"hsn_sac", "0902"}});
  // Matching ignores case, so TEA updates Tea and also replaces its spelling. The code, barcode,
  // category and HSN have no column in this file and must stay.
  ASSERT_EQ(commit("ITEMS", "name,unit,gst rate\nTEA,NOS,5\n", "UPDATE_ALLOWED_FIELDS")["success_count"], 1);
  const json item = ok("list_items", {{"filter", json::object()}})[0];
  EXPECT_EQ(item["name"], "TEA");
  EXPECT_EQ(item["item_code"], "T-1");
  EXPECT_EQ(item["barcode"], "890");
  EXPECT_EQ(item["category"], "Drinks");
  EXPECT_EQ(item["hsn_sac"], "0902");
  EXPECT_EQ(item["gst_rate_basis_points"], 500);
}

// ---- files as spreadsheets save them ----

// The GSTIN check digit: each of the first 14 characters' values (0-9, then
// A-Z as 10-35) times 1 and 2 in turn, each product's base-36 digits added.
char gstin_check_digit(std::string_view first14) {
  // A character's position in this string is its value, so the input must hold digits and
  // upper-case letters only.
  constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  int sum = 0;
  // The count is fixed at 14 and anything after it is ignored, so a full 15-character GSTIN can be
  // passed, as the template test does.
  for (size_t i = 0; i < 14; ++i) {
    const int product = static_cast<int>(kDigits.find(first14[i])) * (i % 2 == 0 ? 1 : 2);
    // The two base-36 digits of the product are its quotient and remainder. Z at an odd index
    // gives 35 x 2 = 70, which adds 1 + 34 = 35.
    sum += product / 36 + product % 36;
  }
  // The outer remainder matters when the sum is a multiple of 36, where 36 - 0 would index past
  // the last digit. The template's 27ABCDE1234F1Z is such a case: its sum is 180, so the digit is
  // 0.
  return kDigits[static_cast<size_t>((36 - sum % 36) % 36)];
}

TEST_F(DataImport, TheTemplatesSampleGstinPassesItsCheckDigit) {
  // The sample once ended in a digit the check refuses, so a file made from
  // the template carried a GSTIN no return would accept.
  const std::string tmpl = app.ok("get_import_template", {{"importType", "LEDGERS"}});
  const size_t at = tmpl.find("27ABCDE");
  ASSERT_NE(at, std::string::npos);
  const std::string gstin = tmpl.substr(at, 15);
  EXPECT_EQ(gstin.back(), gstin_check_digit(gstin)) << gstin;
  // Guards the helper itself, so that a mistake in it cannot agree with a wrong sample. Here the
  // sum is 221, which leaves 5 over 36, and 36 - 5 = 31 is V.
  EXPECT_EQ(gstin_check_digit("27AAPFU0939F1Z"), 'V');  // the rule on a published example
}

TEST_F(DataImport, SpreadsheetSavedFilesAreRead) {
  // "CSV UTF-8": CR LF line ends and a byte-order mark. The mark once stayed
  // on the first header cell, so `name` was absent and every row failed
  // "name: Required".
  const std::string crlf = std::string(kItemsHeader) + "\r\nWidget,GOODS,NOS,8471,18,100,250.00\r\n\r\n";
  const json preview = app.ok("preview_data_import", {{"companyId", company_id}, {"importType", "ITEMS"},
                                                      {"csvContent", "\xEF\xBB\xBF" + crlf}});
  EXPECT_EQ(preview["headers"][0], "name");
  EXPECT_EQ(preview["suggested_mapping"], template_mapping("ITEMS"));
  EXPECT_EQ(commit("ITEMS", "\xEF\xBB\xBF" + crlf)["success_count"], 1);
  // 100 units at 250.00 rupees are 25,000 rupees, or 2,500,000 paise. The right value also shows
  // that the last column was read without its carriage return.
  EXPECT_EQ(count("SELECT opening_value_paise FROM items"), 2500000);
  EXPECT_EQ(commit("ITEMS", std::string(kItemsHeader) + "\nGadget,GOODS,NOS,8471,18,1,5\n")["success_count"], 1);

  // Values holding commas were refused: a spreadsheet quotes them, doubles a
  // quote inside them and keeps a cell's line breaks inside the quotes.
  const std::string ledgers = std::string(kLedgersHeader) +
                              "\r\n\"Mehta \"\"Tea\"\" Stores\",Sundry Debtors,\"12,500.00\",DEBIT,,,\"12, Main St\r\n"
                              "Pune\",Maharashtra,99,a@example.com\r\n"
                              "Zenith,Sundry Creditors,\"1,25,000.50\",CREDIT,,,Main St,Maharashtra,98,\r\n"
                              "Rent,Indirect Expenses,,,,,,,,\r\n";
  const json r = commit("LEDGERS", ledgers);
  // Three rows, although the first one spans two lines of text: a line break inside quotes does
  // not end a row.
  ASSERT_EQ(r["success_count"], 3) << r.dump();
  const json mehta = ok("list_ledgers", {{"filter", {{"search", "Mehta"}}}})[0];
  EXPECT_EQ(mehta["name"], "Mehta \"Tea\" Stores");
  EXPECT_EQ(mehta["opening_balance_paise"], 1250000);
  EXPECT_EQ(mehta["address"], "12, Main St\r\nPune");
  EXPECT_EQ(mehta["state"], "Maharashtra");
  // Commas are accepted in the Indian grouping as well as in thousands: "1,25,000.50" is
  // 125,000.50 rupees, or 12,500,050 paise. A comma that fits no grouping, as in "1,00", is
  // refused.
  EXPECT_EQ(count("SELECT opening_balance_paise FROM ledgers WHERE name = 'Zenith'"), 12500050);
  // Parties take the party type of their group, so they can be invoiced.
  EXPECT_EQ(mehta["party_type"], "CUSTOMER");
  EXPECT_EQ(text("SELECT party_type FROM ledgers WHERE name = 'Zenith'"), "SUPPLIER");
  EXPECT_EQ(text("SELECT party_type FROM ledgers WHERE name = 'Rent'"), "NONE");

  // A comma left unquoted still shifts every later column, and says so.
  const json shifted =
      validate("LEDGERS", std::string(kLedgersHeader) + "\nAcme,Sundry Debtors,0,DEBIT,,,12, Main St,Goa,99,a@example.com\n");
  // The unquoted comma in the address makes eleven cells against ten headers. The row is refused
  // for that count before any shifted value is judged, so the reason names the cause and not, say,
  // a bad phone.
  EXPECT_EQ(shifted["errors"], json::array({row_error(2, "", "Acme",
                                                      "This row has more values than the header has columns; put "
                                                      "a value holding a comma in double quotes")}));
  // A quote never closed would swallow the rest of the file.
  EXPECT_EQ(err("validate_data_import", args("LEDGERS", std::string(kLedgersHeader) + "\nA,B\n\"C,D\nE,F\n")),
            "Row 3 has a quoted value with no closing quote");
}

// A side written as Indian ledgers write it, Dr or Cr, refused the whole
// file with "Must be DEBIT or CREDIT".
TEST_F(DataImport, TheSideIsReadAsDrOrCrInAnyCase) {
  add_ledger("Mehta Stores");
  const std::pair<std::string, std::string> sides[] = {
      {"Dr", "DEBIT"}, {"dr", "DEBIT"}, {"DR", "DEBIT"}, {"Cr", "CREDIT"}, {"cR", "CREDIT"}, {"CR", "CREDIT"},
      {"debit", "DEBIT"}, {"Credit", "CREDIT"}};
  int n = 0;
  for (const auto& [written, stored] : sides) {
    SCOPED_TRACE(written);
    // A new name on each pass, because CREATE_ONLY would refuse a ledger that the previous pass
    // made. Mehta Stores can be reused, since opening balances are set on an existing ledger.
    const std::string name = "Party " + std::to_string(++n);
    ASSERT_EQ(commit("LEDGERS", "name,group,opening balance,dr/cr\n" + name + ",Sundry Creditors,\"1,500.00\"," +
                                    written + "\n")["success_count"],
              1);
    EXPECT_EQ(text("SELECT opening_balance_type FROM ledgers WHERE name = ?1", {name}), stored);
    ASSERT_EQ(commit("OPENING_BALANCES", "ledger,opening balance,dr/cr\nMehta Stores,250," + written + "\n")
                  ["success_count"],
              1);
    EXPECT_EQ(text("SELECT opening_balance_type FROM ledgers WHERE name = 'Mehta Stores'"), stored);
  }
  // An update run takes the side the same way.
  ASSERT_EQ(commit("LEDGERS", "name,group,dr/cr\nParty 1,Sundry Creditors,Cr\n", "UPDATE_ALLOWED_FIELDS")
                ["success_count"],
            1);
  EXPECT_EQ(text("SELECT opening_balance_type FROM ledgers WHERE name = 'Party 1'"), "CREDIT");
  // Party 1 was created with "Dr" and 1,500.00. The update file has a side but no balance column,
  // so the side turns to CREDIT and the 150000 paise stay.
  EXPECT_EQ(count("SELECT opening_balance_paise FROM ledgers WHERE name = 'Party 1'"), 150000);
}

TEST_F(DataImport, AnUpdateGivesAPartyOfNoTypeTheTypeOfItsGroup) {
  // Imported before parties took their group's type, a debtor of type NONE
  // could not be invoiced; importing it again as an update mends it.
  add_ledger("Old Debtor", "Sundry Debtors", "NONE");
  // The counterpart of Old Debtor: the group's type only fills in for NONE, so a party already
  // marked BOTH must not be narrowed to CUSTOMER.
  add_ledger("Both Ways", "Sundry Debtors", "BOTH");
  ASSERT_EQ(commit("LEDGERS", "name,group\nOld Debtor,Sundry Debtors\nBoth Ways,Sundry Debtors\n",
                   "UPDATE_ALLOWED_FIELDS")["success_count"],
            2);
  EXPECT_EQ(text("SELECT party_type FROM ledgers WHERE name = 'Old Debtor'"), "CUSTOMER");
  EXPECT_EQ(text("SELECT party_type FROM ledgers WHERE name = 'Both Ways'"), "BOTH");
}

// ---- history ----

TEST_F(DataImport, HistoryListsCommitRunsNewestFirst) {
  ok("commit_data_import", with(args("ITEMS", "name,unit\nTea,NOS\n"), {{"fileName", "items.csv"}}));
  // The blank line between the two items is not counted, which is why row_count is 2 below. A null
  // fileName is stored as null, just like one left out altogether.
  ok("commit_data_import", with(args("ITEMS", "name,unit\nCoffee,NOS\n\nMilk,NOS\n"), {{"fileName", nullptr}}));
  // Tea exists from the first run, so this commit fails and the newest entry is a FAILED one.
  commit("ITEMS", "name,unit\nTea,NOS\n");
  const json h = history();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0]["status"], "FAILED");
  EXPECT_EQ(h[0]["file_name"], nullptr);
  EXPECT_EQ(h[1]["status"], "COMPLETED");
  EXPECT_EQ(h[1]["row_count"], 2);
  EXPECT_EQ(h[1]["success_count"], 2);
  EXPECT_EQ(h[1]["file_name"], nullptr);
  EXPECT_EQ(h[2]["file_name"], "items.csv");
  EXPECT_EQ(h[2]["performed_by"], "asha");
  EXPECT_EQ(h[2]["import_type"], "ITEMS");
}

// ---- look-ups ----

TEST_F(DataImport, NameLookUpsIgnoringCaseUseIndexes) {
  // Each look-up a row makes, with the values in place.
  const std::string c = "'" + company_id + "'";
  // The statements are written out here, so a change to the import's own look-ups has to be
  // carried over by hand. COLLATE NOCASE is the point of the test: SQLite can use an index for
  // such a comparison only if the index has the same collation.
  const std::vector<std::string> lookups = {
      "SELECT id FROM items WHERE company_id = " + c + " AND name = 'tea' COLLATE NOCASE",
      "SELECT id, is_system FROM ledgers WHERE company_id = " + c + " AND name = 'cash' COLLATE NOCASE",
      "SELECT id FROM units_of_measure WHERE company_id = " + c + " AND code = 'nos' COLLATE NOCASE",
      "SELECT id FROM price_lists WHERE company_id = " + c + " AND name = 'retail' COLLATE NOCASE",
  };
  for (const std::string& sql : lookups) {
    SCOPED_TRACE(sql);
    const std::string plan = plans_of(company_db(), {sql});
    EXPECT_NE(plan.find("USING"), std::string::npos) << plan;
    // The check for USING is not enough alone, since SQLite also reports a walk through a whole
    // index as a SCAN that uses it. A real look-up is reported as a SEARCH.
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
  }
}

// ---- the planner's statistics ----

// A kept run of a thousand rows refreshes the statistics once the command's
// transaction has committed; a run that keeps nothing leaves them as they
// were.
TEST_F(DataImport, AKeptRunOfAThousandRowsRefreshesThePlannersStatistics) {
  // The stat text begins with the number of rows, followed by averages for each index column, and
  // the cast reads only that leading number. COALESCE gives 0 when the table has no statistics
  // yet.
  const std::string stat = "SELECT COALESCE(MAX(CAST(stat AS INTEGER)), 0) FROM sqlite_stat1 WHERE tbl = 'items'";
  std::string csv = "name,unit\n";
  for (int i = 1; i <= 1000; ++i) csv += "Item " + std::to_string(i) + ",NOS\n";
  // SQLite creates sqlite_stat1 on the first ANALYZE, so without this the query for the starting
  // value could fail on a missing table.
  exec("ANALYZE");
  const int64_t before = count(stat);
  EXPECT_EQ(validate("ITEMS", csv)["success_count"], 1000);
  // All thousand rows passed, yet none was kept, so the size of the file alone must not trigger a
  // refresh.
  EXPECT_EQ(count(stat), before);
  EXPECT_EQ(commit("ITEMS", csv)["success_count"], 1000);
  EXPECT_EQ(count(stat), 1000);
}

// ---- access ----

TEST_F(DataImport, AViewerMayValidateButNotCommit) {
  log_in_new_user("vera", "VIEWER");
  const std::string csv = "name,unit\nTea,NOS\n";
  // The validation succeeds for the viewer, which shows that the refusal below comes from the
  // missing grant and not from the file.
  EXPECT_EQ(validate("ITEMS", csv)["success_count"], 1);
  EXPECT_EQ(err("commit_data_import", args("ITEMS", csv)), "You do not have permission to CREATE ITEMS.");
  EXPECT_EQ(items(), 0);
  EXPECT_EQ(history(), json::array());
}

TEST(DataImportGrants, EachTypeNeedsItsGrant) {
  auto commit_args = [](const std::string& type, const std::string& csv, const std::string& policy) {
    return company_args({{"importType", type},
                         {"csvContent", csv},
                         {"mapping", template_mapping(type)},
                         {"duplicatePolicy", policy}});
  };
  // For items and ledgers the policy picks the grant: CREATE_ONLY asks for CREATE and
  // UPDATE_ALLOWED_FIELDS for EDIT. Opening stock and opening balances ask for EDIT even with the
  // policies "x" and CREATE_ONLY, as they change existing records. Price list rows fall under
  // ITEMS and account groups under PARTIES. The files lack required columns, since the grant is
  // what these cases are about.
  expect_permission_refusals(
      {
          {"commit_data_import", "ITEMS", "CREATE", Scope::Company, commit_args("ITEMS", "name\nTea", "CREATE_ONLY")},
          {"commit_data_import", "ITEMS", "EDIT", Scope::Company,
           commit_args("ITEMS", "name\nTea", "UPDATE_ALLOWED_FIELDS")},
          {"commit_data_import", "ITEMS", "EDIT", Scope::Company, commit_args("OPENING_STOCK", "item\nTea", "x")},
          {"commit_data_import", "ITEMS", "CREATE", Scope::Company,
           commit_args("PRICE_LIST_ITEMS", "item\nTea", "CREATE_ONLY")},
          {"commit_data_import", "PARTIES", "CREATE", Scope::Company, commit_args("LEDGERS", "name\nA", "CREATE_ONLY")},
          {"commit_data_import", "PARTIES", "EDIT", Scope::Company,
           commit_args("LEDGERS", "name\nA", "UPDATE_ALLOWED_FIELDS")},
          {"commit_data_import", "PARTIES", "CREATE", Scope::Company,
           commit_args("ACCOUNT_GROUPS", "name\nA", "CREATE_ONLY")},
          {"commit_data_import", "PARTIES", "EDIT", Scope::Company,
           commit_args("OPENING_BALANCES", "ledger\nA", "CREATE_ONLY")},
      },
      company_with_file);
}

}  // namespace
}  // namespace korva::testing
