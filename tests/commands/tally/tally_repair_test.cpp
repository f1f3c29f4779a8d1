// The three repairs from a Tally file through the dispatcher, as a caller of
// the bridge sends them: the HSN/SAC codes of items, the GST details of
// ledgers and the company's state. The samples against a company built to
// match them (each record whole, in field order; apply equal to preview; a
// second apply filling nothing), then each repair's cases as a table, the
// decided behaviour (no code overwritten, no unusable GSTIN stored, the
// GST-registered flag only with a valid GSTIN), and the refusals.
#include "commands/tally/tally_repair.h"

#include <gtest/gtest.h>

#include <map>

#include "exchange/tally_samples.h"
#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using ordered = nlohmann::ordered_json;
using Opt = std::optional<std::string>;

// Wraps a fragment in the envelope that each built file shares. An empty body is valid input: the
// cases without stock items or ledgers send an envelope with nothing in it and expect counts of
// zero, not a refusal.
std::string file_of(const std::string& body) { return "<ENVELOPE><BODY>" + body + "</BODY></ENVELOPE>"; }

// With no code the HSNCODE element is left out, while a blank string writes an element holding
// only blanks, so the cases can tell the two inputs apart. Name and code are pasted in as they
// stand, so a case must use text that needs no XML escaping.
std::string stock_item(const std::string& name, const Opt& hsn) {
  return "<STOCKITEM NAME=\"" + name + "\">" + (hsn ? "<HSNCODE>" + *hsn + "</HSNCODE>" : "") + "</STOCKITEM>";
}

// The parent group is the same for each ledger, so cases differ only in name, GSTIN and state. As
// with stock items, a missing value leaves its element out and nothing is escaped.
std::string party(const std::string& name, const Opt& gstin, const Opt& state) {
  return "<LEDGER NAME=\"" + name + "\"><PARENT>Sundry Debtors</PARENT>" +
         (gstin ? "<PARTYGSTIN>" + *gstin + "</PARTYGSTIN>" : "") +
         (state ? "<LEDSTATENAME>" + *state + "</LEDSTATENAME>" : "") + "</LEDGER>";
}

// The company name is written even when the state is not. That lets a case show that the name
// alone does not count as a found source: the preview then gives the name but reports
// authoritative_source_found as false.
std::string company_file(const Opt& state) {
  return file_of("<SVCURRENTCOMPANY>Sharma Traders</SVCURRENTCOMPANY>" +
                 (state ? "<REMOTECMPINFO.LIST><REMOTECMPSTATE>" + *state + "</REMOTECMPSTATE></REMOTECMPINFO.LIST>"
                        : std::string()));
}

const char* kUnreadable = "Unable to read this Tally XML file. It contains malformed XML or an unsupported construct.";
const char* kNoAccess = "You do not have access to this company.";

// The helpers write rows by SQL and read company_id at the time of the call, so a test that
// switches company must set company_id before it adds rows. The look-ups go by name alone, without
// a company filter. The case tables reuse names such as Rod and Mehta, and therefore make a new
// company with its own file for each case.
class TallyRepair : public BooksTest {
 protected:
  // Parses into ordered_json, which keeps the fields in the order of the reply, so comparing
  // dump() strings checks field order as well as values. A refused call is recorded as a failure
  // and gives a null value; the test goes on, and a later at() on that value throws.
  ordered call_ok(const std::string& command, const std::string& xml) {
    Reply r = app.call(command, with_company({{"xml", xml}}));
    EXPECT_TRUE(r.ok) << command << ": " << r.body;
    return r.ok ? ordered::parse(r.body) : ordered();
  }

  // The unit is simply the first one by code, there to fill unit_id. The timestamps are a fixed
  // past value, so a test can tell afterwards whether a repair touched updated_at.
  std::string add_item(const std::string& name, const Opt& hsn) {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO items (id, company_id, name, hsn_sac, unit_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4,"
         " (SELECT id FROM units_of_measure ORDER BY code LIMIT 1), '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')",
         {id, company_id, name, hsn});
    return id;
  }
  Opt hsn_of(const std::string& name) { return text("SELECT hsn_sac FROM items WHERE name = ?1", {name}); }

  // The ledger is made first and its GST columns are set by a second statement, which also puts
  // updated_at back to the fixed stamp that the sample test counts later. The defaults give an
  // unregistered, active ledger.
  std::string add_party(const std::string& name, const Opt& gstin, const Opt& state, bool registered = false,
                        const std::string& status = "ACTIVE") {
    const std::string id = add_ledger(name);
    exec("UPDATE ledgers SET gstin = ?1, state = ?2, gst_registered = ?3, status = ?4, updated_at = "
         "'2024-01-01T00:00:00Z' WHERE id = ?5",
         {gstin, state, registered ? 1 : 0, status, id});
    return id;
  }
  // "gstin|state|registered", NULL written as "-".
  std::string gst_of(const std::string& name) {
    // Both nullable details are coalesced because in SQL one NULL operand would turn the whole
    // joined string into NULL. The fallback "no ledger" therefore points to a missing row and not
    // to empty details.
    return text("SELECT COALESCE(gstin, '-') || '|' || COALESCE(state, '-') || '|' || gst_registered FROM ledgers "
                "WHERE name = ?1",
                {name})
        .value_or("no ledger");
  }

