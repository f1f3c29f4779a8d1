// TDS and TCS sections: the company's own list of section codes, names,
// rates and the period each rate applies in. The rates are the user's; the
// system ships no statutory table. A code may be entered again with a later
// start date, as a separate section; nothing edits or removes a section.
//
// create_tax_section, refusals in this order (nothing is written on any):
//   "Server connection is required to post this voucher." (a Team Mode client),
//   the company gate, the grant TDS_TCS/CREATE,
//   "Invalid tax type" (exactly "TDS" or "TCS"),
//   "Section code and display name are required" (after trimming),
//   "Rate must be between 0 and 10000 basis points",
//   "Effective from must be a valid date (YYYY-MM-DD)",
//   "Effective to must be a valid date (YYYY-MM-DD)",
//   "A <type> section <code> effective from <date> already exists".
// The section row and its audit row are written in one transaction.
//
// list_tax_sections needs TDS_TCS/VIEW and lists by type, code, start date
// and id, byte order, so rows that share a code come in a fixed order.
#pragma once

#include <string>
#include <string_view>

#include "commands/tax/tax_records.h"
#include "core/app_error.h"
#include "db/app_state.h"
#include "db/sqlite.h"

namespace korva {

Result<TaxSection> create_tax_section(const db::Connection& conn, std::string_view company_id,
                                      NewTaxSectionInput input);

// Company. Every section in list order, read as the reply is written.
Result<db::Rows<TaxSection>> query_tax_sections(const db::Connection& conn, std::string_view company_id);

}  // namespace korva
