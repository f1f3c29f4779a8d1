#include "commands/lists/list_pages.h"
#include "commands/lists/register.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "commands/vouchers/voucher_list_sql.h"
#include "core/date.h"
#include "db/migrations/company_063.h"
#include "db/migrations/company_065.h"
#include "db/migrations/company_068.h"
#include "dispatch/command_binding.h"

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
constexpr std::string_view kVouchersFrom = " FROM vouchers v";
const std::string kFoundVouchersFrom =
    " FROM (SELECT v.id FROM json_each(?11) j CROSS JOIN vouchers v ON v.id = j.value" KORVA_VOUCHER_PAGE_KEYSET +
    std::string(kVoucherListOrder) + " LIMIT ?6) f CROSS JOIN vouchers v ON v.id = f.id";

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

// The row numbers of the voucher search index that a date begins and ends.
// The date's digits (YYYYMMDD for a date as stored) in the bits above the low 32.
int64_t first_search_row(std::string_view date) {
  int64_t day = 0;
  int digits = 0;
  for (const char c : date)
    if (c >= '0' && c <= '9' && digits++ < 8) day = day * 10 + (c - '0');
  return day << 32;
}
int64_t last_search_row(std::string_view date) { return first_search_row(date) + 0xFFFFFFFFLL; }

// The ledgers whose names (or, for a master list, other searched texts:
// `columns`) hold the search, by the trigram index and then by the same
// LIKE as the list; none when there are more than `most`, which a page then
// finds faster along the list.
constexpr int64_t kMostSearchedLedgers = 1000;
// The vouchers of the matched ledgers, gathered and sorted for each page up
// to this many; more are met soon enough along the list.
constexpr int64_t kMostLedgerVouchers = 5000;

std::string json_ids(const std::vector<std::string>& ids) {
  nlohmann::json array = nlohmann::json::array();
  for (const std::string& id : ids) array.push_back(id);
  return array.dump();
}

Result<std::optional<std::vector<std::string>>> read_at_most(const db::Connection& conn, std::string_view sql,
                                                            const std::vector<db::Value>& params, int64_t most) {
  std::vector<db::Value> bound = params;
  bound.emplace_back(most + 1);
  auto ids = TRY(conn.query_all(sql, std::span<const db::Value>(bound), [](const db::Row& r) { return r.text(0); }));
  if (static_cast<int64_t>(ids.size()) > most) return std::optional<std::vector<std::string>>();
  return std::optional(std::move(ids));
}

// The ids the index found and, for a two-character search, those of the
// docs it cannot show (`unindexed`, bound as the index's statement with the
// pattern for its phrase): none when there are more than `most` together.
Result<std::optional<std::vector<std::string>>> read_found(const db::Connection& conn, std::string_view indexed,
                                                          std::string_view unindexed, const PageStart& start,
                                                          std::vector<db::Value> params, size_t phrase_at,
                                                          int64_t most) {
  auto found = TRY(read_at_most(conn, indexed, params, most));
  if (!found || !start.search_unindexed) return found;
  params[phrase_at] = db::Value(*start.search_pattern);
  auto more = TRY(read_at_most(conn, unindexed, params, most - static_cast<int64_t>(found->size())));
  if (!more) return more;
  found->insert(found->end(), more->begin(), more->end());
  std::ranges::sort(*found);
  found->erase(std::unique(found->begin(), found->end()), found->end());
  return found;
}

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

// A voucher list's page along the list, and among the vouchers found.
struct VoucherPageSql {
  std::string along;
  std::string among;
  std::string probing;  // along, each voucher's ledgers probed
};

// The statement with its one `table` clause (" FROM vouchers v") read
// from `found` instead.
std::string reading_found_first(std::string_view sql, std::string_view table, std::string_view found) {
  std::string out(sql);
  const size_t at = out.find(table);
  if (at == std::string::npos || out.find(table, at + 1) != std::string::npos) std::abort();
  return out.replace(at, table.size(), found);
}

VoucherPageSql voucher_page_sqls(std::string_view from) {
  return {voucher_page_sql(from, kVoucherPageWhere),
          voucher_page_sql(reading_found_first(from, kVouchersFrom, kFoundVouchersFrom), ""),
          voucher_page_sql(from, kVoucherPageWhereProbing)};
}

const VoucherPageSql kSalesInvoicePage = voucher_page_sqls(kSalesInvoiceRowsFrom);
const VoucherPageSql kPurchaseInvoicePage = voucher_page_sqls(kPurchaseInvoiceRowsFrom);
const VoucherPageSql kVoucherSummaryPage = voucher_page_sqls(kVoucherSummariesFrom);
const VoucherPageSql kNoteSummaryPage = voucher_page_sqls(kNoteSummariesFrom);

template <class R>
PageKey name_key(const R& row) {
  return {{row.name}, row.id};
}

// The masters by name ignoring case, then id; the company's unique name
// index gives the order, so a page reads from the cursor's name on.
constexpr std::string_view kLedgerPageFrom = R"sql(SELECT l.*, g.name as group_name FROM ledgers l
       JOIN account_groups g ON g.id = l.group_id
       WHERE l.company_id = ?1
         AND l.name COLLATE NOCASE >= COALESCE(?2, '')
         AND (?2 IS NULL OR l.name COLLATE NOCASE > ?2 OR l.id > ?4))sql";
constexpr std::string_view kLedgerPageOrder = " ORDER BY l.name COLLATE NOCASE ASC, l.id LIMIT ?6";

// A master list's page along the list, and among the rows the trigram index
// found (?10, a JSON array of ids, read first as the vouchers' are), with the
// same conditions; `found` reads those ids (?1 the search's phrase, ?2 how
// many to read), `unindexed` those of the docs the index cannot show a
// two-character search whose texts hold it (?1 the LIKE pattern), and
// `marked` likewise those of the docs whose texts hold a rare character, for
// a search of one. `table` is the statement's " FROM <table> <alias>".
struct MasterPageSql {
  std::string along;
  std::string among;
  std::string_view found;
  std::string unindexed;
  std::string marked;
};