  Opt company_state() { return app.text("SELECT state FROM companies WHERE id = ?1", {company_id}); }
};

// Builds the expected reply with arguments in the order of the fields. Since replies are compared
// as text, moving a field here or in the command breaks the tests. db_item_count covers all items
// of the company, including those the file does not mention.
ordered hsn_preview(int64_t items, int64_t with, int64_t db, int64_t exact, int64_t fill, int64_t already,
                    std::vector<std::string> conflicts, int64_t unmatched, int64_t missing) {
  ordered list = ordered::array();
  for (const auto& name : conflicts) list.push_back({{"item_name", name}});
  return {{"source_stock_item_count", items}, {"source_items_with_hsn", with}, {"db_item_count", db},
          {"exact_matches", exact},           {"hsn_fill_candidates", fill},  {"already_populated", already},
          {"conflicts", list},                {"unmatched_source_items", unmatched},
          {"source_items_missing_hsn", missing}};
}

ordered hsn_result(int64_t filled, int64_t conflicts, int64_t unmatched) {
  return {{"hsn_filled", filled}, {"conflicts_skipped", conflicts}, {"unmatched_skipped", unmatched}};
}

// Checks that the counts split the file's stock items without gap or overlap: with or without a
// code, then matched or unmatched, then filled, populated or in conflict. For the sample this is 3
// = 3 + 0, 3 = 3 + 0 and 3 = 1 + 1 + 1. Only items that carry a code enter the second and third
// sums.
void expect_hsn_relations(const ordered& p) {
  EXPECT_EQ(p.at("source_stock_item_count"), p.at("source_items_with_hsn").get<int64_t>() +
                                                 p.at("source_items_missing_hsn").get<int64_t>());
  EXPECT_EQ(p.at("source_items_with_hsn"),
            p.at("exact_matches").get<int64_t>() + p.at("unmatched_source_items").get<int64_t>());
  EXPECT_EQ(p.at("exact_matches"), p.at("hsn_fill_candidates").get<int64_t>() +
                                       p.at("already_populated").get<int64_t>() +
                                       static_cast<int64_t>(p.at("conflicts").size()));
}

// ---- HSN/SAC codes of items ----

TEST_F(TallyRepair, HsnSampleFillsTheEmptyCodeKeepsTheOthersAndASecondApplyFillsNothing) {
  add_item("Cotton Shirt", std::nullopt);    // the file's 6205 goes here
  add_item("STEEL ROD", " 7214 ");           // the same code: already populated
  add_item("Silk Saree", "9999");            // a conflict
  add_item("Woollen Shawl", std::nullopt);   // not in the file
  const std::string xml = tally_sample_text("all_masters");

  // The file's three items all match and fall one each into fill, already populated and conflict.
  // Woollen Shawl shows up only as the fourth item in db_item_count, since unmatched_source_items
  // counts the file's side, not the company's.
  const ordered preview = call_ok("preview_hsn_repair", xml);
  EXPECT_EQ(preview.dump(), hsn_preview(3, 3, 4, 3, 1, 1, {"Silk Saree"}, 0, 0).dump());
  expect_hsn_relations(preview);
  EXPECT_EQ(hsn_of("Cotton Shirt"), std::nullopt);  // the preview writes nothing

  EXPECT_EQ(call_ok("apply_hsn_repair", xml).dump(), hsn_result(1, 1, 0).dump());
  EXPECT_EQ(hsn_of("Cotton Shirt"), "6205");
  EXPECT_EQ(hsn_of("STEEL ROD"), " 7214 ");
  EXPECT_EQ(hsn_of("Silk Saree"), "9999");
  EXPECT_EQ(hsn_of("Woollen Shawl"), std::nullopt);
  // Only the code changes: no audit row, updated_at as it was.
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE updated_at != '2024-01-01T00:00:00Z'"), 0);
  EXPECT_TRUE(audit_rows().empty());

  // Cotton Shirt now holds the file's code, so it moves from the fill count to the populated
  // count, 1 + 1 = 2. Silk Saree is still counted as skipped, because a conflict is reported on
  // each run and not settled by the first.
  EXPECT_EQ(call_ok("apply_hsn_repair", xml).dump(), hsn_result(0, 1, 0).dump());
  EXPECT_EQ(call_ok("preview_hsn_repair", xml).dump(), hsn_preview(3, 3, 4, 3, 0, 2, {"Silk Saree"}, 0, 0).dump());
}

