// The masters-only Tally import through the dispatcher, as its screen calls
// it: preview_tally_import and commit_tally_import on the shared samples and
// on small files, the executor's stages as tables, its all-or-nothing
// transaction, the opening sign, "Primary", the grants; then the lookups the
// voucher stage uses and the merging of two summaries.
#include "commands/tally/tally_import.h"

#include <gtest/gtest.h>

#include "exchange/tally_samples.h"
#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// Joins the fragments made by the helpers below into one file, in the order given. That order
// matters to tests where a child stands before its parent, and to the order of the expected rows
// and warnings.
std::string file_of(const std::string& body) { return "<ENVELOPE><BODY>" + body + "</BODY></ENVELOPE>"; }
// The parent is put in as raw XML, so a test can pass "&#4; Primary", the marked form of the top
// level. The import's messages show it as plain 'Primary'.
std::string group(const std::string& name, const std::string& parent) {
  return "<GROUP NAME=\"" + name + "\"><PARENT>" + parent + "</PARENT></GROUP>";
}
// The opening is written with the file's sign, where a negative amount is a debit: "-5000.00"
// becomes 500000 paise DEBIT.
std::string ledger(const std::string& name, const std::string& parent, const std::string& opening = "0") {
  return "<LEDGER NAME=\"" + name + "\"><PARENT>" + parent + "</PARENT><OPENINGBALANCE>" + opening +
         "</OPENINGBALANCE></LEDGER>";
}
std::string unit(const std::string& name) { return "<UNIT NAME=\"" + name + "\"/>"; }
// The extra part follows the unit as raw XML and carries the GST details or the opening quantity
// and rate.
std::string item(const std::string& name, const std::string& unit_text, const std::string& extra = "") {
  return "<STOCKITEM NAME=\"" + name + "\"><BASEUNITS>" + unit_text + "</BASEUNITS>" + extra + "</STOCKITEM>";
}
// The rate is read from three nested lists and from the row headed IGST. It is given in percent
// and stored in basis points, so "18" ends as 1800.
std::string igst(const std::string& rate) {
  return "<GSTDETAILS.LIST><STATEWISEDETAILS.LIST><RATEDETAILS.LIST><GSTRATEDUTYHEAD>IGST</GSTRATEDUTYHEAD><GSTRATE>" +
         rate + "</GSTRATE></RATEDETAILS.LIST></STATEWISEDETAILS.LIST></GSTDETAILS.LIST>";
}

// 15 percent is 1500 basis points. The item is kept and made exempt because the vouchers that name
// it would otherwise have nothing to refer to.
const char* kRateWarning =
    "Item 'Odd Rate': source GST rate (1500 basis points) is not one of this app's standard GST slabs \u2014 imported "
    "as GST-exempt so the item (and vouchers referencing it) are not lost; set the correct GST rate manually";
// Quantities are held in thousandths, so the file's -2.5 is shown as -2.500.
const char* kNegativeWarning =
    "Item 'Short Stock': historical negative opening quantity -2.500 preserved from source (Tally migration only "
    "\u2014 normal entry still disallows negative opening stock)";

// The commands run through the dispatcher on the company in company_id, and the helpers with SQL
// then read the books directly, so a test compares the reply with what was really stored. A test
// changes books by assigning another id to company_id; the later calls and queries follow it.
class TallyMastersImport : public BooksTest {
 protected:
  ordered preview(const std::string& xml) {
    Reply r = app.call("preview_tally_import", with_company({{"xml", xml}}));
    EXPECT_TRUE(r.ok) << r.body;
    return r.ok ? ordered::parse(r.body) : ordered();
  }
  // SKIP is the default strategy, so tests that are not about strategies need not name one. A
  // refusal is recorded as a failure with its text.
  ordered commit(const std::string& xml, const std::string& strategy = "SKIP") {
    Reply r = app.call("commit_tally_import", with_company({{"xml", xml}, {"strategy", strategy}}));
    EXPECT_TRUE(r.ok) << r.body;
    return r.ok ? ordered::parse(r.body) : ordered();
  }
  std::string refuse_commit(const std::string& xml, const std::string& strategy) {
    return err("commit_tally_import", {{"xml", xml}, {"strategy", strategy}});
  }
  // Every master row and audit row, to compare before and after.
  int64_t masters() {
    // One total over the five master tables and the audit log, so a single comparison shows that a
    // refused commit left neither a master nor an audit row.
    return count(
        "SELECT (SELECT COUNT(*) FROM account_groups) + (SELECT COUNT(*) FROM units_of_measure) + "
        "(SELECT COUNT(*) FROM ledgers) + (SELECT COUNT(*) FROM items) + (SELECT COUNT(*) FROM godowns) + "
        "(SELECT COUNT(*) FROM audit_log)");
  }
  // Gives amount and side as one text, such as "500000 DEBIT" in paise, and "none" when there is
  // no ledger of that name.
  std::string ledger_opening(const std::string& name) {
    return text("SELECT opening_balance_paise || ' ' || opening_balance_type FROM ledgers WHERE name = ?1", {name})
        .value_or("none");
  }
  // The name is the parent's but the nature is the group's own, which shows whether it was
  // inherited: "Sundry Creditors LIABILITY". A group that is missing or has no parent gives
  // "none".
  std::string parent_of(const std::string& group_name) {
    return text("SELECT p.name || ' ' || g.nature FROM account_groups g JOIN account_groups p ON p.id = g.parent_id "
                "WHERE g.name = ?1",
                {group_name})
        .value_or("none");
  }
};

