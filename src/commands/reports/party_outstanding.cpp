#include "commands/reports/party_outstanding.h"
#include "commands/reports/register.h"

#include <string>
#include <vector>

#include "db/list_page.h"
#include "dispatch/command_binding.h"
#include "reports/party_outstanding.h"

namespace korva {

namespace {

// At most a page's worth of ids at once, as the look-ups by id.
Result<std::vector<PartyOutstandingRow>> outstanding_of(const db::Connection& conn, std::string_view,
                                                        const std::string& as_of, const std::vector<std::string>& ids) {
  return party_outstanding(conn, as_of, TRY(ids_param(ids)));
}

}  // namespace

void register_party_outstanding(Registry& registry) {
  // The receivables' permission, as the figures come from the same rows.
  bind_company_command(registry, "get_party_outstanding", &outstanding_of,
                       {.grant = Grant{Module::Receivables, Action::View}});
}

}  // namespace korva