// The file's items are a list and not a map because a case may name the same item twice, and the
// order decides which code is stored. The keys of the codes after the apply are the stored names,
// not the file's spelling.
struct HsnCase {
  std::string what;
  std::vector<std::pair<std::string, Opt>> stored;  // the company's items
  std::vector<std::pair<std::string, Opt>> file;    // the file's stock items
  ordered preview;
  std::map<std::string, Opt> after;  // codes after the apply
};

TEST_F(TallyRepair, HsnCases) {
  // Names match without regard to ASCII case only, so the accented pair counts as 0 matches and 1
  // unmatched. Codes are compared whole: 5007 against 50072010 is a conflict although one begins
  // with the other. Blank means any white space, including the no-break space, on the stored side;
  // a blank code in the file counts as missing, so "Nowhere" is not counted as unmatched.
  const std::vector<HsnCase> cases = {
      {"a name in small letters finds the one stored in capitals; the code is stored trimmed, in its case",
       {{"COTTON SHIRT", std::nullopt}},
       {{"cotton shirt", " ab12 "}},
       hsn_preview(1, 1, 1, 1, 1, 0, {}, 0, 0),
       {{"COTTON SHIRT", "ab12"}}},
      {"names differing in the case of other letters do not match",
       {{"\u00C9CRU", std::nullopt}},
       {{"\u00E9cru", "5208"}},
       hsn_preview(1, 1, 1, 0, 0, 0, {}, 1, 0),
       {{"\u00C9CRU", std::nullopt}}},
      {"a stored code of blanks, of any white space, is empty and filled",
       {{"Rod", "   "}, {"Bar", "\u00A0\t"}},
       {{"Rod", "7214"}, {"Bar", "7213"}},
       hsn_preview(2, 2, 2, 2, 2, 0, {}, 0, 0),
       {{"Rod", "7214"}, {"Bar", "7213"}}},
      {"a code differing only in ASCII case is populated and not rewritten",
       {{"Rod", "ab12"}},
       {{"Rod", "AB12"}},
       hsn_preview(1, 1, 1, 1, 0, 1, {}, 0, 0),
       {{"Rod", "ab12"}}},
      {"a conflict stays and is reported under the file's name",
       {{"Silk Saree", "5007"}},
       {{"SILK saree", "50072010"}},
       hsn_preview(1, 1, 1, 1, 0, 0, {"SILK saree"}, 0, 0),
       {{"Silk Saree", "5007"}}},
      {"a stock item without a code, or with a blank one, is never looked up",
       {{"Rod", std::nullopt}},
       {{"Rod", std::nullopt}, {"Nowhere", "  "}},
       hsn_preview(2, 0, 1, 0, 0, 0, {}, 0, 2),
       {{"Rod", std::nullopt}}},
      {"a stock item twice in the file counts twice; the code written first is not overwritten",
       {{"Rod", std::nullopt}},
       {{"Rod", "1111"}, {"ROD", "2222"}},
       hsn_preview(2, 2, 1, 2, 2, 0, {}, 0, 0),
       {{"Rod", "1111"}}},
      {"a file without stock items", {{"Rod", std::nullopt}}, {}, hsn_preview(0, 0, 1, 0, 0, 0, {}, 0, 0),
       {{"Rod", std::nullopt}}},
  };
  // Each case gets a fresh company, named after the start of its description, so items and codes
  // of an earlier case cannot change its counts.
  for (const HsnCase& c : cases) {
    SCOPED_TRACE(c.what);
    company_id = app.add_company({.name = c.what.substr(0, 40), .with_file = true, .owner = owner_id});
    for (const auto& [name, code] : c.stored) add_item(name, code);
    std::string body;
    for (const auto& [name, code] : c.file) body += stock_item(name, code);
    const std::string xml = file_of(body);

    const ordered preview = call_ok("preview_hsn_repair", xml);
    EXPECT_EQ(preview.dump(), c.preview.dump());
    expect_hsn_relations(preview);
    // The expected result is taken from the expected preview, which ties the two commands
    // together. For the item listed twice this asks for hsn_filled 2 although one code is stored:
    // both entries are counted against the empty code, then 1111 is written and 2222 does not
    // replace it.
    EXPECT_EQ(call_ok("apply_hsn_repair", xml).dump(),
              hsn_result(c.preview.at("hsn_fill_candidates"), c.preview.at("conflicts").size(),
                         c.preview.at("unmatched_source_items"))
                  .dump());
    for (const auto& [name, code] : c.after) EXPECT_EQ(hsn_of(name), code) << name;
  }
}

