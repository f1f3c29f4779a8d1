/*
 * Fills a master or company database with its standing rows, taken from the constant tables in the
 * first half. Small existence tests follow the tables. The seeds use them to decide whether to
 * write, and company_seeds_pending asks the same tests without writing, so the two have to agree.
 * run_company_seeds calls the company seeds in a fixed order, because later ones look up groups by
 * name that seed_default_chart creates. The only state carried between seeds is what is in the
 * database. Any failing read or write returns at once and leaves the undoing to the caller's
 * transaction.
 */
#include "db/seeds.h"

#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/permission_catalogue.h"

namespace korva::db {

namespace {

using Names = std::span<const std::string_view>;

// ---- the permission catalogue and the built-in roles ----

constexpr std::string_view kModules[] = {
    "DASHBOARD",         "PARTIES",       "ITEMS",         "SALES",           "PURCHASE",
    "CREDIT_NOTE",       "DEBIT_NOTE",    "RECEIPT",       "PAYMENT",         "CONTRA",
    "JOURNAL",           "INVENTORY",     "PARTY_LEDGER",  "DAY_BOOK",        "SALES_REGISTER",
    "PURCHASE_REGISTER", "TRIAL_BALANCE", "PROFIT_LOSS",   "BALANCE_SHEET",   "RECEIVABLES",
    "PAYABLES",          "GST_REPORTS",   "GSTR1",         "GSTR3B",          "HSN",
    "TALLY_EXPORT",      "CA_EXPORT",     "PRINT_PDF",     "COMPANY_SETTINGS", "USER_MANAGEMENT",
    "ROLE_MANAGEMENT",   "DEVICE_MANAGEMENT", "BACKUP_RESTORE", "EINVOICE",    "EWAYBILL",
    "COMPLIANCE_SETTINGS", "NOTIFICATIONS", "NOTIFICATION_SETTINGS", "GST_RETURN", "GST_FILE",
    "INCOME_TAX",        "INCOME_TAX_FILE", "TDS_TCS",     "TDS_TCS_FILE",    "TAX_SETTINGS",
};
// Changing the list stops the build until this count is changed too. OWNER and ADMIN take the
// whole list, so each added module gives both of them ten more grants at the next seeding.
static_assert(std::size(kModules) == 45);

// An action added here also widens every block that names kActions: all of OWNER and ADMIN, and
// the accountant's masters and vouchers.
constexpr std::string_view kActions[] = {"VIEW",    "CREATE", "EDIT",   "POST",    "CANCEL",
                                         "ARCHIVE", "PRINT",  "EXPORT", "APPROVE", "FILE"};

// Module groups of the role table.
constexpr std::string_view kDashboard[] = {"DASHBOARD"};
constexpr std::string_view kMasters[] = {"PARTIES", "ITEMS"};
constexpr std::string_view kVoucherModules[] = {"SALES",   "PURCHASE", "CREDIT_NOTE", "DEBIT_NOTE",
                                                "RECEIPT", "PAYMENT",  "CONTRA",      "JOURNAL"};
constexpr std::string_view kReportModules[] = {"PARTY_LEDGER",  "DAY_BOOK",    "SALES_REGISTER", "PURCHASE_REGISTER",
                                               "TRIAL_BALANCE", "PROFIT_LOSS", "BALANCE_SHEET",  "RECEIVABLES",
                                               "PAYABLES",      "INVENTORY",   "PRINT_PDF"};
// EINVOICE and EWAYBILL are also groups of their own below, so that the accountant can be given
// CREATE and CANCEL on these two without getting them on the other six.
constexpr std::string_view kGstModules[] = {"GST_REPORTS",  "GSTR1",     "GSTR3B",   "HSN",
                                            "TALLY_EXPORT", "CA_EXPORT", "EINVOICE", "EWAYBILL"};
constexpr std::string_view kEinvoice[] = {"EINVOICE"};
constexpr std::string_view kEwaybill[] = {"EWAYBILL"};
constexpr std::string_view kNotifications[] = {"NOTIFICATIONS"};
constexpr std::string_view kTaxWork[] = {"GST_RETURN", "INCOME_TAX", "TDS_TCS"};
constexpr std::string_view kTaxSettings[] = {"TAX_SETTINGS"};
constexpr std::string_view kSales[] = {"SALES"};
constexpr std::string_view kSalesViews[] = {"SALES_REGISTER", "PARTY_LEDGER", "RECEIVABLES", "PRINT_PDF"};
constexpr std::string_view kPurchaseDocs[] = {"PURCHASE", "DEBIT_NOTE"};
constexpr std::string_view kPurchaseViews[] = {"PURCHASE_REGISTER", "PARTY_LEDGER", "PAYABLES", "PRINT_PDF"};

// Action groups of the role table.
constexpr std::string_view kView[] = {"VIEW"};
constexpr std::string_view kViewPrint[] = {"VIEW", "PRINT"};
constexpr std::string_view kViewPrintExport[] = {"VIEW", "PRINT", "EXPORT"};
constexpr std::string_view kCreateCancel[] = {"CREATE", "CANCEL"};
constexpr std::string_view kViewCreate[] = {"VIEW", "CREATE"};
constexpr std::string_view kViewCreateEditExport[] = {"VIEW", "CREATE", "EDIT", "EXPORT"};
constexpr std::string_view kDocumentEntry[] = {"VIEW", "CREATE", "EDIT", "POST", "PRINT"};

// Both members are spans that own nothing, so they must point at arrays of static storage such as
// the ones above.
struct GrantBlock {
  Names modules;
  Names actions;
};

struct BuiltinRole {
  std::string_view id;
  std::string_view description;
  std::vector<GrantBlock> blocks;  // each grants every action listed on every module listed, in this order
};

// Built once, on the first call, and shared from then on. The blocks multiply out: SALES_USER gets
// 1x1 + 2x2 + 1x5 + 4x2 = 18 grants, OWNER 45x10 = 450, and all six roles together 1,182.
const std::vector<BuiltinRole>& builtin_roles() {
  static const std::vector<BuiltinRole> roles = {
      {"OWNER", "Full system authority", {{kModules, kActions}}},
      {"ADMIN", "Almost full operational access", {{kModules, kActions}}},
      {"ACCOUNTANT",
       "Day-to-day accounting, GST, and reports",
       {{kDashboard, kView},
        {kMasters, kActions},
        {kVoucherModules, kActions},
        {kReportModules, kViewPrintExport},
        {kGstModules, kViewPrintExport},
        {kEinvoice, kCreateCancel},
        {kEwaybill, kCreateCancel},
        {kNotifications, kViewCreate},
        {kTaxWork, kViewCreateEditExport},
        {kTaxSettings, kView}}},
      {"SALES_USER",
       "Sales entry and customer-facing documents",
       {{kDashboard, kView}, {kMasters, kViewPrint}, {kSales, kDocumentEntry}, {kSalesViews, kViewPrint}}},
      {"PURCHASE_USER",
       "Purchase entry and supplier-facing documents",
       {{kDashboard, kView}, {kMasters, kViewPrint}, {kPurchaseDocs, kDocumentEntry}, {kPurchaseViews, kViewPrint}}},
      {"VIEWER",
       "Read-only access to permitted records and reports",
       {{kDashboard, kView},
        {kMasters, kViewPrint},
        {kVoucherModules, kViewPrint},
        {kReportModules, kViewPrint},
        {kGstModules, kViewPrint},
        {kNotifications, kView},
        {kTaxWork, kView},
        {kTaxSettings, kView}}},
  };
  return roles;
}

// ---- the default company rows ----

struct PrimaryGroup {
  std::string_view name;
  // Written on the primary group and on each of its children alike, so a query by nature finds
  // both levels.
  std::string_view nature;
  Names children;
};

constexpr std::string_view kAssetGroups[] = {"Current Assets", "Bank Accounts",  "Cash-in-Hand",
                                             "Sundry Debtors", "Stock-in-Hand", "Loans & Advances"};
// "Duties & Taxes" is spelled out again in kChartLedgers and in duties_and_taxes_group; a
// different spelling here would leave the tax ledgers without a group.
constexpr std::string_view kLiabilityGroups[] = {"Current Liabilities", "Sundry Creditors", "Duties & Taxes", "Loans"};
constexpr std::string_view kIncomeGroups[] = {"Sales Accounts", "Direct Incomes", "Indirect Incomes"};
// ensure_round_off_ledger looks for "Indirect Expenses" by name, and kOpeningStockGroup prefers
// "Direct Expenses".
constexpr std::string_view kExpenseGroups[] = {"Purchase Accounts", "Direct Expenses", "Indirect Expenses"};
constexpr std::string_view kEquityGroups[] = {"Capital Account", "Reserves / Retained Earnings"};

// A new chart gets 23 groups from this: 5 primary ones and 6 + 4 + 3 + 3 + 2 children.
constexpr PrimaryGroup kChart[] = {
    {"Assets", "ASSET", kAssetGroups},       {"Liabilities", "LIABILITY", kLiabilityGroups},
    {"Income", "INCOME", kIncomeGroups},     {"Expenses", "EXPENSE", kExpenseGroups},
    {"Equity", "EQUITY", kEquityGroups},
};

struct SystemLedger {
  std::string_view name;
  // Must equal the name of a child group exactly. The primary groups are not in the map this is
  // looked up in, so a ledger naming "Assets" would be skipped.
  std::string_view group;
};

constexpr SystemLedger kChartLedgers[] = {
    {"Cash", "Cash-in-Hand"},         {"Sales", "Sales Accounts"},      {"Purchase", "Purchase Accounts"},
    {"Output CGST", "Duties & Taxes"}, {"Output SGST", "Duties & Taxes"}, {"Output IGST", "Duties & Taxes"},
    {"Input CGST", "Duties & Taxes"},  {"Input SGST", "Duties & Taxes"},  {"Input IGST", "Duties & Taxes"},
};

// Kept apart from kChartLedgers because these are tested one by one: a file that already has
// system ledgers can still receive them.
constexpr std::string_view kTdsTcsLedgers[] = {"TDS Payable", "TDS Receivable", "TCS Payable", "TCS Receivable"};

struct Unit {
  std::string_view code;
  std::string_view name;
};

// Offered only as a whole to an empty table, so a unit added here reaches new files but none that
// already holds a unit.
constexpr Unit kUnits[] = {
    {"NOS", "Numbers"},   {"PCS", "Pieces"}, {"BOX", "Box"},          {"SET", "Set"},
    {"KG", "Kilograms"},  {"GM", "Grams"},   {"LTR", "Litres"},       {"ML", "Millilitres"},
    {"MTR", "Metres"},    {"SQM", "Square Metres"}, {"PAIR", "Pair"},
};

constexpr std::string_view kRoundOff = "Round Off";
constexpr std::string_view kOpeningStock = kOpeningStockLedger;

// The items' opening stock, by the rule the triggers of company migration 90
// keep the "Opening Stock" ledger's opening by: each tracked GOODS item's
// opening value, at least 0, whatever the item's status.
constexpr std::string_view kItemsOpeningStock =
    "SELECT COALESCE(SUM(CASE WHEN track_inventory = 1 AND item_type = 'GOODS'"
    " AND opening_value_paise > 0 THEN opening_value_paise ELSE 0 END), 0) FROM items";
// The group it goes under: "Direct Expenses", else any group of nature EXPENSE.
constexpr std::string_view kOpeningStockGroup =
    "SELECT id FROM account_groups WHERE nature = 'EXPENSE' ORDER BY name = 'Direct Expenses' DESC, rowid LIMIT 1";

// Every seeded ledger: no party, zero opening balance on the debit side, not
// GST-registered, active, system; every other column takes its default.
Status insert_system_ledger(const Connection& conn, std::string_view company_id, std::string_view name,
                            std::string_view group_id, const std::string& now) {
  // The caller passes the time, so ledgers seeded in one go carry the same one; ?5 fills both
  // created_at and updated_at.
  TRY(conn.execute(
      "INSERT INTO ledgers (id, company_id, name, group_id, party_type, opening_balance_paise, opening_balance_type,"
      " gst_registered, status, is_system, created_at, updated_at)"
      " VALUES (?1, ?2, ?3, ?4, 'NONE', 0, 'DEBIT', 0, 'ACTIVE', 1, ?5, ?5)",
      {new_uuid_v4(), company_id, name, group_id, now}));
  return {};
}

// ---- the existence tests, shared by the seeds and company_seeds_pending ----

Result<bool> no_groups(const Connection& conn) {
  // Any group of any company counts, the user's own included: one row is enough for the file to be
  // taken as charted.
  return !TRY(conn.exists("SELECT 1 FROM account_groups LIMIT 1"));
}

// Any system ledger answers this, "Round Off" or "TDS Payable" as much as "Cash". The chart's
// ledgers must therefore be seeded before the other ledger seeds run.
Result<bool> no_system_ledgers(const Connection& conn) {
  // System ledgers are written first, so the walk in row order stops at once.
  return !TRY(conn.exists("SELECT 1 FROM ledgers WHERE is_system = 1 LIMIT 1"));
}

// The same condition as the two updates of rename_legacy_income_groups, so this is true only while
// they have a row to change.
Result<bool> legacy_income_groups_present(const Connection& conn, std::string_view company_id) {
  return conn.exists(
      "SELECT 1 FROM account_groups WHERE company_id = ?1 AND is_system = 1"
      " AND (name = 'Direct Income' OR name = 'Indirect Income')",
      {company_id});
}

Result<bool> no_units(const Connection& conn) {
  return !TRY(conn.exists("SELECT 1 FROM units_of_measure LIMIT 1"));
}

Result<bool> no_system_godown(const Connection& conn, std::string_view company_id) {
  return !TRY(conn.exists("SELECT 1 FROM godowns WHERE company_id = ?1 AND is_system = 1 LIMIT 1", {company_id}));
}

// Each table has an index of its rows without a godown, empty in a complete file.
Result<bool> rows_without_godown(const Connection& conn) {
  // The outer SELECT yields one row, holding 0 or 1, whatever the tables contain. The value has to
  // be read: conn.exists asks only whether there is a row and would answer true every time.
  return conn.query_bool(
      "SELECT EXISTS (SELECT 1 FROM voucher_inventory_lines WHERE godown_id IS NULL)"
      " OR EXISTS (SELECT 1 FROM inventory_movements WHERE godown_id IS NULL)");
}

// The group the TDS/TCS ledgers go into: any group of exactly that name.
Result<std::optional<std::string>> duties_and_taxes_group(const Connection& conn) {
  return conn.query_opt("SELECT id FROM account_groups WHERE name = 'Duties & Taxes'", {},
                        [](const Row& r) { return r.text(0); });
}

// NOCASE folds the ASCII letters, so "ROUND OFF" is found for "Round Off". Ledgers of the user's
// count as well as system ones.
Result<bool> has_ledger_named(const Connection& conn, std::string_view company_id, std::string_view name) {
  return conn.exists("SELECT 1 FROM ledgers WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE", {company_id, name});
}

// Unlike has_ledger_named, this passes over a user's ledger of the same name, which lets
// ensure_opening_stock_ledger notice one and move it aside.
Result<bool> has_system_ledger_named(const Connection& conn, std::string_view company_id, std::string_view name) {
  return conn.exists("SELECT 1 FROM ledgers WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE AND is_system = 1",
                     {company_id, name});
}

// Only a chart with somewhere to put it lacks it.
Result<bool> opening_stock_ledger_missing(const Connection& conn, std::string_view company_id) {
  if (TRY(has_system_ledger_named(conn, company_id, kOpeningStock))) return false;
  // Without an EXPENSE group the answer is false. That keeps such a file from being pending at
  // every opening, and means the group lookup in ensure_opening_stock_ledger finds a row.
  return conn.exists("SELECT 1 FROM account_groups WHERE nature = 'EXPENSE' LIMIT 1");
}

Result<bool> tds_tcs_ledgers_missing(const Connection& conn, std::string_view company_id) {
  // Without the group seed_tds_tcs_ledgers writes nothing, so nothing may be reported missing
  // either.
  if (!TRY(duties_and_taxes_group(conn))) return false;
  for (std::string_view name : kTdsTcsLedgers)
    if (!TRY(has_ledger_named(conn, company_id, name))) return true;
  return false;
}

}  // namespace

}  // namespace korva::db

