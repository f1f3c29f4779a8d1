#include "dispatch/command_binding.h"

namespace korva {

Result<db::Connection> open_company_for_command(AppState& state, std::string_view company_id,
                                                const CompanyCommand& traits) {
  if (traits.grant) return open_company_db_with_permission(state, company_id, *traits.grant);
  return open_company_db(state, company_id);
}

}  // namespace korva