std::vector<std::string> keys_of(const ordered& o) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : o.items()) keys.push_back(k);
  return keys;
}

// The statuses stand in the order of the rows, which is the order of the masters in the file.
std::vector<std::string> statuses(const ordered& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.at("status"));
  return out;
}

// ---- the samples ----

TEST_F(TallyMastersImport, SamplesInEveryEncodingPreviewCommitAndPreviewAgainAsDuplicates) {
  for (const char* encoding : {"", ".bom", ".utf16"}) {
    SCOPED_TRACE(encoding);
    // Every encoding gets a company with its own file. In a shared one the second round would find
    // the masters of the first and report them all as duplicates.
    company_id = app.add_company({.name = std::string("Sharma") + encoding, .with_file = true, .owner = owner_id});
    const std::string xml = tally_sample_text("all_masters", encoding);
    const ordered before = preview(xml);
    // Godowns have no list in the preview, although the commit creates them and counts them in its
    // summary.
    EXPECT_EQ(keys_of(before), (std::vector<std::string>{"groups", "ledgers", "units", "items"}));
    EXPECT_EQ(keys_of(before.at("groups").at(0)), (std::vector<std::string>{"name", "detail", "status"}));
    // Every group but Mumbai Debtors is seeded; its parent is too.
    EXPECT_EQ(before.at("groups").at(6), ordered({{"name", "Mumbai Debtors"}, {"detail", "parent: Sundry Debtors"},
                                                  {"status", "NEW"}}));
    EXPECT_EQ(before.at("ledgers").at(1),
              ordered({{"name", "Cash"}, {"detail", "group: Cash-in-Hand"}, {"status", "DUPLICATE"}}));
    EXPECT_EQ(before.at("ledgers").at(3).at("status"), "NEW");  // Mehta & Sons, under the file's Mumbai Debtors
    // Kgs is the one unit the company lacks, which is why the commit below creates exactly one.
    EXPECT_EQ(before.at("units"), ordered::parse(R"([{"name":"Nos","detail":"","status":"DUPLICATE"},
        {"name":"Kgs","detail":"","status":"NEW"},{"name":"Mtr","detail":"","status":"DUPLICATE"}])"));
    EXPECT_EQ(statuses(before.at("items")), (std::vector<std::string>{"NEW", "NEW", "NEW"}));
    EXPECT_EQ(before.at("items").at(1).at("detail"), "unit: Kgs");
    EXPECT_EQ(preview(xml), before);  // the preview writes nothing

    const ordered summary = commit(xml);
    EXPECT_EQ(keys_of(summary),
              (std::vector<std::string>{"groups_created", "units_created", "ledgers_created", "items_created",
                                        "godowns_created", "vouchers_created", "vouchers_skipped",
                                        "vouchers_cancelled_preserved", "vouchers_unsupported_preserved",
                                        "vouchers_failed_explicit", "vouchers_already_imported",
                                        "vouchers_missing_bill_allocations", "vouchers_missing_bank_allocations",
                                        "skipped", "warnings"}));
    // Created and skipped together account for every master in the sample: 12 groups are 1 + 11,
    // 17 ledgers 9 + 8, 3 units 1 + 2, 2 godowns 1 + 1, and all 3 items are new.
    EXPECT_EQ(summary.at("groups_created"), 1);
    EXPECT_EQ(summary.at("units_created"), 1);
    EXPECT_EQ(summary.at("ledgers_created"), 9);
    EXPECT_EQ(summary.at("items_created"), 3);
    EXPECT_EQ(summary.at("godowns_created"), 1);  // Main Location is every company's own
    EXPECT_EQ(summary.at("vouchers_created"), 0);
    // 11 groups, 8 seeded ledgers, 2 units, 1 godown
    EXPECT_EQ(summary.at("skipped"), 22);
    EXPECT_EQ(summary.at("warnings"), ordered::array());

    EXPECT_EQ(ledger_opening("Cash"), "2500000 DEBIT");  // the seeded Cash takes the file's opening
    EXPECT_EQ(ledger_opening("Mehta & Sons"), "4720000 DEBIT");
    EXPECT_EQ(ledger_opening("Rakesh Sharma Capital"), "20000000 CREDIT");
    // Tally keeps this ledger directly under Primary, where no ledger can be placed here, so the
    // import gives it a group of its own choosing.
    EXPECT_EQ(text("SELECT g.name FROM ledgers l JOIN account_groups g ON g.id = l.group_id WHERE l.name = ?1",
                   {"Profit & Loss A/c"}),
              "Reserves / Retained Earnings");
    // Mehta & Sons is under Mumbai Debtors, a child of Sundry Debtors, so the party type comes
    // from the groups above the ledger and not just from its direct group.
    EXPECT_EQ(text("SELECT party_type FROM ledgers WHERE name = 'Mehta & Sons'"), "CUSTOMER");
    EXPECT_EQ(text("SELECT party_type FROM ledgers WHERE name = 'Gupta Suppliers'"), "SUPPLIER");
    EXPECT_EQ(parent_of("Mumbai Debtors"), "Sundry Debtors ASSET");

    // Previewing the same file again must find every name that the commit wrote, including those
    // that were new a moment ago.
    const ordered after = preview(xml);
    for (const char* list : {"groups", "ledgers", "units", "items"})
      for (const auto& row : after.at(list)) EXPECT_EQ(row.at("status"), "DUPLICATE") << list << " " << row;
  }
}