// The ids of the docs of `docs` that its partial index `idx_<docs>_<kind>`
// lists (its condition: `condition`), whose `searched` texts hold the search.
std::string docs_holding_sql(std::string_view docs, std::string_view key, std::string_view kind,
                             std::string_view condition, std::initializer_list<std::string_view> searched) {
  const std::string index = "idx_" + std::string(docs) + "_" + std::string(kind);
  std::string holds;
  for (const std::string_view column : searched)
    holds += (holds.empty() ? "" : " OR ") + std::string(column) + " LIKE ?1 ESCAPE '\\'";
  return "SELECT " + std::string(key) + " FROM " + std::string(docs) + " INDEXED BY " + index + " WHERE " +
         std::string(condition) + " AND (" + holds + ") LIMIT ?2";
}

// `docs` are the list's search docs, `key` their record's id column,
// `searched` the texts the list's search tests.
struct MasterDocs {
  std::string_view docs, key, unindexed, marked;
  std::initializer_list<std::string_view> searched;
};

MasterPageSql master_page_sqls(std::string_view from, std::string_view conditions, std::string_view table,
                               std::string_view order, std::string_view found, const MasterDocs& d) {
  const std::string head = std::string(from) + std::string(conditions);
  const std::string alias(table.substr(table.rfind(' ') + 1));
  return {head + std::string(order),
          reading_found_first(head, table,
                              std::string(" FROM json_each(?10) j CROSS JOIN") + std::string(table.substr(5)) +
                                  " ON " + alias + ".id = j.value") +
              std::string(order),
          found, docs_holding_sql(d.docs, d.key, "unindexed", d.unindexed, d.searched),
          docs_holding_sql(d.docs, d.key, "marked", d.marked, d.searched)};
}

//   ?7 group, ?8 party type, ?9 status
const MasterPageSql kLedgerPage = master_page_sqls(kLedgerPageFrom, R"sql(
         AND (?5 IS NULL OR l.name LIKE ?5 ESCAPE '\')
         AND (?7 IS NULL OR l.group_id = ?7)
         AND (?8 IS NULL OR l.party_type = ?8)
         AND (?9 IS NULL OR l.status = ?9))sql", " FROM ledgers l", kLedgerPageOrder,
    "SELECT d.ledger_id FROM ledger_search s CROSS JOIN ledger_search_docs d ON d.search_row = s.rowid"
    " WHERE ledger_search MATCH 'name : ' || ?1 LIMIT ?2",
    {"ledger_search_docs", "ledger_id", db::migrations::kUnindexedLedgerDoc, db::migrations::kMarkedLedgerDoc,
     {"name"}});

// A party of both kinds is a customer and a supplier.
//   ?7 'CUSTOMERS' or 'SUPPLIERS', ?8 registered for GST (1 or 0), ?9 status
const MasterPageSql kPartyPage = master_page_sqls(kLedgerPageFrom, R"sql(
         AND l.party_type IN ('CUSTOMER', 'SUPPLIER', 'BOTH')
         AND (?5 IS NULL OR l.name LIKE ?5 ESCAPE '\' OR l.gstin LIKE ?5 ESCAPE '\' OR l.phone LIKE ?5 ESCAPE '\')
         AND (?7 IS NULL OR l.party_type = 'BOTH'
              OR l.party_type = CASE ?7 WHEN 'CUSTOMERS' THEN 'CUSTOMER' ELSE 'SUPPLIER' END)
         AND (?8 IS NULL OR l.gst_registered = ?8)
         AND (?9 IS NULL OR l.status = ?9))sql", " FROM ledgers l", kLedgerPageOrder,
    "SELECT d.ledger_id FROM ledger_search s CROSS JOIN ledger_search_docs d ON d.search_row = s.rowid"
    " WHERE ledger_search MATCH ?1 LIMIT ?2",
    {"ledger_search_docs", "ledger_id", db::migrations::kUnindexedLedgerDoc, db::migrations::kMarkedLedgerDoc,
     {"name", "gstin", "phone"}});

//   ?7 item type, ?8 status, ?9 GST rate
const MasterPageSql kItemPage = master_page_sqls(R"sql(SELECT i.*, u.code as unit_code FROM items i
       JOIN units_of_measure u ON u.id = i.unit_id
       WHERE i.company_id = ?1
         AND i.name COLLATE NOCASE >= COALESCE(?2, '')
         AND (?2 IS NULL OR i.name COLLATE NOCASE > ?2 OR i.id > ?4)
         AND (?5 IS NULL OR i.name LIKE ?5 ESCAPE '\' OR i.item_code LIKE ?5 ESCAPE '\'
              OR i.barcode LIKE ?5 ESCAPE '\')
         AND (?7 IS NULL OR i.item_type = ?7)
         AND (?8 IS NULL OR i.status = ?8)
         AND (?9 IS NULL OR i.gst_rate_basis_points = ?9))sql", "", " FROM items i",
    " ORDER BY i.name COLLATE NOCASE ASC, i.id LIMIT ?6",
    "SELECT d.item_id FROM item_search s CROSS JOIN item_search_docs d ON d.search_row = s.rowid"
    " WHERE item_search MATCH ?1 LIMIT ?2",
    {"item_search_docs", "item_id", db::migrations::kUnindexedItemDoc, db::migrations::kMarkedItemDoc,
     {"name", "item_code", "barcode"}});

// The rows of a master list matching a search, gathered and sorted for each
// page up to this many; more are met soon enough along the list.
constexpr int64_t kMostSearchedMasters = 2000;

template <class R>
Result<Page<R>> master_page(const db::Connection& conn, const MasterPageSql& sql, std::vector<db::Value> params,
                            const PageStart& start) {
  if (start.search_phrase) {
    const auto found =
        TRY(read_found(conn, sql.found, sql.unindexed, start, {*start.search_phrase}, 0, kMostSearchedMasters));
    if (found) {
      params.emplace_back(json_ids(*found));
      return read_page<R>(conn, sql.among, params, start, &name_key<R>);
    }
  } else if (start.search_marked) {
    if (const auto found = TRY(read_at_most(conn, sql.marked, {*start.search_pattern}, kMostSearchedMasters))) {
      params.emplace_back(json_ids(*found));
      return read_page<R>(conn, sql.among, params, start, &name_key<R>);
    }
  }
  return read_page<R>(conn, sql.along, params, start, &name_key<R>);
}

