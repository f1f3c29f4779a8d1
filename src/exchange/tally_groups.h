// The account groups Tally keeps under its own names, and the few of this
// system's seeded groups that Tally names otherwise.
//
// Every Tally company has Tally's reserved groups (Capital Account, Sundry
// Debtors, ...) with their own places in its tree: a file names them and
// never moves them. This system seeds most of them under the same names
// (below its own five nature groups, which Tally does not have); three it
// names otherwise, and the Tally exchange translates those both ways.
#pragma once

#include <optional>
#include <string_view>

namespace korva {

// Whether Tally has a group of this name of its own (surrounding white space
// and ASCII letter case ignored).
bool is_tally_reserved_group(std::string_view name);

// The name a group of this system goes by in Tally: Tally's own name for a
// seeded group it names otherwise ("Loans" is "Loans (Liability)"), else the
// name as it is.
std::string_view tally_group_name(std::string_view ours);

// The seeded group of this system that a Tally group name stands for, when
// Tally names it otherwise ("Loans (Liability)", "Reserves & Surplus", and
// Tally's "Profit & Loss A/c", whose balance this system keeps in the
// retained earnings); none for any other name.
std::optional<std::string_view> group_for_tally_name(std::string_view tally);

}  // namespace korva