namespace korva {

// The spans view static arrays and stay valid for the life of the program.
std::span<const std::string_view> permission_modules() { return db::kModules; }
std::span<const std::string_view> permission_actions() { return db::kActions; }

}  // namespace korva

namespace korva::db {

// ---- master ----

Status seed_builtin_roles(const Connection& master) {
  // What is there is read once, so a start whose roles are complete writes
  // nothing (some 1,200 grants would otherwise be offered again each time).
  auto key = [](std::string_view role, std::string_view module, std::string_view action) {
    // The zero bytes keep the parts apart: without them role "AB" with module "C" and role "A"
    // with module "BC" would give the same key.
    std::string k(role);
    k.append(1, '\0').append(module).append(1, '\0').append(action);
    return k;
  };
  const auto role_rows = TRY(master.query_all("SELECT id FROM roles", {}, [](const Row& r) { return r.text(0); }));
  // std::less<> lets contains() take the string_view of a role id without building a string for
  // it.
  const std::set<std::string, std::less<>> roles(role_rows.begin(), role_rows.end());
  const auto grant_rows = TRY(master.query_all("SELECT role_id, module, action FROM role_permissions", {},
                                               [&](const Row& r) -> Result<std::string> {
                                                 return key(TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2)));
                                               }));
  const std::set<std::string, std::less<>> grants(grant_rows.begin(), grant_rows.end());
  const std::string now = now_rfc3339();
  for (const BuiltinRole& role : builtin_roles()) {
    // A role that is there keeps its stored name and description, even where the table above now
    // says otherwise. A new role's id doubles as its name.
    if (!roles.contains(role.id))
      TRY(master.execute(
          "INSERT OR IGNORE INTO roles (id, name, description, is_builtin, created_at) VALUES (?1, ?1, ?2, 1, ?3)",
          {role.id, role.description, now}));
    // Runs for existing roles too, so they receive grants added to the table later. A built-in
    // grant deleted from the database also comes back here.
    for (const GrantBlock& block : role.blocks)
      for (std::string_view module : block.modules)
        for (std::string_view action : block.actions)
          if (!grants.contains(key(role.id, module, action)))
            TRY(master.execute("INSERT OR IGNORE INTO role_permissions (role_id, module, action) VALUES (?1, ?2, ?3)",
                               {role.id, module, action}));
  }
  return {};
}