template <class R>
PageKey voucher_key(const R& row) {
  return {{row.voucher_date, row.voucher_number}, row.id};
}


// Dates compare as text, so only canonical ones may reach the statement.
Result<std::optional<std::string>> filter_date(const std::optional<std::string>& text, std::string_view label) {
  if (!text || text->empty()) return std::optional<std::string>();
  if (!Date::parse(*text)) return validation_error(std::string(label) + " must be a date in the form YYYY-MM-DD");
  return text;
}

// The highest and lowest date a page's rows may have: the filter's range,
// its end brought down to the cursor's date.
struct PageDates {
  std::string highest;
  std::string lowest;
};

Result<PageDates> page_dates(const std::optional<std::string>& from_date, const std::optional<std::string>& to_date,
                             const PageStart& start) {
  const auto from = TRY(filter_date(from_date, "From date"));
  const auto to = TRY(filter_date(to_date, "To date"));
  if (from && to && *from > *to) return validation_error("From date must not be after To date");
  PageDates dates{to.value_or("9999-12-31"), from.value_or("")};
  if (start.after) dates.highest = std::min(dates.highest, start.after->keys[0]);
  return dates;
}

template <class R>
Result<Page<R>> voucher_page(const db::Connection& conn, std::string_view company_id, const VoucherPageSql& sql,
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
      return read_page<R>(conn, sql.among, params, start, &voucher_key<R>);
    }
    return read_page<R>(conn, sql.probing, params, start, &voucher_key<R>);
  }
  if (start.search_marked) {
    if (auto found = TRY(marked_vouchers(conn, company_id, start, dates.highest, dates.lowest))) {
      params.emplace_back(json_ids(*found));
      return read_page<R>(conn, sql.among, params, start, &voucher_key<R>);
    }
  }
  // One character has no index query. When it is in the names of more
  // ledgers than are gathered, gathering their vouchers for the walk below
  // would read most of the entries (seconds at a million vouchers), and a
  // page is met soon along the list with each voucher's ledgers probed.
  if (start.search_pattern &&
      !TRY(read_at_most(conn, kLedgersNamedAlong, {company_id, *start.search_pattern}, kMostSearchedLedgers)))
    return read_page<R>(conn, sql.probing, params, start, &voucher_key<R>);
  return read_page<R>(conn, sql.along, params, start, &voucher_key<R>);
}

// A status filter (or another filter of a closed set, named by `label`)
// must name one of the list's own values.
Result<db::Value> status_filter(const std::optional<std::string>& text, const std::vector<std::string_view>& statuses,
                                std::string_view label = "Status") {
  const db::Value status = filter_value(text);
  if (status.kind() != db::Value::Kind::Null && std::ranges::find(statuses, status.text()) == statuses.end()) {
    std::string known;
    for (const std::string_view s : statuses) known += (known.empty() ? "" : ", ") + std::string(s);
    return validation_error(std::string(label) + " must be one of: " + known);
  }
  return status;
}

// A trade document list: its table's date, number and party columns, the
// row's date and number fields, and the statuses the document can have.
template <class R>
struct DocumentList {
  std::string sql;
  std::string R::*date;
  std::string R::*number;
  std::vector<std::string_view> statuses;
};

// The documents in their whole list's order, keyed as the vouchers are. The
// company term is kept off the index (`+`), else the planner takes the unique
// company-and-number index and sorts the whole list for every page; the date
// and number index gives the order and the range from the cursor on.
//   ?7 status, ?8 highest date, ?9 lowest date
std::string document_page_sql(std::string_view table, std::string_view date, std::string_view number,
                              std::string_view party) {
  const std::string d = std::string(date), n = std::string(number);
  return "SELECT d.* FROM " + std::string(table) + " d WHERE +d.company_id = ?1" +
         " AND d." + d + " <= ?8 AND d." + d + " >= ?9" +
         " AND (?2 IS NULL OR d." + d + " < ?2 OR d." + n + " < ?3 OR (d." + n + " = ?3 AND d.id > ?4))" +
         " AND (?7 IS NULL OR d.status = ?7)" +
         " AND (?5 IS NULL OR d." + n + " LIKE ?5 ESCAPE '\\' OR d." + std::string(party) +
         " IN (SELECT pl.id FROM ledgers pl WHERE pl.name LIKE ?5 ESCAPE '\\'))" +
         " ORDER BY d." + d + " DESC, d." + n + " DESC, d.id LIMIT ?6";
}

const DocumentList<Quotation> kQuotationList{
    document_page_sql("quotations", "quotation_date", "quotation_number", "customer_ledger_id"),
    &Quotation::quotation_date, &Quotation::quotation_number, {"DRAFT", "SENT", "ACCEPTED", "REJECTED", "CONVERTED"}};
const DocumentList<SalesOrder> kSalesOrderList{
    document_page_sql("sales_orders", "order_date", "order_number", "customer_ledger_id"), &SalesOrder::order_date,
    &SalesOrder::order_number, {"CONFIRMED", "PARTIALLY_FULFILLED", "FULFILLED", "CANCELLED"}};
const DocumentList<PurchaseOrder> kPurchaseOrderList{
    document_page_sql("purchase_orders", "order_date", "order_number", "supplier_ledger_id"),
    &PurchaseOrder::order_date, &PurchaseOrder::order_number,
    {"CONFIRMED", "PARTIALLY_RECEIVED", "RECEIVED", "CANCELLED"}};
const DocumentList<DeliveryNote> kDeliveryNoteList{
    document_page_sql("delivery_notes", "delivery_date", "delivery_note_number", "customer_ledger_id"),
    &DeliveryNote::delivery_date, &DeliveryNote::delivery_note_number, {"ACTIVE", "CONVERTED"}};
