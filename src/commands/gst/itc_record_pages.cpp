/*
 * Reads one page of a period's ITC records by keyset instead of by offset. The status filter and
 * the cursor are turned into bound values, the dated-list helper fetches the rows and builds the
 * next cursor through the lambda, and the reasons are then worked out for that page's rows alone.
 * The WHERE clause, the ORDER BY and the lambda must use the same key order, or pages would skip
 * or repeat records.
 */
#include "commands/gst/itc_record_pages.h"

#include "commands/gst/register.h"
#include "db/list_page_dated.h"
#include "db/migrations/company_068.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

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

// The choices handed to status_filter for match_status.
const std::vector<std::string_view> kItcMatchStatuses{kExactMatch,     kProbableMatch,  kValueMismatch,
                                                      kDateMismatch,   kMissingInBooks, kDuplicate};

}  // namespace

Result<ItcRecordPage> list_itc_records_page(const db::Connection& conn, std::string_view company_id,
                                            const std::string& source_period, const ItcRecordFilter& filter,
                                            const PageRequest& request) {
  const db::Value status = TRY(status_filter(filter.match_status, kItcMatchStatuses));
  // The 3 is the number of sort keys in a cursor; reading keys[2] below depends on it.
  const PageStart start = TRY(start_page(request, filter.search, 3));
  // Without a cursor ?8 is NULL, which does no harm: ?2 is then NULL too, and that alone makes the
  // cursor condition true.
  const db::Value gstin = start.after ? db::Value(start.after->keys[2]) : db::Value();
  // The three extras take ?7, ?8 and ?9 in this order, so reordering them would bind the wrong
  // columns.
  const auto params = page_params(company_id, start, {source_period, gstin, status});
  // If a page ends at 2024-04-05, invoice 12, supplier G, id r3, the next one continues with the
  // same date and invoice only for a supplier above G, or for G with an id above r3.
  ItcRecordPage page = TRY(dated_page<ItcRecord>(conn, kItcRecordList, params, start, [](const ItcRecord& row) {
    return PageKey{{row.invoice_date, row.invoice_number, row.supplier_gstin}, row.id};
  }));
  TRY_OK(classify_itc_records(conn, page.rows));
  return page;
}

void register_itc_record_pages(Registry& registry) {
  bind_company_command(registry, "list_itc_records_page", &list_itc_records_page,
                       {.grant = Grant{Module::GstReturn, Action::View}});
}

}  // namespace korva