// Crosses all users with all companies and keeps the pairs without a row: 3 users and 2 companies
// make 6 pairs, and with 4 of them present 2 are written. With no users or no companies there is
// nothing to do.
Status backfill_company_roles(const Connection& master) {
  struct Pair {
    std::string user_id, role, company_id;
  };
  const std::string now = now_rfc3339();
  // Read every pair first, then write: no statement runs over a table it changes.
  auto pairs = TRY(master.query_all(
      "SELECT u.id, u.role, c.id FROM users u CROSS JOIN companies c\n"
      "WHERE NOT EXISTS (SELECT 1 FROM user_company_roles ucr WHERE ucr.user_id = u.id AND ucr.company_id = c.id)",
      {}, [](const Row& r) -> Result<Pair> { return Pair{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2))}; }));
  for (const Pair& p : pairs)
    TRY(master.execute(
        "INSERT OR IGNORE INTO user_company_roles (id, user_id, company_id, role_id, status, created_at, updated_at)\n"
        "VALUES (?1, ?2, ?3, ?4, 'ACTIVE', ?5, ?5)",
        {new_uuid_v4(), p.user_id, p.company_id, p.role, now}));
  return {};
}

// ---- company ----

Status seed_default_chart(const Connection& conn, std::string_view company_id) {
  // Child group name -> id, for placing the ledgers. Exact names; where two
  // child groups share a name the one read last wins.
  std::map<std::string, std::string, std::less<>> child_ids;
  // Groups and ledgers are tested separately: a file that has groups but no system ledger skips
  // this branch and still gets its ledgers, placed by the names read in the other one.
  if (TRY(no_groups(conn))) {
    const std::string now = now_rfc3339();
    // A primary group passes no parent and is stored with a NULL parent_id, which is how the query
    // in the else branch tells it from a child.
    auto insert_group = [&](std::string_view name, std::string_view nature,
                            std::optional<std::string_view> parent) -> Result<std::string> {
      std::string id = new_uuid_v4();
      TRY(conn.execute(
          "INSERT INTO account_groups (id, company_id, name, nature, parent_id, is_system, created_at)"
          " VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6)",
          {id, company_id, name, nature, parent, now}));
      return id;
    };
    for (const PrimaryGroup& primary : kChart) {
      // The parent goes in first because its children store its new id.
      const std::string primary_id = TRY(insert_group(primary.name, primary.nature, std::nullopt));
      for (std::string_view child : primary.children)
        child_ids[std::string(child)] = TRY(insert_group(child, primary.nature, std::string_view(primary_id)));
    }
  } else {
    auto rows = TRY(conn.query_all("SELECT id, name FROM account_groups WHERE parent_id IS NOT NULL", {},
                                   [](const Row& r) -> Result<std::pair<std::string, std::string>> {
                                     return std::pair(TRY(r.text(0)), TRY(r.text(1)));
                                   }));
    for (auto& [id, name] : rows) child_ids[std::move(name)] = std::move(id);
  }

  // All or nothing: once one system ledger exists, a missing "Cash" or "Sales" is not put back.
  if (!TRY(no_system_ledgers(conn))) return {};
  const std::string now = now_rfc3339();
  for (const SystemLedger& ledger : kChartLedgers) {
    // In a chart without "Duties & Taxes", Cash, Sales and Purchase are still written and the six
    // GST ledgers are left out.
    auto group = child_ids.find(ledger.group);
    if (group == child_ids.end()) continue;  // a chart without that group: skip the ledger, keep going
    TRY_OK(insert_system_ledger(conn, company_id, ledger.name, group->second, now));
  }
  return {};
}