// ---- preview statuses ----

TEST_F(TallyMastersImport, PreviewGivesEveryStatusWithItsDetail) {
  add_ledger("Known");
  // Names are matched without regard to case: "regional" finds the file's Regional, and "nos" and
  // "NOS" find the company's Nos. The fragments are listed so that each status below has its cause
  // in one of them.
  const ordered p = preview(file_of(
      group("Sundry Debtors", "Current Assets") + group("Regional", "Sundry Debtors") + group("Sub", "Regional") +
      group("Orphan", "Nowhere") + group("Fixed Assets", "") + ledger("Known", "Sundry Debtors") +
      ledger("Ravi", "regional") + ledger("Lost", "Nowhere") + ledger("Profit & Loss A/c", "&#4; Primary") +
      ledger("Top", "&#4; Primary") + unit("nos") + unit("Crate") + item("Bolt", "Crate") +
      item("Nut", "NOS") + item("Pipe", "Roll")));
  // A group's parent is looked up among the company's groups only. Sub therefore has no parent
  // yet, although Regional stands in the same file, and an empty parent is not found either.
  EXPECT_EQ(statuses(p.at("groups")),
            (std::vector<std::string>{"DUPLICATE", "NEW", "PARENT_NOT_FOUND", "PARENT_NOT_FOUND", "PARENT_NOT_FOUND"}));
  EXPECT_EQ(p.at("groups").at(2).at("detail"), "parent: Regional");
  // The detail repeats the parent as the file gives it, even when that is empty.
  EXPECT_EQ(p.at("groups").at(4).at("detail"), "parent: ");
  // Tally's own profit and loss ledger goes where the import puts it, under the retained earnings.
  EXPECT_EQ(statuses(p.at("ledgers")),
            (std::vector<std::string>{"DUPLICATE", "NEW", "PARENT_NOT_FOUND", "NEW", "PARENT_NOT_FOUND"}));
  // Ledgers are more lenient than groups: Ravi is NEW because the file itself brings Regional.
  // Lost names a group that is in neither place.
  EXPECT_EQ(p.at("ledgers").at(2).at("detail"), "group: Nowhere");
  EXPECT_EQ(statuses(p.at("units")), (std::vector<std::string>{"DUPLICATE", "NEW"}));
  // Bolt may use Crate, which only the file defines, but Roll is neither in the file nor in the
  // company.
  EXPECT_EQ(statuses(p.at("items")), (std::vector<std::string>{"NEW", "NEW", "UNIT_NOT_FOUND"}));
  EXPECT_EQ(p.at("items").at(2).at("detail"), "unit: Roll");

  // An empty file still gives the four lists, each empty, so a reader of the reply need not test
  // for missing ones.
  EXPECT_EQ(preview(file_of("")), ordered::parse(R"({"groups":[],"ledgers":[],"units":[],"items":[]})"));
}

