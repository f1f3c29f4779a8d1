// Closed sets of stored texts that more than one feature shares. Records keep
// the texts as they travel (the wire and the tables use these exact names);
// the checks parse them once into these enums and decide on the enum.
#pragma once

#include "codec/field_codec.h"

namespace korva {

// The status of a master that is never deleted while used: ledgers, items,
// price lists.
enum class MasterStatus { Active, Inactive };
KORVA_ENUM_NAMES(MasterStatus, {MasterStatus::Active, "ACTIVE"}, {MasterStatus::Inactive, "INACTIVE"})

// Where this workstation keeps its books: here, or on a Team Mode server.
enum class TeamMode { Local, Team };
KORVA_ENUM_NAMES(TeamMode, {TeamMode::Local, "LOCAL"}, {TeamMode::Team, "TEAM"})

// The tax a working, a section, a deduction or a challan is for.
enum class TaxType { Gst, IncomeTax, Tds, Tcs };
KORVA_ENUM_NAMES(TaxType, {TaxType::Gst, "GST"}, {TaxType::IncomeTax, "INCOME_TAX"}, {TaxType::Tds, "TDS"},
                 {TaxType::Tcs, "TCS"})

}  // namespace korva