// Only the name changes. The id stays, so ledgers and child groups remain attached, and groups the
// user made under the old names are left alone.
Status rename_legacy_income_groups(const Connection& conn, std::string_view company_id) {
  TRY(conn.execute(
      "UPDATE account_groups SET name = 'Direct Incomes' WHERE company_id = ?1 AND is_system = 1 AND name = 'Direct Income'",
      {company_id}));
  TRY(conn.execute(
      "UPDATE account_groups SET name = 'Indirect Incomes'"
      " WHERE company_id = ?1 AND is_system = 1 AND name = 'Indirect Income'",
      {company_id}));
  return {};
}

Status seed_default_units(const Connection& conn, std::string_view company_id) {
  if (!TRY(no_units(conn))) return {};
  const std::string now = now_rfc3339();
  for (const Unit& unit : kUnits)
    TRY(conn.execute(
        "INSERT INTO units_of_measure (id, company_id, code, name, is_system, created_at) VALUES (?1, ?2, ?3, ?4, 1, ?5)",
        {new_uuid_v4(), company_id, unit.code, unit.name, now}));
  return {};
}

Status seed_default_godown(const Connection& conn, std::string_view company_id) {
  // Both branches below fill this, since the updates further down write it into every row that
  // lacks a godown.
  std::string godown_id;
  if (TRY(no_system_godown(conn, company_id))) {
    godown_id = new_uuid_v4();
    TRY(conn.execute(
        "INSERT INTO godowns (id, company_id, name, address, status, is_system, created_at)"
        " VALUES (?1, ?2, 'Main Location', NULL, 'ACTIVE', 1, ?3)",
        {godown_id, company_id, now_rfc3339()}));
  } else {
    // The test above has just found such a row, so this read has one to return.
    godown_id = TRY(conn.query_text("SELECT id FROM godowns WHERE company_id = ?1 AND is_system = 1 LIMIT 1", {company_id}));
  }
  // Lines and movements written without a godown, or before godowns existed,
  // belong to the system godown. Tested first so that a complete file is not
  // written to.
  if (TRY(rows_without_godown(conn))) {
    // The test is true when either table has such rows; the update of the other one then simply
    // matches nothing.
    TRY(conn.execute("UPDATE voucher_inventory_lines SET godown_id = ?1 WHERE godown_id IS NULL", {godown_id}));
    TRY(conn.execute("UPDATE inventory_movements SET godown_id = ?1 WHERE godown_id IS NULL", {godown_id}));
  }
  return {};
}