// The apply must judge the codes as they are when it runs, not as the preview saw them. The
// preview counts one fill; after 7213 is stored in between, the file's 7214 is a conflict, giving
// 0 filled and 1 skipped.
TEST_F(TallyRepair, HsnCodeStoredAfterThePreviewIsNotOverwritten) {
  add_item("Rod", std::nullopt);
  const std::string xml = file_of(stock_item("Rod", "7214"));
  EXPECT_EQ(call_ok("preview_hsn_repair", xml).at("hsn_fill_candidates"), 1);
  exec("UPDATE items SET hsn_sac = '7213' WHERE name = 'Rod'");
  EXPECT_EQ(call_ok("apply_hsn_repair", xml).dump(), hsn_result(0, 1, 0).dump());
  EXPECT_EQ(hsn_of("Rod"), "7213");
}

// Alpha comes first in the file and the trigger refuses only Beta. RAISE(ABORT) undoes just the
// failing statement, so Alpha is empty at the end only if the apply undoes its earlier writes too.
// The caller gets the general database text, not the trigger's own message.
TEST_F(TallyRepair, HsnFailedWriteLeavesEveryCodeAsItWas) {
  add_item("Alpha", std::nullopt);
  add_item("Beta", std::nullopt);
  exec("CREATE TRIGGER refuse_beta BEFORE UPDATE OF hsn_sac ON items WHEN NEW.name = 'Beta' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(err("apply_hsn_repair", {{"xml", file_of(stock_item("Alpha", "1111") + stock_item("Beta", "2222"))}}),
            kDbText);
  EXPECT_EQ(hsn_of("Alpha"), std::nullopt);
}

// ---- GST details of ledgers ----

ordered gst_preview(int64_t scanned, int64_t exact, int64_t gstin, int64_t state, int64_t registered,
                    int64_t already, std::vector<std::pair<std::string, std::string>> conflicts, int64_t unmatched) {
  // Each conflict names the ledger and the field, GSTIN or STATE. Unlike the HSN counts, these do
  // not add up to the matches: one ledger can have its state filled and its GSTIN in conflict, and
  // so appear in both places.
  ordered list = ordered::array();
  for (const auto& [name, field] : conflicts) list.push_back({{"ledger_name", name}, {"field", field}});
  return {{"ledgers_scanned", scanned},
          {"exact_matches", exact},
          {"gstin_fill_candidates", gstin},
          {"state_fill_candidates", state},
          {"gst_registered_fill_candidates", registered},
          {"already_populated", already},
          {"conflicts", list},
          {"unmatched_source_ledgers", unmatched}};
}

// Derives the apply's reply from the preview's, so a case states its numbers once.
// conflicts_skipped is the length of the conflict list and therefore counts fields, not ledgers.
ordered gst_result_of(const ordered& preview) {
  return {{"gstin_filled", preview.at("gstin_fill_candidates")},
          {"state_filled", preview.at("state_fill_candidates")},
          {"gst_registered_filled", preview.at("gst_registered_fill_candidates")},
          {"conflicts_skipped", preview.at("conflicts").size()},
          {"unmatched_skipped", preview.at("unmatched_source_ledgers")}};
}

TEST_F(TallyRepair, GstSampleFillsWhatIsMissingAndASecondApplyFillsNothing) {
  add_party("Mehta & Sons", std::nullopt, std::nullopt);                        // everything filled
  add_party("kapoor textiles", " 24aabck5678b1z2 ", "GUJARAT", true);           // already populated
  add_party("Verma Traders", "29AAAAA0000A1Z5", std::nullopt);                  // GSTIN conflict, state filled
  // Gupta Suppliers is not in the company: unmatched.
  const std::string xml = tally_sample_text("all_masters");

  // Of 17 ledgers scanned, 3 match and 1 is unmatched; the other 13 are in neither count, as
  // happens to a ledger without GST details. State and flag are filled for both Mehta & Sons and
  // Verma Traders, the GSTIN only for Mehta & Sons.
  const ordered preview = call_ok("preview_gst_metadata_repair", xml);
  EXPECT_EQ(preview.dump(), gst_preview(17, 3, 1, 2, 2, 1, {{"Verma Traders", "GSTIN"}}, 1).dump());
  EXPECT_EQ(gst_of("Mehta & Sons"), "-|-|0");

  const ordered applied = call_ok("apply_gst_metadata_repair", xml);
  EXPECT_EQ(applied.dump(), ordered({{"gstin_filled", 1},
                                     {"state_filled", 2},
                                     {"gst_registered_filled", 2},
                                     {"conflicts_skipped", 1},
                                     {"unmatched_skipped", 1}})
                                .dump());
  EXPECT_EQ(gst_of("Mehta & Sons"), "27AAFCM1234A1Z5|Maharashtra|1");
  EXPECT_EQ(gst_of("kapoor textiles"), " 24aabck5678b1z2 |GUJARAT|1");
  // A valid stored GSTIN in conflict stays, and the ledger is marked registered.
  EXPECT_EQ(gst_of("Verma Traders"), "29AAAAA0000A1Z5|Karnataka|1");
  // All three parties still carry the fixed stamp although two of them were just written, so the
  // repair leaves updated_at alone, as the HSN repair does.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE updated_at = '2024-01-01T00:00:00Z'"), 3);
  EXPECT_TRUE(audit_rows().empty());

  // Filled ledgers are now populated, except Verma Traders, whose conflict remains.
  EXPECT_EQ(call_ok("preview_gst_metadata_repair", xml).dump(),
            gst_preview(17, 3, 0, 0, 0, 2, {{"Verma Traders", "GSTIN"}}, 1).dump());
  EXPECT_EQ(call_ok("apply_gst_metadata_repair", xml).dump(),
            ordered({{"gstin_filled", 0},
                     {"state_filled", 0},
                     {"gst_registered_filled", 0},
                     {"conflicts_skipped", 1},
                     {"unmatched_skipped", 1}})
                .dump());
}

