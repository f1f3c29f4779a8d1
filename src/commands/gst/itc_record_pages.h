// The paged list of a period's ITC records for the reconciliation screen, a
// page at a time through the dated lists' keyset (list_page_dated.h): by
// invoice date, number, supplier GSTIN and id, as the whole list, each with
// its reasons worked out; the search matches the invoice number or the
// supplier's GSTIN.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "db/list_page.h"
#include "reports/itc_reconciliation.h"

namespace korva {

// A period's ITC records' filter: a search text and one match status.
struct ItcRecordFilter {
  std::optional<std::string> search;
  std::optional<std::string> match_status;
};
KORVA_RECORD(ItcRecordFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(match_status))

using ItcRecordPage = Page<ItcRecord>;
KORVA_RECORD(ItcRecordPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))

Result<ItcRecordPage> list_itc_records_page(const db::Connection& conn, std::string_view company_id,
                                            const std::string& source_period, const ItcRecordFilter& filter,
                                            const PageRequest& page);

}  // namespace korva
