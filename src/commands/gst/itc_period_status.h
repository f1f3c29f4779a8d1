// The tax centre's view of one GSTR-2B source period: how far its supplier
// records are imported and matched against the books of a date range, and
// the review of one record from the same screen. The records, their import
// and their matching belong to the ITC reconciliation; this reads them and
// writes only a record's `reviewed` flag.
//
// A record is settled when it is matched ("EXACT_MATCH" or "PROBABLE_MATCH",
// exact text), reviewed, or carries an ignore reason. The period status:
//   "NOT_IMPORTED"     the period has no records (nothing else is computed)
//   "REVIEW_REQUIRED"  some record is unsettled, or a book document with ITC
//                      has no record matched to it
//   "RECONCILED"       every record matched and no book document missing
//   "IMPORTED"         every record settled, some only by review or ignore
// Warnings, in order: "2B not imported/reconciled for this period" (alone,
// with NOT_IMPORTED), "Unresolved 2B value/date mismatch requires review",
// "2B/books documents remain unmatched".
//
// get_itc_period_status: GST_RETURN/VIEW, also on a Team Mode client.
// review_tax_center_itc_record: refused on a Team Mode client first, then
// GST_RETURN/EDIT, the company gate, NotFound "ITC reconciliation record not
// found"; the flag and its audit row ("GST_2B_RECONCILIATION_REVIEWED") are
// one transaction. Reviewing again is another review with another row.
#pragma once

#include <string>

#include "commands/tax/tax_records.h"
#include "core/app_error.h"
#include "db/app_state.h"

namespace korva {

Result<ItcPeriodStatus> get_itc_period_status(const db::Connection& conn, std::string_view company_id,
                                              const std::string& source_period, const std::string& from_date,
                                              const std::string& to_date);
Status review_tax_center_itc_record(const db::Connection& conn, std::string_view company_id,
                                    const std::string& record_id);

}  // namespace korva
