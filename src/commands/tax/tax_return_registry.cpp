/*
 * Serves a constant table of tax forms as owned records. The rows are laid down at compile time as
 * string views, and list_tax_return_registry copies them, in table order, into strings the caller
 * keeps. The call takes no input, so every call gives the same list.
 */
#include "commands/tax/tax_return_registry.h"
#include "commands/tax/register.h"

#include <array>
#include <string_view>

#include "dispatch/command_binding.h"

namespace korva {

namespace {

// The views stay valid for the whole run because the rows are built from string literals. A row
// added without raising the array's declared size does not compile.
struct FixedEntry {
  std::string_view tax_type;
  std::string_view return_form;  // one form, or several joined by "/"
  std::string_view version;
  std::string_view effective_from;
  std::string_view applicability;
};

// The statement forms are split by financial year: the legacy forms up to
// 2025-26, the new ones from 2026-27.
constexpr std::array<FixedEntry, 13> kEntries = {{
    {"GST", "GSTR-1", "WORKING-1", "2025-04-01", "CONFIGURATION_DEPENDENT"},
    {"GST", "GSTR-1A", "WORKING-1", "2025-04-01", "ADJUSTMENT_WHERE_APPLICABLE"},
    {"GST", "IFF", "WORKING-1", "2025-04-01", "QUARTERLY_CONFIGURATION_ONLY"},
    {"GST", "GSTR-3B", "WORKING-1", "2025-04-01", "CONFIGURATION_DEPENDENT"},
    {"GST", "GSTR-2B", "WORKING-1", "2025-04-01", "RECONCILIATION_ONLY"},
    {"GST", "GSTR-9", "WORKING-1", "2025-04-01", "ANNUAL_REVIEW"},
    {"GST", "GSTR-9C", "WORKING-1", "2025-04-01", "REVIEW_REQUIRED"},
    {"INCOME_TAX", "ITR-3", "AY-WORKING-1", "2026-04-01", "REVIEW_REQUIRED"},
    {"INCOME_TAX", "ITR-4", "AY-WORKING-1", "2026-04-01", "REVIEW_REQUIRED"},
    {"INCOME_TAX", "ITR-5", "AY-WORKING-1", "2026-04-01", "REVIEW_REQUIRED"},
    {"INCOME_TAX", "ITR-6", "AY-WORKING-1", "2026-04-01", "REVIEW_REQUIRED"},
    {"TDS_TCS", "24Q/26Q/27Q/27EQ", "LEGACY-WORKING-1", "2025-04-01", "FY_UP_TO_2025_26"},
    {"TDS_TCS", "138/140/144/143", "PROTEAN-WORKING-1", "2026-04-01", "FY_2026_27_ONWARD_VERIFICATION_REQUIRED"},
}};

}  // namespace

Result<std::vector<TaxReturnRegistryEntry>> list_tax_return_registry() {
  std::vector<TaxReturnRegistryEntry> out;
  out.reserve(kEntries.size());
  // The record is filled by position, so the order here must follow the record's own fields.
  // Joined forms stay together: "24Q/26Q/27Q/27EQ" gives one entry, not four.
  for (const FixedEntry& e : kEntries)
    out.push_back(TaxReturnRegistryEntry{std::string(e.tax_type), std::string(e.return_form), std::string(e.version),
                                         std::string(e.effective_from), std::nullopt, std::string(e.applicability),
                                         "NOT_CONFIGURED"});
  return out;
}

void register_tax_return_registry(Registry& registry) {
  bind_stateless_command(registry, "list_tax_return_registry", &list_tax_return_registry);
}

}  // namespace korva
