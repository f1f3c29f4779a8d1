// Ledgers through the dispatcher: the listing and its filters, creation,
// update and deletion with their refusals in order, their audit rows, the
// permission rules, and the decoding of the two input records.
#include "commands/masters/ledger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// A GSTIN that passes the format check. Refusal cases alter single characters of it, so the change
// is what makes them fail.
constexpr const char* kGstin = "27AAACR5055K1Z5";
// Given when voucher entries hold the ledger. The other referring tables answer with the general
// database text instead.
constexpr const char* kPostedText = "This ledger has posted transactions and cannot be deleted. Deactivate it instead.";

// Fixture for the ledger commands. `input` builds the record and the other helpers send it, so a
// test states only the fields that differ from a plain customer-group ledger.
class Ledgers : public BooksTest {
 protected:
  // Takes the group by name and turns it into an id. `extra` is merged last, so it can also
  // replace `name` or `group_id`, which the update refusals use to send an unknown group.
  json input(const std::string& name, json extra = json::object(), const std::string& group = "Sundry Debtors") {
    json in = {{"name", name}, {"group_id", group_id(group)}};
    // An `extra` written as `{}` arrives as a null value and not as an empty object. `update`
    // throws on a value that is not an object, so the merge is skipped.
    if (extra.is_object()) in.update(extra);
    return in;
  }
  json create(const std::string& name, json extra = json::object(), const std::string& group = "Sundry Debtors") {
    return ok("create_ledger", {{"input", input(name, std::move(extra), group)}});
  }
  std::string refuse_create(json in) { return err("create_ledger", {{"input", std::move(in)}}); }
  // Sends a complete record, since an update does not merge with the stored one: a field left out
  // of `extra` goes back to its default.
  json update(const std::string& id, const std::string& name, json extra = json::object(),
              const std::string& group = "Sundry Debtors") {
    json in = input(name, std::move(extra), group);
    in["id"] = id;
    return ok("update_ledger", {{"input", in}});
  }
  // Takes the record by value and adds the id to its own copy, so the cases of a table stay
  // unchanged and can still be printed on failure.
  std::string refuse_update(const std::string& id, json in) {
    in["id"] = id;
    return err("update_ledger", {{"input", std::move(in)}});
  }
  // Passes the filter on as it is, null fields and unknown keys included, and keeps the order of
  // the reply.
  std::vector<std::string> names(const json& filter) {
    std::vector<std::string> out;
    for (const auto& l : ok("list_ledgers", {{"filter", filter}})) out.push_back(l["name"]);
    return out;
  }
  // Used before and after refused calls to show that no ledger was added or lost.
  int64_t ledger_count() { return count("SELECT COUNT(*) FROM ledgers"); }
};

// ---- listing ----

TEST_F(Ledgers, EmptyFilterListsEveryLedgerByNameIgnoringAsciiCase) {
  // The lower-case name must still come first. By bytes it would sort behind every name starting
  // with a capital.
  add_ledger("acme Traders");
  add_ledger("Zenith");
  // An inactive ledger has to stay in the list, as an empty filter does not restrict the status.
  exec("UPDATE ledgers SET status = 'INACTIVE' WHERE name = 'Zenith'");
  // Fifteen seeded ledgers plus the two added here. A change to the seeded ledgers has to be
  // repeated in this list.
  const std::vector<std::string> all = {"acme Traders", "Cash",           "Input CGST",     "Input IGST",
                                        "Input SGST",   "Opening Stock",  "Output CGST",    "Output IGST",
                                        "Output SGST",  "Purchase",       "Round Off",      "Sales",
                                        "TCS Payable",  "TCS Receivable", "TDS Payable",    "TDS Receivable",
                                        "Zenith"};
  // Absent, null, empty and blank values all mean "no restriction", and so does an empty array.
  // The last filter uses unknown spellings, `groupId` and `Status`, which are ignored, or its
  // values would match nothing.
  for (const char* filter : {R"({})", R"({"search":null,"group_id":null,"party_type":null,"status":null})",
                             R"({"search":"","group_id":"","party_type":"","status":""})", R"({"search":" \t "})",
                             R"([])", R"({"groupId":"x","Status":"NONE"})"})
    EXPECT_EQ(names(json::parse(filter)), all) << filter;
}

