// Company migration 67: a new voucher clears kept stock costs only when a
// return names its number.
//
// A sale or purchase written may make a return that names its number reverse
// it, so the trigger below removes the kept costs of the items such returns
// move (company_048.h). Almost no voucher is named so: the removal was
// prepared, with a temporary table for the items of the returns, on every
// voucher written, about 30 thousand instructions of each posting for
// nothing. The trigger now first asks idx_vouchers_reference_number whether
// any voucher names the number at all, and runs the same removal only then,
// so what it removes is unchanged.
//
// Included by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC067NamedReturnsFirst =
    "DROP TRIGGER IF EXISTS stock_costs_voucher_insert;"
    "CREATE TRIGGER stock_costs_voucher_insert AFTER INSERT ON vouchers"
    " WHEN NEW.voucher_type IN ('SALES', 'PURCHASE')"
    " AND EXISTS (SELECT 1 FROM vouchers r WHERE r.reference_number = NEW.voucher_number) BEGIN "
    "DELETE FROM kept_stock_costs WHERE item_id IN ("
    "SELECT m.item_id FROM vouchers r JOIN inventory_movements m ON m.voucher_id = r.id"
    " WHERE r.reference_number = NEW.voucher_number"
    " AND m.movement_type IN ('SALES_RETURN_IN', 'PURCHASE_RETURN_OUT')); END;";

}  // namespace korva::db::migrations
