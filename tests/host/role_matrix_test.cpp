// The role matrix: every manifest command called through the bridge of a
// real korva, logged out and as each built-in role (once as the user's global
// role, once as the role in the company), against the access rule of its row
// in role_matrix_rows.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dispatch/command_manifest.h"
#include "host/korva_process.h"
#include "host/role_matrix_rows.h"

namespace korva::testing {
namespace {

using nlohmann::json;
using namespace role_matrix;

// The refusal texts are matched whole, full stop included, by `refused_as`, so a change of wording
// in the host fails this test. `kPermissionPrefix` is only the start of a text: `permission_text`
// completes it for an exact match, and `permission_refusal` looks for the prefix alone.
constexpr std::string_view kAuthRequired = "Authentication required.";
constexpr std::string_view kStandIn = "This feature is not available yet.";
constexpr std::string_view kPermissionPrefix = "You do not have permission to ";
constexpr const char* kPassword = "Role#Pass12345";

// Ledger and voucher files whose one row fails its checks after the grant
// is checked, so nothing is imported.
constexpr const char* kLedgerCsv =
    R"(name,group,opening balance,dr/cr,gstin,pan,address,state,phone,email\nMatrix Party,No Such Group,0,DEBIT,,,,,,\n)";
// The `\n` in these raw strings is a backslash and an n, not a line break. The CSV is pasted into
// the JSON text of a row's arguments, where the pair is a valid escape that the JSON parser turns
// into the line break. A real line break there would make the arguments invalid JSON.
constexpr const char* kVoucherCsv =
    R"(voucher_type,voucher_number,date,party,reference,place_of_supply,item,qty,rate,discount,ledger,debit,credit,narration\n)"
    R"(SALES,MX-1,2025-06-10,Nobody,MX-1,Maharashtra,Nothing,1,1.00,0,,,,x\n)";
// A Tally masters file with no masters in it.
constexpr const char* kTally =
    "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC>"
    "<REPORTNAME>All Masters</REPORTNAME></REQUESTDESC><REQUESTDATA></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
// A 1x1 PNG.
constexpr const char* kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgAAAAAgABVKJPXQAAAABJRU5ErkJggg==";

// The parameters come as module, action but the sentence names the action first: module `ledgers`
// with action `create` would give "You do not have permission to create ledgers."
std::string permission_text(std::string_view module, std::string_view action) {
  return std::string(kPermissionPrefix) + std::string(action) + " " + std::string(module) + ".";
}

// What one call answered: status (0 for a dropped connection) and the body
// as JSON (the error text as a string).
struct Answer {
  int status = 0;
  // Stays null for a dropped connection, and is a discarded value when the reply is not JSON.
  // Neither is a string, so neither can pass for a refusal.
  json body;
  // The answer as a failure message shows it: a result only by its start.
  std::string text() const {
    const std::string t = body.is_string() ? body.get<std::string>() : body.dump();
    // Cuts at 160 bytes, so a longer body is shown as 163 characters with the dots and may end
    // inside a multi-byte character.
    return t.size() > 160 ? t.substr(0, 160) + "..." : t;
  }
  // All three conditions are needed: a command that succeeds with the same string as its result
  // has status 200 and does not count as refused.
  bool refused_as(std::string_view t) const { return status == 400 && body.is_string() && body == t; }
  // Leaves the status out on purpose of its callers' checks: they want this text absent from the
  // answer whatever the status is.
  bool permission_refusal() const { return body.is_string() && body.get<std::string>().starts_with(kPermissionPrefix); }
};

// A user's global role and the role the user holds in the companies.
struct Holding {
  std::string global, company;
};

// Each built-in role held as the global role with a read-only role in the
// companies, and as the company role under a read-only global role: a command
// that checks the other of the two roles than its row says is caught.
std::vector<Holding> holdings() {
  // VIEWER under VIEWER would come out of both halves of the loop, so the second half skips it.
  // Each pair is therefore unique, which `make_books` needs because it derives the e-mail address
  // and the `login_of` key from the pair.
  std::vector<Holding> all;
  for (auto role : kRoles) {
    all.push_back({std::string(role), "VIEWER"});
    if (role != "VIEWER") all.push_back({"VIEWER", std::string(role)});
  }
  return all;
}

// Members are destroyed in reverse order: the client goes before the korva process it talks to,
// and the directory that holds the process's data goes last.
class RoleMatrix : public ::testing::Test {
 protected:
  TempDir dir;
  KorvaProcess korva;
  std::unique_ptr<httplib::Client> client;
  int connections = 0;
  std::map<std::string, std::string> fill;      // placeholder -> text
  std::map<std::string, std::string> login_of;  // "global/company" -> login