// Fixes the full shape of a listed ledger: empty columns are sent as null and not left out, so a
// reader can rely on the key being there.
TEST_F(Ledgers, EveryLedgerHasAllThirtyKeysInOrderWithNullsPresent) {
  const std::string id = add_ledger("Acme Traders");
  Reply reply = app.call("list_ledgers", with_company({{"filter", {{"search", "Acme"}}}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  // `ordered_json` keeps the keys in the order of the text. The plain `json` type sorts them, and
  // the order could not be checked.
  const auto ledger = nlohmann::ordered_json::parse(reply.body).at(0);
  std::vector<std::string> keys;
  for (const auto& [key, value] : ledger.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "company_id", "name", "group_id", "group_name", "party_type", "opening_balance_paise",
                      "opening_balance_type", "gst_registered", "gstin", "pan", "address", "city", "state", "pincode",
                      "shipping_address", "phone", "email", "credit_days", "credit_limit_paise", "tds_applicable",
                      "tcs_applicable", "status", "is_system", "default_price_list_id",
                      "whatsapp_notifications_enabled", "email_notifications_enabled", "payment_reminder_enabled",
                      "created_at", "updated_at"}));
  // The twelve columns that `add_ledger` leaves empty.
  for (const char* key : {"gstin", "pan", "address", "city", "state", "pincode", "shipping_address", "phone", "email",
                          "credit_days", "credit_limit_paise", "default_price_list_id"})
    EXPECT_TRUE(ledger[key].is_null()) << key;
  EXPECT_EQ(ledger["id"], id);
  EXPECT_EQ(ledger["group_name"], "Sundry Debtors");
  EXPECT_EQ(ledger["is_system"], false);
  EXPECT_EQ(ledger["whatsapp_notifications_enabled"], true);
}

// The fields of a filter are combined, and the search is plain text within the name. "100%" finds
// "100% Cotton" but not "100 Percent", and "a_b" does not find "axb Co", so the LIKE wildcards
// have to be escaped.
TEST_F(Ledgers, FiltersMatchAsSpecified) {
  add_ledger("Acme Traders");
  // Found by "tra" in spite of its capitals, next to "Acme Traders": the search ignores ASCII case
  // and may match anywhere in the name.
  add_ledger("TRADERS LTD", "Sundry Creditors", "SUPPLIER");
  add_ledger("Both Ways", "Sundry Debtors", "BOTH");
  add_ledger("100% Cotton");
  add_ledger("100 Percent");
  add_ledger("a_b Co");
  add_ledger("axb Co");
  // Searched with "k\s". The backslash must count as an ordinary character and not as an escape
  // for what follows.
  add_ledger("Back\\slash");
  add_ledger("\u00C9cole");
  add_ledger("Old Party");
  exec("UPDATE ledgers SET status = 'INACTIVE' WHERE name = 'Old Party'");
  using V = std::vector<std::string>;
  // The search is trimmed of Unicode spaces, but the other three fields must match exactly: " "
  // before a group id or a lower-case "customer" finds nothing. CUSTOMER does not take in BOTH
  // either, so "Both Ways" is missing from the search for "o".
  struct Case {
    json filter;
    V expected;
  } cases[] = {
      {{{"search", "  tra  "}}, V{"Acme Traders", "TRADERS LTD"}},
      {{{"search", "\u3000tra\u00A0"}}, V{"Acme Traders", "TRADERS LTD"}},
      {{{"search", "100%"}}, V{"100% Cotton"}},
      {{{"search", "a_b"}}, V{"a_b Co"}},
      {{{"search", "k\\s"}}, V{"Back\\slash"}},
      // LIKE folds ASCII letters only.
      {{{"search", "\u00E9cole"}}, V{}},
      {{{"search", "\u00C9COLE"}}, V{"\u00C9cole"}},
      {{{"search", "'"}}, V{}},
      {{{"search", "%'; --"}}, V{}},
      // NOCASE puts a name starting with a non-ASCII letter after every ASCII one.
      {{{"party_type", "CUSTOMER"}, {"search", "o"}}, V{"100% Cotton", "a_b Co", "axb Co", "Old Party", "\u00C9cole"}},
      {{{"party_type", "BOTH"}}, V{"Both Ways"}},
      {{{"party_type", "customer"}}, V{}},
      {{{"status", "INACTIVE"}}, V{"Old Party"}},
      {{{"status", "active"}}, V{}},
      {{{"group_id", group_id("Sundry Creditors")}}, V{"TRADERS LTD"}},
      {{{"group_id", " " + group_id("Sundry Creditors")}}, V{}},
      {{{"status", "ACTIVE"}, {"party_type", "CUSTOMER"}, {"search", "co"}},
       V{"100% Cotton", "a_b Co", "axb Co", "\u00C9cole"}},
  };
  // Prints the filter on a mismatch, as the cases share this one line.
  for (const auto& c : cases) EXPECT_EQ(names(c.filter), c.expected) << c.filter.dump();
}

// The group name is looked up from the group and not copied into the ledger, so a renamed group
// shows at once without touching its ledgers.
TEST_F(Ledgers, GroupNameIsReadAtEveryRead) {
  add_ledger("Acme Traders");
  exec("UPDATE account_groups SET name = 'Customers' WHERE name = 'Sundry Debtors'");
  EXPECT_EQ(ok("list_ledgers", {{"filter", {{"search", "Acme"}}}})[0]["group_name"], "Customers");
}

// Calls `normalize_ledger_name` directly. Runs of white space, line breaks and Unicode spaces
// included, become one space and the ends are cut, so a name of blanks gives an empty key.
TEST_F(Ledgers, NameKeyJoinsWordsWithOneSpaceAndLowerCasesFully) {
  // The keys follow full Unicode lower-casing, which depends on position and may change the
  // length: a sigma at the end of a word becomes U+03C2, while one standing alone becomes U+03C3.
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {
      {"\tA  B\r\nC ", "a b c"},
      {"A\rB\n\nC", "a b c"},
      {" \u3000\u00A0\r\n", ""},
      {"", ""},
      {"ACME\u2003Traders", "acme traders"},
      {"\u0130STANBUL", "i\u0307stanbul"},      // capital I with dot: two characters
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},  // final sigma
      {"\u03A3", "\u03C3"},
      {"\u00C9COLE \u00DCBER", "\u00E9cole \u00FCber"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_ledger_name(c.name), c.key) << c.name;
}

// ---- creation ----

TEST_F(Ledgers, CreateWithNameAndGroupTakesEveryDefaultAndWritesItsAuditRow) {
  // Holds the clock still, so both timestamps in the reply can be compared exactly. It has to
  // exist before the call and stay in scope while `now` is worked out.
  FixedClock clock(UtcTime(std::chrono::seconds(1'750'000'000)));
  Reply reply = app.call("create_ledger", with_company({{"input", input(" Acme Traders ")}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  const json ledger = json::parse(reply.body);
  const std::string id = ledger["id"];
  // Formatted from the same fixed clock that the command read, so the expected text is not written
  // out by hand.
  const std::string now = format_rfc3339(utc_now());
  // Compares the complete object, so a new key or a changed default fails here. The id is taken
  // from the reply, as it is different on each run.
  EXPECT_EQ(ledger, (json{{"id", id},
                          {"company_id", company_id},
                          {"name", "Acme Traders"},
                          {"group_id", group_id("Sundry Debtors")},
                          {"group_name", "Sundry Debtors"},
                          {"party_type", "NONE"},
                          {"opening_balance_paise", 0},
                          {"opening_balance_type", "DEBIT"},
                          {"gst_registered", false},
                          {"gstin", nullptr},
                          {"pan", nullptr},
                          {"address", nullptr},
                          {"city", nullptr},
                          {"state", nullptr},
                          {"pincode", nullptr},
                          {"shipping_address", nullptr},
                          {"phone", nullptr},
                          {"email", nullptr},
                          {"credit_days", nullptr},
                          {"credit_limit_paise", nullptr},
                          {"tds_applicable", false},
                          {"tcs_applicable", false},
                          {"status", "ACTIVE"},
                          {"is_system", false},
                          {"default_price_list_id", nullptr},
                          {"whatsapp_notifications_enabled", true},
                          {"email_notifications_enabled", true},
                          {"payment_reminder_enabled", true},
                          {"created_at", now},
                          {"updated_at", now}}));
  // The audit summary quotes the trimmed name, not " Acme Traders " as it was sent.
  EXPECT_EQ(audit_rows(), (std::vector<AuditRow>{{"LEDGER", id, "CREATED", "Ledger 'Acme Traders' created", "asha"}}));
}

// Values are kept without tidying: an empty address stays an empty string, and negative credit
// days are accepted. The GSTIN passes its format check in spite of lower case and outer spaces,
// yet is stored with them. Unknown keys are ignored.
TEST_F(Ledgers, FieldsAreStoredExactlyAsSent) {
  const json ledger = create("Acme Traders", {{"party_type", "BOTH"},
                                              {"opening_balance_paise", 125050},
                                              {"opening_balance_type", "CREDIT"},
                                              {"gst_registered", true},
                                              {"gstin", " 27aaacr5055k1z5 "},
                                              {"pan", "not a pan"},
                                              {"address", ""},
                                              {"city", "Pune"},
                                              {"state", "Maharashtra"},
                                              {"pincode", "411001"},
                                              {"shipping_address", "Dock 4"},
                                              {"phone", "+91 98200 00000"},
                                              {"email", "accounts@acme.example"},
                                              {"credit_days", -5},
                                              {"credit_limit_paise", 500000},
                                              {"tds_applicable", true},
                                              {"tcs_applicable", true},
                                              {"whatsapp_notifications_enabled", false},
                                              {"email_notifications_enabled", false},
                                              {"payment_reminder_enabled", false},
                                              {"unknown_key", json::array({1, 2})}});
  // The fields compared below. A key that is not listed here is sent but not checked by this test.
  const json expected = {{"party_type", "BOTH"},
                                       {"opening_balance_paise", 125050},
                                       {"opening_balance_type", "CREDIT"},
                                       {"gst_registered", true},
                                       {"gstin", " 27aaacr5055k1z5 "},
                                       {"pan", "not a pan"},
                                       {"address", ""},
                                       {"city", "Pune"},
                                       {"shipping_address", "Dock 4"},
                                       {"credit_days", -5},
                                       {"credit_limit_paise", 500000},
                                       {"tds_applicable", true},
                                       {"tcs_applicable", true},
                                       {"whatsapp_notifications_enabled", false},
                                       {"payment_reminder_enabled", false}};
  // Checks key by key, so a failure names the field and not the whole record.
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(ledger[key], value) << key;
  // With GST registration off the GSTIN is not checked for form.
  EXPECT_EQ(create("Walk-in", {{"gstin", "junk"}})["gstin"], "junk");
  // The positional form needs only the name and the group.
  EXPECT_EQ(ok("create_ledger", {{"input", {"Array Party", group_id("Sundry Debtors")}}})["party_type"], "NONE");
}

// The checks run as name, party type, balance type, negative balance, GSTIN format, group,
// duplicate name, duplicate GSTIN. Many cases hold a second fault further down that line, and the
// earlier one must be reported.
TEST_F(Ledgers, CreationRefusalsComeInTheirOrderAndWriteNothing) {
  add_ledger("Acme Traders");
  // An inactive ledger still holds its name, so "acme traders" is refused as a duplicate. For a
  // GSTIN only active ledgers count, as a later test shows.
  exec("UPDATE ledgers SET status = 'INACTIVE' WHERE name = 'Acme Traders'");
  // The active holder of the GSTIN that the last case runs into.
  create("Registered Party", {{"gst_registered", true}, {"gstin", kGstin}});
  const int64_t before = ledger_count();
  const size_t audits = audit_rows().size();
  // The GSTIN format is judged only when GST registration is on, and a missing GSTIN fails it too.
  // The digit U+0665 is refused, so digits must be ASCII. In the last case the lower-case GSTIN
  // still clashes, so that comparison ignores ASCII case.
  struct Case {
    json in;
    std::string message;
  } cases[] = {
      {input("  ", {{"party_type", "x"}}), "Ledger name is required"},
      {input("\u3000", {}), "Ledger name is required"},
      {input("New", {{"party_type", "customer"}, {"opening_balance_type", "x"}}), "Invalid party type"},
      {input("New", {{"opening_balance_type", "debit"}, {"opening_balance_paise", -1}}), "Invalid opening balance type"},
      {input("New", {{"opening_balance_paise", -1}, {"gst_registered", true}}), "Opening balance cannot be negative"},
      {input("New", {{"gst_registered", true}}), "Invalid GSTIN format"},
      {input("New", {{"gst_registered", true}, {"gstin", "27AAACR5055K1Y5"}}), "Invalid GSTIN format"},
      {input("New", {{"gst_registered", true}, {"gstin", "27AAACR5055K1Z\u0665"}}), "Invalid GSTIN format"},
      {json{{"name", "acme traders"}, {"group_id", "no-such-group"}}, "Selected group does not exist"},
      {input(" acme traders ", {{"gstin", kGstin}}), "A ledger named 'acme traders' already exists"},
      {input("New", {{"gstin", "27aaacr5055k1z5"}}), "Another party already uses GSTIN '27aaacr5055k1z5'"},
  };
  // Prints the input record on a mismatch, since many cases share the name "New".
  for (const auto& c : cases) EXPECT_EQ(refuse_create(c.in), c.message) << c.in.dump();
  EXPECT_EQ(ledger_count(), before);
  EXPECT_EQ(audit_rows().size(), audits);
}

TEST_F(Ledgers, GstinUniquenessComparesTheTextAsSentAmongActiveLedgersOnly) {
  // Keeps the id of the first holder, which is later made inactive and then tried again as active.
  const std::string old = create("Old Name", {{"gstin", kGstin}})["id"];
  // The probe keeps the spaces: " GSTIN " is not "GSTIN".
  create("Spaced", {{"gstin", std::string(" ") + kGstin + " "}});
  update(old, "Old Name", {{"gstin", kGstin}}, "Sundry Debtors");  // its own GSTIN does not count
  // The GSTIN is sent again together with the new status. An update without it would clear the
  // column, and the steps below would no longer test an inactive holder.
  json inactive = input("Old Name", {{"gstin", kGstin}});
  inactive["id"] = old;
  inactive["status"] = "INACTIVE";
  ok("update_ledger", {{"input", inactive}});
  // Only an inactive ledger holds it now: it may be given again...
  create("New Name", {{"gstin", kGstin}});
  // ...and the old ledger can then not be made active with it.
  EXPECT_EQ(refuse_update(old, input("Old Name", {{"gstin", kGstin}})),
            std::string("Another party already uses GSTIN '") + kGstin + "'");
}

TEST_F(Ledgers, LedgerAndAuditRowAreWrittenTogether) {
  // A failed audit row used to leave the ledger behind, so a retry was
  // refused as a duplicate name.
  app.refuse_audit_rows(company_id);
  // Taken after audit rows are made to fail, and compared after the refused creation: the insert
  // must have been undone with the audit row.
  const int64_t before = ledger_count();
  EXPECT_EQ(refuse_create(input("Acme Traders")), kDbText);
  EXPECT_EQ(ledger_count(), before);
  // A system ledger serves here because the update keeps its name and group. No other rule refuses
  // it, so the failure can only come from the audit row.
  const std::string cash = ledger_id("Cash");
  EXPECT_EQ(refuse_update(cash, input("Cash", {{"status", "INACTIVE"}}, "Cash-in-Hand")), kDbText);
  // The stored status shows that the update was undone as well and not just reported as failed.
  EXPECT_EQ(text("SELECT status FROM ledgers WHERE id = ?1", {cash}), "ACTIVE");
}

// ---- update ----

TEST_F(Ledgers, UpdateWritesEveryFieldAbsentOnesTakingTheirDefaults) {
  // The fixed clock lets creation and update fall on two known moments.
  FixedClock clock(UtcTime(std::chrono::seconds(1'750'000'000)));
  // Sets three fields that the update below leaves out, so their return to the defaults can be
  // seen.
  const json created = create("Acme Traders", {{"tds_applicable", true}, {"city", "Pune"}, {"credit_days", 30}});
  const std::string id = created["id"];
  // Moves the time on by a minute. Otherwise `updated_at` would equal `created_at`, and the checks
  // below could not tell them apart.
  clock.advance(std::chrono::seconds(60));
  const json updated = update(id, " Acme Traders ", {{"party_type", "SUPPLIER"}}, "Sundry Creditors");
  EXPECT_EQ(updated["name"], "Acme Traders");
  EXPECT_EQ(updated["group_name"], "Sundry Creditors");
  EXPECT_EQ(updated["party_type"], "SUPPLIER");
  // True at creation and absent from the update, so it falls back to false. A caller that changes
  // one field has to send the others again or lose them.
  EXPECT_EQ(updated["tds_applicable"], false);
  EXPECT_TRUE(updated["city"].is_null());
  EXPECT_TRUE(updated["credit_days"].is_null());
  EXPECT_EQ(updated["status"], "ACTIVE");
  // The creation time is not a field of the input, and an update must leave it as it was.
  EXPECT_EQ(updated["created_at"], created["created_at"]);
  EXPECT_EQ(updated["updated_at"], format_rfc3339(utc_now()));
  // The last row belongs to the update, since the one before it was written by the creation.
  EXPECT_EQ(audit_rows().back(), (AuditRow{"LEDGER", id, "UPDATED", "Ledger 'Acme Traders' updated", "asha"}));
}

// The action depends on the status that was sent, not on a change of status: the second round
// finds the ledger already inactive and still writes INACTIVATED.
TEST_F(Ledgers, EveryUpdateToInactiveIsRecordedAsInactivated) {
  const std::string id = create("Acme Traders")["id"];
  for (int i = 0; i < 2; ++i) {
    json in = input("Acme Traders", {{"status", "INACTIVE"}});
    in["id"] = id;
    EXPECT_EQ(ok("update_ledger", {{"input", in}})["status"], "INACTIVE");
  }
  const auto rows = audit_rows();
  // Fatal on purpose, because the lines below index up to 2. The three rows are one creation and
  // two updates.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (AuditRow{"LEDGER", id, "INACTIVATED", "Ledger 'Acme Traders' inactivated", "asha"}));
  // The rows may be equal because the compared fields hold no id or time of their own.
  EXPECT_EQ(rows[2], rows[1]);
}

// The order is name, status, group, duplicate name, existence of the ledger. The unknown id is
// therefore reported only when the rest of the record is acceptable.
TEST_F(Ledgers, UpdateRefusalsComeInTheirOrderAndAnUnknownIdLast) {
  const std::string id = create("Acme Traders")["id"];
  // The other ledger whose name the update may not take. The comparison ignores case, so "BETA
  // STORES" is refused too.
  create("Beta Stores");
  const size_t audits = audit_rows().size();
  // The two cases with an unknown id differ in name only: with a taken name the duplicate is
  // reported, with a free one the missing ledger.
  struct Case {
    std::string id;
    json in;
    std::string message;
  } cases[] = {
      {id, input(" ", {{"status", "x"}}), "Ledger name is required"},
      {id, input("Acme Traders", {{"status", "inactive"}, {"group_id", "nope"}}), "Invalid status"},
      {id, input("Acme Traders", {{"group_id", "nope"}}), "Selected group does not exist"},
      {id, input("BETA STORES"), "A ledger named 'BETA STORES' already exists"},
      {"no-such-ledger", input("Beta Stores"), "A ledger named 'Beta Stores' already exists"},
      {"no-such-ledger", input("Gamma"), "Ledger no-such-ledger not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(refuse_update(c.id, c.in), c.message) << c.in.dump();
  EXPECT_EQ(audit_rows().size(), audits);
  // The ledger still has its own name, so none of the refused updates was partly written.
  EXPECT_EQ(text("SELECT name FROM ledgers WHERE id = ?1", {id}), "Acme Traders");
}

// The rule compares with the stored row, so it is tested with a changed name, a change of case
// alone and a change of group alone.
TEST_F(Ledgers, SystemLedgersKeepTheirNameAndGroup) {
  // A seeded system ledger of the group "Indirect Expenses". The calls below name that group when
  // only the name should differ.
  const std::string round_off = ledger_id("Round Off");
  const std::string message = "System ledgers cannot be renamed or moved to another group";
  EXPECT_EQ(refuse_update(round_off, input("Rounding", {}, "Indirect Expenses")), message);
  // For ordinary duplicates case does not count, but here "ROUND OFF" is a different name and is
  // refused.
  EXPECT_EQ(refuse_update(round_off, input("ROUND OFF", {}, "Indirect Expenses")), message);
  EXPECT_EQ(refuse_update(round_off, input("Round Off", {}, "Direct Expenses")), message);
  // Anything else may change, the status included.
  const json changed = update(round_off, " Round Off ", {{"status", "INACTIVE"}, {"phone", "1"}}, "Indirect Expenses");
  EXPECT_EQ(changed["status"], "INACTIVE");
  // The flag is not part of the input, and the update must not clear it, or the next update could
  // rename the ledger.
  EXPECT_EQ(changed["is_system"], true);
}

// ---- deletion ----

TEST_F(Ledgers, DeletionRemovesTheLedgerAndWritesNoAuditRow) {
  // The creation writes an audit row of its own, so the count on the next line has to be taken
  // after it.
  const std::string id = create("Acme Traders")["id"];
  const size_t audits = audit_rows().size();
  Reply reply = app.call("delete_ledger", with_company({{"id", id}}));
  EXPECT_TRUE(reply.ok);
  // A successful deletion answers a bare JSON null.
  EXPECT_EQ(reply.body, "null");
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE id = ?1", {id}), 0);
  EXPECT_EQ(audit_rows().size(), audits);
}

// An unknown id is reported first, then a system ledger, then one with entries.
TEST_F(Ledgers, DeletionRefusalsComeInTheirOrder) {
  const std::string cash = ledger_id("Cash");
  EXPECT_EQ(err("delete_ledger", {{"id", "no-such-ledger"}}), "Ledger no-such-ledger not found");
  EXPECT_EQ(err("delete_ledger", {{"id", cash}}), "System ledgers cannot be deleted");
  // A system ledger with entries is refused as a system ledger.
  add_entry(add_voucher("RECEIPT", "R/1", "2025-04-01"), cash, 100, 0);
  // Cash now breaks two rules, and the message shows that the system rule is checked before the
  // entries.
  EXPECT_EQ(err("delete_ledger", {{"id", cash}}), "System ledgers cannot be deleted");
  // Entries of a draft voucher count too.
  const std::string party = add_ledger("Acme Traders");
  // The voucher is a draft, yet the refusal uses the same text as for posted entries.
  add_entry(add_voucher("SALES", "S/1", "2025-04-01", "DRAFT"), party, 100, 0);
  EXPECT_EQ(err("delete_ledger", {{"id", party}}), kPostedText);
}

// Every table that refers to ledgers keeps a referred ledger: deletion is
// refused and nothing changes, whichever table holds the reference. (A table
// whose rows are parts of the ledger's own master goes with it: see below.)
TEST_F(Ledgers, DeletionIsRefusedWhileAnyRowRefersToTheLedger) {
  // Several inserts below select from `vouchers`. Without this row they would insert nothing, and
  // the ledger would be deleted instead of refused.
  const std::string voucher = add_voucher("SALES", "S/1", "2025-04-01");
  // The tax section that the `tax_deductions` row refers to as 'sec'.
  exec("INSERT INTO tax_sections (id, company_id, tax_type, section_code, display_name, rate_basis_points,"
       " effective_from, created_at) VALUES ('sec', ?1, 'TDS', '194C', '194C', 100, '2025-04-01', 'now')",
       {company_id});
  // The import session that the `mtr_voucher_groups` row refers to as 'session'.
  exec("INSERT INTO ecommerce_import_sessions (id, company_id, source, file_label, content_hash, imported_at)"
       " VALUES ('session', ?1, 'AMAZON', 'mtr.csv', 'hash', 'now')",
       {company_id});
  // ?1 is the ledger, ?2 the company.
  struct Case {
    // Must be the exact table name: the set of these names is compared with the schema below.
    const char* table;
    // Adds one row that refers to the ledger. Ids are built from the ledger id, so they differ
    // between cases, and the other columns hold just what the table demands.
    const char* insert;
    // Voucher entries have a message of their own. For the other tables the refusal comes back as
    // the general database error.
    const char* message;
  } cases[] = {
      {"voucher_entries",
       "INSERT INTO voucher_entries (id, voucher_id, ledger_id) SELECT 'ref-' || ?1, id, ?1 FROM vouchers"
       " WHERE company_id = ?2",
       kPostedText},
      {"bill_allocations",
       "INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, amount_paise,"
       " created_at) VALUES ('ref-' || ?1, ?2, ?1, 'NEW_REF', 'B-1', 100, 'now')",
       kDbText},
      {"tax_deductions",
       "INSERT INTO tax_deductions (id, company_id, source_voucher_id, deduction_voucher_id, party_ledger_id, tax_type,"
       " section_id, base_amount_paise, rate_basis_points, tax_amount_paise, created_at)"
       " SELECT 'ref-' || ?1, ?2, id, id, ?1, 'TDS', 'sec', 100, 100, 1, 'now' FROM vouchers",
       kDbText},
      {"quotations",
       "INSERT INTO quotations (id, company_id, financial_year_id, quotation_number, quotation_date,"
       " customer_ledger_id, created_at, updated_at) VALUES ('ref-' || ?1, ?2, 'fy', 'Q-' || ?1, '2025-04-01', ?1,"
       " 'now', 'now')",
       kDbText},
      {"sales_orders",
       "INSERT INTO sales_orders (id, company_id, financial_year_id, order_number, order_date, customer_ledger_id,"
       " created_at, updated_at) VALUES ('ref-' || ?1, ?2, 'fy', 'SO-' || ?1, '2025-04-01', ?1, 'now', 'now')",
       kDbText},
      {"purchase_orders",
       "INSERT INTO purchase_orders (id, company_id, financial_year_id, order_number, order_date, supplier_ledger_id,"
       " created_at, updated_at) VALUES ('ref-' || ?1, ?2, 'fy', 'PO-' || ?1, '2025-04-01', ?1, 'now', 'now')",
       kDbText},
      {"delivery_notes",
       "INSERT INTO delivery_notes (id, company_id, financial_year_id, voucher_id, delivery_note_number,"
       " delivery_date, customer_ledger_id, created_at, updated_at)"
       " SELECT 'ref-' || ?1, ?2, 'fy', id, 'DN-1', '2025-04-01', ?1, 'now', 'now' FROM vouchers",
       kDbText},
      {"receipt_notes",
       "INSERT INTO receipt_notes (id, company_id, financial_year_id, voucher_id, receipt_note_number, receipt_date,"
       " supplier_ledger_id, created_at, updated_at)"
       " SELECT 'ref-' || ?1, ?2, 'fy', id, 'RN-1', '2025-04-01', ?1, 'now', 'now' FROM vouchers",
       kDbText},
      {"bank_statement_lines",
       "INSERT INTO bank_statement_lines (id, company_id, bank_ledger_id, txn_date, description, fingerprint,"
       " import_batch_id, created_at) VALUES ('ref-' || ?1, ?2, ?1, '2025-04-01', 'NEFT', 'fp', 'batch', 'now')",
       kDbText},
      {"voucher_charges",
       "INSERT INTO voucher_charges (id, voucher_id, charge_type, ledger_id, amount_paise)"
       " SELECT 'ref-' || ?1, id, 'FREIGHT-' || ?1, ?1, 100 FROM vouchers WHERE company_id = ?2",
       kDbText},
      {"mtr_voucher_groups",
       "INSERT INTO mtr_voucher_groups (id, company_id, import_session_id, source, group_key, voucher_kind,"
       " voucher_number, voucher_date, party_ledger_id, party_ledger_name, created_at)"
       " VALUES ('ref-' || ?1, ?2, 'session', 'AMAZON', 'key-' || ?1, 'SALES', 'M-1', '2025-04-01', ?1, 'x', 'now')",
       kDbText},
  };
  ASSERT_FALSE(voucher.empty());

  // Every referring table of the schema has its case here.
  std::set<std::string> referring;
  {
    // The block closes this connection before the loop starts to write through its own calls.
    auto conn = company_db();
    // Reads the foreign keys of each table from SQLite itself. DISTINCT is needed because a table
    // may refer to ledgers by more than one column, and cascading keys are left out as they do not
    // block a deletion.
    auto tables = conn.query_all(
        "SELECT DISTINCT m.name FROM sqlite_master m, pragma_foreign_key_list(m.name) f"
        " WHERE m.type = 'table' AND f.\"table\" = 'ledgers' AND f.on_delete <> 'CASCADE'",
        {}, [](const db::Row& r) { return r.text(0); });
    ASSERT_TRUE(tables.has_value());
    referring.insert(tables->begin(), tables->end());
  }
  std::set<std::string> covered;
  for (const auto& c : cases) covered.insert(c.table);
  // Fails as soon as the schema gains a table that refers to ledgers without a cascade and has no
  // case above, or when a case names a table that no longer does.
  EXPECT_EQ(referring, covered);

  for (const auto& c : cases) {
    // Adds the table name to a failure inside the loop, as the cases share the same lines.
    SCOPED_TRACE(c.table);
    // A new ledger for each case, so that its one reference comes from the table under test and
    // not from an earlier round.
    const std::string id = add_ledger(std::string("Party of ") + c.table);
    exec(c.insert, {id, company_id});
    // Counted after the ledger and its reference are in place, so a refused deletion must leave
    // this number unchanged.
    const int64_t ledgers = ledger_count();
    const size_t audits = audit_rows().size();
    EXPECT_EQ(err("delete_ledger", {{"id", id}}), c.message);
    EXPECT_EQ(ledger_count(), ledgers);
    // The total alone could hide a swap, so the ledger is also looked up by id.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE id = ?1", {id}), 1);
    EXPECT_EQ(audit_rows().size(), audits);
  }
}

// The named bills a party's opening is made of are the ledger's own: they go
// with it, and they are the only rows that do.
TEST_F(Ledgers, DeletionTakesTheLedgersOpeningBillsWithIt) {
  const std::string id = add_ledger("Acme Traders");
  // The parameters follow the order of the other inserts, ledger first and company second,
  // although the columns stand the other way round.
  exec("INSERT INTO party_opening_bills (id, company_id, party_ledger_id, bill_reference, amount_paise, created_at)"
       " VALUES ('ob-1', ?2, ?1, 'INV-7', 0, 'now')",
       {id, company_id});
  ok("delete_ledger", {{"id", id}});
  // The table held one row, so zero means that the bill went with its ledger.
  EXPECT_EQ(count("SELECT COUNT(*) FROM party_opening_bills", {}), 0);
  auto conn = company_db();
  // The counterpart of the query in the test before: here only cascading keys are picked. Between
  // them the two tests place each foreign key on ledgers in one group or the other.
  auto cascading = conn.query_all(
      "SELECT DISTINCT m.name FROM sqlite_master m, pragma_foreign_key_list(m.name) f"
      " WHERE m.type = 'table' AND f.\"table\" = 'ledgers' AND f.on_delete = 'CASCADE'",
      {}, [](const db::Row& r) { return r.text(0); });
  ASSERT_TRUE(cascading.has_value());
  // A second cascading table would fail here, which forces a decision on whether its rows may
  // vanish together with a ledger.
  EXPECT_EQ(*cascading, std::vector<std::string>{"party_opening_bills"});
}

TEST_F(Ledgers, TheDefaultInvoiceBankIsNotDeletedWhileItIsTheDefault) {
  // The setting lives in the master file, where no foreign key guards it:
  // the ledger used to go and invoices printed without bank details.
  const std::string bank = create("HDFC Current", {}, "Bank Accounts")["id"];
  // Uses `app.exec`, which works on the master file, where `companies` lives. The fixture's plain
  // `exec` works on the company's own tables.
  app.exec("UPDATE companies SET default_bank_ledger_id = ?1 WHERE id = ?2", {bank, company_id});
  EXPECT_EQ(err("delete_ledger", {{"id", bank}}),
            "This ledger is the default bank account for invoices and cannot be deleted. Choose another default bank "
            "first.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE id = ?1", {bank}), 1);
  // Clearing the setting is the only change before the next attempt, so its success shows that the
  // setting alone blocked the deletion.
  app.exec("UPDATE companies SET default_bank_ledger_id = NULL WHERE id = ?1", {company_id});
  ok("delete_ledger", {{"id", bank}});
}

// ---- permissions ----

TEST_F(Ledgers, WritesNeedTheirPartiesGrant) {
  // Neither the group "g" nor the ledger used below exists, so a permission refusal must come
  // before those lookups.
  const json party = {{"name", "Acme"}, {"group_id", "g"}};
  json update_input = party;
  update_input["id"] = "no-such-ledger";
  // Deletion asks for the CANCEL right on PARTIES, while creation asks for CREATE and update for
  // EDIT.
  expect_permission_refusals(
      {{"create_ledger", "PARTIES", "CREATE", Scope::Company, company_args({{"input", party}})},
       {"update_ledger", "PARTIES", "EDIT", Scope::Company, company_args({{"input", update_input}})},
       {"delete_ledger", "PARTIES", "CANCEL", Scope::Company, company_args({{"id", "no-such-ledger"}})}},
      company_with_file);
}

// The two roles are judged by the party type in the record. BOTH is refused for a sales user
// although it includes customers, and a viewer may add none.
TEST_F(Ledgers, SalesAndPurchaseUsersMayAddTheirOwnKindOfParty) {
  struct Case {
    const char* role;
    const char* party_type;
    bool allowed;
  } cases[] = {
      {"SALES_USER", "CUSTOMER", true},   {"SALES_USER", "SUPPLIER", false},   {"SALES_USER", "BOTH", false},
      {"PURCHASE_USER", "SUPPLIER", true}, {"PURCHASE_USER", "CUSTOMER", false}, {"VIEWER", "CUSTOMER", false},
      {"ACCOUNTANT", "NONE", true},
  };
  // Makes user and party names different in each round, so a refusal cannot come from a name that
  // is already taken.
  int n = 0;
  for (const auto& c : cases) {
    // Logs in as a new user of the role before the call, since the right is taken from the current
    // session.
    log_in_new_user("user" + std::to_string(++n), c.role);
    Reply reply = app.call("create_ledger",
                           with_company({{"input", input("Party " + std::to_string(n), {{"party_type", c.party_type}})}}));
    // The reply text is printed as well, to show why a call that should pass was refused.
    EXPECT_EQ(reply.ok, c.allowed) << c.role << " " << c.party_type << ": " << reply.body;
    if (!c.allowed) {
      // The error body is a JSON string, so the quotation marks belong to the expected text.
      EXPECT_EQ(reply.body, R"("You do not have permission to CREATE PARTIES.")");
    }
  }
  // Listing needs only access to the company.
  log_in_new_user("vera", "VIEWER");
  EXPECT_FALSE(ok("list_ledgers", {{"filter", json::object()}}).empty());
}

// ---- decoding ----

TEST_F(Ledgers, InputRecordsDecodeByTheirFixedRules) {
  // Starts a positional record with the first six fields: name, group, party type, opening
  // balance, its side and the GST flag.
  json too_long = json::array({"A", "g", "NONE", 0, "DEBIT", false});
  // Sixteen more values, eleven nulls for optional fields and five booleans for flags. That
  // completes the 22 fields with valid types, so the error can only be about the length.
  for (int i = 0; i < 16; ++i) too_long.push_back(i < 11 ? json(nullptr) : json(true));
  // The 23rd element, one more than the record has fields.
  too_long.push_back("extra");
  ASSERT_EQ(too_long.size(), 23u);
  const std::string create_prefix = "invalid args `input` for command `create_ledger`: ";
  const std::string update_prefix = "invalid args `input` for command `update_ledger`: ";
  // The two records decode differently. A new ledger may be an array, and its faults are found in
  // sorted key order, so `city` is reported before `email` whichever was written first. An update
  // must be an object, and `id` is looked at before the other fields.
  struct Case {
    const char* command;
    json args;
    // Holds only the part after the prefix; the loop adds the argument and command names.
    std::string message;
  } cases[] = {
      {"create_ledger", json::object(), "command create_ledger missing required key input"},
      {"create_ledger", {{"input", "Acme"}}, R"(invalid type: string "Acme", expected struct NewLedgerInput)"},
      {"create_ledger", {{"input", nullptr}}, "invalid type: null, expected struct NewLedgerInput"},
      {"create_ledger", {{"input", json::array()}}, "invalid length 0, expected struct NewLedgerInput with 22 elements"},
      {"create_ledger", {{"input", {"Acme"}}}, "invalid length 1, expected struct NewLedgerInput with 22 elements"},
      {"create_ledger", {{"input", too_long}}, "invalid length 23, expected fewer elements in array"},
      {"create_ledger", {{"input", json::object()}}, "missing field `name`"},
      {"create_ledger", {{"input", {{"Name", "A"}, {"groupId", "g"}}}}, "missing field `name`"},
      {"create_ledger", {{"input", {{"name", "A"}}}}, "missing field `group_id`"},
      {"create_ledger", {{"input", {{"city", 7}}}}, "invalid type: integer `7`, expected a string"},
      {"create_ledger", {{"input", {{"email", 5}, {"city", true}, {"name", "A"}, {"group_id", "g"}}}},
       "invalid type: boolean `true`, expected a string"},
      {"create_ledger", {{"input", {{"party_type", nullptr}}}}, "invalid type: null, expected a string"},
      {"create_ledger", {{"input", {{"gst_registered", nullptr}}}}, "invalid type: null, expected a boolean"},
      {"create_ledger", {{"input", {{"gst_registered", 1}}}}, "invalid type: integer `1`, expected a boolean"},
      {"create_ledger", {{"input", {{"gst_registered", "true"}}}}, R"(invalid type: string "true", expected a boolean)"},
      {"create_ledger", {{"input", {{"opening_balance_paise", nullptr}}}}, "invalid type: null, expected i64"},
      {"create_ledger", {{"input", {{"opening_balance_paise", "100"}}}}, R"(invalid type: string "100", expected i64)"},
      {"create_ledger", {{"input", {{"opening_balance_paise", json::parse("9223372036854775808")}}}},
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"create_ledger", {{"input", {{"credit_days", 1.5}}}}, "invalid type: floating point `1.5`, expected i64"},
      {"update_ledger", {{"input", json::array({"x"})}}, "invalid type: sequence, expected struct UpdateLedgerInput"},
      {"update_ledger", {{"input", json::object()}}, "missing field `id`"},
      {"update_ledger", {{"input", {{"email", 5}}}}, "missing field `id`"},
      {"update_ledger", {{"input", {{"id", "x"}}}}, "missing field `name`"},
      {"update_ledger", {{"input", {{"id", "x"}, {"name", "A"}}}}, "missing field `group_id`"},
      {"update_ledger", {{"input", {{"id", "x"}, {"status", 1}, {"email", 5}}}},
       "invalid type: integer `1`, expected a string"},
      {"update_ledger", {{"input", {{"id", "x"}, {"name", "A"}, {"group_id", "g"}, {"status", nullptr}}}},
       "invalid type: null, expected a string"},
      {"update_ledger", {{"input", {{"id", nullptr}, {"address", 1}}}}, "invalid type: null, expected a string"},
  };
  // The integer 9223372036854775808 is one more than the largest i64. It is a whole number, so it
  // is refused as an invalid value, while 1.5 is refused as an invalid type.
  for (const auto& c : cases) {
    // Chooses the prefix by command, as the table mixes cases for both.
    const std::string prefix = std::string(c.command) == "create_ledger" ? create_prefix : update_prefix;
    EXPECT_EQ(err(c.command, c.args), prefix + c.message) << c.command << " " << c.args.dump();
  }
  // companyId is read before input.
  EXPECT_EQ(app.err("create_ledger", {{"companyId", 5}, {"input", 5}}),
            "invalid args `companyId` for command `create_ledger`: invalid type: integer `5`, expected a string");
  // A null filter is refused, although an empty object and an empty array are accepted and list
  // everything.
  EXPECT_EQ(err("list_ledgers", {{"filter", nullptr}}),
            "invalid args `filter` for command `list_ledgers`: invalid type: null, expected struct LedgerFilter");
  EXPECT_EQ(err("list_ledgers", {{"filter", {{"search", 5}}}}),
            "invalid args `filter` for command `list_ledgers`: invalid type: integer `5`, expected a string");
  // The filter has to be sent even when it restricts nothing, and leaving it out gives a different
  // message from sending null.
  EXPECT_EQ(err("list_ledgers"),
            "invalid args `filter` for command `list_ledgers`: command list_ledgers missing required key filter");
}

}  // namespace
}  // namespace korva::testing
