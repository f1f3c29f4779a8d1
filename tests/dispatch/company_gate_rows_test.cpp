// Every company command of the manifest (its first argument is "companyId")
// against the gate its registration row declares: the grant, whether it
// writes, and whether a Team Mode client is refused. A command that keeps
// its own gate is listed as such, with the reason in its own file; a new
// command, a changed trait or a command that slips out of the binding fails
// here, so the gate order cannot drift again.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dispatch/command_binding.h"

namespace korva {
namespace {

// "SALES VIEW", "ITEMS CREATE writes", "grant from call writes team",
// "member" (any member of the company), or "own gate" for a command bound
// with a hand-written wrapper.
std::string describe(const CompanyGate* gate) {
  if (!gate) return "own gate";
  std::string d;
  if (gate->grant_from_call)
    d = "grant from call";
  else if (gate->grant)
    d = std::string(module_name(gate->grant->module)) + " " + std::string(action_name(gate->grant->action));
  else
    d = "member";
  if (gate->writes) d += " writes";
  if (gate->refuses_team_client) d += " team";
  return d;
}

// clang-format off
const std::map<std::string, std::string> kExpected = {
};
// clang-format on

bool is_company_command(const CommandSpec& spec) {
  return !spec.args.empty() && spec.args.front().key == "companyId";
}

TEST(CompanyGateRows, EveryCompanyCommandHasTheGateItsRowDeclares) {
  const Registry& registry = command_registry();
  std::string missing;
  size_t checked = 0;
  for (const CommandSpec& spec : command_manifest()) {
    if (!is_company_command(spec) || !registry.is_bound(spec.name)) continue;
    const std::string actual = describe(registered_company_gate(spec.name));
    auto it = kExpected.find(spec.name);
    if (it == kExpected.end()) {
      missing += "    {\"" + spec.name + "\", \"" + actual + "\"},\n";
      continue;
    }
    ++checked;
    EXPECT_EQ(actual, it->second) << spec.name;
  }
  EXPECT_EQ(missing, "") << "company commands with no expected row:\n" << missing;
  EXPECT_EQ(checked, kExpected.size()) << "a row names no bound company command of the manifest";
}

// The master commands and the rest make their own checks: no gate row.
TEST(CompanyGateRows, OnlyCompanyCommandsCarryAGate) {
  (void)command_registry();  // binds every command, recording the gates
  for (const CommandSpec& spec : command_manifest())
    if (!is_company_command(spec)) EXPECT_EQ(registered_company_gate(spec.name), nullptr) << spec.name;
}

}  // namespace
}  // namespace korva
