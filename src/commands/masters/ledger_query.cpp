// The read side of ledgers: one ledger, the filtered list, and the name key
// by which importers find a ledger.
//
// A ledger is always read through an inner join with its group, so the group
// name is the group's current name and a ledger is only seen with its group.
#include <array>
#include <string>
#include <vector>

#include "core/text.h"
#include "commands/masters/ledger.h"
#include "db/list_page.h"
#include "core/decimal.h"

namespace korva {

namespace {

constexpr std::string_view kLoadLedger = R"sql(SELECT l.*, g.name as group_name FROM ledgers l
       JOIN account_groups g ON g.id = l.group_id
       WHERE l.id = ?1)sql";

// One statement for every filter: a filter value that is absent binds NULL
// and drops its condition. Names are unique per company ignoring ASCII case;
// the id settles any tie a file holding another company's rows could still
// have.
constexpr std::string_view kQueryLedgers = R"sql(SELECT l.*, g.name as group_name FROM ledgers l
       JOIN account_groups g ON g.id = l.group_id
       WHERE l.company_id = ?1
         AND (?2 IS NULL OR l.name LIKE ?2 ESCAPE '\')
         AND (?3 IS NULL OR l.group_id = ?3)
         AND (?4 IS NULL OR l.party_type = ?4)
         AND (?5 IS NULL OR l.status = ?5)
       ORDER BY l.name COLLATE NOCASE ASC, l.id)sql";

constexpr std::string_view kLedgersByIds = R"sql(SELECT l.*, g.name as group_name FROM ledgers l
       JOIN account_groups g ON g.id = l.group_id
       WHERE l.id IN (SELECT value FROM json_each(?2)) AND l.company_id = ?1
       ORDER BY l.name COLLATE NOCASE ASC, l.id)sql";

// An absent or empty filter value does not filter.
db::Value exact_or_none(const std::optional<std::string>& value) {
  if (!value || value->empty()) return {};
  return *value;
}

// White space is exactly what the shared trim removes, so the key and every
// trimmed master name agree on it.
bool is_space_at(std::string_view text, size_t pos, size_t& length) {
  decode_utf8_at(text, pos, length);
  return trim_unicode_space(text.substr(pos, length)).empty();
}

}  // namespace

std::string normalize_ledger_name(std::string_view name) {
  // Line breaks (CR, LF, CR LF) are white space like any other, so one split
  // at runs of white space also turns every kind of break into one space.
  std::string joined;
  bool gap = false;
  for (size_t pos = 0; pos < name.size();) {
    size_t length = 0;
    if (is_space_at(name, pos, length)) {
      gap = !joined.empty();
    } else {
      if (gap) joined += ' ';
      gap = false;
      joined.append(name.substr(pos, length));
    }
    pos += length;
  }
  return to_unicode_lower(joined);
}

Result<Ledger> load_ledger(const db::Connection& conn, std::string_view ledger_id) {
  return conn.query_one<Ledger>(kLoadLedger, {ledger_id});
}

Result<db::Rows<Ledger>> query_ledgers(const db::Connection& conn, std::string_view company_id,
                                       const LedgerFilter& filter) {
  // A search no name can hold reads no row: no ledger has a NULL company.
  const ListSearch search = list_search(filter.search);
  const db::Value company = search.finds_nothing ? db::Value() : db::Value(company_id);
  const std::array<db::Value, 5> params{company, db::Value(search.pattern), exact_or_none(filter.group_id),
                                        exact_or_none(filter.party_type), exact_or_none(filter.status)};
  return conn.query_rows<Ledger>(kQueryLedgers, params);
}

Result<db::Rows<Ledger>> query_ledgers_by_ids(const db::Connection& conn, std::string_view company_id,
                                              const std::vector<std::string>& ids) {
  const std::array<db::Value, 2> params{db::Value(company_id), db::Value(TRY(ids_param(ids)))};
  return conn.query_rows<Ledger>(kLedgersByIds, params);
}

}  // namespace korva