// ---- the stages ----

TEST_F(TallyMastersImport, GroupsResolveOverPassesInheritNatureAndUseThePrimaryTable) {
  // Sub stands before its parent Regional, so one pass in file order cannot place it; it has to
  // wait for a later pass. A and B name each other and can never be placed, so the passes must end
  // once they make no more progress.
  const ordered s = commit(file_of(group("Sub", "Regional") + group("Regional", "Sundry Creditors") +
                                   group("fixed ASSETS", "") + group("Branch / Divisions", "&#4; Primary") +
                                   group("Sundry Debtors", "") + group("Own Top", "") + group("Marketing", " Primary") +
                                   group("A", "B") + group("B", "A") + group("Profit & Loss A/c", "&#4; Primary")));
  // Regional takes LIABILITY from Sundry Creditors, and Sub takes it from Regional in turn; the
  // file states no nature for either.
  EXPECT_EQ(parent_of("Regional"), "Sundry Creditors LIABILITY");
  EXPECT_EQ(parent_of("Sub"), "Regional LIABILITY");
  // A standard Tally group at the top level has no parent to inherit from. It is recognised by
  // name, ignoring case, and put under the matching root, whether its parent is empty or Primary.
  EXPECT_EQ(parent_of("fixed ASSETS"), "Assets ASSET");
  EXPECT_EQ(parent_of("Branch / Divisions"), "Liabilities LIABILITY");
  // The four are Regional, Sub, fixed ASSETS and Branch / Divisions.
  EXPECT_EQ(s.at("groups_created"), 4);
  EXPECT_EQ(s.at("skipped"), 6);  // Sundry Debtors and Profit & Loss A/c exist; four never resolve
  // One warning for each group that stays without a place, in file order. Groups that already
  // exist are skipped without one.
  EXPECT_EQ(s.at("warnings"), ordered({"Group 'Own Top' skipped: parent '' not found",
                                       "Group 'Marketing' skipped: parent 'Primary' not found",
                                       "Group 'A' skipped: parent 'B' not found",
                                       "Group 'B' skipped: parent 'A' not found"}));
}

// A user's own top-level group takes its nature from the file's two flags;
// without both it still cannot be placed.
TEST_F(TallyMastersImport, AUsersTopLevelGroupIsPlacedByItsFlags) {
  // Builds a group directly under Primary with a name that is not one of Tally's standard ones, so
  // only the flags can decide where it goes.
  const auto top = [](const std::string& name, const std::string& flags) {
    return "<GROUP NAME=\"" + name + "\"><PARENT>&#4; Primary</PARENT>" + flags + "</GROUP>";
  };
  const auto flags = [](const char* revenue, const char* positive) {
    return std::string("<ISREVENUE>") + revenue + "</ISREVENUE><ISDEEMEDPOSITIVE>" + positive + "</ISDEEMEDPOSITIVE>";
  };
  // The flags give four natures: revenue and positive is an expense, revenue alone income,
  // positive alone an asset, neither a liability. Ads has no flags and must inherit from
  // Marketing, which is itself placed only in this import.
  const ordered s = commit(file_of(top("Marketing", flags("Yes", "Yes")) + top("Commission", flags("Yes", "No")) +
                                   top("Deposits", flags("No", "Yes")) + top("Staff Dues", flags("No", "No")) +
                                   top("Half Known", "<ISREVENUE>Yes</ISREVENUE>") + group("Ads", "Marketing")));
  EXPECT_EQ(parent_of("Marketing"), "Expenses EXPENSE");
  EXPECT_EQ(parent_of("Commission"), "Income INCOME");
  EXPECT_EQ(parent_of("Deposits"), "Assets ASSET");
  EXPECT_EQ(parent_of("Staff Dues"), "Liabilities LIABILITY");
  EXPECT_EQ(parent_of("Ads"), "Marketing EXPENSE");
  // With ISREVENUE alone it could be income or an expense, so the group is skipped and not
  // guessed.
  EXPECT_EQ(s.at("warnings"), ordered({"Group 'Half Known' skipped: parent 'Primary' not found"}));
}