const DocumentList<ReceiptNote> kReceiptNoteList{
    document_page_sql("receipt_notes", "receipt_date", "receipt_note_number", "supplier_ledger_id"),
    &ReceiptNote::receipt_date, &ReceiptNote::receipt_note_number, {"ACTIVE", "CONVERTED"}};

template <class R>
Result<Page<R>> document_page(const db::Connection& conn, std::string_view company_id, const DocumentList<R>& list,
                              const DocumentListFilter& filter, const PageRequest& request) {
  const db::Value status = TRY(status_filter(filter.status, list.statuses));
  const PageStart start = TRY(start_page(request, filter.search, 2));
  const PageDates dates = TRY(page_dates(filter.from_date, filter.to_date, start));
  const auto params = page_params(company_id, start, {status, dates.highest, dates.lowest});
  return read_page<R>(conn, list.sql, params, start,
                      [&](const R& row) { return PageKey{{row.*list.date, row.*list.number}, row.id}; });
}

// A list of records the company writes as it works (the compliance
// documents and jobs), newest first by when each was written, then the
// higher id, as its whole list. `written` is the column and field of the
// time the row was written (an e-Way Bill's record carries its generation
// time, stored in the same write as its creation time). ?7 status, ?8 the
// latest time a row may have (the cursor's, else the end of time), so the
// table's written-order index is read as one range from the cursor on; the
// list's own equality filters follow from ?9. The search matches the
// record's own text columns or its voucher's number, each record's voucher
// probed by its id.
//
// A searched page is read among the records its trigram index proposes
// (company migration 65), newest second first as the index hands them out:
// the page's first matches and every match of the last one's second (within
// a second the index's order is not the list's), and beside them the records
// the index cannot order or show. Each is tested with the same conditions as
// the list. One character has no index query and reads along the list.
template <class R>
struct WrittenList {
  std::string along;
  std::string found;      // then ?(9+n) phrase, ?(10+n) lowest row, ?(11+n) highest row
  std::string unindexed;  // the docs the index cannot order or show, as a page of ids
  std::string among;      // then ?(9+n) the ids (a JSON array)
  std::string R::*written;
  std::vector<std::string_view> statuses;
};

struct WrittenColumns {
  std::string_view table;
  std::string_view written;
  std::vector<std::string_view> searched;
  std::string_view voucher;
  std::vector<std::string_view> filtered;  // bound from ?9 on, in this order
  std::string_view docs;                   // the search docs and their trigram index
  std::string_view index;
  std::string_view unindexed;              // the docs' partial index's condition
};

template <class R>
WrittenList<R> written_list(const WrittenColumns& c, std::string R::*written,
                            std::vector<std::string_view> statuses) {
  const std::string w = "d." + std::string(c.written);
  std::string search = "?5 IS NULL";
  for (const std::string_view column : c.searched) search += " OR d." + std::string(column) + " LIKE ?5 ESCAPE '\\'";
  search += " OR EXISTS (SELECT 1 FROM vouchers sv WHERE sv.id = d." + std::string(c.voucher) +
            " AND sv.company_id = ?1 AND sv.voucher_number LIKE ?5 ESCAPE '\\')";
  std::string filters;
  for (size_t i = 0; i < c.filtered.size(); ++i) {
    const std::string n = "?" + std::to_string(9 + i);
    filters += " AND (" + n + " IS NULL OR d." + std::string(c.filtered[i]) + " = " + n + ")";
  }
  const std::string where = " WHERE " + w + " <= ?8" + " AND (?2 IS NULL OR " + w + " < ?2 OR (" + w +
                            " = ?2 AND d.id < ?4))" + " AND (?7 IS NULL OR d.status = ?7)" + filters + " AND (" +
                            search + ")";
  const std::string order = " ORDER BY " + w + " DESC, d.id DESC LIMIT ?6";
  const std::string table(c.table), docs(c.docs), index(c.index);
  const auto at = [&](size_t k) { return "?" + std::to_string(9 + c.filtered.size() + k); };
  return {"SELECT d.* FROM " + table + " d" + where + order,
          "SELECT d.id, s.rowid FROM " + index + " s CROSS JOIN " + docs + " x ON x.search_row = s.rowid" +
              " CROSS JOIN " + table + " d ON d.id = x.record_id" + where + " AND " + index + " MATCH " + at(0) +
              " AND s.rowid BETWEEN " + at(1) + " AND " + at(2) + " ORDER BY s.rowid DESC LIMIT ?6",
          "SELECT d.id FROM (SELECT record_id FROM " + docs + " INDEXED BY idx_" + docs + "_unindexed WHERE " +
              std::string(c.unindexed) + ") x CROSS JOIN " + table + " d ON d.id = x.record_id" + where + order,
          "SELECT d.* FROM json_each(" + at(0) + ") j CROSS JOIN " + table + " d ON d.id = j.value" + where + order,
          written,
          std::move(statuses)};
}

const std::vector<std::string_view> kComplianceStatuses{"GENERATED", "CANCELLED"};
const auto kEinvoiceList = written_list<EinvoiceRecord>(
    {.table = "e_invoice_records",
     .written = "created_at",
     .searched = {"irn", "ack_no"},
     .voucher = "source_voucher_id",
     .docs = "einvoice_search_docs",
     .index = "einvoice_search",
     .unindexed = db::migrations::kUnindexedEinvoiceDoc},
    &EinvoiceRecord::created_at, kComplianceStatuses);
const auto kEwayBillList = written_list<EwayBillRecord>(
    {.table = "eway_bill_records",
     .written = "generated_at",
     .searched = {"eway_bill_number", "document_number", "vehicle_number"},
     .voucher = "source_voucher_id",
     .docs = "eway_bill_search_docs",
     .index = "eway_bill_search",
     .unindexed = db::migrations::kUnindexedEwayBillDoc},
    &EwayBillRecord::generated_at, kComplianceStatuses);
