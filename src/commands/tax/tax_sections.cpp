/*
 * Adds tax sections to a company's database and lists them. A new section passes through
 * check_section, which trims and validates the input in place, and then insert_section, which
 * looks for a duplicate, inserts the row, writes the audit row and reads the section back. The
 * steps after the check rely on the trimmed values, so the check must come first. Listing is a
 * single ordered select.
 */
#include "commands/tax/tax_sections.h"
#include "commands/tax/register.h"

#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "commands/team_client/team_config.h"
#include "core/date.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"
#include "db/closed_sets.h"

namespace korva {

namespace {


constexpr std::string_view kListSections =
    "SELECT id, tax_type, section_code, display_name, rate_basis_points, effective_from, effective_to, status"
    " FROM tax_sections ORDER BY tax_type, section_code, effective_from, id";
constexpr std::string_view kSectionById =
    "SELECT id, tax_type, section_code, display_name, rate_basis_points, effective_from, effective_to, status"
    " FROM tax_sections WHERE id = ?1";
// The table's unique key, searched through its own index.
constexpr std::string_view kSectionExists =
    "SELECT 1 FROM tax_sections WHERE company_id = ?1 AND tax_type = ?2 AND section_code = ?3"
    " AND effective_from = ?4";
// Status is not an input: a new section is stored as ACTIVE.
constexpr std::string_view kInsertSection =
    "INSERT INTO tax_sections (id, company_id, tax_type, section_code, display_name, rate_basis_points,"
    " effective_from, effective_to, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'ACTIVE', ?9)";

// The checks on the record, in their order; trims the code and the name.
Status check_section(NewTaxSectionInput& input) {
  const std::optional<TaxType> tax_type = codec::enum_from_name<TaxType>(input.tax_type);
  // An unknown name yields an empty optional, which equals neither value, so it is refused here
  // together with known types other than these two.
  if (tax_type != TaxType::Tds && tax_type != TaxType::Tcs) return validation_error("Invalid tax type");
  // The trimmed text replaces the input, so the duplicate lookup and the insert see the same code.
  // Without this, "194C " and "194C" would pass as two different sections.
  input.section_code = std::string(trim_unicode_space(input.section_code));
  input.display_name = std::string(trim_unicode_space(input.display_name));
  if (input.section_code.empty() || input.display_name.empty())
    return validation_error("Section code and display name are required");
  // Both ends are allowed: 0 is a zero rate and 10000 is 100%, so 250 stands for 2.5%.
  if (input.rate_basis_points < Rate(0) || input.rate_basis_points > Rate(10000))
    return validation_error("Rate must be between 0 and 10000 basis points");
  // The dates are compared as text with deduction dates, so only canonical
  // dates may be stored.
  if (!Date::parse(input.effective_from)) return validation_error("Effective from must be a valid date (YYYY-MM-DD)");
  // An absent end date passes.
  if (input.effective_to && !Date::parse(*input.effective_to))
    return validation_error("Effective to must be a valid date (YYYY-MM-DD)");
  return {};
}

Result<TaxSection> insert_section(const db::Connection& conn, std::string_view company_id,
                                  const NewTaxSectionInput& input) {
  // Looking first turns a clash on the unique key into a message naming the type, code and date,
  // instead of a database error from the insert.
  if (TRY(conn.exists(kSectionExists, {company_id, input.tax_type, input.section_code, input.effective_from})))
    return validation_error("A " + input.tax_type + " section " + input.section_code + " effective from " +
                            input.effective_from + " already exists");
  // Made here because the row, its audit entry and the read-back below all need the same id.
  const std::string id = new_uuid_v4();
  TRY(conn.execute(kInsertSection, {id, company_id, input.tax_type, input.section_code, input.display_name,
                                    input.rate_basis_points, input.effective_from, input.effective_to,
                                    now_rfc3339()}));
  TRY_OK(write_audit_log(conn, company_id, "TAX_SECTION", id, "TAX_SECTION_CREATED",
                         input.tax_type + " section " + input.section_code + " created"));
  // Reading the row back returns what was stored, including the status and creation time that the
  // input does not carry.
  return conn.query_one<TaxSection>(kSectionById, {id});
}

}  // namespace

// The input is taken by value because the check trims it; the caller's own copy is not touched.
Result<TaxSection> create_tax_section(const db::Connection& conn, std::string_view company_id,
                                      NewTaxSectionInput input) {
  TRY_OK(check_section(input));
  return insert_section(conn, company_id, input);
}

Result<db::Rows<TaxSection>> query_tax_sections(const db::Connection& conn, std::string_view) {
  return conn.query_rows<TaxSection>(kListSections);
}

void register_tax_sections(Registry& registry) {
  bind_company_command(registry, "create_tax_section", &create_tax_section,
                       {.grant = Grant{Module::TdsTcs, Action::Create}, .writes = true, .refuses_team_client = true});
  bind_company_list(registry, "list_tax_sections", &query_tax_sections,
                    {.grant = Grant{Module::TdsTcs, Action::View}});
}

}  // namespace korva