  void SetUp() override {
    // A fatal failure here keeps the test body from running, and the process's own stderr is
    // printed to show why it did not start.
    ASSERT_TRUE(korva.start(dir / "data", dir.path())) << read_text(korva.stderr_file);
    client = std::make_unique<httplib::Client>(korva.kept_alive_client(connections));
    client->set_read_timeout(60, 0);
  }

  Answer call(std::string_view name, const std::string& body) {
    auto [status, text] = korva.call_on(*client, std::string(name), body);
    Answer a{status, json()};
    // Parsing with exceptions off turns a malformed reply into a discarded value, so the caller's
    // checks report it with the command's name instead of the test ending in a parse exception.
    if (status != 0) a.body = json::parse(text, nullptr, false);
    return a;
  }

  // For calls that must succeed. The check is not fatal and the body is returned anyway, so after
  // a failure a caller that reads `["id"]` from an error string gets a JSON type exception, which
  // also fails the test.
  json ok(std::string_view name, const json& args = json::object()) {
    auto a = call(name, args.dump());
    EXPECT_EQ(a.status, 200) << name << ": " << a.text();
    return a.body;
  }

  // The next open or save dialog answers "cancel", as a user closing it would.
  void cancel_next_dialog(std::string_view kind) {
    auto res = client->Post("/__korva/test/dialog", korva.headers(),
                            json{{"dialog", kind}, {"answer", "cancel"}}.dump(), "application/json");
    // A fatal assertion leaves only this helper, so `call_row` still goes on to send the command
    // after a failure here.
    ASSERT_TRUE(res && res->status == 200);
  }

