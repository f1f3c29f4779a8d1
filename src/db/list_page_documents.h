// The paged lists of the trade documents (quotations, sales and purchase
// orders, delivery and goods receipt notes): in their whole list's order by
// the document's own date and number (newest first, then the higher number,
// then the id), keyed as the vouchers are; the search matches the document
// number or the party's name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "db/list_page.h"

namespace korva {

// The trade documents' filter: as the vouchers', with the document's own
// status text (each document has its own set; another is refused).
struct DocumentListFilter {
  std::optional<std::string> search;
  std::optional<std::string> from_date;
  std::optional<std::string> to_date;
  std::optional<std::string> status;
};
KORVA_RECORD(DocumentListFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(from_date),
             FIELD_DEFAULT_NONE(to_date), FIELD_DEFAULT_NONE(status))

// A trade document list: its statement, the row's date and number fields,
// and the statuses the document can have.
template <class R>
struct DocumentList {
  std::string sql;
  std::string R::*date;
  std::string R::*number;
  std::vector<std::string_view> statuses;
};

// The statement of a document list from its table's date, number and party
// columns.
std::string document_page_sql(std::string_view table, std::string_view date, std::string_view number,
                              std::string_view party);

Result<PagePlan> plan_document_page(std::string_view company_id, std::string_view sql,
                                    const std::vector<std::string_view>& statuses, const DocumentListFilter& filter,
                                    const PageRequest& request);

template <class R>
Result<Page<R>> document_page(const db::Connection& conn, std::string_view company_id, const DocumentList<R>& list,
                              const DocumentListFilter& filter, const PageRequest& request) {
  return read_page<R>(conn, TRY(plan_document_page(company_id, list.sql, list.statuses, filter, request)),
                      [&](const R& row) { return PageKey{{row.*list.date, row.*list.number}, row.id}; });
}

}  // namespace korva
