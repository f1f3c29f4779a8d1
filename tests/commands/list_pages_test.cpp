// The paged lists through the dispatcher: walking every page gives exactly
// the whole list in its order (rows with equal sort keys included), the
// search and the filters, the refusals of a bad cursor, a bad page size or a
// bad filter, the page size cap, and the index each page reads.
#include "commands/inventory/item_pages.h"
#include "commands/masters/ledger_pages.h"
#include "commands/purchase/purchase_pages.h"
#include "commands/sales/sales_pages.h"
#include "commands/vouchers/simple_voucher_pages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "core/base64.h"
#include "db/company_connections.h"
#include "support/books_fixture.h"
#include "support/query_plans.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using Ids = std::vector<std::string>;

constexpr const char* kBadCursor = "The list position is not valid; open the list again from the start";

class ListPages : public BooksTest {
 protected:
  // A voucher whose first debit is the party's and whose last credit is the
  // other side's, so the sales and purchase rows read a party from either.
  std::string voucher(const std::string& type, const std::string& number, const std::string& date,
                      const std::string& party, const std::string& status = "POSTED",
                      const std::optional<std::string>& reference = std::nullopt, const std::string& year = "fy") {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
         " reference_number, status, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)",
         {id, company_id, year, type, number, date, reference, status, now_rfc3339()});
    add_entry(id, ledger_id(party), 10000, 0, std::nullopt, 0);
    add_entry(id, ledger_id(party), 0, 10000, std::nullopt, 1);
    return id;
  }

  static Ids ids_of(const json& rows) {
    Ids out;
    for (const auto& r : rows) out.push_back(r.at("id"));
    return out;
  }

  // Every page of `command` with `limit` rows, joined; checks that only the
  // last page lacks a cursor and that no page is longer than asked.
  Ids walk(const std::string& command, json args, int64_t limit) {
    Ids out;
    std::optional<std::string> cursor;
    for (int guard = 0; guard < 1000; ++guard) {
      json page = {{"limit", limit}};
      if (cursor) page["cursor"] = *cursor;
      args["page"] = page;
      const json reply = ok(command, args);
      const int64_t served = std::min(limit, kMaxPageRows);
      EXPECT_LE(static_cast<int64_t>(reply.at("rows").size()), served);
      for (const auto& r : reply.at("rows")) out.push_back(r.at("id"));
      if (reply.at("next_cursor").is_null()) return out;
      EXPECT_EQ(static_cast<int64_t>(reply.at("rows").size()), served) << "a page before the last is full";
      cursor = reply.at("next_cursor").get<std::string>();
    }
    ADD_FAILURE() << "the pages never ended";
    return out;
  }

  json first_page(const std::string& command, json args, json page = json::object()) {
    args["page"] = std::move(page);
    return ok(command, args);
  }
  std::string refuse(const std::string& command, json args, json page = json::object()) {
    args["page"] = std::move(page);
    return err(command, args);
  }

  // Seven vouchers of each listed type: three share a date and a number (as
  // three years' numbering can), a fourth that date, one is a draft, one
  // cancelled, one carries a reference.
  void plant_vouchers() {
    add_ledger("Bharat Stores");
    add_ledger("Chitra Agencies");
    for (const char* type : {"SALES", "PURCHASE", "CREDIT_NOTE", "RECEIPT"}) {
      voucher(type, "7", "2025-05-10", "Bharat Stores", "POSTED", std::nullopt, "fy1");
      voucher(type, "7", "2025-05-10", "Chitra Agencies", "POSTED", std::nullopt, "fy2");
      voucher(type, "7", "2025-05-10", "Bharat Stores", "POSTED", std::nullopt, "fy3");
      voucher(type, "8", "2025-05-10", "Chitra Agencies", "DRAFT");
      voucher(type, "3", "2025-04-02", "Bharat Stores", "CANCELLED");
      voucher(type, "12", "2025-06-30", "Chitra Agencies", "POSTED", "PO-991");
      voucher(type, "1", "2025-04-01", "Bharat Stores");
    }
  }
};

struct VoucherList {
  std::string whole, page;
  json args;  // the arguments both take besides the company
};

const std::vector<VoucherList>& voucher_lists() {
  static const std::vector<VoucherList> lists = {
      {"list_sales_invoices", "list_sales_invoices_page", json::object()},
      {"list_purchase_invoices", "list_purchase_invoices_page", json::object()},
      {"list_notes", "list_notes_page", {{"voucherType", "CREDIT_NOTE"}}},
      {"list_simple_vouchers", "list_simple_vouchers_page", {{"voucherType", "RECEIPT"}}},
  };
  return lists;
}

TEST_F(ListPages, WalkingEveryPageGivesTheWholeVoucherListInItsOrder) {
  plant_vouchers();
  for (const auto& list : voucher_lists()) {
    const Ids whole = ids_of(ok(list.whole, list.args));
    ASSERT_EQ(whole.size(), 7u) << list.whole;
    json args = list.args;
    args["filter"] = json::object();
    for (int64_t limit : {1, 2, 3, 7, 50}) EXPECT_EQ(walk(list.page, args, limit), whole) << list.page << " " << limit;
    // The page's rows are the whole list's rows, field for field.
    EXPECT_EQ(first_page(list.page, args).at("rows"), ok(list.whole, list.args)) << list.page;
  }
}