  // A company with small books, a second company, and the users of
  // holdings(), each a member of both companies.
  void make_books() {
    // No login follows, so the calls below rely on the session this command leaves behind. The
    // owner made here is not one of the users in `login_of`.
    ok("bootstrap_owner", {{"fullName", "Asha Owner"},
                           {"email", "owner@example.com"},
                           {"phone", "9876500000"},
                           {"password", kPassword},
                           {"designation", nullptr}});
    const std::string c =
        ok("create_company",
           {{"input", {{"name", "Small Books"}, {"fy_start_year", 2025}, {"state", "Maharashtra"}}}})["id"];
    const std::string c2 = ok("create_company", {{"input", {{"name", "Second Books"}, {"fy_start_year", 2025}}}})["id"];
    // Numbers the phones so that no two users share one: the first user gets 9876510001, the
    // second 9876510002, and the owner's 9876500000 is never reached.
    int n = 0;
    for (const Holding& h : holdings()) {
      std::string email = h.global + "." + h.company + "@example.com";
      std::ranges::transform(email, email.begin(), ::tolower);
      const json user = ok("create_user", {{"fullName", h.global + " " + h.company},
                                           {"email", email},
                                           {"phone", "98765" + std::to_string(10000 + ++n)},
                                           {"role", h.global},
                                           {"password", kPassword},
                                           {"designation", nullptr}});
      for (const auto& company : {c, c2})
        ok("grant_company_access", {{"companyId", company}, {"userId", user["id"]}, {"roleId", h.company}});
      login_of[h.global + "/" + h.company] = email;
    }
    const std::string fy = ok("list_financial_years", {{"companyId", c}})[0]["id"];
    std::map<std::string, std::string> group, ledger;
    // Groups and ledgers are looked up by name because their ids are made by the host.
    // `operator[]` on these maps yields an empty id for a name that is missing, so a renamed
    // built-in group shows up as a failing `create_ledger` below.
    for (const auto& g : ok("list_account_groups", {{"companyId", c}})) group[g["name"]] = g["id"];
    const std::string customer =
        ok("create_ledger",
           {{"companyId", c},
            {"input",
             {{"name", "Shree Traders"}, {"group_id", group["Sundry Debtors"]}, {"party_type", "CUSTOMER"}}}})["id"];
    const std::string supplier =
        ok("create_ledger",
           {{"companyId", c},
            {"input",
             {{"name", "Mehta Supplies"}, {"group_id", group["Sundry Creditors"]}, {"party_type", "SUPPLIER"}}}})["id"];
    // Read after the two parties are created, but needed for "Cash", which this function does not
    // create and the receipt below debits.
    for (const auto& l : ok("list_ledgers", {{"companyId", c}, {"filter", json::object()}}))
      ledger[l["name"]] = l["id"];
    const std::string unit = ok("list_units_of_measure", {{"companyId", c}})[0]["id"];
    const std::string item = ok("create_item", {{"companyId", c},
                                                {"input",
                                                 {{"name", "Steel Rods"},
                                                  {"hsn_sac", "7214"},
                                                  {"unit_id", unit},
                                                  {"gst_rate_type", "TAXABLE"},
                                                  {"gst_rate_basis_points", 1800},
                                                  {"item_type", "GOODS"}}}})["id"];
    // Comes before the sales so that there is stock to sell: 10000 scaled units come in and the
    // two invoices take 1000 each, which leaves 8000. The doubled braces around the line make
    // `lines` an array holding one object.
    ok("create_purchase_invoice",
       {{"companyId", c},
        {"voucherNumberOverride", nullptr},
        {"input",
         {{"financial_year_id", fy},
          {"voucher_date", "2025-06-01"},
          {"supplier_ledger_id", supplier},
          {"place_of_supply", "Maharashtra"},
          {"supplier_invoice_number", "M-1"},
          {"supplier_invoice_date", "2025-06-01"},
          {"status", "POSTED"},
          {"lines", {{{"item_id", item}, {"quantity_scaled", 10000}, {"rate_paise", 50000}}}}}}});
    // Every call posts another invoice with the same contents. The explicit `get` makes the lambda
    // return a string; without it the deduced type would be json.
    auto invoice = [&] {
      return ok("create_sales_invoice",
                {{"companyId", c},
                 {"voucherNumberOverride", nullptr},
                 {"input",
                  {{"financial_year_id", fy},
                   {"voucher_date", "2025-06-10"},
                   {"customer_ledger_id", customer},
                   {"place_of_supply", "Maharashtra"},
                   {"status", "POSTED"},
                   {"lines", {{{"item_id", item}, {"quantity_scaled", 1000}, {"rate_paise", 100000}}}}}}})["id"]
          .get<std::string>();
    };
    // Two separate vouchers, so a row can name `{V2}` without touching the one that `{V}` stands
    // for.
    const std::string v = invoice(), v2 = invoice();
    // The two entries balance, as double entry requires: 1000 paise debited to Cash and 1000
    // credited to the customer.
    const json receipt =
        ok("create_simple_voucher", {{"companyId", c},
                                     {"input",
                                      {{"voucher_type", "RECEIPT"},
                                       {"financial_year_id", fy},
                                       {"voucher_date", "2025-06-11"},
                                       {"status", "POSTED"},
                                       {"entries",
                                        {{{"ledger_id", ledger["Cash"]}, {"debit_paise", 1000}, {"credit_paise", 0}},
                                         {{"ledger_id", customer}, {"debit_paise", 0}, {"credit_paise", 1000}}}}}}});
    // Found by ledger name, so the order of the entries in the reply does not matter.
    std::string cash_entry;
    for (const auto& e : receipt["entries"])
      if (e["ledger_name"] == "Cash") cash_entry = e["id"];
    const std::string note =
        ok("create_credit_note",
           {{"companyId", c},
            {"input",
             {{"financial_year_id", fy},
              {"voucher_date", "2025-06-12"},
              {"customer_ledger_id", customer},
              {"place_of_supply", "Maharashtra"},
              {"status", "POSTED"},
              {"lines", {{{"item_id", item}, {"quantity_scaled", 1000}, {"rate_paise", 1000}}}}}}})["id"];
    // The period takes in all the vouchers above, which are dated from 1 to 12 June 2025.
    const std::string working = ok("prepare_tax_work", {{"companyId", c},
                                                        {"input",
                                                         {{"tax_type", "GST"},
                                                          {"return_form", "GSTR-3B"},
                                                          {"financial_year", "2025-26"},
                                                          {"form_version", "WORKING-1"},
                                                          {"source_from", "2025-06-01"},
                                                          {"source_to", "2025-06-30"}}}})["id"];
    // The closing brace is part of each key, so `{C}` does not match inside `{C2}` or `{CN}`.
    // `{X}` is a well-formed id that belongs to nothing created here.
    fill = {{"{C}", c},
            {"{C2}", c2},
            {"{FY}", fy},
            {"{G}", group["Sundry Debtors"]},
            {"{L}", customer},
            {"{S}", supplier},
            {"{U}", unit},
            {"{I}", item},
            {"{V}", v},
            {"{V2}", v2},
            {"{RV}", receipt["id"]},
            {"{RE}", cash_entry},
            {"{CN}", note},
            {"{TW}", working},
            {"{X}", "00000000-0000-4000-8000-000000000000"},
            {"{TALLY}", kTally},
            {"{LCSV}", kLedgerCsv},
            {"{VCSV}", kVoucherCsv},
            {"{PNG}", kPng}};
  }