struct StoredParty {
  std::string name;
  Opt gstin, state;
  bool registered = false;
  std::string status = "ACTIVE";
};
// The file side has no registered flag. The repair derives the flag from a valid GSTIN, so a case
// can only influence it through the GSTIN.
struct FileParty {
  std::string name;
  Opt gstin, state;
};
// There is no expected result here because gst_result_of works it out from the preview.
struct GstCase {
  std::string what;
  std::vector<StoredParty> stored;
  std::vector<FileParty> file;
  ordered preview;
  std::map<std::string, std::string> after;  // gst_of after the apply
};

TEST_F(TallyRepair, GstCases) {
  const Opt none;
  // Two GSTINs of valid form for different parties. Cases that need an invalid one shorten the
  // first to 13 characters or store a word such as PENDING.
  const std::string g1 = "27AAFCM1234A1Z5", g2 = "24AABCK5678B1Z2";
  // A GSTIN conflict arises in several ways: a different stored value, an invalid value in the
  // file, a value held by another active ledger, or one already planned for an earlier ledger of
  // the same file. None of them stops the state from being filled. A ledger listed twice is
  // counted twice, since both entries are judged against the empty row, but here the later values
  // win, g2 and Gujarat, whereas for item codes the first one stays.
  const std::vector<GstCase> cases = {
      {"a GSTIN and state differing only in ASCII case or blanks are no conflict and stay",
       {{"Mehta", " 27aafcm1234a1z5", "maharashtra ", true}},
       {{"MEHTA", g1, "Maharashtra"}},
       gst_preview(1, 1, 0, 0, 0, 1, {}, 0),
       {{"Mehta", " 27aafcm1234a1z5|maharashtra |1"}}},
      {"matching details but not registered: only the flag",
       {{"Mehta", g1, "Maharashtra"}},
       {{"Mehta", g1, "Maharashtra"}},
       gst_preview(1, 1, 0, 0, 1, 0, {}, 0),
       {{"Mehta", g1 + "|Maharashtra|1"}}},
      {"a state without a GSTIN fills the state and never the flag",
       {{"Mehta", none, none}},
       {{"Mehta", none, "Gujarat"}},
       gst_preview(1, 1, 0, 1, 0, 0, {}, 0),
       {{"Mehta", "-|Gujarat|0"}}},
      {"a different state is a conflict",
       {{"Mehta", g1, "Gujarat", true}},
       {{"Mehta", g1, "Maharashtra"}},
       gst_preview(1, 1, 0, 0, 0, 0, {{"Mehta", "STATE"}}, 0),
       {{"Mehta", g1 + "|Gujarat|1"}}},
      {"an invalid GSTIN is a conflict, never stored, and sets no flag; the state is still filled",
       {{"Mehta", none, none}},
       {{"Mehta", "27AAFCM1234A1", "Maharashtra"}},
       gst_preview(1, 1, 0, 1, 0, 0, {{"Mehta", "GSTIN"}}, 0),
       {{"Mehta", "-|Maharashtra|0"}}},
      {"a GSTIN another active ledger holds (any case) is a conflict; an inactive holder does not count",
       {{"Mehta", none, none}, {"Kapoor", none, none},
        {"Old Kapoor", g2, none, false, "INACTIVE"}, {"Owner", "27aafcm1234a1z5", none, true}},
       {{"Mehta", g1, none}, {"Kapoor", g2, none}},
       gst_preview(2, 2, 1, 0, 1, 0, {{"Mehta", "GSTIN"}}, 0),
       {{"Mehta", "-|-|0"}, {"Kapoor", g2 + "|-|1"}}},
      {"one GSTIN for two ledgers of the file: the second is a conflict",
       {{"Mehta", none, none}, {"Kapoor", none, none}},
       {{"Mehta", g1, none}, {"Kapoor", g1, "Gujarat"}},
       gst_preview(2, 2, 1, 1, 1, 0, {{"Kapoor", "GSTIN"}}, 0),
       {{"Mehta", g1 + "|-|1"}, {"Kapoor", "-|Gujarat|0"}}},
      {"a ledger twice in the file is planned twice and the later value remains",
       {{"Mehta", none, none}},
       {{"Mehta", g1, "Maharashtra"}, {"MEHTA", g2, "Gujarat"}},
       gst_preview(2, 2, 2, 2, 2, 0, {}, 0),
       {{"Mehta", g2 + "|Gujarat|1"}}},
      {"a stored GSTIN of invalid form in conflict keeps the flag off",
       {{"Mehta", "PENDING", none}},
       {{"Mehta", g1, none}},
       gst_preview(1, 1, 0, 0, 0, 0, {{"Mehta", "GSTIN"}}, 0),
       {{"Mehta", "PENDING|-|0"}}},
      {"names differing in the case of other letters do not match; a ledger with no details is only scanned",
       {{"\u00C9mile", none, none}},
       {{"\u00E9mile", g1, none}, {"\u00C9mile", none, none}},
       gst_preview(2, 0, 0, 0, 0, 0, {}, 1),
       {{"\u00C9mile", "-|-|0"}}},
      {"a file without ledgers", {{"Mehta", none, none}}, {}, gst_preview(0, 0, 0, 0, 0, 0, {}, 0),
       {{"Mehta", "-|-|0"}}},
  };
  // A fresh company for each case matters more here than for items: a GSTIN held by an active
  // ledger left over from an earlier case would turn a fill into a conflict.
  for (const GstCase& c : cases) {
    SCOPED_TRACE(c.what);
    company_id = app.add_company({.name = c.what.substr(0, 40), .with_file = true, .owner = owner_id});
    for (const StoredParty& s : c.stored) add_party(s.name, s.gstin, s.state, s.registered, s.status);
    std::string body;
    for (const FileParty& f : c.file) body += party(f.name, f.gstin, f.state);
    const std::string xml = file_of(body);

    // The preview must run before the apply, because the apply fills the rows and a later preview
    // would count them as populated.
    const ordered preview = call_ok("preview_gst_metadata_repair", xml);
    EXPECT_EQ(preview.dump(), c.preview.dump());
    EXPECT_EQ(call_ok("apply_gst_metadata_repair", xml).dump(), gst_result_of(c.preview).dump());
    for (const auto& [name, details] : c.after) EXPECT_EQ(gst_of(name), details) << name;
  }
}

