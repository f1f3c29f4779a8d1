// Company migration 49: the voucher lists' order as an index.
//
// The screens read the voucher lists a page at a time, by keyset on the
// lists' order (one type, newest date first, then the higher number, then
// the id). This index holds exactly that order, so a page is one range read
// from the cursor on, however many vouchers the company has. The master
// lists page through the unique name index each already has.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC049VoucherListOrder = R"sql(
CREATE INDEX IF NOT EXISTS idx_vouchers_list_order
  ON vouchers(voucher_type, voucher_date DESC, voucher_number DESC, id);
)sql";

}  // namespace korva::db::migrations