//   ?9 document type
const auto kComplianceJobList = written_list<ComplianceJob>(
    {.table = "compliance_jobs",
     .written = "created_at",
     .voucher = "source_voucher_id",
     .filtered = {"compliance_type"},
     .docs = "compliance_job_search_docs",
     .index = "compliance_job_search",
     .unindexed = db::migrations::kUnindexedComplianceJobDoc},
    &ComplianceJob::created_at, {"QUEUED", "AWAITING_INPUT", "GENERATED", "FAILED", "UNKNOWN"});
//   ?9 event type, ?10 channel
const auto kNotificationJobList = written_list<NotificationJob>(
    {.table = "notification_jobs",
     .written = "created_at",
     .searched = {"reference_id"},
     .voucher = "voucher_id",
     .filtered = {"event_type", "channel"},
     .docs = "notification_job_search_docs",
     .index = "notification_job_search",
     .unindexed = db::migrations::kUnindexedNotificationJobDoc},
    &NotificationJob::created_at,
    {"PENDING", "CLAIMED", "SENDING", "SENT", "FAILED", "CANCELLED", "SKIPPED_INVALID_RECIPIENT"});

// The first row number of the second a stored time names, as the docs';
// none for a text whose row numbers would not follow the list's order.
const std::string kWrittenSecondRow = "SELECT CASE WHEN " + std::string(db::migrations::kUnorderedWritten) +
                                      " THEN NULL ELSE CAST(strftime('%s', written) AS INTEGER) * " +
                                      std::to_string(db::migrations::kWrittenRowsPerSecond) +
                                      " END FROM (SELECT ?1 AS written)";