TEST_F(TallyMastersImport, OpeningsFollowTallysSignLedgersGetPartyTypesAndWarningsAreExact) {
  const ordered s = commit(file_of(
      group("Regional", "Sundry Debtors") + ledger("Cash Box", "Cash-in-Hand", "-5000.00") +
      ledger("Owner Capital", "Capital Account", "100000.00") + ledger("Nil", "Indirect Expenses", "0") +
      ledger("Ravi", "Regional") + ledger("Profit & Loss A/c", "&#4; Primary") + ledger("Stray", "Nowhere") +
      ledger("Top", "&#4; Primary") +
      "<LEDGER NAME=\"Bad Gst\"><PARENT>Sundry Debtors</PARENT><PARTYGSTIN>XX</PARTYGSTIN></LEDGER>"));
  // Rupees become paise and the sign becomes the side: -5000.00 is 500000 DEBIT, 100000.00 is
  // 10000000 CREDIT. Zero has no side of its own and is stored as DEBIT.
  EXPECT_EQ(ledger_opening("Cash Box"), "500000 DEBIT");
  EXPECT_EQ(ledger_opening("Owner Capital"), "10000000 CREDIT");
  EXPECT_EQ(ledger_opening("Nil"), "0 DEBIT");
  // Regional is created by this same file, so the groups must be stored before the party type of a
  // ledger beneath it can be found.
  EXPECT_EQ(text("SELECT party_type FROM ledgers WHERE name = 'Ravi'"), "CUSTOMER");
  EXPECT_EQ(text("SELECT party_type FROM ledgers WHERE name = 'Owner Capital'"), "NONE");
  // Cash Box, Owner Capital, Nil, Ravi and the profit and loss ledger; the other three are skipped
  // with a warning each.
  EXPECT_EQ(s.at("ledgers_created"), 5);
  EXPECT_EQ(s.at("skipped"), 3);
  // A ledger that fails its own validation costs only itself. Its reason is added to the warning
  // and the rest of the file is still imported.
  EXPECT_EQ(s.at("warnings"), ordered({"Ledger 'Stray' skipped: group 'Nowhere' not found",
                                       "Ledger 'Top' skipped: group 'Primary' not found",
                                       "Ledger 'Bad Gst' skipped: Invalid GSTIN format"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE name = 'Bad Gst'"), 0);
}

TEST_F(TallyMastersImport, ItemsOddRatesNegativeOpeningsAndUnitsIgnoringCase) {
  const ordered s = commit(file_of(
      unit("NOS") + unit("nos") + unit("Crate") + item("Odd Rate", "Crate", igst("15")) +
      item("Plain", "nos", igst("18")) +
      item("Short Stock", "Nos", "<OPENINGBALANCE>-2.5 Nos</OPENINGBALANCE><OPENINGRATE>100.00/Nos</OPENINGRATE>") +
      item("Half Paisa", "Nos", "<OPENINGBALANCE>-0.001 Nos</OPENINGBALANCE><OPENINGRATE>5.00/Nos</OPENINGRATE>") +
      item("Rollless", "Roll")));
  // Only Crate is new. NOS and nos both match the seeded Nos, so no second spelling of the same
  // unit is made.
  EXPECT_EQ(s.at("units_created"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM units_of_measure WHERE code = 'NOS' COLLATE NOCASE"), 1);
  EXPECT_EQ(s.at("items_created"), 4);
  EXPECT_EQ(s.at("skipped"), 3);  // two units and Rollless
  // An exempt item has no rate at all: the column is null, not zero, hence the IFNULL.
  EXPECT_EQ(text("SELECT gst_rate_type || ' ' || IFNULL(gst_rate_basis_points, 'none') FROM items WHERE name = "
                 "'Odd Rate'"),
            "EXEMPT none");
  EXPECT_EQ(text("SELECT gst_rate_type || ' ' || gst_rate_basis_points FROM items WHERE name = 'Plain'"),
            "TAXABLE 1800");
  // -2.5 is -2500 thousandths; at 100.00, or 10000 paise, the value is -2500 × 10000 / 1000 =
  // -25000 paise.
  EXPECT_EQ(text("SELECT opening_qty_milli || ' ' || opening_value_paise FROM items WHERE name = 'Short Stock'"),
            "-2500 -25000");
  // -1 × 500 / 1000 = -0.5 paise: half a paisa goes to the larger magnitude
  EXPECT_EQ(text("SELECT opening_qty_milli || ' ' || opening_value_paise FROM items WHERE name = 'Half Paisa'"),
            "-1 -1");
  // The warnings follow the order of the items. The first three belong to items that were created,
  // and only the last to one that was left out.
  EXPECT_EQ(s.at("warnings"),
            ordered({kRateWarning, kNegativeWarning,
                     "Item 'Half Paisa': historical negative opening quantity -0.001 preserved from source (Tally "
                     "migration only \u2014 normal entry still disallows negative opening stock)",
                     "Item 'Rollless' skipped: unit 'Roll' not found"}));
}

TEST_F(TallyMastersImport, AnExistingLedgerKeepsItsOwnOpeningAndSaysSoUnlessOnlySeeded) {
  const std::string rent = add_ledger("Rent", "Indirect Expenses", "NONE");
  // 100 paise on the debit side is what the file's -1.00 means, so the two openings agree.
  exec("UPDATE ledgers SET opening_balance_paise = 100 WHERE id = ?1", {rent});
  // One entry on the seeded Sales makes it a ledger in use. Changing its opening now would move a
  // balance that the user has already worked with.
  const std::string voucher = add_voucher("SALES", "S1", "2024-04-01");
  add_entry(voucher, ledger_id("Sales"), 0, 100);
  const ordered s = commit(file_of(ledger("Rent", "Indirect Expenses", "-1.00") +
                                   ledger("Sales", "Sales Accounts", "5.00") + ledger("Cash", "Cash-in-Hand", "7.00")));
  EXPECT_EQ(ledger_opening("Rent"), "100 DEBIT");  // the same opening: nothing to say
  EXPECT_EQ(ledger_opening("Sales"), "0 DEBIT");   // posted to: kept, named
  // Cash is seeded, has no entries and no opening of its own, so the file's figure is taken over:
  // 7.00 is 700 CREDIT.
  EXPECT_EQ(ledger_opening("Cash"), "700 CREDIT");
  // All three count as skipped, also Cash, whose opening was changed: the count is about ledgers
  // not created.
  EXPECT_EQ(s.at("skipped"), 3);
  EXPECT_EQ(s.at("warnings"),
            ordered({"Ledger 'Sales' already exists with another opening balance; the file's opening was not imported"}));
}

// ---- strategies and the one transaction ----

TEST_F(TallyMastersImport, StrategiesAndAllOrNothing) {
  // Seven masters of which only Sales is already in the company; the skip counts further down rest
  // on this.
  const std::string xml = file_of(group("Regional", "Sundry Debtors") + unit("Crate") + ledger("One", "Regional") +
                                  ledger("Two", "Regional") + ledger("Sales", "Sales Accounts") +
                                  item("Box", "Crate") + "<GODOWN NAME=\"Annex\"/>");
  add_ledger("Mine", "Sundry Debtors");
  const int64_t before = masters();
  // The strategy is compared exactly, so the lower-case form is refused.
  EXPECT_EQ(refuse_commit(xml, "skip"), "Invalid import strategy");
  // Both arguments are bad here, and the message is about the file: it is read before the strategy
  // is judged.
  EXPECT_EQ(refuse_commit("<ENVELOPE>", "skip"),
            "Unable to read this Tally XML file. It contains malformed XML or an unsupported construct.");
  // CREATE refuses a ledger that the user already has. Regional comes first in the file and is
  // new, so the row count below also proves that the groups stage was undone.
  EXPECT_EQ(refuse_commit(file_of(group("Regional", "Sundry Debtors") + ledger("Mine", "Regional")), "CREATE"),
            "Ledger 'Mine' already exists");
  EXPECT_EQ(masters(), before);
  // Was: "Create" failed on the groups, ledgers, units and godown every
  // company is seeded with, which every real file names. They are the
  // company's own: counted as existing, nothing written.
  const ordered seeded = commit(file_of(group("Sundry Debtors", "") + group("Capital Account", "&#4; Primary") +
                                        unit("nos") + ledger("Sales", "Sales Accounts") + ledger("Cash", "Cash-in-Hand") +
                                        "<GODOWN NAME=\"Main Location\"/>"),
                                "CREATE");
  EXPECT_EQ(seeded.at("skipped"), 6);
  EXPECT_EQ(seeded.at("warnings"), ordered::array());
  EXPECT_EQ(masters(), before);

  // A group insert that fails half-way through the stage leaves nothing.
  exec("CREATE TRIGGER fail_group BEFORE INSERT ON account_groups WHEN NEW.name = 'Late' "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  // Early is inserted before the trigger stops Late, so there is something to roll back. The user
  // gets the general message and not the database's own text.
  EXPECT_EQ(refuse_commit(file_of(group("Early", "Sundry Debtors") + group("Late", "Early") + ledger("One", "Early")),
                          "SKIP"),
            "Something went wrong while accessing your data. Please try again.");
  EXPECT_EQ(masters(), before);
  exec("DROP TRIGGER fail_group");

  const ordered skip = commit(xml, "SKIP");
  const int64_t after_skip = masters();
  // The one skipped master is the seeded Sales.
  EXPECT_EQ(skip.at("skipped"), 1);
  EXPECT_EQ(skip.at("ledgers_created"), 2);
  // Run again, everything is there already.
  const ordered again = commit(xml, "MAP_EXISTING");
  // All seven exist by now, and the unchanged total shows that a repeated import writes no audit
  // rows either.
  EXPECT_EQ(again.at("skipped"), 7);
  EXPECT_EQ(masters(), after_skip);
}

// The statistics are refreshed after the command's transaction commits, so
// they count the masters the import made.
TEST_F(TallyMastersImport, ACommitRefreshesThePlannersStatistics) {
  // The stat text begins with the table's row count, and the cast keeps just that leading number.
  // MAX picks one figure when the table has several rows there, one for each index, and COALESCE
  // gives 0 when it has none.
  const std::string stat = "SELECT COALESCE(MAX(CAST(stat AS INTEGER)), 0) FROM sqlite_stat1 WHERE tbl = 'ledgers'";
  // Sets up the statistics table and a correct starting figure. The check two lines down makes
  // sure the number read really is the row count before the test relies on it.
  exec("ANALYZE");
  const int64_t before = count(stat);
  ASSERT_EQ(before, count("SELECT COUNT(*) FROM ledgers"));
  EXPECT_EQ(commit(file_of(ledger("One", "Sundry Debtors") + ledger("Two", "Sundry Debtors"))).at("ledgers_created"),
            2);
  // The test does not run ANALYZE again, so the rise by two can only come from the commit.
  EXPECT_EQ(count(stat), before + 2);
}

TEST_F(TallyMastersImport, SkipAndMapExistingGiveTheSameBooks) {
  const std::string xml = tally_sample_text("all_masters");
  const ordered skip = commit(xml, "SKIP");
  const std::string first = company_id;
  // Each strategy needs books in the same starting state, so the second run gets a fresh company.
  company_id = app.add_company({.name = "Second", .with_file = true, .owner = owner_id});
  const ordered map = commit(xml, "MAP_EXISTING");
  EXPECT_EQ(skip, map);
  // Names, openings and party types are compared, without ids. The rows are sorted in the inner
  // query because group_concat joins them in the order it receives them.
  const char* rows =
      "SELECT group_concat(name || '|' || opening_balance_paise || '|' || opening_balance_type || '|' || party_type, "
      "';') FROM (SELECT * FROM ledgers ORDER BY name)";
  const std::string second_rows = text(rows).value_or("");
  // The query reads the file of the current company, so the first one must be selected again
  // before its rows can be compared.
  company_id = first;
  EXPECT_EQ(text(rows).value_or(""), second_rows);
}

// ---- access ----

TEST_F(TallyMastersImport, CommitNeedsPartiesAndItemsCreatePreviewOnlyAccess) {
  const std::string xml = file_of(ledger("One", "Sundry Debtors"));
  log_in_new_user("sam", "SALES_USER");
  EXPECT_EQ(refuse_commit(xml, "SKIP"), "You do not have permission to CREATE PARTIES.");
  // The same user may still preview: it writes nothing and asks only for access to the company.
  EXPECT_EQ(preview(xml).at("ledgers").at(0).at("status"), "NEW");
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE name = 'One'"), 0);

  // The two grants are checked separately, since a commit may create parties as well as items. The
  // file here holds only a ledger, yet the grant for items is required too.
  const auto args = company_args({{"xml", xml}, {"strategy", "SKIP"}});
  expect_permission_refusals({{"commit_tally_import", "PARTIES", "CREATE", Scope::Company, args},
                              {"commit_tally_import", "ITEMS", "CREATE", Scope::Company, args}},
                             company_with_file);
}

// ---- the voucher stage's lookups and the merge ----

TEST_F(TallyMastersImport, VoucherNumberExistsMatchesCompanyYearTypeAndNumberOnly) {
  add_voucher("SALES", "S/1", "2024-04-01");
  const auto conn = company_db();
  struct Case {
    std::string company, year, type, number;
    bool found;
  };
  // The first row matches the stored voucher and each other row changes just one of the four keys,
  // so a condition dropped from the query would show as a wrong "found".
  for (const Case& c : std::vector<Case>{{company_id, "fy", "SALES", "S/1", true},
                                         {company_id, "fy2", "SALES", "S/1", false},
                                         {company_id, "fy", "PURCHASE", "S/1", false},
                                         {company_id, "fy", "SALES", "S/2", false},
                                         {"other", "fy", "SALES", "S/1", false}}) {
    const auto r = voucher_number_exists(conn, c.company, c.year, c.type, c.number);
    ASSERT_TRUE(r.has_value()) << r.error().debug();
    EXPECT_EQ(*r, c.found) << c.year << " " << c.type << " " << c.number;
  }
}

TEST_F(TallyMastersImport, SystemGodownAndNameIdRows) {
  const auto conn = company_db();
  const auto godown = system_godown_id(conn, company_id);
  ASSERT_TRUE(godown.has_value());
  EXPECT_EQ(*godown, text("SELECT id FROM godowns WHERE is_system = 1"));
  // A company without such a godown is a normal answer: the call succeeds with an empty value.
  // That is kept apart from a query that failed, which is tested at the end.
  const auto none = system_godown_id(conn, "another company");
  ASSERT_TRUE(none.has_value()) << none.error().debug();
  EXPECT_EQ(*none, std::nullopt);

  // The row reader takes the name from the first column and the id from the second, so the order
  // of the SELECT list matters.
  auto stmt = conn.prepare("SELECT name, id FROM godowns WHERE company_id = ?1");
  ASSERT_TRUE(stmt.has_value());
  ASSERT_TRUE(stmt->bind(std::array<db::Value, 1>{db::Value(company_id)}).has_value());
  // Each call takes one step through the prepared statement. A new company has a single godown, so
  // the first call gives Main Location and the next one the end, an empty value and no error.
  const auto first = next_name_id_row(*stmt);
  ASSERT_TRUE(first.has_value()) << first.error().debug();
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ((*first)->first, "Main Location");
  const auto end = next_name_id_row(*stmt);
  ASSERT_TRUE(end.has_value()) << end.error().debug();
  EXPECT_EQ(*end, std::nullopt);

  // A column that is not text is the Db error, not a row.
  auto numbers = conn.prepare("SELECT NULL, 1");
  ASSERT_TRUE(numbers.has_value());
  // The name is null and the id a number here.
  EXPECT_FALSE(next_name_id_row(*numbers).has_value());

  // A failing query is an error for the caller to judge, never "not found".
  ASSERT_TRUE(conn.execute("ALTER TABLE godowns RENAME TO godowns_gone").has_value());
  // Renaming the table makes the query itself fail. The renames come last because the checks above
  // need the tables.
  EXPECT_FALSE(system_godown_id(conn, company_id).has_value());
  ASSERT_TRUE(conn.execute("ALTER TABLE vouchers RENAME TO vouchers_gone").has_value());
  EXPECT_FALSE(voucher_number_exists(conn, company_id, "fy", "SALES", "1").has_value());
}

TEST(TallyImportSummaries, MergeAddsEveryCountAndAppendsWarnings) {
  TallyImportSummary a, b;
  // Every count has a different value, so a field added to the wrong neighbour gives a wrong sum
  // below.
  a.groups_created = 1, a.units_created = 2, a.ledgers_created = 3, a.items_created = 4, a.godowns_created = 5;
  a.vouchers_created = 6, a.vouchers_skipped = 7, a.vouchers_cancelled_preserved = 8;
  a.vouchers_unsupported_preserved = 9, a.vouchers_failed_explicit = 10, a.vouchers_already_imported = 11;
  a.vouchers_missing_bill_allocations = 12, a.vouchers_missing_bank_allocations = 13, a.skipped = 14;
  a.warnings = {"a1", "a2"};
  // Both sides hold the same counts, so each sum must be twice the value set above, up to 2 × 14 =
  // 28 for skipped. Only the warnings differ, to show which side they came from.
  b = a;
  b.warnings = {"b1"};
  const TallyImportSummary m = merge_tally_import_summaries(a, b);
  EXPECT_EQ(m.groups_created, 2);
  EXPECT_EQ(m.units_created, 4);
  EXPECT_EQ(m.ledgers_created, 6);
  EXPECT_EQ(m.items_created, 8);
  EXPECT_EQ(m.godowns_created, 10);
  EXPECT_EQ(m.vouchers_created, 12);
  EXPECT_EQ(m.vouchers_skipped, 14);
  EXPECT_EQ(m.vouchers_cancelled_preserved, 16);
  EXPECT_EQ(m.vouchers_unsupported_preserved, 18);
  EXPECT_EQ(m.vouchers_failed_explicit, 20);
  EXPECT_EQ(m.vouchers_already_imported, 22);
  EXPECT_EQ(m.vouchers_missing_bill_allocations, 24);
  EXPECT_EQ(m.vouchers_missing_bank_allocations, 26);
  EXPECT_EQ(m.skipped, 28);
  // The first summary's warnings stay in front, so the order of the arguments decides the order
  // the user reads.
  EXPECT_EQ(m.warnings, (std::vector<std::string>{"a1", "a2", "b1"}));
  EXPECT_EQ(merge_tally_import_summaries({}, {}).warnings, std::vector<std::string>{});
}

}  // namespace
}  // namespace korva::testing