// The trigger fires on a write to gst_registered, which Beta gets because its GSTIN in the file is
// valid and the ledger is not yet registered. Alpha comes first in the file, so its unchanged
// details show that one failure undoes the whole apply and not just one ledger.
TEST_F(TallyRepair, GstFailedWriteLeavesEveryLedgerAsItWas) {
  add_party("Alpha", std::nullopt, std::nullopt);
  add_party("Beta", std::nullopt, std::nullopt);
  exec("CREATE TRIGGER refuse_beta BEFORE UPDATE OF gst_registered ON ledgers WHEN NEW.name = 'Beta' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const std::string xml =
      file_of(party("Alpha", "27AAFCM1234A1Z5", "Maharashtra") + party("Beta", "24AABCK5678B1Z2", "Gujarat"));
  EXPECT_EQ(err("apply_gst_metadata_repair", {{"xml", xml}}), kDbText);
  EXPECT_EQ(gst_of("Alpha"), "-|-|0");
  EXPECT_EQ(gst_of("Beta"), "-|-|0");
}

// ---- the company's state ----

ordered company_preview(bool found, const Opt& name, const Opt& source, const Opt& db, bool fill, bool conflict) {
  // A missing text is expected as JSON null, so the field stays in the record instead of being
  // left out.
  const auto text_or_null = [](const Opt& t) { return t ? ordered(*t) : ordered(nullptr); };
  // The last four flags are false in each expected preview: the state is the only company detail
  // this repair offers, even when the file names the company.
  return {{"authoritative_source_found", found},
          {"source_company_name", text_or_null(name)},
          {"source_state", text_or_null(source)},
          {"db_state", text_or_null(db)},
          {"state_fill_candidate", fill},
          {"state_conflict", conflict},
          {"gstin_source_available", false},
          {"address_source_available", false},
          {"legal_name_source_available", false},
          {"pan_source_available", false}};
}

ordered company_result(bool filled, bool conflict) {
  return {{"state_filled", filled}, {"state_conflict_skipped", conflict}};
}

TEST_F(TallyRepair, CompanyStateSampleFillsAnEmptyStateOnce) {
  // Starts from an empty state whatever the fixture's company holds, because a stored state would
  // be a match or a conflict and nothing would be filled.
  app.exec("UPDATE companies SET state = NULL WHERE id = ?1", {company_id});
  const std::string xml = tally_sample_text("all_masters");
  EXPECT_EQ(call_ok("preview_company_metadata_repair", xml).dump(),
            company_preview(true, "Sharma Traders", "Maharashtra", std::nullopt, true, false).dump());
  EXPECT_EQ(company_state(), std::nullopt);

  EXPECT_EQ(call_ok("apply_company_metadata_repair", xml).dump(), company_result(true, false).dump());
  EXPECT_EQ(company_state(), "Maharashtra");
  EXPECT_TRUE(app.audit(company_id).empty());

  EXPECT_EQ(call_ok("apply_company_metadata_repair", xml).dump(), company_result(false, false).dump());
  EXPECT_EQ(call_ok("preview_company_metadata_repair", xml).dump(),
            company_preview(true, "Sharma Traders", "Maharashtra", "Maharashtra", false, false).dump());
}

TEST_F(TallyRepair, CompanyStateCases) {
  struct Case {
    std::string what;
    Opt stored, file_state;
    ordered preview, result;
    Opt after;
  };
  // The preview gives db_state trimmed, and a blank one as null, while the stored text keeps its
  // blanks unless it is filled: "  maharashtra " is reported as "maharashtra" and remains as it
  // was.
  const std::vector<Case> cases = {
      {"differing only in ASCII case and blanks: no fill, no conflict", "  maharashtra ", "Maharashtra",
       company_preview(true, "Sharma Traders", "Maharashtra", "maharashtra", false, false),
       company_result(false, false), "  maharashtra "},
      {"a blank stored state is filled", "   ", "Maharashtra",
       company_preview(true, "Sharma Traders", "Maharashtra", std::nullopt, true, false), company_result(true, false),
       "Maharashtra"},
      {"a different state is a conflict and stays", "Gujarat", "Maharashtra",
       company_preview(true, "Sharma Traders", "Maharashtra", "Gujarat", false, true), company_result(false, true),
       "Gujarat"},
      {"a file without a company state offers nothing", "Gujarat", std::nullopt,
       company_preview(false, "Sharma Traders", std::nullopt, "Gujarat", false, false), company_result(false, false),
       "Gujarat"},
      {"no state on either side", std::nullopt, std::nullopt,
       company_preview(false, "Sharma Traders", std::nullopt, std::nullopt, false, false),
       company_result(false, false), std::nullopt},
  };
  // The cases share one company. Each sets the stored state anew, so the order of the table does
  // not matter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.exec("UPDATE companies SET state = ?1 WHERE id = ?2", {c.stored, company_id});
    const std::string xml = company_file(c.file_state);
    EXPECT_EQ(call_ok("preview_company_metadata_repair", xml).dump(), c.preview.dump());
    EXPECT_EQ(call_ok("apply_company_metadata_repair", xml).dump(), c.result.dump());
    EXPECT_EQ(company_state(), c.after);
  }
}

