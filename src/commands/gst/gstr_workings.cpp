/*
 * Joins the company-level report functions to facts kept in the master file. The GSTR-1 working
 * and the warnings each make one with_master call, keep only the values it returns, and then run
 * their report on the company connection. The GSTR-3B working needs no master fact and is passed
 * straight on. Grants are attached at registration, so a direct C++ call to one of these functions
 * runs without them.
 */
#include "commands/gst/gstr_workings.h"
#include "commands/gst/register.h"

#include "auth/access.h"
#include "auth/company_gate.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// What the warnings read from the master file.
struct CompanyTaxFacts {
  // Stays an optional all the way to the report, so an absent state is not confused with an empty
  // text.
  std::optional<std::string> state;
  std::optional<std::string> gstin;
};

}  // namespace

Result<Gstr1Working> get_gstr1_working(AppState& state, const db::Connection& conn, std::string_view company_id,
                                       const std::string& from_date, const std::string& to_date) {
  const auto company_state =
      TRY(with_master(state, [&](const db::Connection& master) -> Result<std::optional<std::string>> {
        return load_company_state(master, company_id);
      }));
  // Here, unlike in the warnings, an absent state becomes an empty string, so a company without
  // one still gets its working.
  return build_gstr1_working(conn, company_state.value_or(std::string()), from_date, to_date);
}

Result<Gstr3bWorking> get_gstr3b_working(const db::Connection& conn, std::string_view, const std::string& from_date,
                                         const std::string& to_date) {
  return build_gstr3b_working(conn, from_date, to_date);
}

Result<std::vector<GstValidationWarning>> get_gstr_validation_warnings(AppState& state, const db::Connection& conn,
                                                                       std::string_view company_id,
                                                                       const std::string& from_date,
                                                                       const std::string& to_date) {
  const auto facts = TRY(with_master(state, [&](const db::Connection& master) -> Result<CompanyTaxFacts> {
    // Both facts come from one with_master call, so the lock is taken once.
    return CompanyTaxFacts{load_company_state(master, company_id), load_company_gstin(master, company_id)};
  }));
  return gst_validation_warnings(conn, facts.state, facts.gstin, from_date, to_date);
}

void register_gstr_workings(Registry& registry) {
  bind_company_command(registry, "get_gstr1_working", &get_gstr1_working,
                       {.grant = Grant{Module::Gstr1, Action::View}});
  bind_company_command(registry, "get_gstr3b_working", &get_gstr3b_working,
                       {.grant = Grant{Module::Gstr3b, Action::View}});
  bind_company_command(registry, "get_gstr_validation_warnings", &get_gstr_validation_warnings,
                       {.grant = Grant{Module::Gstr1, Action::View}});
}

}  // namespace korva
