// The paged forms of the voucher lists (sales and purchase invoices, notes,
// simple vouchers), for the screens: a page in its whole list's order
// (newest date first, then the higher number, then the id), read through the
// shared keyset of list_page.h. The search matches the voucher number, the
// reference number or the name of any ledger on the voucher; the filters are
// a date range and one status.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "db/list_page.h"
#include "engine/voucher_records.h"

namespace korva {

// The voucher lists' filter: a search text, an inclusive date range and one
// status; each is absent for none.
struct VoucherListFilter {
  std::optional<std::string> search;
  std::optional<std::string> from_date;
  std::optional<std::string> to_date;
  std::optional<VoucherStatus> status;
};
KORVA_RECORD(VoucherListFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(from_date),
             FIELD_DEFAULT_NONE(to_date), FIELD_DEFAULT_NONE(status))

// A voucher list's page along the list, among the vouchers a search found,
// and along the list with each voucher's ledgers probed.
struct VoucherPageSql {
  std::string along;
  std::string among;
  std::string probing;
};

// The statements of a list whose rows are read by `from` (voucher_list_sql.h).
VoucherPageSql voucher_page_sqls(std::string_view from);

Result<PagePlan> plan_voucher_page(const db::Connection& conn, std::string_view company_id, const VoucherPageSql& sql,
                                   std::string_view voucher_type, const VoucherListFilter& filter,
                                   const PageRequest& request);

template <class R>
PageKey voucher_key(const R& row) {
  return {{row.voucher_date, row.voucher_number}, row.id};
}

template <class R>
Result<Page<R>> voucher_page(const db::Connection& conn, std::string_view company_id, const VoucherPageSql& sql,
                             std::string_view voucher_type, const VoucherListFilter& filter,
                             const PageRequest& request) {
  return read_page<R>(conn, TRY(plan_voucher_page(conn, company_id, sql, voucher_type, filter, request)),
                      &voucher_key<R>);
}

}  // namespace korva
