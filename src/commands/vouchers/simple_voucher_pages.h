// The paged list of the simple vouchers (payments, receipts, contras,
// journals) for the screens: a page at a time of the whole list, in its order,
// with a search text and the voucher lists' filters (voucher_page.h).
#pragma once

#include <string>
#include <string_view>

#include "codec/record.h"
#include "commands/vouchers/simple_voucher.h"
#include "commands/vouchers/voucher_page.h"

namespace korva {

using VoucherSummaryPage = Page<VoucherSummary>;
KORVA_RECORD(VoucherSummaryPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))

Result<VoucherSummaryPage> list_simple_vouchers_page(const db::Connection& conn, std::string_view company_id,
                                                     const std::string& voucher_type,
                                                     const VoucherListFilter& filter, const PageRequest& page);

}  // namespace korva
