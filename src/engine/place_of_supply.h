// Where a trading document is taxed: the place of supply it is stored with.
//
// Whether a supply crosses states is decided by one rule (is_inter_state in
// gst_line.h); this file decides which place that rule is given when the
// input leaves it blank, so that a blank place never reads as another state
// (and IGST).
#pragma once

#include <string>
#include <string_view>

#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

inline constexpr std::string_view kPlaceOfSupplyRequired =
    "Place of supply is required: neither the party nor the company has a state";

// A sales document or note: the place given when it is not blank, else the
// party's state, else the company's. Refused with kPlaceOfSupplyRequired when
// none of the three is known.
Result<std::string> place_of_supply_or_state(const db::Connection& conn, std::string_view company_state,
                                             std::string_view party_ledger_id, std::string_view place_of_supply);

// A purchase invoice or order: the place given when it is not blank, else the
// supplier's state, else the company's, so that the tax follows where the
// supplier is (IGST from another state, CGST and SGST from within). A company
// without a state keeps the place as given.
Result<std::string> place_of_receipt(const db::Connection& conn, std::string_view company_state,
                                     std::string_view supplier_ledger_id, std::string_view place_of_supply);

}  // namespace korva
