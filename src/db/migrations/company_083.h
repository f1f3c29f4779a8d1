// Company migration 83: the freight charge of an invoice carries its SAC, the
// services code under which its value is reported (HSN summary, GSTR-1, the
// printed invoice). Charges stored before it were goods transport services,
// "9965", as every new charge is unless its form names another.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC083FreightSac =
    "ALTER TABLE voucher_charges ADD COLUMN sac_code TEXT NOT NULL DEFAULT '9965';";

}  // namespace korva::db::migrations