TEST_F(ListPages, SearchAndFiltersNarrowEveryVoucherList) {
  plant_vouchers();
  struct Case {
    json filter;
    std::vector<std::pair<std::string, std::string>> expected;  // number, date in list order
  } cases[] = {
      // the number, the reference, a ledger's name on the voucher; trimmed, any ASCII case
      {{{"search", " 12 "}}, {{"12", "2025-06-30"}}},
      {{{"search", "po-99"}}, {{"12", "2025-06-30"}}},
      {{{"search", "CHITRA"}}, {{"12", "2025-06-30"}, {"8", "2025-05-10"}, {"7", "2025-05-10"}}},
      {{{"search", "%"}}, {}},
      {{{"from_date", "2025-04-02"}, {"to_date", "2025-05-10"}},
       {{"8", "2025-05-10"}, {"7", "2025-05-10"}, {"7", "2025-05-10"}, {"7", "2025-05-10"}, {"3", "2025-04-02"}}},
      {{{"to_date", "2025-04-02"}}, {{"3", "2025-04-02"}, {"1", "2025-04-01"}}},
      {{{"status", "DRAFT"}}, {{"8", "2025-05-10"}}},
      {{{"status", "CANCELLED"}, {"from_date", "2025-04-01"}}, {{"3", "2025-04-02"}}},
      {{{"search", "bharat"}, {"status", "POSTED"}, {"from_date", "2025-05-01"}},
       {{"7", "2025-05-10"}, {"7", "2025-05-10"}}},
      {{{"search", ""}, {"from_date", ""}, {"to_date", nullptr}, {"status", nullptr}},
       {{"12", "2025-06-30"}, {"8", "2025-05-10"}, {"7", "2025-05-10"}, {"7", "2025-05-10"}, {"7", "2025-05-10"},
        {"3", "2025-04-02"}, {"1", "2025-04-01"}}},
  };
  for (const auto& list : voucher_lists())
    for (const auto& c : cases) {
      json args = list.args;
      args["filter"] = c.filter;
      std::vector<std::pair<std::string, std::string>> got;
      const json rows = first_page(list.page, args).at("rows");
      for (const auto& r : rows) got.emplace_back(r["voucher_number"], r["voucher_date"]);
      EXPECT_EQ(got, c.expected) << list.page << " " << c.filter.dump();
      // The same filter across pages of one row each.
      EXPECT_EQ(walk(list.page, args, 1).size(), c.expected.size()) << list.page << " " << c.filter.dump();
    }
}

// A searched page is read among the rows the trigram index proposes, yet
// holds exactly what a test of every row of the whole list would: the
// number, the reference or a ledger's name on the voucher, ASCII case
// ignored, % and _ taken literally, other types, dates and statuses kept
// out. Many matches share a date, so a page can end inside that date.
TEST_F(ListPages, ASearchedPageHoldsExactlyTheMatchingRowsOfTheWholeList) {
  add_ledger("Bharat Stores");
  add_ledger("Déjà Vu Traders");
  add_ledger("50% Off_Mart");
  add_ledger("50% OffxMart");
  std::map<std::string, std::string> texts;  // id -> its searched texts, tab-joined, lower ASCII case
  const char* parties[] = {"Bharat Stores", "Déjà Vu Traders", "50% Off_Mart", "50% OffxMart"};
  for (int i = 0; i < 40; ++i) {
    const std::string number = "INV/2025/" + std::string(i < 10 ? "00" : "0") + std::to_string(i);
    // Most on two busy days, in an order unlike their numbers'.
    const std::string date = i % 3 == 0 ? "2025-07-01" : i % 3 == 1 ? "2025-06-15" : "2025-0" + std::to_string(4 + i % 5) + "-0" + std::to_string(1 + i % 9);
    const std::optional<std::string> reference =
        i % 4 == 0 ? std::optional<std::string>("PO-" + std::to_string(900 + i)) : std::nullopt;
    const std::string party = parties[i % 4];
    const std::string status = i % 7 == 0 ? "DRAFT" : "POSTED";
    const std::string id = voucher("SALES", number, date, party, status, reference);
    std::string all = number + "\t" + reference.value_or("") + "\t" + party;
    for (char& c : all) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    texts[id] = all;
    voucher("PURCHASE", number, date, party, "POSTED", reference);  // never on the sales list
  }
  const json whole = ok("list_sales_invoices");
  const auto matching = [&](std::string text, const std::optional<std::string>& status) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Ids out;
    for (const auto& r : whole)
      if (texts.at(r.at("id")).find(text) != std::string::npos && (!status || r.at("status") == *status))
        out.push_back(r.at("id"));
    return out;
  };
  const struct {
    std::string search;
    std::optional<std::string> status;
    size_t at_least;  // so a case cannot pass by matching nothing
  } cases[] = {
      {"inv/2025/01", std::nullopt, 10},
      {"INV/", std::nullopt, 40},
      {"2025/03", "POSTED", 5},
      {"po-92", std::nullopt, 2},
      {"bharat st", std::nullopt, 10},
      {"déjà vu", std::nullopt, 10},
      {"DÉJÀ VU", std::nullopt, 0},  // LIKE folds ASCII only; the index's wider folding must not leak
      {"0% Off_", std::nullopt, 10},  // the _ is not a wildcard: OffxMart stays out
      {"50%", "DRAFT", 1},
      {"a\"b", std::nullopt, 0},
      {"nothing like it", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    json args = {{"filter", {{"search", c.search}}}};
    if (c.status) args["filter"]["status"] = *c.status;
    const Ids expected = matching(c.search, c.status);
    EXPECT_GE(expected.size(), c.at_least) << c.search;
    if (c.search == "DÉJÀ VU") {
      EXPECT_TRUE(expected.empty());
    }
    for (int64_t limit : {1, 2, 3, 7, 50}) EXPECT_EQ(walk("list_sales_invoices_page", args, limit), expected) << c.search << " " << limit;
  }
  // A date range with a search, from a cursor inside the busy day.
  json args = {{"filter", {{"search", "inv/2025"}, {"from_date", "2025-06-15"}, {"to_date", "2025-07-01"}}}};
  Ids expected;
  for (const auto& r : whole)
    if (r.at("voucher_date") >= "2025-06-15" && r.at("voucher_date") <= "2025-07-01") expected.push_back(r.at("id"));
  ASSERT_GT(expected.size(), 20u);
  for (int64_t limit : {4, 5}) EXPECT_EQ(walk("list_sales_invoices_page", args, limit), expected) << limit;
}