// ---- a look-up that fails ----

// A stored value that cannot be read as text fails its look-up: the command
// ends with the database error and writes nothing; a failed look-up is never
// taken for a missing master.
TEST_F(TallyRepair, UnreadableStoredValueIsTheDatabaseErrorAndNothingIsWritten) {
  add_item("Alpha", std::nullopt);
  add_item("Beta", std::nullopt);
  // SQLite does not convert a blob to text when it is stored in a text column, so the value stays
  // a blob that the look-up cannot read. It sits on Beta, the second master in the file, so the
  // checks on Alpha would show a write made before the failure.
  exec("UPDATE items SET hsn_sac = X'3132' WHERE name = 'Beta'");
  add_party("Alpha", std::nullopt, std::nullopt);
  add_party("Beta", std::nullopt, std::nullopt);
  exec("UPDATE ledgers SET state = X'3132' WHERE name = 'Beta'");
  const std::string items = file_of(stock_item("Alpha", "1111") + stock_item("Beta", "2222"));
  const std::string ledgers =
      file_of(party("Alpha", "27AAFCM1234A1Z5", "Maharashtra") + party("Beta", "24AABCK5678B1Z2", "Gujarat"));
  for (const char* command : {"preview_hsn_repair", "apply_hsn_repair"})
    EXPECT_EQ(err(command, {{"xml", items}}), kDbText) << command;
  for (const char* command : {"preview_gst_metadata_repair", "apply_gst_metadata_repair"})
    EXPECT_EQ(err(command, {{"xml", ledgers}}), kDbText) << command;
  EXPECT_EQ(hsn_of("Alpha"), std::nullopt);
  EXPECT_EQ(gst_of("Alpha"), "-|-|0");

  app.exec("UPDATE companies SET state = X'3132' WHERE id = ?1", {company_id});
  for (const char* command : {"preview_company_metadata_repair", "apply_company_metadata_repair"})
    EXPECT_EQ(err(command, {{"xml", company_file("Maharashtra")}}), kDbText) << command;
  // Asks for the stored type instead of reading the state as text, which is the very thing that
  // fails here, to confirm that the blob was not replaced by the file's state.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM companies WHERE id = ?1 AND typeof(state) = 'blob'", {company_id}), 1);
}

