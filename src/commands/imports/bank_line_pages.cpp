#include "commands/imports/bank_line_pages.h"

#include "commands/imports/register.h"
#include "db/list_page_dated.h"
#include "db/migrations/company_068.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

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

}  // namespace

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

void register_bank_line_pages(Registry& registry) {
  bind_company_command(registry, "list_bank_statement_lines_page", &list_bank_statement_lines_page, {});
}

}  // namespace korva
