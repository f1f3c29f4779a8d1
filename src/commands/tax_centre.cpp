/*
 * Opens a company's database for tax commands once the client and grant checks have passed; the
 * first refusal ends the sequence, so no connection is opened for a refused caller.
 */
#include "commands/tax_centre.h"

#include "auth/company_gate.h"
#include "auth/team_client.h"
#include "commands/team_config.h"

namespace korva {

Status require_tax_center_permission(AppState& state, std::string_view company_id, Grant grant) {
  return require_company_permission(state, company_id, grant);
}

Result<db::Connection> open_tax_centre_company(AppState& state, std::string_view company_id, Grant grant,
                                               TaxCentreAccess access) {
  // Reads skip this check, so a team client may still view.
  if (access == TaxCentreAccess::Write) TRY_OK(ensure_not_team_client(state));
  TRY_OK(require_tax_center_permission(state, company_id, grant));
  return open_company_db(state, company_id);
}

}  // namespace korva
