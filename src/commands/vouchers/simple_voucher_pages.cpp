/*
 * Serves one type's vouchers a page at a time: the grant is settled from the requested type, then
 * the shared pager runs this list's SQL with the caller's filter and cursor.
 */
#include "commands/vouchers/simple_voucher_pages.h"

#include "commands/vouchers/register.h"
#include "commands/vouchers/voucher_list_sql.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// Built once at program start; its source text is constexpr, so it is ready before any dynamic
// initialiser runs.
const VoucherPageSql kVoucherSummaryPage = voucher_page_sqls(kVoucherSummariesFrom);

Result<std::optional<Grant>> voucher_page_grant(const db::Connection&, std::string_view,
                                                const std::string& voucher_type, const VoucherListFilter&,
                                                const PageRequest&) {
  // TRY passes a refusal on as an error, so an unknown type never becomes an empty grant.
  return TRY(voucher_type_grant(voucher_type, Action::View));
}

}  // namespace

Result<VoucherSummaryPage> list_simple_vouchers_page(const db::Connection& conn, std::string_view company_id,
                                                     const std::string& voucher_type,
                                                     const VoucherListFilter& filter, const PageRequest& page) {
  return voucher_page<VoucherSummary>(conn, company_id, kVoucherSummaryPage, voucher_type, filter, page);
}

void register_simple_voucher_pages(Registry& registry) {
  bind_company_command(registry, "list_simple_vouchers_page", &list_simple_vouchers_page, {}, &voucher_page_grant);
}

}  // namespace korva
