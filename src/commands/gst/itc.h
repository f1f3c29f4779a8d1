// ITC reconciliation commands: import of supplier (2B) records, matching,
// the listing, the summary, review (reviewed flag, note, voucher link,
// ignore), the CSV export and the GST exception dashboard.
//
// Grants: the import GST_RETURN CREATE; matching and every review action
// GST_RETURN EDIT; the listing and the summary GST_RETURN VIEW; the CSV
// GST_RETURN EXPORT; the exception dashboard GST_REPORTS VIEW.
//
// Each writing command is one transaction: an import stores all its records
// or none, a matching run writes every outcome or none, and ignoring,
// linking and unlinking write their audit row ("ITC_RECORD": IGNORED,
// LINKED, UNLINKED) with the change.
//
// Refusals of the review actions, in order: an ignore reason that is blank
// ("An ignore reason is required"), a voucher to link that is not in the
// company ("Voucher not found in this company"), then a record id that names
// no record ("ITC reconciliation record not found").
#pragma once

#include <string>
#include <string_view>

#include "db/sqlite.h"

namespace korva {

Status set_itc_record_reviewed(const db::Connection& conn, std::string_view company_id, const std::string& record_id,
                               bool reviewed);

}  // namespace korva