// A search of two characters reads the index for every trigram that holds
// it, beside the texts the index cannot show it (shorter than three
// characters, or with a character outside printable ASCII), and still holds
// exactly what a test of every row of the whole list would.
TEST_F(ListPages, ATwoCharacterSearchHoldsExactlyTheMatchingRowsOfTheWholeList) {
  const char* parties[] = {"Bharat Stores", "Ab", "Åbo Traders", "50% Off_Mart", "50% OffxMart"};
  for (const char* party : parties) add_ledger(party);
  const std::pair<const char*, std::optional<std::string>> texts_of[] = {
      {"12", std::nullopt},          {"A12", "Q"},
      {"INV-Q7", std::nullopt},      {"x%y", "q7x"},
      {"9_1", std::nullopt},         {"9x1", std::nullopt},
      {"é9", std::nullopt}, {"ZÉ9", "PO-Åb"},
      {"7", "ab"},                   {"SAL/2025/071", std::nullopt},
      {"SAL/2025/112", "ref 12"},    {"éq7", std::nullopt},
  };
  std::map<std::string, std::string> texts;  // id -> its searched texts, tab-joined, lower ASCII case
  int i = 0;
  for (const auto& [number, reference] : texts_of) {
    const std::string date = i % 2 == 0 ? "2025-07-01" : "2025-0" + std::to_string(4 + i % 5) + "-1" + std::to_string(i % 9);
    const std::string party = parties[i++ % 5];
    const std::string id = voucher("SALES", number, date, party, "POSTED", reference);
    std::string all = std::string(number) + "\t" + reference.value_or("") + "\t" + party;
    for (char& c : all) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    texts[id] = all;
    voucher("PURCHASE", number, date, party, "POSTED", reference);  // never on the sales list
  }
  const json whole = ok("list_sales_invoices");
  const auto matching = [&](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Ids out;
    for (const auto& r : whole)
      if (texts.at(r.at("id")).find(text) != std::string::npos) out.push_back(r.at("id"));
    return out;
  };
  const struct {
    std::string search;
    size_t count;  // so a case cannot pass by matching nothing
  } cases[] = {
      {"12", 3},             // a whole text of two characters, and inside longer ones
      {"Q7", 3},             // across case, and beside a character outside ASCII
      {"%y", 1},             // % taken literally
      {"_1", 1},             // _ taken literally: 9x1 stays out
      {"ab", 4},             // a ledger named "Ab", a reference "ab"; "Åb" is not "ab"
      {"Åb", 2},             // beside and inside texts outside ASCII
      {"É9", 1},             // LIKE folds ASCII only: "é9" stays out
      {"f_", 2},
      {"zz", 0},
  };
  for (const auto& c : cases) {
    const Ids expected = matching(c.search);
    EXPECT_EQ(expected.size(), c.count) << c.search;
    for (int64_t limit : {1, 2, 3, 50})
      EXPECT_EQ(walk("list_sales_invoices_page", {{"filter", {{"search", c.search}}}}, limit), expected)
          << c.search << " " << limit;
  }
  // The masters' pages likewise, against their whole lists' own search.
  create_item("Nut", {{"item_code", "N7"}});
  create_item("Bolt Long", {{"item_code", "BL-9"}});
  create_item("Ångel Bolt");
  const std::pair<const char*, const char*> master_cases[] = {
      {"list_ledgers", "ab"}, {"list_ledgers", "Åb"}, {"list_ledgers", "f_"}, {"list_ledgers", "HA"},
      {"list_items", "n7"},   {"list_items", "L-"},          {"list_items", "Ån"}, {"list_items", "ol"},
  };
  for (const auto& [list, search] : master_cases) {
    const json filter = {{"search", search}};
    const Ids whole_list = ids_of(ok(list, {{"filter", filter}}));
    EXPECT_FALSE(whole_list.empty()) << list << " " << search;
    for (int64_t limit : {1, 2, 50})
      EXPECT_EQ(walk(std::string(list) + "_page", {{"filter", filter}}, limit), whole_list) << list << " " << search;
  }
}

