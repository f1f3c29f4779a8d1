// An independent check of the reports: random books are posted through the
// dispatcher as journals and written as an hledger journal of the same
// books; the trial balance (with the items' opening stock as an opening of
// its own) must equal `hledger bal`, the ledger report's
// running balance `hledger reg --historical`, and the profit and loss
// `hledger is` (with the opening and closing stock as journal entries), each
// to the paisa. The books also hold GST invoices and
// notes (planted straight into the company file, as the engine's own
// invoice builders are not what is checked): the GST registers' sums must
// equal `hledger bal` of the sales, purchase and tax accounts restricted to
// the voucher type, and the liability summary output less input tax.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "support/random_books.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

class AgainstHledger : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    books = make_random_books(
        {.seed = 23, .ledgers = 14, .vouchers = 90, .first_date = "2024-04-01", .days = 365, .gst_documents = 60});
    for (const RandomLedger& l : books.ledgers) {
      const json made = ok("create_ledger", {{"input",
                                              {{"name", l.name},
                                               {"group_id", group_id(l.group)},
                                               {"opening_balance_paise", l.opening_paise},
                                               {"opening_balance_type", l.opening_debit ? "DEBIT" : "CREDIT"}}}});
      ids.push_back(made["id"]);
      account_of[ids.back()] = hledger_account(l);
      // The party details the ledger form checks against each other are
      // not what is compared here.
      exec("UPDATE ledgers SET party_type = ?2, gstin = ?3, state = ?4 WHERE id = ?1",
           {ids.back(), l.party_type, l.gstin, l.state});
    }
    {
      auto c = company_db();
      auto planted = insert_random_vouchers(c, company_id, books, ids, /*gst_only=*/true);
      ASSERT_TRUE(planted) << planted.error().debug();
    }
    for (const RandomVoucher& v : books.vouchers) {
      if (v.type != "JOURNAL") continue;
      json entries = json::array();
      for (const RandomEntry& e : v.entries)
        entries.push_back({{"ledger_id", ids[e.ledger]}, {"debit_paise", e.debit_paise}, {"credit_paise", e.credit_paise}});
      ok("create_simple_voucher", {{"input",
                                    {{"voucher_type", "JOURNAL"},
                                     {"financial_year_id", year_id},
                                     {"voucher_date", v.date},
                                     {"entries", entries}}}});
    }
    journal = peers_dir / "books.journal";
    std::ofstream(journal) << hledger_journal(books);
  }

  std::string hledger(std::vector<std::string> args) {
    args.insert(args.begin(), {"hledger", "-f", journal.string()});
    const auto out = run_peer(args, peers_dir / "hledger.out");
    EXPECT_TRUE(out.has_value()) << "hledger did not run";
    return out.value_or("");
  }

  static int64_t paise(const std::string& amount) {
    const auto p = peer_paise(amount);
    EXPECT_TRUE(p.has_value()) << amount;
    return p.value_or(0);
  }

  RandomBooks books;
  std::vector<std::string> ids;
  std::map<std::string, std::string> account_of;  // ledger id -> hledger account
  TempDir peers_dir;
  std::filesystem::path journal;
};

TEST_F(AgainstHledger, TrialBalanceEqualsHledgerBal) {
  // The items' opening stock is the opening of the "Opening Stock" ledger:
  // in the journal, one more opening entry of the books.
  create_item("Lamp", {{"track_inventory", true}, {"opening_qty_milli", 12000}, {"opening_rate_paise", 4550}});
  account_of[ledger_id("Opening Stock")] = "Direct Expenses:Opening Stock";
  std::ofstream(journal, std::ios::app) << books.opening_date << " Opening stock\n"
                                        << "    Direct Expenses:Opening Stock  546.00 INR\n"
                                        << "    Opening Balances:Difference\n\n";
  for (const std::optional<std::string>& as_of : {std::optional<std::string>("2024-09-30"), std::optional<std::string>()}) {
    SCOPED_TRACE(as_of.value_or("no date"));
    std::map<std::string, int64_t> ours;
    const json tb = ok("get_trial_balance", {{"asOfDate", as_of ? json(*as_of) : json(nullptr)}});
    for (const json& r : tb["rows"])
      ours[account_of.at(r["ledger_id"])] = r["debit_paise"].get<int64_t>() - r["credit_paise"].get<int64_t>();

    std::vector<std::string> args = {"balance", "--flat", "-O", "csv"};
    if (as_of) args.insert(args.end(), {"-e", day_after(*as_of)});
    std::map<std::string, int64_t> theirs;
    for (const auto& row : peer_csv(hledger(args))) {
      if (row.size() != 2 || row[0] == "account" || row[0] == "total" || row[0] == "Opening Balances:Difference")
        continue;
      theirs[row[0]] = paise(row[1]);
    }
    EXPECT_FALSE(theirs.empty());
    EXPECT_EQ(ours, theirs);
  }
}

