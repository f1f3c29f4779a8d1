// Account groups through the dispatcher: the listing order, creation with its
// refusals in order and its audit row, and the party type a group implies.
#include "commands/masters/account_group.h"

#include <gtest/gtest.h>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Fixture for the create and list commands. Its helpers go through the dispatcher, so decoding,
// permission checks and the stored rows are exercised together. `create` hands back the reply, and
// `refuse` hands back the message text of a call that must fail.
class AccountGroups : public BooksTest {
 protected:
  // A default `parent` is sent as an explicit null `parentId`, which makes the new group a root.
  // Pass a group id to create a child.
  json create(const std::string& name, const std::string& nature, json parent = nullptr) {
    return ok("create_account_group", {{"name", name}, {"nature", nature}, {"parentId", parent}});
  }
  // Sends the same three arguments as `create`, so a refused case differs from an accepted one in
  // its values alone.
  std::string refuse(const std::string& name, const std::string& nature, json parent = nullptr) {
    return err("create_account_group", {{"name", name}, {"nature", nature}, {"parentId", parent}});
  }
  // Joins nature and name with one space and keeps the order of the reply, so one vector
  // comparison checks the grouping by nature and the order inside each nature.
  std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (const auto& g : ok("list_account_groups")) names.push_back(g["nature"].get<std::string>() + " " + g["name"].get<std::string>());
    return names;
  }
};

// Within one nature the parentless groups come first, then the children of whichever root, sorted
// by name. "Fixed Assets" therefore follows "Assets" directly, ahead of "Bank Accounts".
TEST_F(AccountGroups, ListIsByNatureThenRootsThenNameWithChildrenOfAllRootsTogether) {
  // A second ASSET root and its child: the child sorts among the seeded
  // children of "Assets", not under its own root.
  const std::string fixed = create("Fixed Assets", "ASSET")["id"];
  // The lower-case initial shows that the name order ignores ASCII case: by bytes 'm' would sort
  // after 'S', but the row is expected between "Loans & Advances" and "Stock-in-Hand".
  create("machinery", "ASSET", fixed);

  // These 25 entries are the 23 seeded groups plus the two created above. A change to the seed has
  // to be made here and in the count of 23 in `CreatingNeedsPartiesCreate`.
  EXPECT_EQ(listed_names(), (std::vector<std::string>{
                                "ASSET Assets", "ASSET Fixed Assets", "ASSET Bank Accounts", "ASSET Cash-in-Hand",
                                "ASSET Current Assets", "ASSET Loans & Advances", "ASSET machinery",
                                "ASSET Stock-in-Hand", "ASSET Sundry Debtors", "EQUITY Equity",
                                "EQUITY Capital Account", "EQUITY Reserves / Retained Earnings", "EXPENSE Expenses",
                                "EXPENSE Direct Expenses", "EXPENSE Indirect Expenses", "EXPENSE Purchase Accounts",
                                "INCOME Income", "INCOME Direct Incomes", "INCOME Indirect Incomes",
                                "INCOME Sales Accounts", "LIABILITY Liabilities", "LIABILITY Current Liabilities",
                                "LIABILITY Duties & Taxes", "LIABILITY Loans", "LIABILITY Sundry Creditors"}));
}

TEST_F(AccountGroups, SeededGroupsAreSystemAndRootsHaveNoParent) {
  const json groups = ok("list_account_groups");
  // Index 0 relies on the listing order: ASSET sorts before the other natures, and "Assets" is its
  // one seeded root.
  const json& assets = groups[0];
  // Compares parsed objects, so an extra or missing key fails while key order does not matter. The
  // exact text of a group is pinned by the creation test below.
  EXPECT_EQ(assets, (json{{"id", group_id("Assets")}, {"name", "Assets"}, {"nature", "ASSET"}, {"parent_id", nullptr},
                          {"is_system", true}}));
  // Index 2 is "Cash-in-Hand", after "Assets" and "Bank Accounts", so it is a child and must carry
  // the id of its root.
  EXPECT_EQ(groups[2]["parent_id"], group_id("Assets"));
}

TEST_F(AccountGroups, CreateTrimsTheNameUpperCasesTheNatureAndWritesItsAuditRow) {
  // Uses `app.call` instead of `create` because the raw reply body is needed, and so passes the
  // company id by hand.
  Reply reply = app.call("create_account_group",
                         {{"companyId", company_id}, {"name", " Misc "}, {"nature", " expense "}, {"parentId", nullptr}});
  ASSERT_TRUE(reply.ok) << reply.body;
  const std::string id = json::parse(reply.body)["id"];
  // Comparing text rather than parsed JSON fixes the key order, the explicit null parent and
  // `is_system` as a boolean, although the column holds 0.
  EXPECT_EQ(reply.body, R"({"id":")" + id + R"(","name":"Misc","nature":"EXPENSE","parent_id":null,"is_system":false})");
  // The whole audit list must equal this one row, so a second row from the same creation would
  // fail too. The summary quotes the trimmed name.
  EXPECT_EQ(audit_rows(), (std::vector<AuditRow>{{"ACCOUNT_GROUP", id, "CREATED", "Group 'Misc' created", "asha"}}));
  EXPECT_EQ(text("SELECT name || '|' || nature || '|' || is_system FROM account_groups WHERE id = ?1", {id}),
            "Misc|EXPENSE|0");
}