Status seed_tds_tcs_ledgers(const Connection& conn, std::string_view company_id) {
  // Only "no such group" means "nothing to do"; a failing read is an error.
  const auto group_id = TRY(duties_and_taxes_group(conn));
  if (!group_id) return {};
  const std::string now = now_rfc3339();
  // Each name is tested by itself: a file holding only "TDS Payable" gets the other three.
  for (std::string_view name : kTdsTcsLedgers) {
    if (TRY(has_ledger_named(conn, company_id, name))) continue;  // any letter case counts
    TRY_OK(insert_system_ledger(conn, company_id, name, *group_id, now));
  }
  return {};
}

Status ensure_round_off_ledger(const Connection& conn, std::string_view company_id) {
  // A ledger of the user's with this name is enough; it is neither changed nor marked as a system
  // ledger.
  if (TRY(has_ledger_named(conn, company_id, kRoundOff))) return {};
  // Needs the chart in place: query_text fails when no row matches, so on a new file
  // seed_default_chart has to run first.
  const std::string group_id =
      TRY(conn.query_text("SELECT id FROM account_groups WHERE company_id=?1 AND name='Indirect Expenses'", {company_id}));
  return insert_system_ledger(conn, company_id, kRoundOff, group_id, now_rfc3339());
}

Result<bool> is_opening_stock_ledger(const Connection& conn, std::string_view ledger_id) {
  // The system flag matters as well as the name: a ledger of the user's called "Opening Stock"
  // does not pass, nor does an unknown id.
  return conn.exists("SELECT 1 FROM ledgers WHERE id = ?1 AND is_system = 1 AND name = ?2 COLLATE NOCASE",
                     {ledger_id, kOpeningStock});
}

