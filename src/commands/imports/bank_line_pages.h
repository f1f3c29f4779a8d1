// The paged list of a bank ledger's statement lines for the reconciliation
// screen, a page at a time through the dated lists' keyset
// (list_page_dated.h): newest date first, then the latest import, then the
// id, as the whole list; the search matches the description or the
// reference.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "commands/imports/bank_import.h"
#include "db/list_page.h"

namespace korva {

// A bank ledger's statement lines' filter: a search text and one status.
struct BankStatementLineFilter {
  std::optional<std::string> search;
  std::optional<BankLineStatus> status;
};
KORVA_RECORD(BankStatementLineFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(status))

using BankStatementLinePage = Page<BankStatementLine>;
KORVA_RECORD(BankStatementLinePage, FIELD(rows), FIELD_OPTIONAL(next_cursor))

Result<BankStatementLinePage> list_bank_statement_lines_page(const db::Connection& conn, std::string_view company_id,
                                                             const std::string& bank_ledger_id,
                                                             const BankStatementLineFilter& filter,
                                                             const PageRequest& page);

}  // namespace korva