// The nature is trimmed and upper-cased before it is matched. "Assets" becomes "ASSETS", one
// letter more than ASSET, so it is still refused.
TEST_F(AccountGroups, NatureIsTrimmedOfUnicodeSpaceAndUpperCasedTheUnicodeWay) {
  // A no-break space and an em space around it; a dotless i capitalises to I.
  EXPECT_EQ(create("Provisions", "\u00A0l\u0131ability\u2003")["nature"], "LIABILITY");
  // "Assets" is not a nature, nor is a Cyrillic look-alike of ASSET.
  EXPECT_EQ(refuse("Other", "Assets"), "Nature must be one of: ASSET, LIABILITY, INCOME, EXPENSE, EQUITY");
  // The first letter is U+0410, which upper-casing leaves as it is, so the text never equals the
  // ASCII word.
  EXPECT_EQ(refuse("Other", "\u0410SSET"), "Nature must be one of: ASSET, LIABILITY, INCOME, EXPENSE, EQUITY");
}

// The checks run as name, nature, parent, then duplicate. Several cases carry faults for later
// checks as well, so the message shows which check came first: the first case is wrong in name,
// nature and parent and must report the name.
TEST_F(AccountGroups, RefusalsComeInTheirOrderAndWriteNothing) {
  // The existing root that the duplicate cases collide with. It has to be created before the two
  // counts are taken, or the final comparisons would be off by one.
  create("Misc", "EXPENSE");
  const int64_t groups = count("SELECT COUNT(*) FROM account_groups");
  const size_t audits = audit_rows().size();
  struct Case {
    const char* name;
    const char* nature;
    // Held as JSON so that one table can carry null, an empty string and an id. An empty string
    // does not mean "no parent": it is looked up like an id and refused.
    json parent;
    const char* message;
  } cases[] = {
      {"   ", "Assets", "no-such-group", "Group name is required"},
      {"\u2003", "EXPENSE", nullptr, "Group name is required"},
      {"Other", "Assets", "no-such-group", "Nature must be one of: ASSET, LIABILITY, INCOME, EXPENSE, EQUITY"},
      {"misc", "expense", "no-such-group", "Parent group does not exist"},
      {"Other", "EXPENSE", "", "Parent group does not exist"},
      {" misc ", "EXPENSE", nullptr, "A group named 'misc' already exists at this level"},
  };
  // The duplicate message quotes the new name after trimming, so " misc " is reported as 'misc'
  // and not as the stored 'Misc'.
  for (const auto& c : cases) EXPECT_EQ(refuse(c.name, c.nature, c.parent), c.message) << c.name << "/" << c.nature;
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_groups"), groups);
  EXPECT_EQ(audit_rows().size(), audits);
}

// Uniqueness is judged per parent and ignores ASCII case, with the roots forming one level of
// their own. "Misc" and "misc" can live under two different parents, while "MISC" beside "misc" is
// refused.
TEST_F(AccountGroups, NamesNeedOnlyBeUniqueAmongSiblings) {
  create("Misc", "EXPENSE", group_id("Indirect Expenses"));
  create("misc", "EXPENSE", group_id("Direct Expenses"));
  EXPECT_EQ(refuse("MISC", "EXPENSE", group_id("Direct Expenses")),
            "A group named 'MISC' already exists at this level");
  // A root may share a child's name, and a child's nature need not be its parent's.
  create("Misc", "EXPENSE");
  // The parent here is an ASSET group, and the child keeps the nature it was sent with.
  EXPECT_EQ(create("Office Expenses", "EXPENSE", group_id("Current Assets"))["nature"], "EXPENSE");
  // NOCASE folds ASCII only: a different non-ASCII case is another name.
  create("\u00C9tude", "EXPENSE");
  // Passes because the two names differ in a non-ASCII letter, U+00C9 against U+00E9. With Unicode
  // case folding this would be refused as a duplicate root.
  create("\u00E9tude", "EXPENSE");
}

// Makes the second of the two writes fail, to show that the first one is undone with it.
TEST_F(AccountGroups, GroupAndAuditRowAreWrittenTogether) {
  // Creation used to keep the group when its audit row failed.
  app.refuse_audit_rows(company_id);
  // The caller gets this general text rather than the database's own error message.
  EXPECT_EQ(refuse("Misc", "EXPENSE"), "Something went wrong while accessing your data. Please try again.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_groups WHERE name = 'Misc'"), 0);
}

// A missing key and a wrongly typed one give different wording, but both name the argument and the
// command before the reason.
TEST_F(AccountGroups, ArgumentsAreDecodedBeforeAnythingRuns) {
  EXPECT_EQ(app.err("create_account_group", {{"companyId", company_id}, {"name", "X"}}),
            "invalid args `nature` for command `create_account_group`: command create_account_group missing required "
            "key nature");
  // An integer parent is a decoding error, unlike an unknown string, which reaches the command and
  // is refused there as a missing parent.
  EXPECT_EQ(err("create_account_group", {{"name", "X"}, {"nature", "ASSET"}, {"parentId", 5}}),
            "invalid args `parentId` for command `create_account_group`: invalid type: integer `5`, expected a string");
}