// A search of one rare character (neither a letter, a digit nor a mark
// common in names and numbers) reads the docs whose texts hold such a
// character, through their partial indexes, and holds exactly what a test of
// every row of the whole list would; held by more ledgers than are gathered,
// it is read along the list and still holds exactly those rows.
TEST_F(ListPages, AOneRareCharacterSearchHoldsExactlyTheMatchingRowsOfTheWholeList) {
  const char* parties[] = {"Bharat Stores", "Hash # Traders", "Ümit & Sons", "50% Off_Mart"};
  for (const char* party : parties) add_ledger(party);
  const std::pair<const char*, std::optional<std::string>> texts_of[] = {
      {"SAL/1", std::nullopt}, {"SAL#2", std::nullopt},  {"SAL/3", "PO#77"},     {"S@4", std::nullopt},
      {"SAL/5", "x_y"},        {"SAL/6", "a%b"},         {"SAL/7", std::nullopt}, {"SAL/8", "Ü-8"},
      {"#", std::nullopt},     {"SAL/10", "(a) & b"},
  };
  std::map<std::string, std::string> texts;  // id -> its searched texts, tab-joined
  int i = 0;
  for (const auto& [number, reference] : texts_of) {
    const std::string date = "2025-0" + std::to_string(4 + i % 3) + "-1" + std::to_string(i % 2);
    const std::string party = parties[i++ % 4];
    const std::string id = voucher("SALES", number, date, party, "POSTED", reference);
    texts[id] = std::string(number) + "\t" + reference.value_or("") + "\t" + party;
    voucher("PURCHASE", number, date, party, "POSTED", reference);  // never on the sales list
  }
  json whole = ok("list_sales_invoices");
  const auto matching = [&](const std::string& text) {
    Ids out;
    for (const auto& r : whole)
      if (texts.at(r.at("id")).find(text) != std::string::npos) out.push_back(r.at("id"));
    return out;
  };
  const struct {
    std::string search;
    size_t count;  // so a case cannot pass by matching nothing
  } cases[] = {
      {"#", 5},  // in numbers, a reference, a ledger's name, a whole number
      {"@", 1}, {"_", 3}, {"%", 3}, {"\xC3\x9C", 3}, {"!", 0},
      {"&", 3},  // a common mark: read along the list
  };
  for (const auto& c : cases) {
    const Ids expected = matching(c.search);
    EXPECT_EQ(expected.size(), c.count) << c.search;
    for (int64_t limit : {1, 2, 50})
      EXPECT_EQ(walk("list_sales_invoices_page", {{"filter", {{"search", c.search}}}}, limit), expected)
          << c.search << " " << limit;
  }
  create_item("Nut #6", {{"item_code", "N@7"}});
  create_item("Bolt", {{"barcode", "B_1"}});
  for (const auto& [list, search] : std::vector<std::pair<std::string, std::string>>{
           {"list_ledgers", "#"}, {"list_ledgers", "\xC3\x9C"}, {"list_ledgers", "%"}, {"list_items", "#"},
           {"list_items", "@"}, {"list_items", "_"}}) {
    const json filter = {{"search", search}};
    const Ids whole_list = ids_of(ok(list, {{"filter", filter}}));
    EXPECT_FALSE(whole_list.empty()) << list << " " << search;
    for (int64_t limit : {1, 50})
      EXPECT_EQ(walk(list + "_page", {{"filter", filter}}, limit), whole_list) << list << " " << search;
  }

  // The marked docs are read through their partial indexes.
  const auto conn = company_db();
  std::vector<std::string> statements;
  for (std::string& sql : statements_run(conn, [&] {
         EXPECT_TRUE(list_sales_invoices_page(conn, company_id, {.search = "#"}, PageRequest{}));
         EXPECT_TRUE(list_ledgers_page(conn, company_id, {.search = "#"}, PageRequest{}));
       }))
    statements.push_back(std::move(sql));
  const std::string plan = plans_of(conn, statements);
  EXPECT_NE(plan.find("idx_voucher_search_docs_marked"), std::string::npos) << plan;
  EXPECT_NE(plan.find("idx_ledger_search_docs_marked"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("SCAN v\n"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("SCAN l\n"), std::string::npos) << plan;

  // Held by more ledgers than are gathered: read along the list.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100)"
       " INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
       " SELECT lower(hex(randomblob(16))), ?1, printf('Spare #%04d', i),"
       " (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'), 'CUSTOMER', 'x', 'x' FROM n",
       {company_id});
  texts[voucher("SALES", "S-1", "2025-05-20", "Spare #0007")] = "S-1\t\tSpare #0007";
  whole = ok("list_sales_invoices");
  const Ids expected = matching("#");
  ASSERT_EQ(expected.size(), 6u);
  for (int64_t limit : {1, 3, 50})
    EXPECT_EQ(walk("list_sales_invoices_page", {{"filter", {{"search", "#"}}}}, limit), expected) << limit;
}

// When more ledgers hold the search than a page gathers, the page reads
// along the list testing each voucher's own ledgers, and still holds
// exactly the matching rows.
TEST_F(ListPages, ASearchHeldByManyLedgersStillHoldsExactlyTheMatchingRows) {
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100)"
       " INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
       " SELECT lower(hex(randomblob(16))), ?1, printf('Spare %04d', i),"
       " (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'), 'CUSTOMER', 'x', 'x' FROM n",
       {company_id});
  add_ledger("Bharat Stores");
  Ids spare;
  for (int i = 0; i < 12; ++i) {
    const std::string party = i % 3 == 0 ? "Bharat Stores" : "Spare 0" + std::to_string(100 + i);
    const std::string id = voucher("SALES", "S-" + std::to_string(i), "2025-05-1" + std::to_string(i % 10), party);
    if (i % 3 != 0) spare.insert(spare.begin(), id);
  }
  const json whole = ok("list_sales_invoices");
  Ids expected;
  for (const auto& r : whole)
    if (std::ranges::find(spare, r.at("id").get<std::string>()) != spare.end()) expected.push_back(r.at("id"));
  ASSERT_EQ(expected.size(), 8u);
  for (const char* search : {"sp", "SPARE", "p"})
    for (int64_t limit : {1, 3, 50})
      EXPECT_EQ(walk("list_sales_invoices_page", {{"filter", {{"search", search}}}}, limit), expected)
          << search << " " << limit;
}

