/*
 * Keeps, per company and purpose, the gateway configuration and the authorization state of single
 * GSTINs, and decides whether an environment may be used with such a state. A setter checks its
 * values against the enum names, upserts the row, writes an audit row and then returns the record
 * through the same loader the getters use, so the caller sees what the table now holds. The upsert
 * and the audit row are separate statements and depend on the transaction around the command to
 * stand or fall together. The authorization gate reads no table: it judges a record its caller has
 * already loaded.
 */
#include "commands/compliance/integration_config.h"
#include "commands/compliance/register.h"

#include "auth/audit_log.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// A new row takes a fresh id; a known one keeps its id and its token
// columns, and an absent optional becomes NULL.
constexpr std::string_view kUpsertConfig =
    "INSERT INTO gst_integration_config (id, company_id, purpose, environment, provider, gateway_base_url, "
    "client_id, credential_source, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
    "ON CONFLICT(company_id, purpose) DO UPDATE SET environment = excluded.environment, provider = "
    "excluded.provider, gateway_base_url = excluded.gateway_base_url, client_id = excluded.client_id, "
    "credential_source = excluded.credential_source, updated_at = excluded.updated_at";

// One row per company, purpose and GSTIN. On a conflict the id passed as ?1 is dropped, because
// the update list leaves id out, and a NULL message clears the earlier one.
constexpr std::string_view kUpsertAuthorization =
    "INSERT INTO gst_gstin_authorization (id, company_id, purpose, gstin, status, message, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
    "ON CONFLICT(company_id, purpose, gstin) DO UPDATE SET status = excluded.status, message = excluded.message, "
    "updated_at = excluded.updated_at";

// The loaders run this too, so a misspelt purpose is an error and does not come back as a
// plausible default record.
Status check_purpose(std::string_view purpose) {
  if (!codec::enum_from_name<IntegrationPurpose>(purpose)) return validation_error("Unknown integration purpose: " + std::string(purpose));
  return {};
}

// The host of a base URL for the audit row: the authority without any user
// part (which could hold a secret). "none" when there is no URL.
std::string url_host(const std::optional<std::string>& url) {
  if (!url) return "none";
  // Worked example: after the scheme is removed, "u:p@host:8443/v1" is cut to "u:p@host:8443" and
  // then to "host:8443"; a port stays in the result.
  std::string_view rest = *url;
  // MOCK takes a URL unchecked, so text without a scheme can arrive here; it is then read as
  // starting with the authority.
  if (const size_t scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  // This cut has to come before the search for '@': in "host/a@b" the path's '@' would otherwise
  // make "b" the host. With no delimiter, find_first_of gives npos and substr keeps the whole
  // text.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The last '@' ends the user part, so a password that itself contains '@' is dropped whole.
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return std::string(rest);
}

}  // namespace

Result<IntegrationConfig> load_integration_config(const db::Connection& conn, std::string_view company_id,
                                                  std::string_view purpose) {
  TRY_OK(check_purpose(purpose));
  auto row = TRY(conn.query_opt<IntegrationConfig>(
      "SELECT company_id, purpose, environment, provider, gateway_base_url, client_id, credential_source, updated_at "
      "FROM gst_integration_config WHERE company_id = ?1 AND purpose = ?2",
      {company_id, purpose}));
  if (row) return std::move(*row);
  // The default is built in memory and not inserted, so reading leaves the table unchanged; the
  // optional fields and updated_at stay empty.
  IntegrationConfig def;
  def.company_id = std::string(company_id);
  def.purpose = std::string(purpose);
  def.environment = "MOCK";
  def.credential_source = "GATEWAY";
  return def;
}

Result<GstinAuthorization> load_gstin_authorization(const db::Connection& conn, std::string_view company_id,
                                                    std::string_view purpose, std::string_view gstin) {
  TRY_OK(check_purpose(purpose));
  auto row = TRY(conn.query_opt<GstinAuthorization>(
      "SELECT company_id, purpose, gstin, status, message, updated_at FROM gst_gstin_authorization "
      "WHERE company_id = ?1 AND purpose = ?2 AND gstin = ?3",
      {company_id, purpose, gstin}));
  if (row) return std::move(*row);
  // Carries the requested GSTIN back, because the gate quotes it together with this status when it
  // refuses.
  GstinAuthorization def;
  def.company_id = std::string(company_id);
  def.purpose = std::string(purpose);
  def.gstin = std::string(gstin);
  def.status = "NOT_CONFIGURED";
  return def;
}

