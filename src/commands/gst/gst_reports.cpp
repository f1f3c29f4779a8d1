/*
 * Puts the GST report functions behind commands: thin wrappers fit them to the binding, and the
 * registration at the end ties each one to a command name and the grant it needs. The registers
 * and the liability summary pass straight through to readers on the company connection. The HSN
 * summary and the portal preview first fetch company data from the master database. The preview
 * and the generator share one path, so both refuse a filing for the same reasons.
 */
#include "commands/gst/gst_reports.h"
#include "commands/gst/register.h"

#include "auth/access.h"
#include "auth/company_gate.h"
#include "db/queries_compliance.h"
#include "db/queries_masters.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// The binding supplies the company id after the connection. It is unnamed here because the reader
// works from the connection, the register kind and the dates; the kind is all that separates this
// wrapper from the next two.
Result<GstRegisterRows> sales_register(const db::Connection& conn, std::string_view, const std::string& from,
                                       const std::string& to) {
  return gst_register_reader(conn, kGstSales, from, to);
}

Result<GstRegisterRows> purchase_register(const db::Connection& conn, std::string_view, const std::string& from,
                                          const std::string& to) {
  return gst_register_reader(conn, kGstPurchases, from, to);
}

Result<GstRegisterRows> credit_notes(const db::Connection& conn, std::string_view, const std::string& from,
                                     const std::string& to) {
  return gst_register_reader(conn, kGstCreditNotes, from, to);
}

// Debit notes have a reader of their own instead of a register kind.
Result<GstRegisterRows> debit_notes(const db::Connection& conn, std::string_view, const std::string& from,
                                    const std::string& to) {
  return gst_debit_note_reader(conn, from, to);
}

Result<GstLiabilitySummary> liability(const db::Connection& conn, std::string_view, const std::string& from,
                                      const std::string& to) {
  return gst_liability_summary(conn, from, to);
}

// The GSTIN the return is filed under: the tax profile's when it has one,
// else the company's own.
Result<std::optional<std::string>> effective_gstin(const db::Connection& conn, std::string_view company_id,
                                                   const std::optional<std::string>& company_gstin) {
  // Two layers of optional: the outer is empty when the company has no profile row, the inner when
  // column 4 of that row is NULL. Both cases fall through to the company's GSTIN, which may itself
  // be absent.
  const auto profile = TRY(db::query_tax_profile(conn, company_id, [](const db::Row& r) { return r.opt_text(4); }));
  if (profile && *profile) return *profile;
  return company_gstin;
}

// The preview's checks and figures, shared by the generator.
Result<Gstr1PortalSummary> portal_summary(AppState& state, const db::Connection& conn, std::string_view company_id,
                                          const std::string& filing_id) {
  // The identity comes from the master database and the tax profile from the company connection.
  // Both are needed before the GSTIN can be chosen, and an error in either ends the call before
  // the summary is built.
  const auto identity = TRY(with_master(
      state, [&](const db::Connection& master) { return db::query_company_tax_identity(master, company_id); }));
  const auto gstin = TRY(effective_gstin(conn, company_id, identity.third));
  return gstr1_portal_summary(conn, company_id, filing_id, gstin);
}

}  // namespace

Result<std::vector<HsnSummaryRow>> get_hsn_summary(AppState& state, const db::Connection& conn,
                                                   std::string_view company_id, const std::string& from_date,
                                                   const std::string& to_date) {
  // A state that cannot be read only changes the interstate test.
  const std::string company_state =
      with_master(state, [&](const db::Connection& master) { return db::query_company_state(master, company_id); })
          .value_or(std::string());
  return hsn_summary_rows(conn, company_state, from_date, to_date);
}

// The answer takes nothing from the company or its data; both parameters are there only to fit the
// binding.
Result<GstPortalSchemaStatus> get_gst_portal_schema_status(const db::Connection&, std::string_view) {
  return gst_portal_schema_status();
}

Result<Gstr1PortalSummary> preview_gstr1_portal_export(AppState& state, const db::Connection& conn,
                                                       std::string_view company_id, const std::string& filing_id) {
  return portal_summary(state, conn, company_id, filing_id);
}

Result<std::string> generate_gstr1_portal_json(AppState& state, const db::Connection& conn,
                                               std::string_view company_id, const std::string& filing_id) {
  // Only the error matters here: the summary is dropped, and a filing that fails the preview's
  // checks reports that failure instead of the fixed refusal below.
  TRY(portal_summary(state, conn, company_id, filing_id));
  return validation_error(std::string(kPortalJsonRefusal));
}

void register_gst_reports(Registry& registry) {
  // The handlers that return GstRegisterRows go through bind_company_list, the others through
  // bind_company_command. The grant is stated here and not in the handlers, so a new report must
  // be given its own.
  bind_company_list(registry, "get_gst_sales_register", &sales_register,
                    {.grant = Grant{Module::SalesRegister, Action::View}});
  bind_company_list(registry, "get_gst_purchase_register", &purchase_register,
                    {.grant = Grant{Module::PurchaseRegister, Action::View}});
  bind_company_list(registry, "get_gst_credit_notes", &credit_notes,
                    {.grant = Grant{Module::GstReports, Action::View}});
  bind_company_list(registry, "get_gst_debit_notes", &debit_notes,
                    {.grant = Grant{Module::GstReports, Action::View}});
  bind_company_command(registry, "get_gst_liability_summary", &liability,
                       {.grant = Grant{Module::GstReports, Action::View}});
  bind_company_command(registry, "get_hsn_summary", &get_hsn_summary, {.grant = Grant{Module::Hsn, Action::View}});
  bind_company_command(registry, "get_gst_portal_schema_status", &get_gst_portal_schema_status,
                       {.grant = Grant{Module::GstReturn, Action::View}});
  bind_company_command(registry, "preview_gstr1_portal_export", &preview_gstr1_portal_export,
                       {.grant = Grant{Module::GstReturn, Action::Export}});
  bind_company_command(registry, "generate_gstr1_portal_json", &generate_gstr1_portal_json,
                       {.grant = Grant{Module::GstReturn, Action::Export}});
}

}  // namespace korva
