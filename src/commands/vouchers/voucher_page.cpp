#include "commands/vouchers/voucher_page.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "commands/vouchers/voucher_list_sql.h"
#include "db/migrations/company_063.h"
#include "db/migrations/company_068.h"

namespace korva {

namespace {

// The keyset of the voucher lists. ?8 is the highest date a row may have
// (the earlier of the cursor's date and the filter's end), ?9 the lowest, so
// the list-order index is read as one range from the cursor on; the cursor's
// own date only settles the rows of that one day by number and id.
//   ?7 voucher type, ?8 highest date, ?9 lowest date, ?10 status
#define KORVA_VOUCHER_PAGE_KEYSET                                                      \
  " WHERE v.company_id = ?1 AND v.voucher_type = ?7"                                   \
  " AND v.voucher_date <= ?8 AND v.voucher_date >= ?9"                                 \
  " AND (?2 IS NULL OR v.voucher_date < ?2 OR v.voucher_number < ?3"                   \
  "      OR (v.voucher_number = ?3 AND v.id > ?4))"                                     \
  " AND (?10 IS NULL OR v.status = ?10)"
#define KORVA_VOUCHER_OWN_TEXTS_MATCH_AT(P) \
  "v.voucher_number LIKE " P " ESCAPE '\\' OR v.reference_number LIKE " P " ESCAPE '\\'"
#define KORVA_VOUCHER_OWN_TEXTS_MATCH KORVA_VOUCHER_OWN_TEXTS_MATCH_AT("?5")

// A page read along the list: the search (if any) is tested on each row.
// The vouchers of the ledgers whose names match are gathered once per page
// (through the entries' ledger index), not probed voucher by voucher.
constexpr std::string_view kVoucherPageWhere =
    KORVA_VOUCHER_PAGE_KEYSET
    " AND (?5 IS NULL OR " KORVA_VOUCHER_OWN_TEXTS_MATCH
    "      OR v.id IN (SELECT s.voucher_id FROM voucher_entries s WHERE s.ledger_id IN"
    "                  (SELECT sl.id FROM ledgers sl WHERE sl.name LIKE ?5 ESCAPE '\\')))";

// The same, with each voucher's ledgers probed through its entries: for a
// search whose ledgers are too many to gather (thousands of ledgers hold
// it), where gathering them means testing every ledger's name, and a page
// of matches is met soon along the list.
constexpr std::string_view kVoucherPageWhereProbing =
    KORVA_VOUCHER_PAGE_KEYSET
    " AND (?5 IS NULL OR " KORVA_VOUCHER_OWN_TEXTS_MATCH
    "      OR EXISTS (SELECT 1 FROM voucher_entries s CROSS JOIN ledgers sl ON sl.id = s.ledger_id"
    "                 WHERE s.voucher_id = v.id AND sl.name LIKE ?5 ESCAPE '\\'))";

// A searched page read among the vouchers found to match (?11, a JSON array
// of ids): each is looked up by its id, the page's ones kept by the keyset
// and the filters and cut in list order, and only those read whole (a row's
// totals are sums over its entries). The ids are read first (cross joins),
// or else the planner walks the list-order index to skip the sort, testing
// every voucher of the list.
// Constant texts only: the lists' statements are built from them while the
// other files' constants are initialised, in no order across files.
constexpr std::string_view kVouchersFrom = " FROM vouchers v";
constexpr std::string_view kFoundVouchersHead =
    " FROM (SELECT v.id FROM json_each(?11) j CROSS JOIN vouchers v ON v.id = j.value" KORVA_VOUCHER_PAGE_KEYSET;
constexpr std::string_view kFoundVouchersTail = " LIMIT ?6) f CROSS JOIN vouchers v ON v.id = f.id";

// The vouchers of the list whose own number or reference holds the search,
// newest date first as the trigram index hands them out (its row numbers
// carry the date), from ?12 to ?13 of those row numbers: the dates ?9 to ?8.
// Within a date the index's order is not the list's.
//   ?11 the search's phrase
constexpr std::string_view kVouchersByOwnText =
    "SELECT v.id, v.voucher_date FROM voucher_search s"
    " CROSS JOIN voucher_search_docs d ON d.search_row = s.rowid"
    " CROSS JOIN vouchers v ON v.id = d.voucher_id" KORVA_VOUCHER_PAGE_KEYSET
    " AND voucher_search MATCH ?11 AND s.rowid BETWEEN ?12 AND ?13"
    " AND (" KORVA_VOUCHER_OWN_TEXTS_MATCH ") ORDER BY s.rowid DESC LIMIT ?6";

// The vouchers among the docs a partial index lists (`index`, whose
// condition is `condition`) whose own texts hold the search, of the dates ?1
// to ?2 of the index's row numbers: the texts the trigram index cannot show a
// two-character search (company migration 63), and the texts holding a rare
// character (company migration 68). Named, as the docs' own key gives the
// same range and the planner would take it, testing every doc of the dates.
//   ?3 the LIKE pattern, ?4 how many to read
std::string vouchers_by_own_text_among(std::string_view index, std::string_view condition) {
  return "SELECT v.id FROM (SELECT search_row, voucher_id FROM voucher_search_docs INDEXED BY " + std::string(index) +
         " WHERE " + std::string(condition) +
         " AND search_row BETWEEN ?1 AND ?2) d CROSS JOIN vouchers v ON v.id = d.voucher_id"
         " WHERE " KORVA_VOUCHER_OWN_TEXTS_MATCH_AT("?3") " LIMIT ?4";
}
const std::string kUnindexedVouchersByOwnText =
    vouchers_by_own_text_among("idx_voucher_search_docs_unindexed", db::migrations::kUnindexedVoucherDoc);
const std::string kMarkedVouchersByOwnText =
    vouchers_by_own_text_among("idx_voucher_search_docs_marked", db::migrations::kMarkedVoucherDoc);

#undef KORVA_VOUCHER_PAGE_KEYSET
#undef KORVA_VOUCHER_OWN_TEXTS_MATCH
#undef KORVA_VOUCHER_OWN_TEXTS_MATCH_AT

// The ledgers whose names (or, for a master list, other searched texts:
// `columns`) hold the search, by the trigram index and then by the same
// LIKE as the list; none when there are more than `most`, which a page then
// finds faster along the list.
constexpr int64_t kMostSearchedLedgers = 1000;
// The vouchers of the matched ledgers, gathered and sorted for each page up
// to this many; more are met soon enough along the list.
constexpr int64_t kMostLedgerVouchers = 5000;

// ?1 the company, ?2 the phrase, ?3 the LIKE pattern, ?4 how many to read.
constexpr std::string_view kLedgersNamed =
    "SELECT l.id FROM ledger_search s CROSS JOIN ledger_search_docs d ON d.search_row = s.rowid"
    " CROSS JOIN ledgers l ON l.id = d.ledger_id"
    " WHERE ledger_search MATCH 'name : ' || ?2 AND l.company_id = ?1 AND l.name LIKE ?3 ESCAPE '\\' LIMIT ?4";
// The same among the docs a partial index lists: the ledgers whose texts
// the index cannot show a two-character search, or whose texts hold a rare
// character; ?2 is the pattern again.
std::string ledgers_named_among(std::string_view index, std::string_view condition) {
  return "SELECT l.id FROM (SELECT ledger_id FROM ledger_search_docs INDEXED BY " + std::string(index) + " WHERE " +
         std::string(condition) +
         ") d CROSS JOIN ledgers l ON l.id = d.ledger_id"
         " WHERE l.company_id = ?1 AND l.name LIKE ?2 ESCAPE '\\' LIMIT ?4";
}
const std::string kUnindexedLedgersNamed =
    ledgers_named_among("idx_ledger_search_docs_unindexed", db::migrations::kUnindexedLedgerDoc);
const std::string kMarkedLedgersNamed =
    ledgers_named_among("idx_ledger_search_docs_marked", db::migrations::kMarkedLedgerDoc);
// The ledgers whose names hold a search the index cannot serve, read along
// the company's ledgers. ?1 the company, ?2 the LIKE pattern, ?3 how many.
constexpr std::string_view kLedgersNamedAlong =
    "SELECT id FROM ledgers WHERE company_id = ?1 AND name LIKE ?2 ESCAPE '\\' LIMIT ?3";
// ?1 the ledgers (a JSON array), ?2 how many to read. The ledgers are read
// first, each through the entries' ledger index; asked for distinct
// vouchers, the planner would rather walk every entry in voucher order. A
// voucher met twice is counted twice against the limit.
constexpr std::string_view kVouchersOfLedgers =
    "SELECT e.voucher_id FROM json_each(?1) j CROSS JOIN voucher_entries e ON e.ledger_id = j.value LIMIT ?2";

// The vouchers of the ledgers found (none: too many) and those the
// statement `own` finds among the docs of its partial index, of the page's
// dates (bound as kUnindexedVouchersByOwnText); none when either is more
// than is gathered.
Result<std::optional<std::vector<std::string>>> vouchers_of_ledgers_and_docs(
    const db::Connection& conn, const std::optional<std::vector<std::string>>& ledgers, const std::string* own,
    const PageStart& start, const std::string& highest, const std::string& lowest) {
  if (!ledgers) return std::nullopt;
  std::vector<std::string> ids;
  if (!ledgers->empty()) {
    auto of_ledgers = TRY(read_at_most(conn, kVouchersOfLedgers, {json_ids(*ledgers)}, kMostLedgerVouchers));
    if (!of_ledgers) return std::nullopt;
    ids = std::move(*of_ledgers);
  }
  if (own) {
    auto in_docs = TRY(read_at_most(
        conn, *own, {first_search_row(lowest), last_search_row(highest), *start.search_pattern}, kMostLedgerVouchers));
    if (!in_docs) return std::nullopt;
    ids.insert(ids.end(), in_docs->begin(), in_docs->end());
  }
  return std::optional(std::move(ids));
}

// The vouchers a searched page may hold, every one matching the search:
// those whose number or reference holds it, from the cursor down to the date
// of the page's last such row (all of that date), and those with a ledger
// whose name holds it; for a two-character search, also those whose texts
// the index cannot show it (all of the page's dates). None when the ledgers
// or the vouchers are too many to gather, and the page is read along the
// list.
Result<std::optional<std::vector<std::string>>> searched_vouchers(const db::Connection& conn,
                                                                  std::string_view company_id,
                                                                  const std::vector<db::Value>& params,
                                                                  const PageStart& start, const std::string& highest,
                                                                  const std::string& lowest) {
  const auto ledgers = TRY(read_found(conn, kLedgersNamed, kUnindexedLedgersNamed, start,
                                      {company_id, *start.search_phrase, *start.search_pattern}, 1,
                                      kMostSearchedLedgers));
  auto gathered = TRY(vouchers_of_ledgers_and_docs(
      conn, ledgers, start.search_unindexed ? &kUnindexedVouchersByOwnText : nullptr, start, highest, lowest));
  if (!gathered) return std::nullopt;
  std::vector<std::string> ids = std::move(*gathered);
  const auto own_text = [&](std::string_view from, std::string_view to, int64_t limit) {
    std::vector<db::Value> bound = params;
    bound[5] = db::Value(limit);
    bound.insert(bound.end(), {db::Value(*start.search_phrase), first_search_row(from), last_search_row(to)});
    return conn.query_all(kVouchersByOwnText, std::span<const db::Value>(bound),
                          [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
                            return std::pair(TRY(r.text(0)), TRY(r.text(1)));
                          });
  };
  auto found = TRY(own_text(lowest, highest, start.limit + 1));
  if (static_cast<int64_t>(found.size()) > start.limit) {
    // The page ends on or before the date of the last found; the rest of
    // that date's matches may come before it in the list's order.
    const std::string last_date = found.back().second;
    for (auto& row : TRY(own_text(last_date, last_date, -1))) found.push_back(std::move(row));
  }
  for (auto& [id, date] : found) ids.push_back(std::move(id));
  std::ranges::sort(ids);
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return std::optional(std::move(ids));
}

// The vouchers a page searched for one rare character may hold: those with
// a ledger whose name holds it and those whose own texts hold it, each read
// among the docs whose texts hold a rare character. None when they are too
// many to gather, and the page is read along the list.
Result<std::optional<std::vector<std::string>>> marked_vouchers(const db::Connection& conn,
                                                                std::string_view company_id, const PageStart& start,
                                                                const std::string& highest,
                                                                const std::string& lowest) {
  const auto ledgers = TRY(read_at_most(conn, kMarkedLedgersNamed,
                                        {company_id, *start.search_pattern, *start.search_pattern},
                                        kMostSearchedLedgers));
  auto ids = TRY(vouchers_of_ledgers_and_docs(conn, ledgers, &kMarkedVouchersByOwnText, start, highest, lowest));
  if (ids) {
    std::ranges::sort(*ids);
    ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
  }
  return ids;
}

std::string voucher_page_sql(std::string_view from, std::string_view where) {
  return std::string(from) + std::string(where) + std::string(kVoucherListOrder) + " LIMIT ?6";
}

}  // namespace

VoucherPageSql voucher_page_sqls(std::string_view from) {
  return {voucher_page_sql(from, kVoucherPageWhere),
          voucher_page_sql(reading_found_first(from, kVouchersFrom,
                                               std::string(kFoundVouchersHead) + std::string(kVoucherListOrder) +
                                                   std::string(kFoundVouchersTail)),
                           ""),
          voucher_page_sql(from, kVoucherPageWhereProbing)};
}

Result<PagePlan> plan_voucher_page(const db::Connection& conn, std::string_view company_id, const VoucherPageSql& sql,
                                   std::string_view voucher_type, const VoucherListFilter& filter,
                                   const PageRequest& request) {
  const PageStart start = TRY(start_page(request, filter.search, 2));
  const PageDates dates = TRY(page_dates(filter.from_date, filter.to_date, start));
  db::Value status;
  if (filter.status) status = codec::enum_name(*filter.status);
  auto params = page_params(company_id, start, {voucher_type, dates.highest, dates.lowest, status});
  if (start.search_phrase) {
    if (auto found = TRY(searched_vouchers(conn, company_id, params, start, dates.highest, dates.lowest))) {
      params.emplace_back(json_ids(*found));
      return PagePlan{start, sql.among, std::move(params)};
    }
    return PagePlan{start, sql.probing, std::move(params)};
  }
  if (start.search_marked) {
    if (auto found = TRY(marked_vouchers(conn, company_id, start, dates.highest, dates.lowest))) {
      params.emplace_back(json_ids(*found));
      return PagePlan{start, sql.among, std::move(params)};
    }
  }
  // One character has no index query. When it is in the names of more
  // ledgers than are gathered, gathering their vouchers for the walk below
  // would read most of the entries (seconds at a million vouchers), and a
  // page is met soon along the list with each voucher's ledgers probed.
  if (start.search_pattern &&
      !TRY(read_at_most(conn, kLedgersNamedAlong, {company_id, *start.search_pattern}, kMostSearchedLedgers)))
    return PagePlan{start, sql.probing, std::move(params)};
  return PagePlan{start, sql.along, std::move(params)};
}

}  // namespace korva