  // Values go in as raw text with no escaping, so each must already be fit to stand inside a JSON
  // string. The search resumes behind the inserted value: a 36-character id put in at position 10
  // continues the search at 46. Values already inserted are still scanned for the keys that come
  // later, so no value may contain a placeholder.
  std::string arguments(const Row& row) const {
    std::string text(row.args);
    for (const auto& [key, value] : fill)
      for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
  }

  // The manifest in calling order: `logout` and `lock_session` last, so the
  // rest runs under the role being checked.
  static std::vector<const Row*> calling_order() {
    std::vector<const Row*> rows, last;
    for (const auto& spec : command_manifest()) {
      const auto* row = std::ranges::find(kRows, spec.name, &Row::command);
      // A command without a row is passed over here because `EveryManifestCommandHasOneRow`
      // reports it.
      if (row == std::end(kRows)) continue;
      (spec.name == "logout" || spec.name == "lock_session" ? last : rows).push_back(row);
    }
    // Sorts on a bool, and false comes before true, so `lock_session` runs first and `logout`
    // closes the pass.
    std::ranges::sort(last, {}, [](const Row* r) { return r->command == "logout"; });
    rows.insert(rows.end(), last.begin(), last.end());
    return rows;
  }

  Answer call_row(const Row& row) {
    if (row.command == "open_text_file_as") cancel_next_dialog("open");
    if (row.command == "save_file_as") cancel_next_dialog("save");
    return call(row.command, arguments(row));
  }

  // Every manifest command, logged out.
  void check_logged_out() {
    for (const Row* row : calling_order()) {
      const Answer a = call_row(*row);
      const std::string where = std::string(row->command) + " logged out";
      // Ends the pass at the first answer that is neither 200 nor 400, such as the 0 of a dropped
      // connection, since the calls after it would tell little about the rules.
      ASSERT_TRUE(a.status == 200 || a.status == 400) << where << ": " << a.status << " " << a.text();
      EXPECT_FALSE(a.refused_as(kStandIn)) << where;
      EXPECT_FALSE(a.permission_refusal()) << where << ": " << a.text();
      // An open command may still fail on its arguments; it only must not ask for a session. Every
      // other gate must refuse with one exact text, the row's own `logged_out` if it has one and
      // the general text if not.
      if (row->gate == Gate::Open) {
        EXPECT_FALSE(a.refused_as(kAuthRequired)) << where;
      } else {
        const std::string_view expected = row->logged_out.empty() ? kAuthRequired : row->logged_out;
        EXPECT_TRUE(a.refused_as(expected))
            << where << ": want \"" << expected << "\", got " << a.status << " " << a.text();
      }
    }
  }

  // Logged out again, every company command naming a company that does not
  // exist: the company gate answers for the company, or the session is asked
  // for first; nothing else is looked up for a caller without a session.
  void check_logged_out_unknown_company() {
    const std::string known = fill.at("{C}");
    const std::string unknown = "00000000-0000-4000-8000-0000000000cc";
    fill["{C}"] = unknown;
    for (const Row* row : calling_order()) {
      const bool company_gate = row->gate == Gate::Company || row->gate == Gate::FromRow || row->gate == Gate::InCompany;
      // Looks at the row's text before placeholders are filled in, so the spelling counts: a row
      // written with a space after the colon would be skipped without notice.
      if (!company_gate || row->args.find(R"("companyId":"{C}")") == std::string_view::npos) continue;
      const Answer a = call_row(*row);
      // Two commands look their own rows up first: the full Tally import its
      // company, the year-end summary its year.
      static const std::map<std::string_view, std::string_view> kLookedUpFirst = {
          {"import_full_tally_company_into_current_company", "The selected company could not be found."},
          {"get_year_end_summary", "Financial year not found"}};
      const auto first = kLookedUpFirst.find(row->command);
      // The exception holds only for the listed command together with its own text; that text from
      // another command still fails.
      const bool own_text = first != kLookedUpFirst.end() && a.refused_as(first->second);
      EXPECT_TRUE(a.refused_as("Company " + unknown + " not found") || a.refused_as(kAuthRequired) || own_text)
          << row->command << " logged out, unknown company: " << a.status << " " << a.text();
    }
    // The passes for the holdings use the same map, so the real company has to be put back.
    // Nothing above returns early and skips this.
    fill["{C}"] = known;
  }