Status ensure_opening_stock_ledger(const Connection& conn, std::string_view company_id) {
  if (!TRY(opening_stock_ledger_missing(conn, company_id))) return {};
  const std::string group_id = TRY(conn.query_text(kOpeningStockGroup));
  const std::string now = now_rfc3339();
  // A ledger of the user's that holds the name gives it up and keeps all else.
  const auto own = TRY(conn.query_opt("SELECT id FROM ledgers WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE",
                                      {company_id, kOpeningStock}, [](const Row& r) { return r.text(0); }));
  // This can only be a user's ledger, as the test at the top has ruled out a system one. It is
  // renamed before the insert, so that the name is free by then. The first free name is taken:
  // "Opening Stock (own)", then "Opening Stock (own 2)", "(own 3)" and so on.
  if (own)
    for (int n = 1;; ++n) {
      const std::string name =
          std::string(kOpeningStock) + " (own" + (n == 1 ? std::string() : " " + std::to_string(n)) + ")";
      if (TRY(has_ledger_named(conn, company_id, name))) continue;
      TRY(conn.execute("UPDATE ledgers SET name = ?1, updated_at = ?2 WHERE id = ?3", {name, now, *own}));
      break;
    }
  // Tracked goods worth 50000 and 2500 paise, one at -300 and an untracked one at 900 give 52500.
  // With no items the sum is NULL, which COALESCE turns into 0.
  const int64_t opening = TRY(conn.query_i64(kItemsOpeningStock));
  // Written out here because insert_system_ledger fixes the opening balance at 0; the other
  // columns get the same values.
  TRY(conn.execute(
      "INSERT INTO ledgers (id, company_id, name, group_id, party_type, opening_balance_paise, opening_balance_type,"
      " gst_registered, status, is_system, created_at, updated_at)"
      " VALUES (?1, ?2, ?3, ?4, 'NONE', ?5, 'DEBIT', 0, 'ACTIVE', 1, ?6, ?6)",
      {new_uuid_v4(), company_id, kOpeningStock, group_id, opening, now}));
  return {};
}

