// The tax centre's one permission gate and the opening order its commands
// share.
//
// Every command of the tax centre (challans and their allocation, the
// quarterly TDS/TCS statement, the GST reconciliation, the ITC period status,
// income-tax adjustments and the taxable income working) checks the user's
// grant in the company through require_tax_center_permission before it opens
// the company's file. The modules in use: TDS_TCS (challans, allocation,
// statements), GST_RETURN (reconciliation, ITC status and review) and
// INCOME_TAX (adjustments, taxable income working).
//
// The order of a tax-centre command, so a refused caller learns nothing:
//   "Server connection is required to post this voucher." (a Team Mode
//   client, writing commands only), then the grant ("Authentication
//   required.", "You do not have access to this company.", "You do not have
//   permission to <ACTION> <MODULE>."), then the company gate.
#pragma once

#include <string_view>
#include <utility>

#include "core/app_error.h"
#include "db/app_state.h"
#include "db/permission_catalogue.h"
#include "db/sqlite.h"

namespace korva {

// The user's grant in the company, checked under the master mutex, which is
// released before the caller opens the company (that takes it again). The
// refusals of the company-permission check pass unchanged.
Status require_tax_center_permission(AppState& state, std::string_view company_id, Grant grant);

// Whether the command writes: a writing command is refused on a Team Mode
// client before anything else.
enum class TaxCentreAccess { Read, Write };

// The three steps of the order above, ending with the company's connection.
Result<db::Connection> open_tax_centre_company(AppState& state, std::string_view company_id, Grant grant,
                                               TaxCentreAccess access);

// A writing command from its gate to its commit: the order above, then
// `check` (the input's own rules, only once the caller is let in, so a
// refused caller learns nothing of them), then `body(conn)` in one write
// transaction on the company's connection.
template <class Check, class Body>
auto in_tax_centre_transaction(AppState& state, std::string_view company_id, Grant grant, Check&& check, Body&& body)
    -> decltype(body(std::declval<const db::Connection&>())) {
  const db::Connection conn = TRY(open_tax_centre_company(state, company_id, grant, TaxCentreAccess::Write));
  TRY_OK(check());
  return db::in_transaction(conn, [&] { return body(conn); });
}

}  // namespace korva
