// Company migration 87: a party's bills found by their name from the index.
//
// A settlement read from a file (a Tally receipt's Agst Ref row) names the
// bill it settles; the party's bills of that name were found through
// idx_bill_allocations_party_ledger_id, which holds the party alone, so every
// row of the party was read to test its name: a look-up that grew with the
// party's history, about 0.2 ms a receipt once a party had 150 bill rows. The
// index now also holds the bill's name after the party, so the rows of one
// name are found directly; every reader of the party's rows reads them from
// the same index as before.
//
// Indexes only: nothing to compare or rebuild.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC087BillsByPartyAndName = R"sql(
DROP INDEX IF EXISTS idx_bill_allocations_party_ledger_id;
CREATE INDEX idx_bill_allocations_party_ledger_id ON bill_allocations(party_ledger_id, bill_reference);
)sql";

}  // namespace korva::db::migrations