// Creation is tied to the CREATE right on PARTIES, checked for the given company. The callback
// builds the arguments from whichever company id the helper supplies.
TEST_F(AccountGroups, CreatingNeedsPartiesCreate) {
  expect_permission_refusals(
      {{"create_account_group", "PARTIES", "CREATE", Scope::Company,
        [](const std::string& company) {
          return json{{"companyId", company}, {"name", "Misc"}, {"nature", "EXPENSE"}};
        }}},
      company_with_file);
  // Listing needs only access to the company.
  log_in_new_user("vera", "VIEWER");
  // A viewer still sees the full seeded list of 23 groups. Nothing has been created in this test's
  // own company.
  EXPECT_EQ(ok("list_account_groups").size(), 23u);
  EXPECT_EQ(refuse("Misc", "EXPENSE"), "You do not have permission to CREATE PARTIES.");
}

// ---- party_type_for_group ----

class PartyTypeForGroup : public BooksTest {
 protected:
  // Inserts with SQL instead of the create command, so names with outer spaces are stored
  // untouched. The nature is ASSET throughout, even below "Sundry Creditors", which shows that
  // `party_type_for_group` goes by names and not by nature.
  std::string add_group(const std::string& name, const std::optional<std::string>& parent) {
    std::string id = new_uuid_v4();
    exec("INSERT INTO account_groups (id, company_id, name, nature, parent_id, is_system, created_at)"
         " VALUES (?1, ?2, ?3, 'ASSET', ?4, 0, ?5)",
         {id, company_id, name, parent, now_rfc3339()});
    return id;
  }
  // A chain of `below` groups under `top`; returns the deepest.
  std::string chain_under(std::string top, int below) {
    // Each round makes the new group the parent of the next one. Part of the parent's id goes into
    // the name, so groups of different chains do not share names.
    for (int i = 0; i < below; ++i) top = add_group("Level " + std::to_string(i) + " " + top.substr(0, 8), top);
    return top;
  }
  // Calls the function directly on a company connection, since this lookup is tested without a
  // command.
  std::string party_type(const std::string& group) {
    auto conn = company_db();
    return party_type_for_group(conn, group);
  }
};

// The walk starts at the group itself and climbs by parent, stopping at the first sundry name.
// Names match after trimming and without regard to case, but inner spaces count: "SUNDRY DEBTORS "
// matches and "Sundry  Debtors" does not.
TEST_F(PartyTypeForGroup, NearestSundryGroupDecidesWithinSixteenGroups) {
  const std::string debtors = group_id("Sundry Debtors");
  const std::string creditors = group_id("Sundry Creditors");
  const std::string shouting = add_group("SUNDRY DEBTORS ", std::nullopt);
  const std::string spaced = add_group("Sundry  Debtors", std::nullopt);
  // Its own name decides before its parent is looked at, so the answer is CUSTOMER although the
  // group above would give SUPPLIER.
  const std::string debtors_under_creditors = add_group("Sundry Debtors", creditors);
  // A root, so what the two long chains find depends on reaching this one group.
  const std::string top = add_group("Sundry Debtors", std::nullopt);
  // Sixteen groups reach 15 ancestors; the 17th group is beyond the walk.
  const std::string fifteen_below = chain_under(top, 15);
  // One group deeper than `fifteen_below`. From here the sundry root is the 17th group counting
  // the start, so the answer turns from CUSTOMER to NONE.
  const std::string sixteen_below = add_group("Level 15", fifteen_below);

  struct Case {
    std::string group;
    const char* expected;
  } cases[] = {
      {debtors, "CUSTOMER"},
      {creditors, "SUPPLIER"},
      {shouting, "CUSTOMER"},
      {spaced, "NONE"},
      {chain_under(creditors, 3), "SUPPLIER"},
      {debtors_under_creditors, "CUSTOMER"},
      {group_id("Bank Accounts"), "NONE"},
      {"no-such-group", "NONE"},
      {fifteen_below, "CUSTOMER"},
      {sixteen_below, "NONE"},
  };
  for (const auto& c : cases) EXPECT_EQ(party_type(c.group), c.expected) << c.group;
}

// Neither name in the loop is a sundry one, so the walk can end only through its own limit.
// Without one this test would hang instead of failing.
TEST_F(PartyTypeForGroup, ACycleOfParentsEndsTheWalk) {
  const std::string a = add_group("Loop A", std::nullopt);
  const std::string b = add_group("Loop B", a);
  // The loop needs two steps: B can point at A only once A exists, and A is then turned to point
  // back at B.
  exec("UPDATE account_groups SET parent_id = ?1 WHERE id = ?2", {b, a});
  EXPECT_EQ(party_type(a), "NONE");
}

}  // namespace
}  // namespace korva::testing