Result<bool> company_seeds_pending(const Connection& conn, std::string_view company_id) {
  // One test for each thing the seeds may write, stopping at the first that is true. A new seed
  // needs its test here: without it a file lacking only that seed's rows would be reported
  // complete. A failing read is returned as an error, not as an answer.
  return TRY(no_groups(conn)) || TRY(no_system_ledgers(conn)) || TRY(legacy_income_groups_present(conn, company_id)) ||
         TRY(no_units(conn)) || TRY(no_system_godown(conn, company_id)) || TRY(rows_without_godown(conn)) ||
         TRY(tds_tcs_ledgers_missing(conn, company_id)) || !TRY(has_ledger_named(conn, company_id, kRoundOff)) ||
         TRY(opening_stock_ledger_missing(conn, company_id));
}

Status run_company_seeds(const Connection& conn, std::string_view company_id) {
  // Stays first: the ledger seeds below need its groups, and any system ledger they wrote earlier
  // would make it skip its own nine.
  TRY_OK(seed_default_chart(conn, company_id));
  TRY_OK(rename_legacy_income_groups(conn, company_id));
  TRY_OK(seed_default_units(conn, company_id));
  TRY_OK(seed_default_godown(conn, company_id));
  TRY_OK(seed_tds_tcs_ledgers(conn, company_id));
  TRY_OK(ensure_round_off_ledger(conn, company_id));
  TRY_OK(ensure_opening_stock_ledger(conn, company_id));
  return {};
}

}  // namespace korva::db
