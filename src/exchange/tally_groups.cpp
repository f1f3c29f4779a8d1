/*
 * Matches group names between this system and Tally by linear scans of two constant tables, one of
 * reserved names and one of pairs that differ. Each lookup first reduces its argument to a
 * trimmed, lower-cased key, so stray spaces and capitals in a file do not matter. A translation
 * that finds a pair returns a view of a literal.
 */
#include "exchange/tally_groups.h"

#include <array>
#include <string>

#include "core/ascii.h"
#include "core/text.h"

namespace korva {

namespace {

// Tally's reserved groups, lower-cased.
constexpr std::array<std::string_view, 28> kReserved{
    "branch / divisions", "capital account",      "current assets",   "current liabilities",
    "direct expenses",    "direct incomes",       "fixed assets",     "indirect expenses",
    "indirect incomes",   "investments",          "loans (liability)", "misc. expenses (asset)",
    "purchase accounts",  "sales accounts",       "suspense a/c",     "bank accounts",
    "bank od a/c",        "cash-in-hand",         "deposits (asset)", "duties & taxes",
    "loans & advances (asset)", "provisions",     "reserves & surplus", "secured loans",
    "stock-in-hand",      "sundry creditors",     "sundry debtors",   "unsecured loans",
};

struct Named {
  std::string_view ours;
  std::string_view tally;
  bool read_back;  // a Tally file's name is read as ours
};

// This system's seeded groups that Tally names otherwise. The older singular
// income groups of early companies travel under Tally's names too; a file
// never brings them back.
constexpr std::array<Named, 5> kNamedOtherwise{{
    {"Loans", "Loans (Liability)", true},
    {"Loans & Advances", "Loans & Advances (Asset)", true},
    {"Reserves / Retained Earnings", "Reserves & Surplus", true},
    {"Direct Income", "Direct Incomes", false},
    {"Indirect Income", "Indirect Incomes", false},
}};

std::string key_of(std::string_view name) { return ascii_lower(trim_unicode_space(name)); }

}  // namespace

bool is_tally_reserved_group(std::string_view name) {
  const std::string key = key_of(name);
  // The entries are compared as they stand, so a new one must be lower-case or it could never
  // match.
  for (std::string_view reserved : kReserved)
    if (key == reserved) return true;
  return false;
}

std::string_view tally_group_name(std::string_view ours) {
  const std::string key = key_of(ours);
  for (const Named& n : kNamedOtherwise)
    if (key == ascii_lower(n.ours)) return n.tally;
  // This view is of the caller's own characters, untrimmed, and is valid only as long as they are.
  return ours;
}

std::optional<std::string_view> group_for_tally_name(std::string_view tally) {
  const std::string key = key_of(tally);
  // Both spellings land on the group that "Reserves & Surplus" also gives, so the way back out
  // yields only that last name.
  if (key == "profit & loss a/c" || key == "profit and loss a/c") return "Reserves / Retained Earnings";
  // "Direct Incomes" matches a pair but has read_back off, so it ends as none.
  for (const Named& n : kNamedOtherwise)
    if (n.read_back && key == ascii_lower(n.tally)) return n.ours;
  return std::nullopt;
}

}  // namespace korva
