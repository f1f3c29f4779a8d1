/*
 * Reads and saves the tax profile row of one company. A read first copies the identity out of the
 * master database, then loads the company's row and fills its gaps in memory, so borrowed values
 * are not written back. A save runs check_profile, which rewrites its own copy of the input, and
 * hands that same copy to store_profile, so what is stored is what was checked. Both paths load
 * the row through load_tax_profile and are reached by the two commands bound at the end.
 */
#include "commands/tax/tax_profile.h"
#include "commands/tax/register.h"

#include <optional>
#include <string>

#include "auth/access.h"
#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "auth/team_client.h"
#include "commands/team_client/team_config.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "db/queries_compliance.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// Every save replaces all thirteen non-key columns.
constexpr std::string_view kUpsertProfile =
    "INSERT INTO company_tax_profile(company_id,legal_name,trade_name,pan,gstin,tan,assessee_type,state,"
    "gst_registration,gst_taxpayer_type,gst_return_frequency,responsible_person,deductor_type,updated_at) "
    "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14) ON CONFLICT(company_id) DO UPDATE SET "
    "legal_name=excluded.legal_name,trade_name=excluded.trade_name,pan=excluded.pan,gstin=excluded.gstin,"
    "tan=excluded.tan,assessee_type=excluded.assessee_type,state=excluded.state,"
    "gst_registration=excluded.gst_registration,gst_taxpayer_type=excluded.gst_taxpayer_type,"
    "gst_return_frequency=excluded.gst_return_frequency,responsible_person=excluded.responsible_person,"
    "deductor_type=excluded.deductor_type,updated_at=excluded.updated_at";

// True when the text names one of the enum's values; an absent option is
// none to check.
template <class E>
bool one_of(const std::optional<std::string>& text) {
  return !text || codec::enum_from_name<E>(*text).has_value();
}