TEST_F(AgainstHledger, LedgerReportRunningBalanceEqualsHledgerRegister) {
  const std::string from = "2024-07-01", to = "2024-12-31";
  size_t compared = 0;
  for (size_t i = 0; i < ids.size(); i += 3) {
    SCOPED_TRACE(account_of[ids[i]]);
    const json report = ok("get_ledger_report", {{"ledgerId", ids[i]}, {"fromDate", from}, {"toDate", to}});
    std::vector<int64_t> ours;
    for (const json& r : report["rows"]) ours.push_back(r["running_balance_paise"]);

    // The account name as an anchored pattern: the generated names hold no
    // pattern characters.
    std::vector<int64_t> theirs;
    for (const auto& row : peer_csv(hledger({"register", "--historical", "-O", "csv", "-b", from, "-e", day_after(to),
                                             "^" + account_of[ids[i]] + "$"}))) {
      if (row.size() != 7 || row[0] == "txnidx") continue;
      theirs.push_back(paise(row[6]));
    }
    EXPECT_EQ(ours, theirs);
    compared += theirs.size();
  }
  EXPECT_GT(compared, 20u);
}

TEST_F(AgainstHledger, ProfitAndLossEqualsHledgerIncomeStatement) {
  const std::string from = "2024-06-01", to = "2025-01-31";
  // Stock no ledger holds: 10 lamps worth 500.00 at the start, 4 written off
  // before the period (6 worth 300.00 open it) and 2 within it (4 worth
  // 200.00 close it). The journal carries the same two stock entries a
  // trading account does: the opening stock as a cost, the closing stock as
  // a revenue.
  const std::string lamp = create_item("Lamp", {{"track_inventory", true}, {"opening_qty_milli", 10000}})["id"];
  exec("UPDATE items SET opening_value_paise = 50000 WHERE id = ?1", {lamp});
  for (const auto& [date, qty] : {std::pair<std::string, int64_t>{"2024-05-15", 4000}, {"2024-08-01", 2000}}) {
    const std::string v = add_voucher("STOCK_JOURNAL", "SJ " + date, date);
    exec("INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
         " created_at) VALUES (?1, ?2, ?3, 'ADJUSTMENT_OUT', ?4, ?5, ?5)",
         {new_uuid_v4(), v, lamp, qty, date});
  }
  std::ofstream(journal, std::ios::app) << "account Stock  ; type: A\n"
                                           "account Opening Stock  ; type: X\n"
                                           "account Closing Stock  ; type: R\n\n"
                                        << from << " Opening stock\n    Opening Stock  300.00 INR\n    Stock\n\n"
                                        << to << " Closing stock\n    Stock  200.00 INR\n    Closing Stock\n";
  const json pl = ok("get_profit_and_loss", {{"fromDate", from}, {"toDate", to}});
  EXPECT_EQ(pl["opening_stock_paise"], 30000);
  EXPECT_EQ(pl["closing_stock_paise"], 20000);

  std::string section;
  std::map<std::string, int64_t> totals;
  for (const auto& row : peer_csv(hledger({"incomestatement", "--flat", "-O", "csv", "-b", from, "-e", day_after(to)}))) {
    if (row.size() != 2) continue;
    if (row[0] == "Revenues" || row[0] == "Expenses") section = row[0];
    if (row[0] == "total") totals[section] = paise(row[1]);
    if (row[0] == "Net:") totals["Net"] = paise(row[1]);
  }
  ASSERT_EQ(totals.size(), 3u);
  EXPECT_EQ(pl["income_paise"].get<int64_t>() + pl["closing_stock_paise"].get<int64_t>(), totals["Revenues"]);
  EXPECT_EQ(pl["expense_paise"].get<int64_t>() + pl["opening_stock_paise"].get<int64_t>(), totals["Expenses"]);
  EXPECT_EQ(pl["profit_or_loss_paise"], totals["Net"]);
}

