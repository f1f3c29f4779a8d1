// A Tally file made into a company, exported and read back again, through
// the dispatcher: the two_years sample (tests/fixtures/tally, its figures
// beside it) with its bills named on both sides, its sales that add to a
// bill or use an advance up, its freight, place of supply and party terms,
// and its two years; an export of the later year alone, with the year before
// closed or not. Each copy is held against its source by the trial balance
// of every ledger on the first and the last day, the open bills of every
// party with their due dates, the stock of every godown, the HSN summary,
// GSTR-1 and the e-Invoice of the freighted sale.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/timestamp.h"
#include "exchange/tally_samples.h"
#include "support/books_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// The command takes the file's text and makes a fresh company from it. Both the successful imports
// and the refused one in the last test go through this name.
constexpr const char* kAsNew = "import_full_tally_company_as_new_company";
// The imports hand this number over as their progress channel. Nothing in these tests reads
// progress back, so a passing run says nothing about what was sent there.
constexpr int64_t kChannel = 43;

// What a company's books say, by name (no ids), for a span of days.
struct Snapshot {
  // Rows keep the order the command gives them. Two companies match only when their ledgers are
  // also listed in the same order, not merely when the figures agree.
  std::vector<std::string> first_day;  // the trial balance, ledger by ledger
  std::vector<std::string> last_day;
  // Asked for without a date, so two snapshots of one company over different years hold the same
  // list here. It is sorted as text, unlike the other lists.
  std::vector<std::string> open_bills;  // party, bill, due date, what is open
  std::vector<std::string> stock;       // godown: item, closing quantity
  std::vector<std::string> valuation;   // item, quantity and value on the last day
  // SAC or HSN code, quantity, taxable paise, rate in basis points, then CGST/SGST/IGST. Freight
  // of 400.00 at 18% reads "9965 0 40000 @1800 0/0/7200".
  std::vector<std::string> hsn;
  // Table, voucher number, party, place of supply as JSON text, taxable paise and the three taxes,
  // as in "b2b S/1 Deccan Agencies "Karnataka" 600000 54000/54000/0".
  std::vector<std::string> gstr1;
  // The whole report as JSON text, so any field added to it is compared too. nlohmann's default
  // object keeps its keys sorted, which makes equal reports give equal text. An id of the
  // company's own in the report would break every comparison of copy and source.
  std::string gstr3b;
  // Member by member, so a field added to the struct is compared without a change here. It must
  // also be added to PrintTo, or a failure on it prints two lists that look alike.
  bool operator==(const Snapshot&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Snapshot. Without it a failed comparison would show raw bytes instead of the ledger and bill
// lines.
void PrintTo(const Snapshot& s, std::ostream* os) {
  // Pointers, because a braced list of the vectors themselves would copy each one. The order is
  // that of the struct, and a "--" closes each list, so an empty list still shows as its own
  // section.
  for (const auto* list : {&s.first_day, &s.last_day, &s.open_bills, &s.stock, &s.valuation, &s.hsn, &s.gstr1}) {
    for (const std::string& line : *list) *os << "\n  " << line;
    *os << "\n  --";
  }
  *os << "\n  " << s.gstr3b;
}

// The fixture wraps each command in a helper that returns plain text lines. Tests import a file
// with as_new, export it with exported or whole_export, and hold the companies against each other
// by snapshot. Several companies live side by side in one test, so each helper takes the company
// id instead of relying on a current company.
class TallyRoundTrip : public BooksTest {
 protected:
  // Noon UTC on 10 February 2026, a day inside the sample's second year (2025-04-01 to
  // 2026-03-31). The test that expects 2025-04-01 to be the current year, and any other result
  // that hangs on today's date, then does not change with the day the tests run.
  TallyRoundTrip() : clock(std::chrono::sys_days{std::chrono::year{2026} / 2 / 10} + std::chrono::hours(12)) {}

  // Gives back the command's whole answer, not just the id, because callers also check the status,
  // the year's dates, and the warnings and counts under "import".
  json as_new(const std::string& xml, const std::string& name) {
    return app.ok(kAsNew, {{"xml", xml}, {"newCompanyName", name}, {"progress", kChannel}});
  }
  // The dates are ISO text and both name days of the period: a year is asked for as 2025-04-01 to
  // 2026-03-31. An empty options object gives the plain period export; whole_export sets
  // all_masters.
  std::string exported(const std::string& id, const std::string& from, const std::string& to, json options) {
    return app.ok("generate_tally_export",
                  {{"companyId", id}, {"fromDate", from}, {"toDate", to}, {"options", std::move(options)}})
        .at("xml");
  }
  // The range is wide enough to take in any date the samples use, so the caller need not know
  // where the books begin. With all_masters set, the result is meant to rebuild the company from
  // its first day.
  std::string whole_export(const std::string& id) {
    return exported(id, "0001-01-01", "9999-12-31", {{"all_masters", true}});
  }

  // One line for each row, "name (group) debit/credit" in paise: "Cash (Cash-in-Hand) 4156000/0"
  // is 41,560.00 debit. The group is part of the line, so a ledger that comes back under another
  // parent fails the comparison even when its balance is right.
  std::vector<std::string> trial_balance(const std::string& id, const std::string& day) {
    std::vector<std::string> rows;
    const json tb = app.ok("get_trial_balance", {{"companyId", id}, {"asOfDate", day}});
    for (const json& r : tb.at("rows"))
      rows.push_back(std::string(r["ledger_name"]) + " (" + std::string(r["group_name"]) + ") " +
                     r["debit_paise"].dump() + "/" + r["credit_paise"].dump());
    // Checked here so that every caller gets it for free. It does not stop the test, and the day
    // is printed because snapshot asks for two of them.
    EXPECT_EQ(tb.at("is_balanced"), true) << day;
    return rows;
  }

  // Goes ledger by ledger, since bills are asked for by party. A line reads "Deccan Agencies S/1
  // due 2024-04-20 408000", the last figure being what is still open, not the amount of the
  // invoice.
  std::vector<std::string> open_bills(const std::string& id) {
    std::vector<std::string> out;
    for (const json& l : app.ok("list_ledgers", {{"companyId", id}, {"filter", json::object()}})) {
      // Ledgers such as Cash or Sales have the party type NONE and hold no bills.
      if (l["party_type"] == "NONE") continue;
      for (const json& b : app.ok("get_outstanding_bills_for_party", {{"companyId", id}, {"partyLedgerId", l["id"]}}))
        out.push_back(std::string(l["name"]) + " " + std::string(b["bill_reference"]) + " due " +
                      std::string(b["due_date"]) + " " + b["outstanding_paise"].dump());
    }
    // The lines begin with the party's name, so sorting them as text groups each party's bills and
    // frees the result from the order in which ledgers and bills are listed.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Each party whose receivables less payables (its open bills and what it
  // holds on account, as the ageing lists them on `day`) are not its ledger
  // balance that day: "party bills/ledger".
  std::vector<std::string> parties_off_their_ledgers(const std::string& id, const std::string& day) {
    // Signed as a ledger balance with debit positive: receivables are added and payables taken
    // off. The fifth letter tells the two commands apart, 'r' in get_receivables and 'p' in
    // get_payables. A creditor owed 8,000.00 comes to -800000, which must equal its 0/800000 in
    // the trial balance.
    std::map<std::string, int64_t> bills;
    for (const char* side : {"get_receivables", "get_payables"})
      for (const json& r : app.ok(side, {{"companyId", id}, {"asOfDate", day}}))
        bills[r["party_name"]] += (side[4] == 'r' ? 1 : -1) * r["outstanding_paise"].get<int64_t>();
    std::vector<std::string> off;
    // Taken for the same day as the ageing. A different day would report every party that had a
    // voucher in between.
    const json tb = app.ok("get_trial_balance", {{"companyId", id}, {"asOfDate", day}});
    for (const json& l : app.ok("list_ledgers", {{"companyId", id}, {"filter", json::object()}})) {
      if (l["party_type"] == "NONE") continue;
      // Stays zero for a party with no row in the trial balance, which then has to have bills that
      // come to zero as well.
      int64_t balance = 0;
      for (const json& r : tb.at("rows"))
        if (r["ledger_name"] == l["name"]) balance = r["debit_paise"].get<int64_t>() - r["credit_paise"].get<int64_t>();
      // Looking up a party that neither ageing list names puts a zero in the map, so a party with
      // a balance but no bills at all is reported and not passed over.
      if (bills[l["name"]] != balance)
        off.push_back(std::string(l["name"]) + " " + std::to_string(bills[l["name"]]) + "/" + std::to_string(balance));
    }
    return off;
  }

  // Each godown's stock, by the stock summary: "godown: item opening -> closing",
  // or without the opening, which is the books' own start (a period's copy
  // starts later).
  std::vector<std::string> godown_stock(const std::string& id, bool with_opening = true) {
    // The godowns are read straight from the company's database, and the stock summary is then
    // asked for once for each. Quantities are scaled by a thousand: 13.000 NOS is 13000.
    std::vector<std::string> out;
    auto books = app.company_db(id);
    const auto godowns = books.query_all("SELECT id, name FROM godowns ORDER BY name", {},
                                         [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
                                           return std::pair{TRY(r.text(0)), TRY(r.text(1))};
                                         });
    // A failed query is recorded here and the loop below runs over an empty list, so the test goes
    // on to its other checks instead of ending in a bad access.
    EXPECT_TRUE(godowns.has_value());
    for (const auto& [godown, name] : godowns.value_or(std::vector<std::pair<std::string, std::string>>{}))
      for (const json& row : app.ok("get_stock_summary", {{"companyId", id}, {"godownId", godown}}))
        if (row["opening_qty_scaled"] != 0 || row["closing_qty_scaled"] != 0)
          out.push_back(name + ": " + std::string(row["item_name"]) + " " +
                        (with_opening ? row["opening_qty_scaled"].dump() + " -> " : "") +
                        row["closing_qty_scaled"].dump());
    // Godowns come by name from the query, but items within a godown keep the summary's order.
    // Lines with neither opening nor closing stock are dropped, so an item that never lay in a
    // godown leaves no trace there.
    return out;
  }

  // The openings column is off unless asked for, the opposite of godown_stock's own default. Pass
  // true when both companies start on the same day. Leave it off when one is a copy of a later
  // period, because the source's opening is then that of an earlier day.
  Snapshot snapshot(const std::string& id, const std::string& first, const std::string& last,
                    bool with_openings_column = false) {
    // The trial balance is read on both days, the valuation on the last one, and the HSN and GST
    // reports over the span. Open bills and godown stock take no date, so the span does not narrow
    // them.
    Snapshot s;
    // Every party's bills come to its ledger, on both days.
    for (const std::string& day : {first, last})
      EXPECT_EQ(parties_off_their_ledgers(id, day), std::vector<std::string>{}) << day;
    s.first_day = trial_balance(id, first);
    s.last_day = trial_balance(id, last);
    s.open_bills = open_bills(id);
    s.stock = godown_stock(id, with_openings_column);
    // Valued by weighted average, so that both the quantity and the cost of the stock must come
    // across. A purchase lost or read at a wrong rate shows here even when the closing quantity is
    // right.
    for (const json& v : app.ok("get_stock_valuation_report",
                                {{"companyId", id}, {"method", "WEIGHTED_AVERAGE"}, {"asOfDate", last}}))
      s.valuation.push_back(std::string(v["item_name"]) + " " + v["quantity_on_hand_scaled"].dump() + " " +
                            v["valuation_paise"].dump());
    // The rate is part of the line because one code can be sold at several rates, and each would
    // then have its own row.
    for (const json& h : app.ok("get_hsn_summary", {{"companyId", id}, {"fromDate", first}, {"toDate", last}}))
      s.hsn.push_back(std::string(h["hsn_sac"]) + " " + h["quantity_scaled"].dump() + " " + h["taxable_paise"].dump() +
                      " @" + h["gst_rate_basis_points"].dump() + " " + h["cgst_paise"].dump() + "/" +
                      h["sgst_paise"].dump() + "/" + h["igst_paise"].dump());
    // The place of supply is dumped as JSON and not turned into a string, because nlohmann throws
    // when a null is converted. This is why the expected lines carry quotes around the state.
    const json working = app.ok("get_gstr1_working", {{"companyId", id}, {"fromDate", first}, {"toDate", last}});
    for (const char* table : {"b2b", "b2c", "credit_notes"})
      for (const json& r : working.at(table))
        s.gstr1.push_back(std::string(table) + " " + std::string(r["voucher_number"]) + " " +
                          std::string(r["party_name"]) + " " + r["place_of_supply"].dump() + " " +
                          r["taxable_paise"].dump() + " " + r["cgst_paise"].dump() + "/" + r["sgst_paise"].dump() +
                          "/" + r["igst_paise"].dump());
    s.gstr3b = app.ok("get_gstr3b_working", {{"companyId", id}, {"fromDate", first}, {"toDate", last}}).dump();
    return s;
  }

  // Expects the number to stand for one voucher in the company. When there is none, the answer is
  // "none", which the command that takes the id has to deal with, so a missing voucher surfaces at
  // that call.
  std::string voucher_id(const std::string& company, const std::string& number) {
    return app.company_db(company)
        .query_text("SELECT id FROM vouchers WHERE voucher_number = ?1", {number})
        .value_or("none");
  }
  // Finds a year by its first day, since ids differ from company to company. "none" comes back
  // when no year starts on that day.
  std::string year_id(const std::string& company, const std::string& start) {
    for (const json& y : app.ok("list_financial_years", {{"companyId", company}}))
      if (y["start_date"] == start) return y["id"];
    return "none";
  }
  // The e-Invoice of a voucher, without the voucher's id.
  json einvoice(const std::string& company, const std::string& number) {
    // The voucher's id is made anew by each import and would differ between source and copy.
    // Everything else in the document stays in, so the comparison covers parties, items, freight
    // and totals.
    json doc = app.ok("build_einvoice_payload", {{"companyId", company}, {"voucherId", voucher_id(company, number)}});
    doc.erase("source_voucher_id");
    return doc;
  }

  FixedClock clock;
};

// ---- the file itself ----

TEST_F(TallyRoundTrip, TheTwoYearFileComesAcrossWithItsBillsTermsFreightAndYears) {
  // The other tests on this sample compare copies with a source. This one holds the source itself
  // against figures worked by hand, so an import that is wrong in the same way each time is caught
  // here.
  const json result = as_new(tally_sample_text("two_years"), "");
  const std::string id = result.at("company_id");
  EXPECT_EQ(result.at("status"), "SUCCESS") << result.dump(1);
  EXPECT_EQ(result.at("import").at("warnings"), json::array());
  EXPECT_EQ(result.at("import").at("vouchers_created"), 9);
  EXPECT_EQ(result.at("import").at("vouchers_missing_bill_allocations"), 0);
  // The answer's dates span all the years the import made: the start of the first and the end of
  // the last, two years apart and not one.
  EXPECT_EQ(result.at("fy_start_date"), "2024-04-01");
  EXPECT_EQ(result.at("fy_end_date"), "2026-03-31");
  std::vector<std::string> years;
  for (const json& y : app.ok("list_financial_years", {{"companyId", id}}))
    years.push_back(std::string(y["start_date"]) + (y["is_current"] == true ? " current" : ""));
  EXPECT_EQ(years, (std::vector<std::string>{"2025-04-01 current", "2024-04-01"}));

  // The opening made of a bill and an advance keeps both; the opening of no
  // bills falls due after the party's 30 days.
  auto books = app.company_db(id);
  // The inner query sorts the rows before they are joined. Paise are signed with debit positive:
  // OB/1 is 5,000.00 owed to the company, and the advance ADV/1 takes 3,000.00 off, leaving
  // 2,000.00 debit.
  EXPECT_EQ(books.query_text("SELECT group_concat(bill_reference || ' ' || amount_paise, ', ') FROM (SELECT * FROM"
                             " party_opening_bills ORDER BY bill_reference)")
                .value_or(""),
            "ADV/1 -300000, KS/9 -600000, OB/1 500000");
  // In SQL a NULL joined with || makes the whole text NULL. One missing term therefore fails this
  // check as surely as a wrong one. 5000000 paise is a limit of 50,000.00.
  EXPECT_EQ(books.query_text("SELECT credit_days || ' ' || credit_limit_paise || ' ' || pan FROM ledgers"
                             " WHERE name = 'Deccan Agencies'")
                .value_or(""),
            "30 5000000 AAACD1234F");
  // What is open on the last day, worked by hand (two_years.figures.md).
  EXPECT_EQ(open_bills(id), (std::vector<std::string>{
                                "Deccan Agencies S/1 due 2024-04-20 408000",
                                "Deccan Agencies S/2 due 2024-04-25 1027200",
                                "Deccan Agencies S/4 due 2025-04-30 708000",
                                "Konkan Supplies KP/55 due 2024-05-25 800000",
                                "Malabar Traders OB/1 due 2024-03-31 395000",
                            }));

  // The invoice with freight: its place of supply, its charge, one entry of
  // its sales ledger per invoice.
  EXPECT_EQ(books.query_text("SELECT place_of_supply FROM vouchers WHERE voucher_number = 'S/2'").value_or(""),
            "Kerala");
  // The charge carries its own tax: 40000 paise at 1800 basis points is 7200, all of it IGST
  // because the supply goes to another state.
  EXPECT_EQ(books.query_text("SELECT l.name || ' ' || c.amount_paise || ' ' || c.taxable || ' ' ||"
                             " c.gst_rate_basis_points || ' ' || c.sac_code || ' ' || c.igst_paise FROM voucher_charges c"
                             " JOIN ledgers l ON l.id = c.ledger_id")
                .value_or(""),
            "Freight Outward 40000 1 1800 9965 7200");
  // The invoice has two items of 3,000.00 each on this ledger. If the import posted each one by
  // itself, the joined text would read "Sales 300000, Sales 300000" instead of the single 600000.
  EXPECT_EQ(books.query_text("SELECT group_concat(l.name || ' ' || e.credit_paise, ', ') FROM voucher_entries e"
                             " JOIN ledgers l ON l.id = e.ledger_id JOIN vouchers v ON v.id = e.voucher_id"
                             " WHERE v.voucher_number = 'S/1' AND l.name = 'Sales'")
                .value_or(""),
            "Sales 600000");
  // Only the first year, which leaves out S/4 of the second. S/2's taxable value of 1040000 is its
  // goods of 1000000 and the freight of 40000, and 18% of the sum is the 187200 shown.
  const Snapshot first_year = snapshot(id, "2024-04-01", "2025-03-31");
  EXPECT_EQ(first_year.gstr1, (std::vector<std::string>{
                                  "b2b S/1 Deccan Agencies \"Karnataka\" 600000 54000/54000/0",
                                  "b2b S/2 Deccan Agencies \"Kerala\" 1040000 0/0/187200",
                                  "b2b S/3 Malabar Traders \"Kerala\" 500000 0/0/90000",
                                  "credit_notes CN/1 Malabar Traders \"Kerala\" 250000 0/0/45000",
                              }));
  // The freight is in the interstate supplies of 3.1(a): S/2's 10,400.00 and S/3's 5,000.00.
  EXPECT_EQ(json::parse(first_year.gstr3b).at("outward_interstate_taxable_paise"), 1540000);
  // The freight is a service, so its quantity is zero. The whole line is looked for instead of the
  // full list, since this check is only about the charge.
  EXPECT_NE(std::find(first_year.hsn.begin(), first_year.hsn.end(), "9965 0 40000 @1800 0/0/7200"),
            first_year.hsn.end())
      << ::testing::PrintToString(first_year.hsn);
}

// ---- the whole company, there and back twice ----

TEST_F(TallyRoundTrip, AnExportOfBothYearsReadBackGivesTheSameBooks) {
  // The steps build on each other: the source is imported, exported and imported again as the
  // copy, and further down the copy is exported to make a third company.
  const std::string source = as_new(tally_sample_text("two_years"), "").at("company_id");
  const std::string file = whole_export(source);
  const json copy = as_new(file, "Nilgiri Copy");
  EXPECT_EQ(copy.at("status"), "SUCCESS") << copy.dump(1);
  EXPECT_EQ(copy.at("import").at("vouchers_created"), 9);
  const std::string copied = copy.at("company_id");
  // Each year is compared by itself, so the balances on the day between them are checked from both
  // sides. The openings column is on because source and copy both begin on 2024-04-01.
  for (const auto& [first, last] : {std::pair{"2024-04-01", "2025-03-31"}, std::pair{"2025-04-01", "2026-03-31"}})
    EXPECT_EQ(snapshot(copied, first, last, true), snapshot(source, first, last, true)) << first;
  EXPECT_EQ(einvoice(copied, "S/2"), einvoice(source, "S/2"));
  // Each party's terms, PAN and state come across.
  const auto terms = [&](const std::string& id) {
    // IFNULL keeps a party with no terms in the list. Without it the joined text would be NULL for
    // that party, and group_concat passes over NULLs, so the party would silently drop out.
    return app.company_db(id)
        .query_text("SELECT group_concat(name || ' ' || IFNULL(credit_days, '-') || ' ' || IFNULL(credit_limit_paise,"
                    " '-') || ' ' || IFNULL(pan, '-') || ' ' || IFNULL(state, '-'), ', ') FROM (SELECT * FROM ledgers"
                    " WHERE party_type <> 'NONE' ORDER BY name)")
        .value_or("");
  };
  // The source is first held against fixed text. Comparing only copy with source would also pass
  // if both had lost the same terms.
  EXPECT_EQ(terms(source), "Deccan Agencies 30 5000000 AAACD1234F Karnataka, Konkan Supplies - - - Karnataka, "
                           "Malabar Traders - - - Kerala");
  EXPECT_EQ(terms(copied), terms(source));
  EXPECT_EQ(app.ok("evaluate_einvoice_eligibility", {{"companyId", copied}, {"voucherId", voucher_id(copied, "S/2")}}),
            app.ok("evaluate_einvoice_eligibility", {{"companyId", source}, {"voucherId", voucher_id(source, "S/2")}}));

  // The two-item invoice is written as one entered here is: each stock line
  // carries its own share of the sales ledger, and nothing else does.
  const std::string again = whole_export(copied);
  // The invoice is cut from its number up to the closing tag of the same voucher, so shares or
  // entries of other invoices cannot satisfy the checks below.
  const size_t s1 = again.find("<VOUCHERNUMBER>S/1</VOUCHERNUMBER>");
  // Has to stop the test: substr throws when its start is npos.
  ASSERT_NE(s1, std::string::npos);
  const std::string invoice = again.substr(s1, again.find("</VOUCHER>", s1) - s1);
  // One stock line's part of the ledger, half of the invoice's 6,000.00. The text must match the
  // writer's output tag for tag, as it is searched for as plain text.
  const std::string share = "<ACCOUNTINGALLOCATIONS.LIST><LEDGERNAME>Sales</LEDGERNAME><ISDEEMEDPOSITIVE>No"
                            "</ISDEEMEDPOSITIVE><AMOUNT>3000.00</AMOUNT></ACCOUNTINGALLOCATIONS.LIST>";
  // The first and the last find differ only when the share occurs at least twice. With one
  // occurrence they are equal, and with none both are npos, so either case fails.
  EXPECT_NE(invoice.find(share), invoice.rfind(share)) << invoice;
  // A separate entry for Sales beside the two shares would state the 6,000.00 a second time.
  EXPECT_EQ(invoice.find("<LEDGERENTRIES.LIST><LEDGERNAME>Sales</LEDGERNAME>"), std::string::npos) << invoice;
  EXPECT_EQ(invoice.find("<AMOUNT>0.00</AMOUNT>"), std::string::npos) << invoice;

  // The third company is held against the source and not against the copy, so small losses that
  // add up over two trips show as well. One span over both years is enough here, as the years were
  // compared singly above.
  const std::string third = as_new(again, "Nilgiri Third").at("company_id");
  EXPECT_EQ(snapshot(third, "2024-04-01", "2026-03-31", true), snapshot(source, "2024-04-01", "2026-03-31", true));
}

// ---- a period that starts after the books' first day ----

// The copy of FY 2025-26 on its first day, worked by hand: the balances of
// 2025-03-31, the year's result in the reserves, the stock of that day.
const std::vector<std::string> kOpeningsOf2025{
    "Cash (Cash-in-Hand) 4156000/0",
    "Deccan Agencies (Sundry Debtors) 1435200/0",
    "Input CGST (Duties & Taxes) 72000/0",
    "Input SGST (Duties & Taxes) 72000/0",
    "Konkan Supplies (Sundry Creditors) 0/800000",
    "Malabar Traders (Sundry Debtors) 495000/0",
    "Opening Stock (Direct Expenses) 1500000/0",
    "Output CGST (Duties & Taxes) 0/54000",
    "Output IGST (Duties & Taxes) 0/232200",
    "Output SGST (Duties & Taxes) 0/54000",
    "Owner Capital (Capital Account) 0/6000000",
    "Reserves / Retained Earnings (Reserves / Retained Earnings) 0/590000",
};

// Closing the first year moves its result into the reserves of the source before the export is
// taken, so source and copy can agree on the trial balance too. That allows the full snapshot
// comparison, which the next test cannot make.
TEST_F(TallyRoundTrip, AnExportOfTheYearAfterAClosedOneOpensWhereTheBooksStoodThatDay) {
  const std::string source = as_new(tally_sample_text("two_years"), "").at("company_id");
  app.ok("close_financial_year", {{"companyId", source}, {"fyId", year_id(source, "2024-04-01")}});
  const json copy = as_new(exported(source, "2025-04-01", "2026-03-31", json::object()), "Nilgiri 2025");
  EXPECT_EQ(copy.at("status"), "SUCCESS") << copy.dump(1);
  EXPECT_EQ(copy.at("fy_start_date"), "2025-04-01");
  // The openings the export wrote add up by themselves: 77,302.00 on each side of kOpeningsOf2025.
  // Any other figure would mean that a ledger or the year's result had been left out of the file.
  EXPECT_EQ(copy.at("source_opening_balance_diff_paise"), 0);
  const std::string copied = copy.at("company_id");

  // Output IGST shows how the openings carry the closed year: 187200 on S/2 and 90000 on S/3 less
  // 45000 on CN/1 is 232200. Income and expense ledgers of that year have no opening of their own
  // here.
  EXPECT_EQ(trial_balance(copied, "2025-04-01"), kOpeningsOf2025);
  EXPECT_EQ(snapshot(copied, "2025-04-01", "2026-03-31"), snapshot(source, "2025-04-01", "2026-03-31"));
  // The stock of the first day lies where it lay.
  EXPECT_EQ(godown_stock(copied), (std::vector<std::string>{"Godown B: Steel Sheet 2000 -> 2000",
                                                            "Main Location: Steel Rod 13000 -> 10000"}));

  // And the copy's own export of everything reads back the same again.
  const std::string third = as_new(whole_export(copied), "Nilgiri 2025 again").at("company_id");
  // The copy is a complete company from its own first day, so here the openings column can be
  // compared.
  EXPECT_EQ(snapshot(third, "2025-04-01", "2026-03-31", true), snapshot(copied, "2025-04-01", "2026-03-31", true));
}

// The same openings are expected as after a closing, but this time the export has to work out the
// year's result, 5,900.00, because the source has no entry for it. The amount is positive in the
// file, which in Tally's signs is a credit.
TEST_F(TallyRoundTrip, AnExportOfTheYearAfterOneNobodyClosedPutsThatYearsResultInTheReserves) {
  const std::string source = as_new(tally_sample_text("two_years"), "").at("company_id");
  const std::string file = exported(source, "2025-04-01", "2026-03-31", json::object());
  // The books have no reserves ledger yet: the file brings one.
  EXPECT_NE(file.find("<LEDGER NAME=\"Reserves / Retained Earnings\" ACTION=\"Create\"><NAME>Reserves / Retained "
                      "Earnings</NAME><PARENT>Reserves &amp; Surplus</PARENT><OPENINGBALANCE>5900.00</OPENINGBALANCE>"),
            std::string::npos);
  const json copy = as_new(file, "Nilgiri 2025");
  EXPECT_EQ(copy.at("status"), "SUCCESS") << copy.dump(1);
  const std::string copied = copy.at("company_id");
  EXPECT_EQ(trial_balance(copied, "2025-04-01"), kOpeningsOf2025);
  // The balance sheet side of the source as it stands, ledger by ledger.
  const Snapshot ours = snapshot(copied, "2025-04-01", "2026-03-31");
  // Compared field by field because the trial balances differ by design: the source still shows
  // the first year's income and expenses in their own ledgers, while the copy holds their net in
  // the reserves.
  const Snapshot theirs = snapshot(source, "2025-04-01", "2026-03-31");
  EXPECT_EQ(ours.open_bills, theirs.open_bills);
  EXPECT_EQ(ours.stock, theirs.stock);
  EXPECT_EQ(ours.valuation, theirs.valuation);
  EXPECT_EQ(ours.hsn, theirs.hsn);
  EXPECT_EQ(ours.gstr1, theirs.gstr1);
}

// An item whose stock lies in two godowns on the first day: the file writes
// both, their quantities and values adding up to the item's; a company here
// holds an item's opening in one godown, so the copy keeps it in the main one
// and says so.
TEST_F(TallyRoundTrip, AFirstDaysStockInTwoGodownsIsWrittenByGodownAndThePlacingIsTold) {
  // The sample is edited in memory: one purchase of 8,000.00 goes into Godown B instead of Main
  // Location, so that the steel rods lie in both when the second year starts.
  std::string file = tally_sample_text("two_years");
  const std::string bought = "<GODOWNNAME>Main Location</GODOWNNAME>\n        <AMOUNT>-8000.00</AMOUNT>";
  // The text to replace includes the fixture's line break and indentation, so reformatting the
  // sample stops the test here. Without the check, replace would be called with npos and throw.
  ASSERT_NE(file.find(bought), std::string::npos);
  file.replace(file.find(bought), bought.size(), "<GODOWNNAME>Godown B</GODOWNNAME>\n        <AMOUNT>-8000.00</AMOUNT>");
  const std::string source = as_new(file, "").at("company_id");
  const std::string period = exported(source, "2025-04-01", "2026-03-31", json::object());
  const size_t rod = period.find("<STOCKITEM NAME=\"Steel Rod\"");
  // The position is the start of the search below, which keeps an earlier item from matching. It
  // also starts the excerpt printed on failure.
  ASSERT_NE(rod, std::string::npos);
  // 13 rods worth 11,000.00 make a rate of 846.15. Godown B's ten get 11,000.00 x 10 / 13 =
  // 8,461.53, cut down to the paisa, and Main Location gets the remaining 2,538.47, so the parts
  // add up to the item's value. Ten times the rounded rate would give 8,461.50 and lose some
  // paise. The values are negative because stock is a debit.
  EXPECT_NE(period.find("<OPENINGBALANCE>13.000 NOS</OPENINGBALANCE><OPENINGRATE>846.15/NOS</OPENINGRATE>"
                        "<OPENINGVALUE>-11000.00</OPENINGVALUE>"
                        "<BATCHALLOCATIONS.LIST><GODOWNNAME>Godown B</GODOWNNAME><OPENINGBALANCE>10.000 NOS"
                        "</OPENINGBALANCE><OPENINGRATE>846.15/NOS</OPENINGRATE><OPENINGVALUE>-8461.53</OPENINGVALUE>"
                        "</BATCHALLOCATIONS.LIST><BATCHALLOCATIONS.LIST><GODOWNNAME>Main Location</GODOWNNAME>"
                        "<OPENINGBALANCE>3.000 NOS</OPENINGBALANCE><OPENINGRATE>846.15/NOS</OPENINGRATE>"
                        "<OPENINGVALUE>-2538.47</OPENINGVALUE></BATCHALLOCATIONS.LIST>",
                        rod),
            std::string::npos)
      << period.substr(rod, 900);
  const json copy = as_new(period, "Two Godowns");
  // This is the only warning allowed, and the figure in it counts the godowns that held the item,
  // not the rods that were moved.
  EXPECT_EQ(copy.at("import").at("warnings"),
            json::array({"Item 'Steel Rod': opening stock held in 2 godowns in the source \u2014 placed in the main "
                         "godown"}));
  // Placing the rods in one godown changes where they lie, not what they are worth, so the ledgers
  // open exactly as in the tests above.
  EXPECT_EQ(trial_balance(copy.at("company_id"), "2025-04-01"), kOpeningsOf2025);
}

// ---- bill rows that name nothing the books hold ----

std::string small_file(const std::string& vouchers) {
  // The two openings cancel out, 1,000.00 debit in Cash (negative in the file) and 1,000.00 credit
  // for the owner, so no opening difference adds a warning of its own. Ravi has no opening and no
  // credit period: his bills come only from the vouchers, which must already be whole VOUCHER
  // elements.
  return "<ENVELOPE><BODY><IMPORTDATA><REQUESTDATA><TALLYMESSAGE>"
         "<LEDGER NAME=\"Cash\"><PARENT>Cash-in-Hand</PARENT><OPENINGBALANCE>-1000.00</OPENINGBALANCE></LEDGER>"
         "<LEDGER NAME=\"Owner\"><PARENT>Capital Account</PARENT><OPENINGBALANCE>1000.00</OPENINGBALANCE></LEDGER>"
         "<LEDGER NAME=\"Sales\"><PARENT>Sales Accounts</PARENT></LEDGER>"
         "<LEDGER NAME=\"Ravi\"><PARENT>Sundry Debtors</PARENT></LEDGER>" +
         vouchers + "</TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
}

// A voucher of the type whose two entries are the party (with one bill row)
// and `other`; `party_debit` gives the party's side.
std::string one_row(const std::string& type, const std::string& number, const std::string& date, bool party_debit,
                    const std::string& other, const std::string& bill_type, const std::string& bill,
                    const std::string& amount) {
  // A debit is negative in the file, so the party's side gets the minus when it is debited and the
  // other entry takes the opposite. Give the amount as plain positive text: a sign of its own
  // would be doubled on one side.
  const std::string party = party_debit ? "-" + amount : amount;
  const std::string rest = party_debit ? amount : "-" + amount;
  // The bill row repeats the party's full amount, so the row covers the entry and no part is left
  // without a bill. The names go into the XML as they are, so they must hold no markup characters.
  return "<VOUCHER VCHTYPE=\"" + type + "\"><DATE>" + date + "</DATE><VOUCHERNUMBER>" + number +
         "</VOUCHERNUMBER><ALLLEDGERENTRIES.LIST><LEDGERNAME>Ravi</LEDGERNAME><AMOUNT>" + party +
         "</AMOUNT><BILLALLOCATIONS.LIST><NAME>" + bill + "</NAME><BILLTYPE>" + bill_type + "</BILLTYPE><AMOUNT>" +
         party + "</AMOUNT></BILLALLOCATIONS.LIST></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>" +
         other + "</LEDGERNAME><AMOUNT>" + rest + "</AMOUNT></ALLLEDGERENTRIES.LIST></VOUCHER>";
}

TEST_F(TallyRoundTrip, AgstRefRowsNamingNothingTheBooksHoldAreToldAndStillFollowTheLedger) {
  // The three vouchers show both outcomes for an unknown name. The sale may open a bill, so X/9
  // becomes a new one. The receipt and the credit note cannot, so their 200.00 and 100.00 are kept
  // on account.
  const json result = as_new(small_file(one_row("Sales", "S/1", "20240410", true, "Sales", "Agst Ref", "X/9", "500.00") +
                                        one_row("Receipt", "R/1", "20240415", false, "Cash", "Agst Ref", "Y/1", "200.00") +
                                        one_row("Credit Note", "C/1", "20240420", false, "Sales", "Agst Ref", "Z/5",
                                                "100.00")),
                             "Unknown Bills");
  EXPECT_EQ(result.at("import").at("warnings"),
            json::array({"Voucher 'S/1': bill allocation 'X/9' (Agst Ref) of 'Ravi' names a bill the party does not "
                         "have \u2014 opened as a new bill",
                         "Voucher 'R/1': bill allocation 'Y/1' (Agst Ref) of 'Ravi' matched no open bill of the party "
                         "\u2014 recorded on account",
                         "Voucher 'C/1': bill allocation 'Z/5' (Agst Ref) of 'Ravi' matched no open bill of the party "
                         "\u2014 recorded on account"}));
  // Counts the vouchers, and each of the three has one row that found no bill.
  EXPECT_EQ(result.at("import").at("vouchers_missing_bill_allocations"), 3);
  EXPECT_EQ(result.at("status"), "SUCCESS_WITH_WARNINGS");
  const std::string id = result.at("company_id");
  // With no credit period on the row or the ledger, the bill falls due on the voucher's own date.
  // The two amounts on account are not bills and do not appear here, nor do they reduce X/9.
  EXPECT_EQ(open_bills(id), (std::vector<std::string>{"Ravi X/9 due 2024-04-10 50000"}));
  // Receivables follow the ledger: 500.00 less the 300.00 on account.
  const json receivables = app.ok("get_receivables", {{"companyId", id}, {"asOfDate", "2024-04-30"}});
  // The ageing does list what is on account, with its sign, so the sum is 50000 - 20000 - 10000 =
  // 20000.
  int64_t owed = 0;
  for (const json& r : receivables) owed += r["outstanding_paise"].get<int64_t>();
  EXPECT_EQ(owed, 20000);
  EXPECT_EQ(parties_off_their_ledgers(id, "2024-04-30"), std::vector<std::string>{});
}

// A sale naming no bill uses the advance the customer paid, as an invoice
// entered here applies it, and says nothing.
TEST_F(TallyRoundTrip, ASaleNamingNoBillAppliesTheAdvanceTheCustomerHolds) {
  // The receipt comes first and leaves an advance named ADV, and the sale's row carries the same
  // name and amount. The 300.00 on each side cancel out. In the test above the name X/9 had
  // nothing behind it, and a bill was opened instead.
  const json result =
      as_new(small_file(one_row("Receipt", "R/1", "20240405", false, "Cash", "Advance", "ADV", "300.00") +
                        one_row("Sales", "S/1", "20240410", true, "Sales", "Agst Ref", "ADV", "300.00")),
             "Advance Books");
  EXPECT_EQ(result.at("import").at("warnings"), json::array());
  EXPECT_EQ(result.at("status"), "SUCCESS");
  // Neither the sale nor the advance stays open, so the party has no line at all rather than two
  // that cancel.
  EXPECT_EQ(open_bills(result.at("company_id")), std::vector<std::string>{});
  EXPECT_EQ(parties_off_their_ledgers(result.at("company_id"), "2024-04-30"), std::vector<std::string>{});
}

// A supplier's advance and debit notes, a customer's credit notes, each named
// by a later invoice that uses them up, worked by hand:
//   Konkan, 5,000.00 Cr (KS/1): PY/1 advance PA/1 1,000.00; P/1 6,000.00 uses
//   PA/1, New Ref P/1 5,000.00; DN/1 500.00 against P/1; DN/2 300.00 of its
//   own name; P/2 2,000.00 uses DN/2, New Ref P/2 1,700.00; PY/2 5,000.00
//   settles KS/1. Left: P/1 4,500.00 and P/2 1,700.00 = 6,200.00 Cr.
//   Ravi, 1,000.00 Dr (RB/1): S/1 3,000.00; CN/1 400.00 against S/1; CN/2
//   200.00 of its own name; R/1 1,000.00 settles RB/1; S/2 1,000.00 uses
//   CN/2, New Ref S/2 800.00; DBN/1 100.00 adding to S/1, which only a sale
//   can. Left: S/1 2,600.00, S/2 800.00 and 100.00 on account = 3,500.00 Dr.
TEST_F(TallyRoundTrip, CreditorsAndNotesKeepTheirBillsAndComeToTheirLedgers) {
  // Builds one bill row. The credit period is written only when given, so a row without it tests
  // the fall-back to the voucher's date. The amount carries its own sign, which must be that of
  // the party's entry.
  const auto row = [](const std::string& type, const std::string& name, const std::string& amount,
                      const std::string& period = "") {
    return "<BILLALLOCATIONS.LIST><NAME>" + name + "</NAME><BILLTYPE>" + type + "</BILLTYPE>" +
           (period.empty() ? "" : "<BILLCREDITPERIOD>" + period + "</BILLCREDITPERIOD>") + "<AMOUNT>" + amount +
           "</AMOUNT></BILLALLOCATIONS.LIST>";
  };
  // Tally's signs: a debit negative.
  const auto voucher = [](const std::string& type, const std::string& number, const std::string& date,
                          const std::string& party, const std::string& party_amount, const std::string& rows,
                          const std::string& other, const std::string& other_amount) {
    // Both amounts come with their signs and nothing here checks them: the caller has to make them
    // opposite, and the bill rows must add up to the party's amount. P/1, for instance, has rows
    // of 1,000.00 and 5,000.00 for its 6,000.00.
    return "<VOUCHER VCHTYPE=\"" + type + "\"><DATE>" + date + "</DATE><VOUCHERNUMBER>" + number +
           "</VOUCHERNUMBER><ALLLEDGERENTRIES.LIST><LEDGERNAME>" + party + "</LEDGERNAME><AMOUNT>" + party_amount +
           "</AMOUNT>" + rows + "</ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>" + other +
           "</LEDGERNAME><AMOUNT>" + other_amount + "</AMOUNT></ALLLEDGERENTRIES.LIST></VOUCHER>";
  };
  // The openings balance: Cash 50,000.00 and Ravi 1,000.00 in debit against Owner 46,000.00 and
  // Konkan 5,000.00 in credit. The vouchers stand in date order, so each advance or note comes
  // before the invoice that uses it up.
  const std::string file =
      "<ENVELOPE><BODY><IMPORTDATA><REQUESTDATA><TALLYMESSAGE>"
      "<LEDGER NAME=\"Cash\"><PARENT>Cash-in-Hand</PARENT><OPENINGBALANCE>-50000.00</OPENINGBALANCE></LEDGER>"
      "<LEDGER NAME=\"Owner\"><PARENT>Capital Account</PARENT><OPENINGBALANCE>46000.00</OPENINGBALANCE></LEDGER>"
      "<LEDGER NAME=\"Purchase\"><PARENT>Purchase Accounts</PARENT></LEDGER>"
      "<LEDGER NAME=\"Sales\"><PARENT>Sales Accounts</PARENT></LEDGER>"
      "<LEDGER NAME=\"Konkan\"><PARENT>Sundry Creditors</PARENT><OPENINGBALANCE>5000.00</OPENINGBALANCE>"
      "<BILLALLOCATIONS.LIST><BILLDATE>20240320</BILLDATE><NAME>KS/1</NAME><OPENINGBALANCE>5000.00</OPENINGBALANCE>"
      "</BILLALLOCATIONS.LIST></LEDGER>"
      "<LEDGER NAME=\"Ravi\"><PARENT>Sundry Debtors</PARENT><OPENINGBALANCE>-1000.00</OPENINGBALANCE>"
      "<BILLALLOCATIONS.LIST><BILLDATE>20240310</BILLDATE><NAME>RB/1</NAME><OPENINGBALANCE>-1000.00</OPENINGBALANCE>"
      "</BILLALLOCATIONS.LIST></LEDGER>" +
      voucher("Payment", "PY/1", "20240402", "Konkan", "-1000.00", row("Advance", "PA/1", "-1000.00"), "Cash",
              "1000.00") +
      voucher("Purchase", "P/1", "20240405", "Konkan", "6000.00",
              row("Agst Ref", "PA/1", "1000.00") + row("New Ref", "P/1", "5000.00", "30 Days"), "Purchase",
              "-6000.00") +
      voucher("Sales", "S/1", "20240406", "Ravi", "-3000.00", row("New Ref", "S/1", "-3000.00", "15 Days"), "Sales",
              "3000.00") +
      voucher("Debit Note", "DN/1", "20240408", "Konkan", "-500.00", row("Agst Ref", "P/1", "-500.00"), "Purchase",
              "500.00") +
      voucher("Credit Note", "CN/1", "20240410", "Ravi", "400.00", row("Agst Ref", "S/1", "400.00"), "Sales",
              "-400.00") +
      voucher("Credit Note", "CN/2", "20240411", "Ravi", "200.00", row("New Ref", "CN/2", "200.00"), "Sales",
              "-200.00") +
      voucher("Debit Note", "DN/2", "20240412", "Konkan", "-300.00", row("New Ref", "DN/2", "-300.00"), "Purchase",
              "300.00") +
      voucher("Purchase", "P/2", "20240415", "Konkan", "2000.00",
              row("Agst Ref", "DN/2", "300.00") + row("New Ref", "P/2", "1700.00", "30 Days"), "Purchase",
              "-2000.00") +
      voucher("Receipt", "R/1", "20240418", "Ravi", "1000.00", row("Agst Ref", "RB/1", "1000.00"), "Cash",
              "-1000.00") +
      voucher("Payment", "PY/2", "20240420", "Konkan", "-5000.00", row("Agst Ref", "KS/1", "-5000.00"), "Cash",
              "5000.00") +
      voucher("Sales", "S/2", "20240425", "Ravi", "-1000.00",
              row("Agst Ref", "CN/2", "-200.00") + row("New Ref", "S/2", "-800.00"), "Sales", "1000.00") +
      voucher("Debit Note", "DBN/1", "20240428", "Ravi", "-100.00", row("Agst Ref", "S/1", "-100.00"), "Sales",
              "100.00") +
      "</TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
  const json result = as_new(file, "Notes Books");
  EXPECT_EQ(result.at("import").at("vouchers_created"), 12);
  // The three warnings are for rows that would open or enlarge a bill from a note. The later rows
  // of P/2 and S/2 that name DN/2 and CN/2 bring none, as the amounts held on account under those
  // names are there to be used.
  EXPECT_EQ(result.at("import").at("warnings"),
            json::array({"Voucher 'CN/2': bill allocation 'CN/2' (New Ref) of 'Ravi' recorded on account (only a "
                         "sale or purchase opens a bill)",
                         "Voucher 'DN/2': bill allocation 'DN/2' (New Ref) of 'Konkan' recorded on account (only a "
                         "sale or purchase opens a bill)",
                         "Voucher 'DBN/1': bill allocation 'S/1' (Agst Ref) of 'Ravi' adds to a bill of the entry's "
                         "own side \u2014 recorded on account (only a sale or purchase opens a bill)"}));
  const std::string id = result.at("company_id");
  // Due dates are the voucher's date plus the row's period: P/1 of 5 April and 30 days is 5 May,
  // S/1 of 6 April and 15 days is 21 April. S/2 gives no period and is due on its own date. The
  // notes against P/1 and S/1 are already taken off.
  const std::vector<std::string> left{
      "Konkan P/1 due 2024-05-05 450000",
      "Konkan P/2 due 2024-05-15 170000",
      "Ravi S/1 due 2024-04-21 260000",
      "Ravi S/2 due 2024-04-25 80000",
  };
  EXPECT_EQ(open_bills(id), left);
  // Worked from the vouchers alone: Purchase is 6,000.00 - 500.00 - 300.00 + 2,000.00 = 7,200.00,
  // and Sales is 3,000.00 - 400.00 - 200.00 + 1,000.00 + 100.00 = 3,500.00. The balances hold
  // whichever way the bills were matched, so this check is independent of the one before.
  EXPECT_EQ(trial_balance(id, "2024-04-30"),
            (std::vector<std::string>{"Cash (Cash-in-Hand) 4500000/0", "Konkan (Sundry Creditors) 0/620000",
                                      "Owner (Capital Account) 0/4600000", "Purchase (Purchase Accounts) 720000/0",
                                      "Ravi (Sundry Debtors) 350000/0", "Sales (Sales Accounts) 0/350000"}));
  // Asked of the ageing because open_bills leaves out what is on account. DBN/1's 100.00 shows
  // only here and brings the total to Ravi's 3,500.00. CN/2 has no line, since S/2 used all of it.
  std::vector<std::string> receivables;
  for (const json& r : app.ok("get_receivables", {{"companyId", id}, {"asOfDate", "2024-04-30"}}))
    receivables.push_back(std::string(r["bill_reference"]) + " " + r["outstanding_paise"].dump());
  EXPECT_EQ(receivables, (std::vector<std::string>{"S/1 260000", "S/2 80000", "On Account (DBN/1) 10000"}));

  // There and back: the same books, and nothing to tell the second time.
  const json copy = as_new(whole_export(id), "Notes Copy");
  // The export states the bills as the books ended up holding them, so reading it back meets none
  // of the three rows that were warned about.
  EXPECT_EQ(copy.at("import").at("warnings"), json::array());
  EXPECT_EQ(snapshot(copy.at("company_id"), "2024-04-01", "2024-04-30"), snapshot(id, "2024-04-01", "2024-04-30"));
}

// ---- openings made of bills ----

TEST_F(TallyRoundTrip, AnOpeningsBillsAreKeptOnEitherSideOrTheWarningNamesTheRule) {
  // The opening and its bills are given separately so that they can disagree. All four ledgers are
  // debtors, including the one that opens in credit, and a minus is again a debit.
  const auto master = [](const std::string& name, const std::string& opening, const std::string& bills) {
    return "<LEDGER NAME=\"" + name + "\"><PARENT>Sundry Debtors</PARENT><OPENINGBALANCE>" + opening +
           "</OPENINGBALANCE>" + bills + "</LEDGER>";
  };
  const auto bill = [](const std::string& name, const std::string& amount) {
    return "<BILLALLOCATIONS.LIST><NAME>" + name + "</NAME><OPENINGBALANCE>" + amount +
           "</OPENINGBALANCE></BILLALLOCATIONS.LIST>";
  };
  // Two openings match their bills: -5,000.00 + 3,000.00 = -2,000.00, and -2,000.00 + 3,000.00 =
  // 1,000.00 in credit. Short has a bill of 4,000.00 for an opening of 2,000.00, and Nameless has
  // the right sum but no name to keep it under.
  const std::string file =
      "<ENVELOPE><BODY><IMPORTDATA><REQUESTDATA><TALLYMESSAGE>" +
      master("Both Sides", "-2000.00", bill("B/1", "-5000.00") + bill("A/1", "3000.00")) +
      master("Short", "-2000.00", bill("B/2", "-4000.00")) + master("Nameless", "-2000.00", bill("", "-2000.00")) +
      master("Credit Left", "1000.00", bill("B/3", "-2000.00") + bill("A/3", "3000.00")) +
      "</TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
  const json summary = ok("commit_tally_import", {{"xml", file}, {"strategy", "SKIP"}});
  // The warnings name the two ledgers that break a rule and give the reason for each. The ledgers
  // that open with bills on both sides bring no warning, since only the net has to match.
  EXPECT_EQ(summary.at("warnings"),
            json::array({"Ledger 'Short': its bills come to 4000.00 Dr, not its opening balance of 2000.00 Dr "
                         "\u2014 kept as one opening bill",
                         "Ledger 'Nameless': a bill of its bill-wise opening has no name \u2014 kept as one opening "
                         "bill"}));
  // Ordered by rowid to show that the bills are stored as the file lists them. Short and Nameless
  // have no rows: nothing of a bill list that breaks a rule is kept, not even its good part.
  EXPECT_EQ(text("SELECT group_concat(l.name || ' ' || b.bill_reference || ' ' || b.amount_paise, ', ') FROM"
                 " (SELECT * FROM party_opening_bills ORDER BY rowid) b JOIN ledgers l ON l.id = b.party_ledger_id"),
            "Both Sides B/1 500000, Both Sides A/1 -300000, Credit Left B/3 200000, Credit Left A/3 -300000");
}

// ---- the system ledger "Opening Stock" is the items' ----

TEST_F(TallyRoundTrip, AFilesOpeningStockLedgerIsTheUsersOwnAndItsVouchersGoThere) {
  // The file's ledger carries 3,000.00 of its own, while the widgets come to 10 x 100.00 =
  // 1,000.00. The figures differ on purpose, so a mix-up of the two ledgers shows in the balances.
  const std::string masters =
      "<LEDGER NAME=\"Opening Stock\"><PARENT>Current Assets</PARENT><OPENINGBALANCE>-3000.00</OPENINGBALANCE>"
      "</LEDGER><LEDGER NAME=\"Cash\"><PARENT>Cash-in-Hand</PARENT></LEDGER>"
      "<UNIT NAME=\"Nos\"><NAME>Nos</NAME></UNIT>"
      "<STOCKITEM NAME=\"Widget\"><BASEUNITS>Nos</BASEUNITS><OPENINGBALANCE>10 Nos</OPENINGBALANCE>"
      "<OPENINGRATE>100.00/Nos</OPENINGRATE></STOCKITEM>";
  // Both ways of importing must give this same text, so it is written once and used for each.
  const std::string told =
      "Ledger 'Opening Stock' imported as 'Opening Stock (own)': the items carry the opening stock, in the system "
      "ledger 'Opening Stock'";
  // The masters import.
  const json summary =
      ok("commit_tally_import",
         {{"xml", "<ENVELOPE><BODY><IMPORTDATA><REQUESTDATA><TALLYMESSAGE>" + masters +
                      "</TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>"},
          {"strategy", "SKIP"}});
  EXPECT_EQ(summary.at("warnings"), json::array({told}));
  // The pattern finds both ledgers. The system one holds the items' 100000 paise and the user's
  // own holds 300000, so neither amount was added to the other or lost.
  EXPECT_EQ(text("SELECT group_concat(name || ' ' || is_system || ' ' || opening_balance_paise || ' ' ||"
                 " opening_balance_type, ', ') FROM (SELECT * FROM ledgers WHERE name LIKE 'Opening Stock%'"
                 " ORDER BY name)"),
            "Opening Stock 1 100000 DEBIT, Opening Stock (own) 0 300000 DEBIT");

  // A new company, with a journal naming the ledger.
  const json result = as_new(
      "<ENVELOPE><BODY><IMPORTDATA><REQUESTDATA><TALLYMESSAGE>" + masters +
          "<VOUCHER VCHTYPE=\"Journal\"><DATE>20240410</DATE><VOUCHERNUMBER>J/1</VOUCHERNUMBER>"
          "<ALLLEDGERENTRIES.LIST><LEDGERNAME>Opening Stock</LEDGERNAME><AMOUNT>-500.00</AMOUNT></ALLLEDGERENTRIES.LIST>"
          "<ALLLEDGERENTRIES.LIST><LEDGERNAME>Cash</LEDGERNAME><AMOUNT>500.00</AMOUNT></ALLLEDGERENTRIES.LIST>"
          "</VOUCHER></TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>",
      "Own Stock Ledger");
  EXPECT_EQ(result.at("import").at("vouchers_created"), 1);
  EXPECT_EQ(result.at("import").at("warnings"), json::array({told}));
  // Only one entry of the journal is a debit, so the condition picks out the line that named the
  // renamed ledger.
  EXPECT_EQ(app.company_db(result.at("company_id"))
                .query_text("SELECT l.name || ' ' || e.debit_paise FROM voucher_entries e JOIN ledgers l"
                            " ON l.id = e.ledger_id WHERE e.debit_paise > 0")
                .value_or(""),
            "Opening Stock (own) 50000");
}

// ---- the years a file needs ----

TEST_F(TallyRoundTrip, ThePreviewNamesTheYearsTheImportMakesOrWhyItCannot) {
  // The preview warns about the years but reports no error, and the first test shows that the same
  // file then imports with no warnings. Reading from one year into the next is allowed.
  const json preview = app.ok("preview_full_tally_import", {{"xml", tally_sample_text("two_years")}});
  EXPECT_EQ(preview.at("errors"), json::array());
  EXPECT_EQ(preview.at("warnings"),
            json::array({"The vouchers span 2 financial years (FY 2024-25 to FY 2025-26): the import creates each "
                         "year the company does not have yet."}));

  // FY 1990-91 to FY 2100-01 is 111 years, past the limit of 100, from only two vouchers. The
  // third has month 13 and day 45, is no date at all and must not be counted into the span.
  const std::string far_apart =
      small_file(one_row("Receipt", "R/1", "19900410", false, "Cash", "On Account", "", "10.00") +
                 one_row("Receipt", "R/2", "21000410", false, "Cash", "On Account", "", "10.00") +
                 one_row("Receipt", "R/3", "2024-13-45", false, "Cash", "On Account", "", "10.00"));
  const json refused = app.ok("preview_full_tally_import", {{"xml", far_apart}});
  // The preview gives this text as an error and the import fails with it, so a user who skips the
  // preview is told the same.
  const std::string too_many =
      "The Tally vouchers are dated from FY 1990-91 to FY 2100-01: more than 100 financial years. Check the "
      "vouchers' dates; nothing was imported.";
  EXPECT_EQ(refused.at("errors"), json::array({too_many}));
  // The false date is only a warning beside the error, and it is counted, not named.
  EXPECT_EQ(refused.at("warnings"),
            json::array({"1 voucher(s) have a date that is not a real date and will not be imported."}));
  // Counted after the preview and just before the import, so the comparison at the end shows that
  // the refused import left no half-made company behind.
  const int64_t companies = app.count("SELECT COUNT(*) FROM companies");
  EXPECT_EQ(app.err(kAsNew, {{"xml", far_apart}, {"newCompanyName", ""}, {"progress", kChannel}}), too_many);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM companies"), companies);
}

}  // namespace
}  // namespace korva::testing