  // Every manifest command as the user of `holding`.
  void check_holding(const Holding& holding) {
    const Grants global = builtin_grants(holding.global), in_company = builtin_grants(holding.company);
    // Looks at the global role alone: a user held as VIEWER/OWNER must still be refused by an
    // owner-or-admin command.
    const bool owner_or_admin = holding.global == "OWNER" || holding.global == "ADMIN";
    for (const Row* row : calling_order()) {
      const Answer a = call_row(*row);
      const std::string where = std::string(row->command) + " as " + holding.global + "/" + holding.company;
      ASSERT_TRUE(a.status == 200 || a.status == 400) << where << ": " << a.status << " " << a.text();
      EXPECT_FALSE(a.refused_as(kStandIn)) << where;
      EXPECT_FALSE(a.refused_as(kAuthRequired)) << where;
      // A row without a module needs no grant, so it counts as held. Otherwise only a
      // `Gate::Global` row is looked up in the global role, and every other gate in the company
      // role: as ADMIN/VIEWER, a company row is judged by VIEWER's grants.
      bool held = true;
      if (!row->module.empty()) {
        const Grant needed{std::string(row->module), std::string(row->action)};
        held = (row->gate == Gate::Global ? global : in_company).contains(needed);
      }
      if (!held) {
        const std::string expected = permission_text(row->module, row->action);
        EXPECT_TRUE(a.refused_as(expected))
            << where << ": want \"" << expected << "\", got " << a.status << " " << a.text();
        // The checks below are for callers who hold the grant and would contradict the refusal
        // just expected.
        continue;
      }
      // Success is not required, because all passes share the same books and a command may fail
      // over what an earlier pass changed. Only a refusal for want of permission is wrong here.
      EXPECT_FALSE(a.permission_refusal()) << where << ": " << a.text();
      if (row->gate == Gate::OwnerOrAdmin && !owner_or_admin) {
        // Without a text in the row any 400 will do. The unbraced `if` and `else` work because the
        // gtest macros are built to sit in such branches.
        if (row->refusal.empty())
          EXPECT_EQ(a.status, 400) << where << ": " << a.text();
        else
          EXPECT_TRUE(a.refused_as(row->refusal))
              << where << ": want \"" << row->refusal << "\", got " << a.status << " " << a.text();
      }
    }
  }
};

// The two loops together make manifest and table match one to one: the first finds commands with
// no row or several, the second finds rows whose command is not in the manifest.
TEST(RoleMatrixRows, EveryManifestCommandHasOneRow) {
  for (const auto& spec : command_manifest())
    EXPECT_EQ(std::ranges::count(kRows, spec.name, &Row::command), 1) << spec.name;
  for (const auto& row : kRows) EXPECT_NE(find_command_spec(row.command), nullptr) << row.command;
}

TEST_F(RoleMatrix, EveryCommandAnswersEachRoleAsItsRowSays) {
  // Has to run first, since it fills the placeholders and creates the logins, and its owner
  // session is still needed to read the role permissions below.
  make_books();
  // The table's grants are the built-in roles' own.
  for (auto role : kRoles) {
    Grants seeded;
    for (const auto& g : ok("get_role_permissions", {{"roleId", role}}))
      seeded.emplace(g["module"].get<std::string>(), g["action"].get<std::string>());
    // `check_holding` takes its expectations from `builtin_grants`, so they are first compared
    // with what the running host reports for each role.
    EXPECT_EQ(seeded, builtin_grants(role)) << role;
  }
  // Both passes that follow expect a caller without a session.
  ok("logout");
  check_logged_out();
  check_logged_out_unknown_company();
  for (const Holding& h : holdings()) {
    SCOPED_TRACE(h.global + "/" + h.company);
    // The key is present because `make_books` walked the same `holdings()`.
    ok("login", {{"identifier", login_of[h.global + "/" + h.company]}, {"password", kPassword}});
    check_holding(h);
    // `logout` was the last row called, so this shows that it took effect and that the next login
    // starts without a session.
    EXPECT_EQ(ok("get_session_info")["logged_in"], false) << "the pass ends logged out";
  }
}

}  // namespace
}  // namespace korva::testing