// The records a searched page may hold, as above.
template <class R>
Result<std::vector<std::string>> searched_records(const db::Connection& conn, const WrittenList<R>& list,
                                                  const std::vector<db::Value>& params, const PageStart& start) {
  using Found = std::pair<std::string, int64_t>;
  const auto in_rows = [&](int64_t lowest, int64_t highest, int64_t limit) {
    std::vector<db::Value> bound = params;
    bound[5] = db::Value(limit);
    bound.insert(bound.end(), {db::Value(*start.search_phrase), db::Value(lowest), db::Value(highest)});
    return conn.query_all(list.found, std::span<const db::Value>(bound), [](const db::Row& r) -> Result<Found> {
      return Found(TRY(r.text(0)), TRY(r.i64(1)));
    });
  };
  int64_t highest = std::numeric_limits<int64_t>::max();
  if (start.after) {
    // A cursor's time the docs cannot order leaves every row number open.
    const auto second = TRY(conn.query_one(kWrittenSecondRow, {db::Value(start.after->keys[0])},
                                           [](const db::Row& r) { return r.opt_i64(0); }));
    if (second) highest = *second + db::migrations::kWrittenRowsPerSecond - 1;
  }
  auto found = TRY(in_rows(std::numeric_limits<int64_t>::min(), highest, start.limit + 1));
  if (static_cast<int64_t>(found.size()) > start.limit) {
    const int64_t second = found.back().second / db::migrations::kWrittenRowsPerSecond *
                           db::migrations::kWrittenRowsPerSecond;
    for (auto& row : TRY(in_rows(second, second + db::migrations::kWrittenRowsPerSecond - 1, -1)))
      found.push_back(std::move(row));
  }
  std::vector<std::string> ids = TRY(conn.query_all(list.unindexed, std::span<const db::Value>(params),
                                                    [](const db::Row& r) { return r.text(0); }));
  for (auto& [id, row] : found) ids.push_back(std::move(id));
  std::ranges::sort(ids);
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// `own` are the list's filters bound from ?9 on.
template <class R>
Result<Page<R>> written_page(const db::Connection& conn, std::string_view company_id, const WrittenList<R>& list,
                             const std::optional<std::string>& search, const std::optional<std::string>& status_text,
                             const PageRequest& request, std::initializer_list<db::Value> own = {}) {
  const db::Value status = TRY(status_filter(status_text, list.statuses));
  const PageStart start = TRY(start_page(request, search, 1));
  const db::Value latest = start.after ? db::Value(start.after->keys[0]) : db::Value("9999-12-31T23:59:59Z~");
  std::vector<db::Value> params = page_params(company_id, start, {status, latest});
  params.insert(params.end(), own.begin(), own.end());
  const auto key_of = [&](const R& row) { return PageKey{{row.*list.written}, row.id}; };
  if (start.search_phrase) {
    const auto ids = TRY(searched_records(conn, list, params, start));
    params.emplace_back(json_ids(ids));
    return read_page<R>(conn, list.among, params, start, key_of);
  }
  return read_page<R>(conn, list.along, params, start, key_of);
}

// A list in the order of a date first: a bank ledger's statement lines
// (newest first) and a period's ITC records (oldest first). A searched page
// is read among the rows its trigram index proposes (company migration 68),
// whose row numbers carry the date, so the index hands them out in the
// list's order of dates: the page's first matches from the cursor's date on
// and every match of the last one's date (within a date the index's order is
// not the list's), and beside them the rows the index cannot order or show.
// Each is tested with the list's own conditions, its search's LIKE too. The
// index is read only between the dates of the list's owner (?7: the bank
// ledger or the period), the other owners' rows of those dates being
// proposed and left out. A search of one rare character reads the docs that
// hold one (company migration 68) as the master lists do.
struct DatedList {
  std::string along;
  std::string found;      // then ?10 the phrase, ?11 the lowest row, ?12 the highest: the id and row
  std::string unindexed;  // the docs the index cannot order or show, as a page of ids
  std::string among;      // then ?10 the ids (a JSON array)
  std::string span;       // ?1 the owner: the lowest and highest date of its rows
  std::string marked;     // the ids of the docs holding a rare character that match, then ?10 how many
  bool newest_first;
};

struct DatedColumns {
  std::string_view from;   // the row's columns and joins, its own table as `table`
  std::string_view table;  // " FROM <table> <alias>"
  std::string_view where;  // the keyset, the owner (?7), the filters and the search
  std::string_view order;  // with the LIMIT
  std::string_view date, owner;
  std::string_view docs, index, unindexed, marked;
  bool newest_first;
};

DatedList dated_list(const DatedColumns& c) {
  const std::string_view named = c.table.substr(6);  // "<table> <alias>"
  const std::string table_name(named.substr(0, named.find(' ')));
  const std::string alias(named.substr(named.find(' ') + 1));
  const std::string where(c.where), order(c.order), docs(c.docs), index(c.index);
  const std::string head = std::string(c.from) + where;
  const std::string by_id = " " + table_name + " " + alias + " ON " + alias + ".id = ";
  const std::string owned = " FROM " + table_name + " WHERE " + std::string(c.owner) + " = ?1)";
  return {head + order,
          "SELECT " + alias + ".id, s.rowid FROM " + index + " s CROSS JOIN " + docs +
              " x ON x.search_row = s.rowid CROSS JOIN" + by_id + "x.record_id" + where + " AND " + index +
              " MATCH ?10 AND s.rowid BETWEEN ?11 AND ?12 ORDER BY s.rowid" + (c.newest_first ? " DESC" : "") +
              " LIMIT ?6",
          "SELECT " + alias + ".id FROM (SELECT record_id FROM " + docs + " INDEXED BY idx_" + docs +
              "_unindexed WHERE " + std::string(c.unindexed) + ") x CROSS JOIN" + by_id + "x.record_id" + where +
              order,
          reading_found_first(head, c.table, " FROM json_each(?10) j CROSS JOIN" + by_id + "j.value") + order,
          "SELECT (SELECT MIN(" + std::string(c.date) + ")" + owned + ", (SELECT MAX(" + std::string(c.date) + ")" +
              owned,
          "SELECT " + alias + ".id FROM (SELECT record_id FROM " + docs + " INDEXED BY idx_" + docs +
              "_marked WHERE " + std::string(c.marked) + ") x CROSS JOIN" + by_id + "x.record_id" + where +
              " LIMIT ?10",
          c.newest_first};
}

// A bank ledger's statement lines, newest date first, then the latest
// import, then the id; the ledger's list-order index is read as one range
// from the cursor on. The cursor holds the date and the id: the line's
// import time is not in its reply, so it is read back by the id (a line is
// never removed, nor its import time changed).
//   ?7 bank ledger, ?8 highest date, ?9 status
const DatedList kBankLineList = dated_list(
    {.from = kBankStatementLinesFrom,
     .table = " FROM bank_statement_lines l",
     .where = " WHERE l.bank_ledger_id = ?7 AND l.txn_date <= ?8"
              " AND (?2 IS NULL OR l.txn_date < ?2"
              "      OR l.created_at < (SELECT c.created_at FROM bank_statement_lines c WHERE c.id = ?4)"
              "      OR (l.created_at = (SELECT c.created_at FROM bank_statement_lines c WHERE c.id = ?4)"
              "          AND l.id > ?4))"
              " AND (?9 IS NULL OR l.status = ?9)"
              " AND (?5 IS NULL OR l.description LIKE ?5 ESCAPE '\\' OR l.reference LIKE ?5 ESCAPE '\\')",
     .order = " ORDER BY l.txn_date DESC, l.created_at DESC, l.id LIMIT ?6",
     .date = "txn_date",
     .owner = "bank_ledger_id",
     .docs = "bank_line_search_docs",
     .index = "bank_line_search",
     .unindexed = db::migrations::kUnindexedBankLineDoc,
     .marked = db::migrations::kMarkedBankLineDoc,
     .newest_first = true});

// A period's ITC records in their listing order, read from the period's
// list-order index from the cursor on. The order has three keys, so the
// cursor's third (the supplier's GSTIN) is bound as ?8.
//   ?7 period, ?8 the cursor's GSTIN, ?9 match status
const DatedList kItcRecordList = dated_list(
    {.from = kItcRecordsFrom,
     .table = " FROM itc_reconciliation_records r",
     .where = " WHERE r.source_period = ?7 AND r.invoice_date >= COALESCE(?2, '')"
              " AND (?2 IS NULL OR r.invoice_date > ?2 OR r.invoice_number > ?3"
              "      OR (r.invoice_number = ?3 AND (r.supplier_gstin > ?8 OR (r.supplier_gstin = ?8 AND r.id > ?4))))"
              " AND (?9 IS NULL OR r.match_status = ?9)"
              " AND (?5 IS NULL OR r.invoice_number LIKE ?5 ESCAPE '\\' OR r.supplier_gstin LIKE ?5 ESCAPE '\\')",
     .order = " ORDER BY r.invoice_date, r.invoice_number, r.supplier_gstin, r.id LIMIT ?6",
     .date = "invoice_date",
     .owner = "source_period",
     .docs = "itc_record_search_docs",
     .index = "itc_record_search",
     .unindexed = db::migrations::kUnindexedItcRecordDoc,
     .marked = db::migrations::kMarkedItcRecordDoc,
     .newest_first = false});

// The first (or, `last`, the final) row number of a date's docs; the open
// end of the index for none or a text the docs cannot order by.
int64_t dated_row(const std::optional<std::string>& date, bool last) {
  if (!date || date->size() != 10 || !Date::parse(*date))
    return last ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return last ? last_search_row(*date) : first_search_row(*date);
}

// `params` bind ?1 to ?9 as the list's page does.
template <class R, class KeyOf>
Result<Page<R>> dated_page(const db::Connection& conn, const DatedList& list, std::vector<db::Value> params,
                           const PageStart& start, KeyOf key_of) {
  if (start.search_marked) {
    // One rare character: the rows among the docs that hold one, unless
    // they are more than a master list gathers, and a page is then met soon
    // along the list.
    if (auto found = TRY(read_at_most(conn, list.marked, params, kMostSearchedMasters))) {
      params.emplace_back(json_ids(*found));
      return read_page<R>(conn, list.among, params, start, key_of);
    }
  }
  if (!start.search_phrase) return read_page<R>(conn, list.along, params, start, key_of);
  using Dates = std::pair<std::optional<std::string>, std::optional<std::string>>;
  auto [lowest, highest] = TRY(conn.query_one(list.span, {params[6]}, [](const db::Row& r) -> Result<Dates> {
    return Dates(TRY(r.opt_text(0)), TRY(r.opt_text(1)));
  }));
  if (start.after) (list.newest_first ? highest : lowest) = start.after->keys[0];
  using Found = std::pair<std::string, int64_t>;
  const auto in_rows = [&](int64_t from, int64_t to, int64_t limit) {
    std::vector<db::Value> bound = params;
    bound[5] = db::Value(limit);
    bound.insert(bound.end(), {db::Value(*start.search_phrase), db::Value(from), db::Value(to)});
    return conn.query_all(list.found, std::span<const db::Value>(bound), [](const db::Row& r) -> Result<Found> {
      return Found(TRY(r.text(0)), TRY(r.i64(1)));
    });
  };
  auto found = TRY(in_rows(dated_row(lowest, false), dated_row(highest, true), start.limit + 1));
  if (static_cast<int64_t>(found.size()) > start.limit) {
    const int64_t day = found.back().second >> 32 << 32;
    for (auto& row : TRY(in_rows(day, day + 0xFFFFFFFFLL, -1))) found.push_back(std::move(row));
  }
  std::vector<std::string> ids = TRY(conn.query_all(list.unindexed, std::span<const db::Value>(params),
                                                    [](const db::Row& r) { return r.text(0); }));
  for (auto& [id, row] : found) ids.push_back(std::move(id));
  std::ranges::sort(ids);
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  params.emplace_back(json_ids(ids));
  return read_page<R>(conn, list.among, params, start, key_of);
}

const std::vector<std::string_view> kItcMatchStatuses{kExactMatch,     kProbableMatch,  kValueMismatch,
                                                      kDateMismatch,   kMissingInBooks, kDuplicate};

}  // namespace