// A two-character search reads the texts the index cannot show it through
// their partial index, not by testing every doc.
TEST_F(ListPages, ATwoCharacterSearchReadsTheUnindexedTextsThroughTheirIndex) {
  plant_vouchers();
  const auto conn = company_db();
  db::refresh_planner_statistics(conn);
  ASSERT_TRUE(conn.exec_script(kLargeTradingBookStatistics)) << "statistics";
  VoucherListFilter filter;
  filter.search = "hi";
  const std::vector<std::string> statements = own_statements_run(
      conn, [&] { EXPECT_TRUE(list_sales_invoices_page(conn, company_id, filter, PageRequest{})); });
  const std::string plan = plans_of(conn, statements);
  EXPECT_NE(plan.find("idx_voucher_search_docs_unindexed"), std::string::npos) << plan;
  EXPECT_NE(plan.find("idx_ledger_search_docs_unindexed"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("SCAN voucher_search_docs\n"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("SCAN ledger_search_docs\n"), std::string::npos) << plan;
}

// Every write of a searched text is followed at once, whoever writes it.
TEST_F(ListPages, ASearchFollowsEveryChangeToTheTextsItReads) {
  add_ledger("Alpha Traders");
  const std::string moved = voucher("SALES", "X-100", "2025-05-01", "Alpha Traders");
  const std::string stays = voucher("SALES", "X-101", "2025-05-02", "Alpha Traders");
  const std::string item = create_item("Hex Bolt", {{"item_code", "HB-77"}}).at("id");
  const auto found = [&](const std::string& command, const std::string& search) {
    return ids_of(first_page(command, {{"filter", {{"search", search}}}}).at("rows"));
  };
  const std::string sales = "list_sales_invoices_page";
  exec("UPDATE vouchers SET voucher_number = 'Y-200' WHERE id = ?1", {moved});
  EXPECT_EQ(found(sales, "x-100"), Ids{});
  EXPECT_EQ(found(sales, "y-200"), Ids{moved});
  // A later date puts it first in the list, and so in the searched page.
  exec("UPDATE vouchers SET voucher_date = '2025-06-01', reference_number = 'REF-55' WHERE id = ?1", {moved});
  EXPECT_EQ(found(sales, "ref-55"), Ids{moved});
  EXPECT_EQ(found(sales, "alpha"), (Ids{moved, stays}));
  exec("UPDATE ledgers SET name = 'Gamma Traders' WHERE name = 'Alpha Traders'");
  EXPECT_EQ(found(sales, "alpha"), Ids{});
  EXPECT_EQ(found(sales, "gamma tr"), (Ids{moved, stays}));
  EXPECT_EQ(ids_of(first_page("list_ledgers_page", {{"filter", {{"search", "gamma"}}}}).at("rows")).size(), 1u);
  exec("UPDATE ledgers SET gstin = '27AAACR5055K1Z5' WHERE name = 'Gamma Traders'");
  EXPECT_EQ(found("list_parties_page", "aaacr").size(), 1u);
  exec("DELETE FROM voucher_entries WHERE voucher_id = ?1", {moved});
  exec("DELETE FROM vouchers WHERE id = ?1", {moved});
  EXPECT_EQ(found(sales, "y-200"), Ids{});
  EXPECT_EQ(found(sales, "gamma tr"), Ids{stays});
  exec("UPDATE items SET name = 'Hex Nut', item_code = 'HN-78' WHERE id = ?1", {item});
  EXPECT_EQ(found("list_items_page", "hex bolt"), Ids{});
  EXPECT_EQ(found("list_items_page", "hb-77"), Ids{});
  EXPECT_EQ(found("list_items_page", "hn-78"), Ids{item});
  exec("DELETE FROM items WHERE id = ?1", {item});
  EXPECT_EQ(found("list_items_page", "hex nut"), Ids{});
}

// The texts the index was built from are derived data: the data scan
// notices ones out of step (here a voucher's, dropped by a writer that went
// round the triggers) and rebuilds them, and the search finds the row again.
TEST_F(ListPages, TheDataScanRebuildsSearchTextsOutOfStepWithTheRecords) {
  add_ledger("Bharat Stores");
  const std::string id = voucher("SALES", "INV-4242", "2025-05-01", "Bharat Stores");
  const json search = {{"filter", {{"search", "4242"}}}};
  ASSERT_EQ(ids_of(first_page("list_sales_invoices_page", search).at("rows")), Ids{id});
  exec("DROP TRIGGER search_voucher_update");
  exec("UPDATE vouchers SET voucher_number = 'INV-4343' WHERE id = ?1", {id});
  EXPECT_EQ(ids_of(first_page("list_sales_invoices_page", {{"filter", {{"search", "4343"}}}}).at("rows")), Ids{})
      << "the index proposes the row under its old text only, and the old text no longer matches";
  std::vector<std::string> issues;
  for (const auto& i : ok("data_integrity_check")) issues.push_back(i.at("issue"));
  EXPECT_EQ(issues, std::vector<std::string>{"Search indexes differed from the records in 2 rows"});
  EXPECT_EQ(ids_of(first_page("list_sales_invoices_page", {{"filter", {{"search", "4343"}}}}).at("rows")), Ids{id});
  EXPECT_EQ(ok("data_integrity_check"), json::array());
}

TEST_F(ListPages, ACursorStaysValidWhenRowsAreAddedBeforeIt) {
  plant_vouchers();
  json args = {{"filter", json::object()}};
  const json first = first_page("list_sales_invoices_page", args, {{"limit", 3}});
  const std::string cursor = first.at("next_cursor");
  voucher("SALES", "99", "2025-12-31", "Bharat Stores");  // sorts first, before the cursor
  const Ids rest = ids_of(first_page("list_sales_invoices_page", args, {{"cursor", cursor}}).at("rows"));
  const Ids whole = ids_of(ok("list_sales_invoices"));
  EXPECT_EQ(rest, Ids(whole.begin() + 4, whole.end())) << "the page goes on after the last row shown";
}

TEST_F(ListPages, BadArgumentsAreRefusedWithClearErrors) {
  plant_vouchers();
  const json sales_cursor = first_page("list_sales_invoices_page", {{"filter", json::object()}}, {{"limit", 1}});
  add_ledger("Zed");
  const json ledger_cursor = first_page("list_ledgers_page", {{"filter", json::object()}}, {{"limit", 1}});
  const auto b64 = [](const std::string& text) {
    return base64_encode(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  };
  const json no_filter = json::object();
  struct Case {
    std::string command;
    json filter, page;
    std::string expected;
  } cases[] = {
      {"list_sales_invoices_page", no_filter, {{"cursor", "not a cursor"}}, kBadCursor},
      {"list_sales_invoices_page", no_filter, {{"cursor", ""}}, kBadCursor},
      {"list_sales_invoices_page", no_filter, {{"cursor", b64("[\"2025-05-10\",\"7\"]")}}, kBadCursor},
      {"list_sales_invoices_page", no_filter, {{"cursor", b64("[\"2025-05-10\",7,\"x\"]")}}, kBadCursor},
      {"list_sales_invoices_page", no_filter, {{"cursor", b64("{\"a\":1}")}}, kBadCursor},
      {"list_sales_invoices_page", no_filter, {{"cursor", ledger_cursor.at("next_cursor")}}, kBadCursor},
      {"list_ledgers_page", no_filter, {{"cursor", sales_cursor.at("next_cursor")}}, kBadCursor},
      {"list_items_page", no_filter, {{"cursor", "%%%"}}, kBadCursor},
      {"list_sales_invoices_page", no_filter, {{"limit", 0}}, "Page size must be at least 1"},
      {"list_ledgers_page", no_filter, {{"limit", -5}}, "Page size must be at least 1"},
      {"list_sales_invoices_page", {{"from_date", "2025-02-30"}}, no_filter,
       "From date must be a date in the form YYYY-MM-DD"},
      {"list_sales_invoices_page", {{"to_date", "10-05-2025"}}, no_filter,
       "To date must be a date in the form YYYY-MM-DD"},
      {"list_purchase_invoices_page", {{"from_date", "2025-06-01"}, {"to_date", "2025-05-01"}}, no_filter,
       "From date must not be after To date"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refuse(c.command, {{"filter", c.filter}}, c.page), c.expected) << c.command << " " << c.page.dump();
  // The closed sets and the voucher types are refused as the whole lists refuse them.
  EXPECT_NE(refuse("list_sales_invoices_page", {{"filter", {{"status", "OPEN"}}}}).find("unknown variant `OPEN`"),
            std::string::npos);
  EXPECT_EQ(refuse("list_notes_page", {{"voucherType", "SALES"}, {"filter", no_filter}}),
            "Voucher type must be CREDIT_NOTE or DEBIT_NOTE");
  EXPECT_EQ(refuse("list_simple_vouchers_page", {{"voucherType", "NOPE"}, {"filter", no_filter}}),
            "You do not have permission to VIEW NOPE.");
  EXPECT_NE(err("list_sales_invoices_page", {{"filter", no_filter}}).find("missing required key page"),
            std::string::npos);
}

TEST_F(ListPages, APageIsFiftyRowsUnlessAskedAndNeverMoreThanTheCap) {
  for (int i = 0; i < 205; ++i) add_ledger("Party " + std::to_string(1000 + i));
  const json args = {{"filter", {{"party_type", "CUSTOMER"}}}};
  EXPECT_EQ(first_page("list_ledgers_page", args).at("rows").size(), 50u);
  const json capped = first_page("list_ledgers_page", args, {{"limit", 100000}});
  EXPECT_EQ(capped.at("rows").size(), 200u);
  EXPECT_TRUE(capped.at("next_cursor").is_string());
  EXPECT_EQ(walk("list_ledgers_page", args, 1000).size(), 205u);
}

TEST_F(ListPages, MasterPagesWalkTheWholeMasterListInItsOrder) {
  // Names equal but for case sort together; the id settles their order.
  add_ledger("acme");
  add_ledger("Bharat Stores", "Sundry Creditors", "SUPPLIER");
  add_ledger("Both Ways", "Sundry Debtors", "BOTH");
  add_ledger("Zeta");
  for (const char* name : {"bolt", "Anchor", "nut", "Washer"}) create_item(name);
  create_item("Bolt Long", {{"item_code", "BL-9"}});
  struct Case {
    std::string whole, page;
    json filter;
  } cases[] = {
      {"list_ledgers", "list_ledgers_page", json::object()},
      {"list_ledgers", "list_ledgers_page", {{"search", "b"}}},
      {"list_ledgers", "list_ledgers_page", {{"party_type", "SUPPLIER"}}},
      {"list_ledgers", "list_ledgers_page", {{"group_id", group_id("Sundry Debtors")}, {"status", "ACTIVE"}}},
      {"list_items", "list_items_page", json::object()},
      {"list_ledgers", "list_ledgers_page", {{"search", "ORE"}}},
      {"list_items", "list_items_page", {{"search", "bl-"}}},
      {"list_items", "list_items_page", {{"search", "OLT"}}},
  };
  for (const auto& c : cases) {
    const Ids whole = ids_of(ok(c.whole, {{"filter", c.filter}}));
    ASSERT_FALSE(whole.empty()) << c.whole << " " << c.filter.dump();
    for (int64_t limit : {1, 2, 50}) EXPECT_EQ(walk(c.page, {{"filter", c.filter}}, limit), whole) << c.filter.dump();
  }
  // The parties: every kind by name, or the customers or suppliers (both kinds in each).
  const auto party_names = [&](const json& filter) {
    std::vector<std::string> names;
    const json rows = first_page("list_parties_page", {{"filter", filter}}).at("rows");
    for (const auto& r : rows) names.push_back(r["name"]);
    return names;
  };
  exec("UPDATE ledgers SET gstin = '27AAACR5055K1Z5', gst_registered = 1 WHERE name = 'Zeta'");
  exec("UPDATE ledgers SET phone = '98200 12345', status = 'INACTIVE' WHERE name = 'acme'");
  using V = std::vector<std::string>;
  const std::pair<json, V> party_cases[] = {
      {json::object(), V{"acme", "Bharat Stores", "Both Ways", "Zeta"}},
      {{{"kind", "CUSTOMERS"}}, V{"acme", "Both Ways", "Zeta"}},
      {{{"kind", "SUPPLIERS"}}, V{"Bharat Stores", "Both Ways"}},
      {{{"gst_registered", true}}, V{"Zeta"}},
      {{{"gst_registered", false}, {"status", "ACTIVE"}}, V{"Bharat Stores", "Both Ways"}},
      {{{"search", "aaacr"}}, V{"Zeta"}},
      {{{"search", "98200"}, {"kind", "CUSTOMERS"}}, V{"acme"}},
  };
  for (const auto& [filter, expected] : party_cases) EXPECT_EQ(party_names(filter), expected) << filter.dump();
  EXPECT_NE(err("list_parties_page", {{"filter", {{"kind", "BOTH"}}}, {"page", json::object()}}).find("unknown variant `BOTH`"),
            std::string::npos);
}

TEST_F(ListPages, EachPageReadsItsListOrderIndexFromTheCursorOn) {
  plant_vouchers();
  add_ledger("Zed");
  create_item("Widget");
  create_item("Gadget");
  const auto conn = company_db();
  const VoucherListFilter any;
  // The second page of one row of each list, from the first page's cursor.
  const auto second = [&](auto read) -> std::vector<std::string> {
    const auto first = read(PageRequest{std::nullopt, 1});
    if (!first || !first->next_cursor) {
      ADD_FAILURE() << "no first page with a cursor";
      return {};
    }
    const PageRequest next{first->next_cursor, 1};
    return statements_run(conn, [&] { EXPECT_TRUE(read(next)); });
  };
  struct Case {
    std::string name;
    std::function<std::vector<std::string>()> run;
    std::string index;
  } cases[] = {
      {"sales", [&] { return second([&](const PageRequest& p) { return list_sales_invoices_page(conn, company_id, any, p); }); },
       "idx_vouchers_list_order (voucher_type=? AND voucher_date>? AND voucher_date<?)"},
      {"purchase",
       [&] { return second([&](const PageRequest& p) { return list_purchase_invoices_page(conn, company_id, any, p); }); },
       "idx_vouchers_list_order (voucher_type=? AND voucher_date>? AND voucher_date<?)"},
      {"notes",
       [&] { return second([&](const PageRequest& p) { return list_notes_page(conn, company_id, "CREDIT_NOTE", any, p); }); },
       "idx_vouchers_list_order (voucher_type=? AND voucher_date>? AND voucher_date<?)"},
      {"simple",
       [&] {
         return second([&](const PageRequest& p) { return list_simple_vouchers_page(conn, company_id, "RECEIPT", any, p); });
       },
       "idx_vouchers_list_order (voucher_type=? AND voucher_date>? AND voucher_date<?)"},
      {"ledgers",
       [&] { return second([&](const PageRequest& p) { return list_ledgers_page(conn, company_id, LedgerFilter{}, p); }); },
       "(company_id=? AND name>?)"},
      {"items", [&] { return second([&](const PageRequest& p) { return list_items_page(conn, company_id, ItemFilter{}, p); }); },
       "(company_id=? AND name>?)"},
  };
  for (const auto& c : cases) {
    const auto statements = c.run();
    ASSERT_EQ(statements.size(), 1u) << c.name;
    const std::string plan = plans_of(conn, statements);
    EXPECT_NE(plan.find(c.index), std::string::npos) << c.name << "\n" << plan;
    // No sort of the list itself (a voucher's own entries may still be sorted).
    EXPECT_EQ(plan.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << c.name << "\n" << plan;
  }
}


// A searched page looks up only the vouchers found, by their ids, under the
// statistics of a large book: walking the list-order index instead and
// testing each voucher against the found ones reads the whole list, and so
// does gathering a ledger's vouchers by walking every entry.
TEST_F(ListPages, ASearchedPageLooksUpTheVouchersFoundByTheirIds) {
  plant_vouchers();
  const auto conn = company_db();
  db::refresh_planner_statistics(conn);
  ASSERT_TRUE(conn.exec_script(kLargeTradingBookStatistics)) << "statistics";
  for (const char* search : {"chitra", "po-99"}) {
    VoucherListFilter filter;
    filter.search = search;
    const std::vector<std::string> statements = own_statements_run(
        conn, [&] { EXPECT_TRUE(list_sales_invoices_page(conn, company_id, filter, PageRequest{})); });
    ASSERT_FALSE(statements.empty());
    if (std::string_view(search) == "chitra") {
      // The vouchers of the ledger named are read through the entries' ledger index.
      const std::string all = plans_of(conn, statements);
      EXPECT_NE(all.find("SEARCH e USING COVERING INDEX idx_voucher_entries_ledger_lines (ledger_id=?)"),
                std::string::npos) << all;
      EXPECT_EQ(all.find("SCAN e"), std::string::npos) << all;
    }
    const std::string plan = plans_of(conn, {statements.back()});
    EXPECT_NE(plan.find("SCAN j VIRTUAL TABLE"), std::string::npos) << search << "\n" << plan;
    EXPECT_NE(plan.find("SEARCH v USING INDEX sqlite_autoindex_vouchers_1 (id=?)"), std::string::npos)
        << search << "\n" << plan;
    EXPECT_EQ(plan.find("idx_vouchers_list_order"), std::string::npos) << search << "\n" << plan;
  }
}

}  // namespace
}  // namespace korva::testing