// ---- refusals ----

TEST_F(TallyRepair, EachApplyAsksItsGrant) {
  const nlohmann::json xml = {{"xml", tally_sample_text("all_masters")}};
  // Only the applies are listed, each with the module and action its grant must name; the next
  // test shows a preview succeeding without them. The arguments carry a readable file because a
  // broken one is refused before permissions are looked at.
  expect_permission_refusals(
      {
          {"apply_hsn_repair", "ITEMS", "EDIT", Scope::Company, company_args(xml)},
          {"apply_gst_metadata_repair", "PARTIES", "EDIT", Scope::Company, company_args(xml)},
          {"apply_company_metadata_repair", "COMPANY_SETTINGS", "EDIT", Scope::Company, company_args(xml)},
      },
      company_with_file);
}

// The same user and file succeed in the previews and fail in the applies, so the refusal comes
// from the missing EDIT grant and not from the login or access to the company.
TEST_F(TallyRepair, SalesUserMayPreviewButNotApply) {
  log_in_new_user("sam", "SALES_USER");
  const std::string xml = tally_sample_text("all_masters");
  for (const char* preview : {"preview_hsn_repair", "preview_gst_metadata_repair", "preview_company_metadata_repair"})
    EXPECT_TRUE(app.call(preview, with_company({{"xml", xml}})).ok) << preview;
  EXPECT_EQ(err("apply_hsn_repair", {{"xml", xml}}), "You do not have permission to EDIT ITEMS.");
  EXPECT_EQ(err("apply_gst_metadata_repair", {{"xml", xml}}), "You do not have permission to EDIT PARTIES.");
  EXPECT_EQ(err("apply_company_metadata_repair", {{"xml", xml}}),
            "You do not have permission to EDIT COMPANY_SETTINGS.");
}

// All six commands go through the same refusals, so the previews are held to the same checks on
// session and company as the applies.
const char* kCommands[] = {"preview_hsn_repair",          "apply_hsn_repair",
                           "preview_gst_metadata_repair", "apply_gst_metadata_repair",
                           "preview_company_metadata_repair", "apply_company_metadata_repair"};

TEST_F(TallyRepair, RefusedCallersAndCompaniesChangeNothing) {
  // The empty state and the item without a code are both things the sample would fill, so a write
  // by a refused call would show in the two checks at the end.
  app.exec("UPDATE companies SET state = NULL WHERE id = ?1", {company_id});
  add_item("Cotton Shirt", std::nullopt);
  const std::string xml = tally_sample_text("all_masters");
  const std::string inactive = app.add_company({.name = "Closed Co", .active = false, .with_file = true,
                                                .owner = owner_id});
  const std::string unknown = "no-such-company";
  const std::string outsider = app.add_user({.username = "olga", .role = "OWNER"});
  for (const char* command : kCommands) {
    SCOPED_TRACE(command);
    // Each pass ends with the outsider logged in, so the owner must log in again before the
    // company checks. An inactive company is answered like an unknown one, as not found.
    app.log_in(owner_id);
    EXPECT_EQ(app.err(command, {{"companyId", inactive}, {"xml", xml}}), "Company " + inactive + " not found");
    EXPECT_EQ(app.err(command, {{"companyId", unknown}, {"xml", xml}}), "Company no-such-company not found");
    // The file is read first: a broken one says so to anyone.
    app.log_out();
    EXPECT_EQ(err(command, {{"xml", "<ENVELOPE>"}}), kUnreadable);
    EXPECT_EQ(err(command, {{"xml", xml}}), "Authentication required.");
    // The outsider has the OWNER role but no tie to this company, which shows that the role alone
    // does not open it.
    app.log_in(outsider);
    EXPECT_EQ(err(command, {{"xml", xml}}), kNoAccess);
  }
  EXPECT_EQ(company_state(), std::nullopt);
  EXPECT_EQ(hsn_of("Cotton Shirt"), std::nullopt);
}

}  // namespace
}  // namespace korva::testing