Result<SalesInvoicePage> list_sales_invoices_page(const db::Connection& conn, std::string_view company_id,
                                                  const VoucherListFilter& filter, const PageRequest& page) {
  return voucher_page<SalesInvoiceRow>(conn, company_id, kSalesInvoicePage, "SALES", filter, page);
}

Result<PurchaseInvoicePage> list_purchase_invoices_page(const db::Connection& conn, std::string_view company_id,
                                                        const VoucherListFilter& filter, const PageRequest& page) {
  return voucher_page<PurchaseInvoiceRow>(conn, company_id, kPurchaseInvoicePage, "PURCHASE", filter, page);
}

Result<VoucherSummaryPage> list_notes_page(const db::Connection& conn, std::string_view company_id,
                                           const std::string& voucher_type, const VoucherListFilter& filter,
                                           const PageRequest& page) {
  return voucher_page<VoucherSummary>(conn, company_id, kNoteSummaryPage, voucher_type, filter, page);
}

Result<VoucherSummaryPage> list_simple_vouchers_page(const db::Connection& conn, std::string_view company_id,
                                                     const std::string& voucher_type,
                                                     const VoucherListFilter& filter, const PageRequest& page) {
  return voucher_page<VoucherSummary>(conn, company_id, kVoucherSummaryPage, voucher_type, filter, page);
}

Result<LedgerPage> list_ledgers_page(const db::Connection& conn, std::string_view company_id,
                                     const LedgerFilter& filter, const PageRequest& request) {
  const PageStart start = TRY(start_page(request, filter.search, 1));
  const auto params = page_params(
      company_id, start,
      {filter_value(filter.group_id), filter_value(filter.party_type), filter_value(filter.status)});
  return master_page<Ledger>(conn, kLedgerPage, params, start);
}

Result<LedgerPage> list_parties_page(const db::Connection& conn, std::string_view company_id,
                                     const PartyListFilter& filter, const PageRequest& request) {
  const PageStart start = TRY(start_page(request, filter.search, 1));
  db::Value kind;
  if (filter.kind) kind = codec::enum_name(*filter.kind);
  const auto params =
      page_params(company_id, start, {kind, db::Value(filter.gst_registered), filter_value(filter.status)});
  return master_page<Ledger>(conn, kPartyPage, params, start);
}

Result<ItemPage> list_items_page(const db::Connection& conn, std::string_view company_id, const ItemFilter& filter,
                                 const PageRequest& request) {
  const PageStart start = TRY(start_page(request, filter.search, 1));
  const auto params = page_params(company_id, start,
                                  {filter_value(filter.item_type), filter_value(filter.status),
                                   db::Value(filter.gst_rate_basis_points)});
  return master_page<Item>(conn, kItemPage, params, start);
}

Result<QuotationPage> list_quotations_page(const db::Connection& conn, std::string_view company_id,
                                           const DocumentListFilter& filter, const PageRequest& page) {
  return document_page(conn, company_id, kQuotationList, filter, page);
}

Result<SalesOrderPage> list_sales_orders_page(const db::Connection& conn, std::string_view company_id,
                                              const DocumentListFilter& filter, const PageRequest& page) {
  return document_page(conn, company_id, kSalesOrderList, filter, page);
}

Result<PurchaseOrderPage> list_purchase_orders_page(const db::Connection& conn, std::string_view company_id,
                                                    const DocumentListFilter& filter, const PageRequest& page) {
  return document_page(conn, company_id, kPurchaseOrderList, filter, page);
}

Result<DeliveryNotePage> list_delivery_notes_page(const db::Connection& conn, std::string_view company_id,
                                                  const DocumentListFilter& filter, const PageRequest& page) {
  return document_page(conn, company_id, kDeliveryNoteList, filter, page);
}

Result<ReceiptNotePage> list_receipt_notes_page(const db::Connection& conn, std::string_view company_id,
                                                const DocumentListFilter& filter, const PageRequest& page) {
  return document_page(conn, company_id, kReceiptNoteList, filter, page);
}

Result<EinvoicePage> list_einvoices_page(const db::Connection& conn, std::string_view company_id,
                                         const ComplianceDocumentFilter& filter, const PageRequest& page) {
  return written_page(conn, company_id, kEinvoiceList, filter.search, filter.status, page);
}

