// The outstanding of a few parties, as the parties list shows it: each
// party's open rows of the receivables and the payables added together, as
// of a date, read for those parties alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct PartyOutstandingRow {
  std::string party_ledger_id;
  Money outstanding_paise;
};
KORVA_RECORD(PartyOutstandingRow, FIELD(party_ledger_id), FIELD(outstanding_paise))

// The parties of PARTY_IDS (a JSON array of ledger ids) with anything
// outstanding as of the date, by id: what the rows of bill_ageing_rows for
// "SALES" and for "PURCHASE" of the party come to together. A party with
// nothing outstanding on either side, and an id of no ledger, has no row.
Result<std::vector<PartyOutstandingRow>> party_outstanding(const db::Connection& conn, std::string_view as_of,
                                                           std::string_view party_ids);

}  // namespace korva