// Byte-wise shape test: 'A' an ASCII capital, '9' an ASCII digit, '?' any
// byte. The length is counted in bytes, so a non-ASCII character fails
// wherever it stands except on a '?'.
bool has_shape(std::string_view text, std::string_view shape) {
  // Equal lengths also keep text[i] in range in the loop.
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const char c = text[i];
    // A '?' meets neither test and so accepts the byte; any new symbol used in a shape would do
    // the same until it gets a test here.
    if (shape[i] == 'A' && !(c >= 'A' && c <= 'Z')) return false;
    if (shape[i] == '9' && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// ABCDE1234F fits this shape but not the TAN one, which wants a digit at the fifth byte.
constexpr std::string_view kPanShape = "AAAAA9999A";
constexpr std::string_view kTanShape = "AAAA99999A";
// A state code, then the holder's PAN; the last three are not examined.
constexpr std::string_view kGstinShape = "99AAAAA9999A???";

// The checks of a profile to save, first failure first; normalises the
// identifiers and trims the legal name in place.
Status check_profile(SaveTaxProfileInput& input) {
  input.legal_name = std::string(trim_unicode_space(input.legal_name));
  if (input.legal_name.empty()) return validation_error("Legal name is required");
  // Kept decoded for the GSTIN rule further down, which may dereference it only because an unknown
  // name has returned by then.
  const std::optional<GstRegistration> registration = codec::enum_from_name<GstRegistration>(input.gst_registration);
  if (!codec::enum_from_name<AssesseeType>(input.assessee_type) || !registration)
    return validation_error("Invalid tax profile classification");
  // Must precede the shape tests, which accept only ASCII capitals: " abcde1234f " becomes
  // "ABCDE1234F" and passes. A blank identifier becomes absent, so it skips its format test, and a
  // blank GSTIN counts as missing for a registered taxpayer.
  input.pan = normalize_tax_identifier(input.pan);
  input.gstin = normalize_tax_identifier(input.gstin);
  input.tan = normalize_tax_identifier(input.tan);
  if (input.pan && !has_shape(*input.pan, kPanShape)) return validation_error("Invalid PAN format");
  if (input.gstin && !has_shape(*input.gstin, kGstinShape)) return validation_error("Invalid GSTIN format");
  if (input.tan && !has_shape(*input.tan, kTanShape)) return validation_error("Invalid TAN format");
  // The rule runs one way: an unregistered taxpayer may still give a GSTIN.
  if (*registration == GstRegistration::Registered && !input.gstin)
    return validation_error("GSTIN is required for a registered taxpayer");
  if (!one_of<GstTaxpayerType>(input.gst_taxpayer_type) || !one_of<GstReturnFrequency>(input.gst_return_frequency))
    return validation_error("Invalid GST profile option");
  return {};
}

Result<TaxProfile> store_profile(const db::Connection& conn, std::string_view company_id,
                                 const SaveTaxProfileInput& in) {
  // Values bind by position, ?1 to ?14, so their order must follow the column list; nearly all are
  // text, and a swapped pair would be stored without an error.
  TRY(conn.execute(kUpsertProfile, {company_id, in.legal_name, in.trade_name, in.pan, in.gstin, in.tan,
                                    in.assessee_type, in.state, in.gst_registration, in.gst_taxpayer_type,
                                    in.gst_return_frequency, in.responsible_person, in.deductor_type,
                                    now_rfc3339()}));
  // Read back so that the answer carries the updated_at that was stored.
  TaxProfile stored = TRY(load_tax_profile(conn, company_id));
  // A failed audit write fails the whole save.
  TRY_OK(write_audit_log(conn, company_id, "TAX_PROFILE", company_id, "TAX_PROFILE_UPDATED",
                         "Non-secret company tax profile updated"));
  return stored;
}

}  // namespace

std::optional<std::string> normalize_tax_identifier(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string upper = to_unicode_upper(trim_unicode_space(*value));
  if (upper.empty()) return std::nullopt;
  return upper;
}

Result<TaxProfile> load_tax_profile(const db::Connection& company, std::string_view company_id) {
  // A failed query returns here as an error; a missing row is an empty optional and leads to the
  // default below.
  auto stored = TRY(db::query_tax_profile(company, company_id, db::RecordMapper<TaxProfile>()));
  if (stored) return std::move(*stored);
  // Its assessee type and registration come from the TaxProfile initialisers, OTHER and
  // UNREGISTERED; updated_at stays empty.
  TaxProfile fallback;
  fallback.company_id = std::string(company_id);
  return fallback;
}

Result<CompanyTaxIdentity> load_company_tax_identity(const db::Connection& master, std::string_view company_id) {
  // The row's members are positional: legal name, PAN, GSTIN, state.
  auto row = TRY(db::query_company_tax_identity(master, company_id));
  return CompanyTaxIdentity{std::move(row.first), std::move(row.second), std::move(row.third),
                            std::move(row.fourth)};
}

Result<TaxProfile> effective_tax_profile(const db::Connection& company, std::string_view company_id,
                                         const CompanyTaxIdentity& identity) {
  TaxProfile profile = TRY(load_tax_profile(company, company_id));
  // The legal name is a plain string, so empty marks its gap; the others are tested for absence.
  // Each is filled on its own, so a stored GSTIN can appear beside a PAN from the master row.
  if (profile.legal_name.empty()) profile.legal_name = identity.legal_name;
  if (!profile.pan) profile.pan = identity.pan;
  if (!profile.gstin) profile.gstin = identity.gstin;
  if (!profile.state) profile.state = identity.state;
  return profile;
}

Result<TaxProfile> get_tax_profile(AppState& state, const db::Connection& conn, std::string_view company_id) {
  // The lambda returns owned strings, so the company file is read after the master database is let
  // go.
  const CompanyTaxIdentity identity = TRY(with_master(
      state, [&](const db::Connection& master) { return load_company_tax_identity(master, company_id); }));
  return effective_tax_profile(conn, company_id, identity);
}

Result<TaxProfile> save_tax_profile(const db::Connection& conn, std::string_view company_id,
                                    SaveTaxProfileInput input) {
  // Rewrites the by-value input, so it must run before the store.
  TRY_OK(check_profile(input));
  return store_profile(conn, company_id, input);
}

void register_tax_profile(Registry& registry) {
  bind_company_command(registry, "get_tax_profile", &get_tax_profile,
                       {.grant = Grant{Module::TaxSettings, Action::View}});
  bind_company_command(registry, "save_tax_profile", &save_tax_profile,
                       {.grant = Grant{Module::TaxSettings, Action::Edit}, .writes = true, .refuses_team_client = true});
}

}  // namespace korva
