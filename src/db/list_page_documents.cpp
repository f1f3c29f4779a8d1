#include "db/list_page_documents.h"

namespace korva {

// The company term is kept off the index (`+`), else the planner takes the
// unique company-and-number index and sorts the whole list for every page;
// the date and number index gives the order and the range from the cursor on.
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

Result<PagePlan> plan_document_page(std::string_view company_id, std::string_view sql,
                                    const std::vector<std::string_view>& statuses, const DocumentListFilter& filter,
                                    const PageRequest& request) {
  const db::Value status = TRY(status_filter(filter.status, statuses));
  const PageStart start = TRY(start_page(request, filter.search, 2));
  const PageDates dates = TRY(page_dates(filter.from_date, filter.to_date, start));
  return PagePlan{start, sql, page_params(company_id, start, {status, dates.highest, dates.lowest})};
}

}  // namespace korva
