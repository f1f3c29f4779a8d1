#include "commands/party_reports.h"

#include "dispatch/command_binding.h"
#include "engine/billing.h"
#include "reports/bill_ageing.h"
#include "reports/party_bills.h"

namespace korva {

namespace {

Result<std::vector<OutstandingBillRow>> receivables(const db::Connection& conn, std::string_view,
                                                    const std::string& as_of) {
  return bill_ageing_rows(conn, "SALES", as_of);
}

Result<std::vector<OutstandingBillRow>> payables(const db::Connection& conn, std::string_view,
                                                 const std::string& as_of) {
  return bill_ageing_rows(conn, "PURCHASE", as_of);
}

Result<std::vector<PartyOpenBill>> open_bills_of_party(const db::Connection& conn, std::string_view,
                                                       const std::string& party_ledger_id) {
  return party_outstanding_bills(conn, party_ledger_id);
}

// A missing ledger is the database error of its opening's look-up.
Result<Money> available_advance(const db::Connection& conn, std::string_view, const std::string& party_ledger_id) {
  return available_advance_paise(conn, party_ledger_id);
}

}  // namespace

void register_party_reports(Registry& registry) {
  bind_company_command(registry, "get_receivables", &receivables, {.grant = Grant{Module::Receivables, Action::View}});
  bind_company_command(registry, "get_payables", &payables, {.grant = Grant{Module::Payables, Action::View}});
  bind_company_command(registry, "get_outstanding_bills_for_party", &open_bills_of_party, {});
  bind_company_command(registry, "get_available_advance", &available_advance, {});
}

}  // namespace korva