Result<EwayBillPage> list_eway_bills_page(const db::Connection& conn, std::string_view company_id,
                                          const ComplianceDocumentFilter& filter, const PageRequest& page) {
  return written_page(conn, company_id, kEwayBillList, filter.search, filter.status, page);
}

Result<ComplianceJobPage> list_compliance_jobs_page(const db::Connection& conn, std::string_view company_id,
                                                    const ComplianceJobFilter& filter, const PageRequest& page) {
  const db::Value type = TRY(status_filter(filter.compliance_type, {"EINVOICE", "EWAYBILL"}, "Document type"));
  return written_page(conn, company_id, kComplianceJobList, filter.search, filter.status, page, {type});
}

Result<NotificationJobPage> list_notification_jobs_page(const db::Connection& conn, std::string_view company_id,
                                                        const NotificationJobFilter& filter, const PageRequest& page) {
  const db::Value channel = TRY(status_filter(filter.channel, {"WHATSAPP", "EMAIL"}, "Channel"));
  return written_page(conn, company_id, kNotificationJobList, filter.search, filter.status, page,
                      {filter_value(filter.event_type), channel});
}

Result<BankStatementLinePage> list_bank_statement_lines_page(const db::Connection& conn, std::string_view company_id,
                                                             const std::string& bank_ledger_id,
                                                             const BankStatementLineFilter& filter,
                                                             const PageRequest& request) {
  const PageStart start = TRY(start_page(request, filter.search, 1));
  db::Value status;
  if (filter.status) status = codec::enum_name(*filter.status);
  const db::Value highest = start.after ? db::Value(start.after->keys[0]) : db::Value("9999-12-31");
  const auto params = page_params(company_id, start, {bank_ledger_id, highest, status});
  return dated_page<BankStatementLine>(conn, kBankLineList, params, start, [](const BankStatementLine& row) {
    return PageKey{{row.txn_date}, row.id};
  });
}

Result<ItcRecordPage> list_itc_records_page(const db::Connection& conn, std::string_view company_id,
                                            const std::string& source_period, const ItcRecordFilter& filter,
                                            const PageRequest& request) {
  const db::Value status = TRY(status_filter(filter.match_status, kItcMatchStatuses));
  const PageStart start = TRY(start_page(request, filter.search, 3));
  const db::Value gstin = start.after ? db::Value(start.after->keys[2]) : db::Value();
  const auto params = page_params(company_id, start, {source_period, gstin, status});
  ItcRecordPage page = TRY(dated_page<ItcRecord>(conn, kItcRecordList, params, start, [](const ItcRecord& row) {
    return PageKey{{row.invoice_date, row.invoice_number, row.supplier_gstin}, row.id};
  }));
  TRY_OK(classify_itc_records(conn, page.rows));
  return page;
}

namespace {

// ---- the grants, read from the call ----

// The notes' page lists only the two note types, each under its own VIEW.
Result<std::optional<Grant>> note_page_grant(const db::Connection&, std::string_view, const std::string& voucher_type,
                                             const VoucherListFilter&, const PageRequest&) {
  if (voucher_type != "CREDIT_NOTE" && voucher_type != "DEBIT_NOTE")
    return validation_error("Voucher type must be CREDIT_NOTE or DEBIT_NOTE");
  return TRY(voucher_type_grant(voucher_type, Action::View));
}

Result<std::optional<Grant>> voucher_page_grant(const db::Connection&, std::string_view,
                                                const std::string& voucher_type, const VoucherListFilter&,
                                                const PageRequest&) {
  return TRY(voucher_type_grant(voucher_type, Action::View));
}

}  // namespace

void register_list_pages(Registry& registry) {
  bind_company_command(registry, "list_sales_invoices_page", &list_sales_invoices_page,
                       {.grant = Grant{Module::Sales, Action::View}});
  bind_company_command(registry, "list_purchase_invoices_page", &list_purchase_invoices_page,
                       {.grant = Grant{Module::Purchase, Action::View}});
  bind_company_command(registry, "list_notes_page", &list_notes_page, {}, &note_page_grant);
  bind_company_command(registry, "list_simple_vouchers_page", &list_simple_vouchers_page, {}, &voucher_page_grant);
  bind_company_command(registry, "list_ledgers_page", &list_ledgers_page, {});
  bind_company_command(registry, "list_parties_page", &list_parties_page, {});
  bind_company_command(registry, "list_items_page", &list_items_page, {});
  const CompanyCommand sales_view{.grant = Grant{Module::Sales, Action::View}};
  const CompanyCommand purchase_view{.grant = Grant{Module::Purchase, Action::View}};
  bind_company_command(registry, "list_quotations_page", &list_quotations_page, sales_view);
  bind_company_command(registry, "list_sales_orders_page", &list_sales_orders_page, sales_view);
  bind_company_command(registry, "list_purchase_orders_page", &list_purchase_orders_page, purchase_view);
  bind_company_command(registry, "list_delivery_notes_page", &list_delivery_notes_page, sales_view);
  bind_company_command(registry, "list_receipt_notes_page", &list_receipt_notes_page, purchase_view);
  bind_company_command(registry, "list_einvoices_page", &list_einvoices_page,
                       {.grant = Grant{Module::Einvoice, Action::View}});
  bind_company_command(registry, "list_eway_bills_page", &list_eway_bills_page,
                       {.grant = Grant{Module::Ewaybill, Action::View}});
  bind_company_command(registry, "list_compliance_jobs_page", &list_compliance_jobs_page,
                       {.grant = Grant{Module::Einvoice, Action::View}});
  bind_company_command(registry, "list_notification_jobs_page", &list_notification_jobs_page,
                       {.grant = Grant{Module::Notifications, Action::View}});
  bind_company_command(registry, "list_bank_statement_lines_page", &list_bank_statement_lines_page, {});
  bind_company_command(registry, "list_itc_records_page", &list_itc_records_page,
                       {.grant = Grant{Module::GstReturn, Action::View}});
}

}  // namespace korva