Status ensure_gstin_authorized(const GstinAuthorization& authorization, std::string_view environment) {
  using Auth = GstinAuthorizationStatus;
  // An unknown name gives an empty optional, which equals no enumerator. With "sandbox" in lower
  // case all three branches below are skipped and the gate refuses, even for an ACTIVE GSTIN.
  const auto env = codec::enum_from_name<IntegrationEnvironment>(environment);
  const auto status = codec::enum_from_name<Auth>(authorization.status);
  bool passes = false;
  // The status is not looked at here, so a GSTIN without any row passes under MOCK.
  if (env == IntegrationEnvironment::Mock)
    passes = true;
  else if (env == IntegrationEnvironment::Sandbox)
    passes = status == Auth::Active || status == Auth::SandboxReady;
  else if (env == IntegrationEnvironment::Production)
    passes = status == Auth::Active;
  if (passes) return {};
  return validation_error("GSTIN " + authorization.gstin + " is not authorized for " + std::string(environment) +
                          " (" + authorization.status + "). Authorize it first.");
}

Result<IntegrationConfig> get_integration_config_op(const db::Connection& conn, std::string_view company_id,
                                                    std::string purpose) {
  return load_integration_config(conn, company_id, purpose);
}

Result<IntegrationConfig> set_integration_config_op(const db::Connection& conn, std::string_view company_id,
                                                    SetIntegrationConfigInput input) {
  // All checks come before the first write, so a refused request changes neither the configuration
  // nor the audit log.
  TRY_OK(check_purpose(input.purpose));
  const auto environment = codec::enum_from_name<IntegrationEnvironment>(input.environment);
  if (!environment) return validation_error("Invalid environment: " + input.environment);
  if (!codec::enum_from_name<CredentialSource>(input.credential_source))
    return validation_error("credential_source must be GATEWAY or DIRECT");
  // Under MOCK the URL is stored as sent, even when absent or not HTTPS. Moving to another
  // environment is checked against the URL in that same request, not the stored one, so the URL
  // has to be sent again.
  if (*environment != IntegrationEnvironment::Mock) {
    const auto& url = input.gateway_base_url;
    // Trimming serves only this emptiness test; the untrimmed text is what gets checked below and
    // stored.
    if (!url || trim_unicode_space(*url).empty())
      return validation_error(input.environment +
                              " environment requires a gateway_base_url \u2014 refusing to leave it pointing nowhere");
    // On the text as sent: a blank before the scheme is not HTTPS.
    if (!url->starts_with("https://")) return validation_error("gateway_base_url must use HTTPS for SANDBOX/PRODUCTION");
  }
  // The values bind by position to ?1 to ?9 of the statement, so their order must follow its
  // column list.
  TRY(conn.execute(kUpsertConfig, {new_uuid_v4(), company_id, input.purpose, input.environment, input.provider,
                                   input.gateway_base_url, input.client_id, input.credential_source,
                                   now_rfc3339()}));
  // Only the host goes into the text, since the full URL could carry a user part, path or query
  // with a secret. A failed audit write returns its error and so fails the command.
  TRY_OK(write_audit_log(conn, company_id, "COMPLIANCE_SETTINGS", company_id, "INTEGRATION_CONFIG_UPDATED",
                         input.purpose + " integration set to " + input.environment + " (gateway host " +
                             url_host(input.gateway_base_url) + ")"));
  return load_integration_config(conn, company_id, input.purpose);
}

Result<GstinAuthorization> get_gstin_authorization_op(const db::Connection& conn, std::string_view company_id,
                                                      std::string purpose, std::string gstin) {
  return load_gstin_authorization(conn, company_id, purpose, gstin);
}

Result<GstinAuthorization> set_gstin_authorization_op(const db::Connection& conn, std::string_view company_id,
                                                      std::string purpose, std::string gstin, std::string status,
                                                      std::optional<std::string> message) {
  TRY_OK(check_purpose(purpose));
  // Only the name is checked: any listed status may follow any other, with no rule on the order of
  // changes.
  if (!codec::enum_from_name<GstinAuthorizationStatus>(status))
    return validation_error("Invalid GSTIN authorization status: " + status);
  TRY(conn.execute(kUpsertAuthorization, {new_uuid_v4(), company_id, purpose, gstin, status, message, now_rfc3339()}));
  // The audit text gives purpose, GSTIN and status, but leaves out the free-text message.
  TRY_OK(write_audit_log(conn, company_id, "COMPLIANCE_SETTINGS", company_id, "GSTIN_AUTHORIZATION_UPDATED",
                         purpose + " authorization of GSTIN " + gstin + " set to " + status));
  return load_gstin_authorization(conn, company_id, purpose, gstin);
}

void register_integration_config(Registry& registry) {
  // Shared by both setters, so they cannot drift apart in the permission they ask for; the getters
  // pass empty options, with neither a grant nor a write.
  const CompanyCommand edit{.grant = Grant{Module::ComplianceSettings, Action::Edit}, .writes = true};
  bind_company_command(registry, "get_integration_config", &get_integration_config_op, {});
  bind_company_command(registry, "set_integration_config", &set_integration_config_op, edit);
  bind_company_command(registry, "get_gstin_authorization", &get_gstin_authorization_op, {});
  bind_company_command(registry, "set_gstin_authorization", &set_gstin_authorization_op, edit);
}

}  // namespace korva
