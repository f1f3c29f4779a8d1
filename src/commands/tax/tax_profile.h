// The company's tax profile: the statutory identity (names, PAN, GSTIN, TAN,
// assessee kind, GST registration, the person responsible for deduction)
// under which its tax workings and statements are prepared. One row per
// company in its own file; identifiers only, never a credential.
//
// get_tax_profile (TAX_SETTINGS/VIEW; a Team Mode client may read it) answers
// the effective profile: the stored one, or the default before the first
// save, with an empty legal name and an absent PAN, GSTIN or state taken from
// the company's master row. A stored "" state stays ""; TAN and the trade
// name are never filled.
//
// save_tax_profile replaces the whole row (an optional field left out clears
// what was stored) and answers the stored profile, not the effective one.
// Refusals in this order, nothing written on any:
//   "Server connection is required to post this voucher." (a Team Mode client),
//   the grant TAX_SETTINGS/EDIT (session, access, grant),
//   the company gate,
//   "Legal name is required" (after trimming),
//   "Invalid tax profile classification" (assessee type, then GST registration),
//   "Invalid PAN format", "Invalid GSTIN format", "Invalid TAN format",
//   "GSTIN is required for a registered taxpayer",
//   "Invalid GST profile option" (taxpayer type, then return frequency).
// PAN, GSTIN and TAN are trimmed of Unicode white space and fully
// upper-cased before they are checked and stored; one that is left empty is
// stored as NULL. The vocabularies compare exactly, without trimming or case
// folding. The row, its read-back and its audit row are one transaction.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/tax/tax_records.h"
#include "core/app_error.h"
#include "db/app_state.h"
#include "db/sqlite.h"

namespace korva {

// What the master database holds about the company's tax identity: its
// legal name (its name when it has none), PAN, GSTIN and state as stored.
struct CompanyTaxIdentity {
  std::string legal_name;
  std::optional<std::string> pan;
  std::optional<std::string> gstin;
  std::optional<std::string> state;
};

// The stored profile, or the default one when none is stored. Company file.
Result<TaxProfile> load_tax_profile(const db::Connection& company, std::string_view company_id);

// The company's identity from its master row; the caller holds the master
// mutex. No row is Db.
Result<CompanyTaxIdentity> load_company_tax_identity(const db::Connection& master, std::string_view company_id);

// The stored profile with its gaps filled from `identity`, copied as stored.
Result<TaxProfile> effective_tax_profile(const db::Connection& company, std::string_view company_id,
                                         const CompanyTaxIdentity& identity);

// Trimmed of Unicode white space, fully upper-cased; empty becomes absent.
std::optional<std::string> normalize_tax_identifier(const std::optional<std::string>& value);

Result<TaxProfile> get_tax_profile(AppState& state, const db::Connection& conn, std::string_view company_id);
Result<TaxProfile> save_tax_profile(const db::Connection& conn, std::string_view company_id,
                                    SaveTaxProfileInput input);

}  // namespace korva