// `hledger bal` per account of the transactions tagged with one of the
// voucher types, dated from..to.
class AgainstHledgerGst : public AgainstHledger {
 protected:
  std::map<std::string, int64_t> bal(const std::string& types, const std::string& from, const std::string& to) {
    std::map<std::string, int64_t> out;
    for (const auto& row : peer_csv(hledger({"balance", "--flat", "-O", "csv", "-b", from, "-e", day_after(to),
                                             "tag:vtype=^(" + types + ")$"}))) {
      if (row.size() != 2 || row[0] == "account" || row[0] == "total") continue;
      out[row[0]] = paise(row[1]);
    }
    return out;
  }
  static int64_t under(const std::map<std::string, int64_t>& bal, const std::string& prefix) {
    int64_t sum = 0;
    for (const auto& [account, amount] : bal)
      if (account.rfind(prefix, 0) == 0) sum += amount;
    return sum;
  }
  static std::map<std::string, int64_t> sums(const json& rows) {
    std::map<std::string, int64_t> out;
    for (const json& r : rows)
      for (const char* k : {"taxable_paise", "cgst_paise", "sgst_paise", "igst_paise"}) out[k] += r[k].get<int64_t>();
    return out;
  }
};

TEST_F(AgainstHledgerGst, RegisterSumsEqualHledgerBalOfTheirVoucherType) {
  const std::string from = "2024-06-01", to = "2025-01-31";
  struct Case {
    const char* command;
    const char* type;
    const char* taxable_group;
    const char* tax_prefix;
    int sign;  // +1 where the register's lines are debits
  };
  for (const Case& c : {Case{"get_gst_sales_register", "SALES", "Sales Accounts:", "Duties & Taxes:Out ", -1},
                        Case{"get_gst_purchase_register", "PURCHASE", "Purchase Accounts:", "Duties & Taxes:In ", 1}}) {
    SCOPED_TRACE(c.command);
    const json rows = ok(c.command, {{"fromDate", from}, {"toDate", to}});
    EXPECT_GT(rows.size(), 5u);
    const auto theirs = bal(c.type, from, to);
    const std::map<std::string, int64_t> expected = {
        {"taxable_paise", c.sign * under(theirs, c.taxable_group)},
        {"cgst_paise", c.sign * under(theirs, std::string(c.tax_prefix) + "CGST")},
        {"sgst_paise", c.sign * under(theirs, std::string(c.tax_prefix) + "SGST")},
        {"igst_paise", c.sign * under(theirs, std::string(c.tax_prefix) + "IGST")}};
    EXPECT_EQ(sums(rows), expected);
  }
}

TEST_F(AgainstHledgerGst, LiabilityIsOutputLessInputTaxOfTheJournal) {
  const std::string from = "2024-04-01", to = "2025-03-31";
  const json s = ok("get_gst_liability_summary", {{"fromDate", from}, {"toDate", to}});
  const auto theirs = bal("SALES|PURCHASE|CREDIT_NOTE|DEBIT_NOTE", from, to);
  // Output tax is credited, input tax debited.
  EXPECT_EQ(s["output_cgst_paise"], -under(theirs, "Duties & Taxes:Out CGST"));
  EXPECT_EQ(s["output_sgst_paise"], -under(theirs, "Duties & Taxes:Out SGST"));
  EXPECT_EQ(s["output_igst_paise"], -under(theirs, "Duties & Taxes:Out IGST"));
  EXPECT_EQ(s["input_cgst_paise"], under(theirs, "Duties & Taxes:In CGST"));
  EXPECT_EQ(s["input_sgst_paise"], under(theirs, "Duties & Taxes:In SGST"));
  EXPECT_EQ(s["input_igst_paise"], under(theirs, "Duties & Taxes:In IGST"));
  EXPECT_EQ(s["net_liability_paise"], -under(theirs, "Duties & Taxes:"));
  EXPECT_NE(s["net_liability_paise"], 0);
}

}  // namespace
}  // namespace korva::testing
