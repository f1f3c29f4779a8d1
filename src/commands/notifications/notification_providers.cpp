/*
 * Keeps one provider configuration per company and provider type, and one WhatsApp template id per
 * company and event, each change with its audit row. Reads, saves, connection tests and the
 * Production check all go through load_provider_config, which turns a missing row into a DISABLED
 * configuration, so none of them handles absence itself. A fixed registry in code lists what can
 * be chosen, and a Production save is held against it. Grants for the configuration commands are
 * worked out per call from the provider type.
 */
#include "commands/notifications/notification_providers.h"
#include "commands/notifications/register.h"

#include <array>

#include "auth/audit_log.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// The reference's text stays in the database: only whether there is one
// comes out.
constexpr std::string_view kSelectConfig =
    "SELECT company_id,provider_type,provider_id,environment,account_identifier,sender_name,sender_address,"
    "secret_reference IS NOT NULL AS secret_reference_present,status,updated_at FROM integration_provider_config "
    "WHERE company_id=?1 AND provider_type=?2";

// A new pair takes a fresh id, a known one keeps its id; a save without a
// reference keeps the stored one, and nothing clears it.
constexpr std::string_view kUpsertConfig =
    "INSERT INTO integration_provider_config(id,company_id,provider_type,provider_id,environment,account_identifier,"
    "sender_name,sender_address,secret_reference,status,updated_at)VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11) "
    "ON CONFLICT(company_id,provider_type) DO UPDATE SET provider_id=excluded.provider_id,"
    "environment=excluded.environment,account_identifier=excluded.account_identifier,"
    "sender_name=excluded.sender_name,sender_address=excluded.sender_address,"
    "secret_reference=COALESCE(excluded.secret_reference,integration_provider_config.secret_reference),"
    "status=excluded.status,updated_at=excluded.updated_at";

// A second save for the same event replaces the template id in place. The conflict target needs a
// unique index over company and event type; without one the statement itself fails.
constexpr std::string_view kUpsertTemplateMapping =
    "INSERT INTO whatsapp_template_mapping(company_id,event_type,provider_template_id,updated_at) "
    "VALUES(?1,?2,?3,?4) ON CONFLICT(company_id,event_type) DO UPDATE SET "
    "provider_template_id=excluded.provider_template_id,updated_at=excluded.updated_at";

// Sorted by the event's name as text, not in the enum's order: PARTIAL_PAYMENT_RECEIVED comes
// before PAYMENT_DUE.
constexpr std::string_view kListTemplateMappings =
    "SELECT event_type,provider_template_id FROM whatsapp_template_mapping WHERE company_id=?1 ORDER BY event_type";

// The notification events a WhatsApp template can be mapped to; the advance
// payment and the note events cannot.
enum class MappableEvent { InvoicePosted, PaymentDue, PaymentOverdue, PaymentReceived, PartialPaymentReceived };
// These names are what the mapping rows store. Renaming one makes a save under the old name fail,
// while rows already stored under it are still listed, since the list does not check names.
KORVA_ENUM_NAMES(MappableEvent, {MappableEvent::InvoicePosted, "INVOICE_POSTED"},
                 {MappableEvent::PaymentDue, "PAYMENT_DUE"}, {MappableEvent::PaymentOverdue, "PAYMENT_OVERDUE"},
                 {MappableEvent::PaymentReceived, "PAYMENT_RECEIVED"},
                 {MappableEvent::PartialPaymentReceived, "PARTIAL_PAYMENT_RECEIVED"})

constexpr std::array<std::string_view, 3> kSecretSchemes = {"os-keychain://", "team-secret://", "gateway-managed://"};

// Built afresh on each call, so callers own their copy. Each entry offers exactly one environment,
// MOCK or SANDBOX; as none offers PRODUCTION, set_provider_config refuses every Production save
// until an entry here does.
std::vector<ProviderDescriptor> provider_registry() {
  auto entry = [](std::string type, std::string id, std::string name, std::string environment) {
    return ProviderDescriptor{.provider_type = std::move(type),
                              .provider_id = std::move(id),
                              .display_name = std::move(name),
                              .environments = {std::move(environment)},
                              .production_selected = false,
                              .test_connection_supported = true};
  };
  return {entry("EINVOICE", "mock", "Mock", "MOCK"),
          entry("EINVOICE", "gateway_http", "Configured GSP Gateway", "SANDBOX"),
          entry("EWAYBILL", "mock", "Mock", "MOCK"),
          entry("EWAYBILL", "gateway_http", "Configured GSP Gateway", "SANDBOX"),
          entry("WHATSAPP", "mock", "Mock", "MOCK"),
          entry("EMAIL", "mock", "Mock", "MOCK")};
}

// Type, id and environment must match within one entry, by exact text: EWAYBILL with gateway_http
// and SANDBOX is offered, EMAIL with mock and SANDBOX is not.
bool registry_offers(std::string_view type, std::string_view id, std::string_view environment) {
  for (const ProviderDescriptor& d : provider_registry())
    if (d.provider_type == type && d.provider_id == id)
      for (const std::string& e : d.environments)
        if (e == environment) return true;
  return false;
}

// Compares the prefix only, and case counts. The rest of the reference is not looked at, and an
// empty reference matches no scheme.
bool has_approved_scheme(std::string_view reference) {
  for (std::string_view scheme : kSecretSchemes)
    if (reference.starts_with(scheme)) return true;
  return false;
}

// The stored status follows from the environment alone, whatever provider or reference is saved
// with it.
std::string_view status_of(ProviderEnvironment environment) {
  switch (environment) {
    case ProviderEnvironment::Mock:
      return "MOCK";
    case ProviderEnvironment::Sandbox:
      return "CONFIGURED";
    // Both share the status after the switch, so a Production configuration is told apart by its
    // environment and not by its status.
    case ProviderEnvironment::Disabled:
    case ProviderEnvironment::Production:
      break;
  }
  return "NOT_CONFIGURED";
}

// The audit action of a save, by what was saved and what was there before.
std::string_view save_action(ProviderEnvironment saved, std::string_view previous_environment) {
  // Tested first, so saving DISABLED over DISABLED is still recorded as PROVIDER_DISABLED.
  if (saved == ProviderEnvironment::Disabled) return "PROVIDER_DISABLED";
  // A first save has no row, and the loader reports DISABLED for it, so a first MOCK save is
  // PROVIDER_ENABLED and a later SANDBOX save over it is PROVIDER_CONFIG_UPDATED. A stored name
  // that matches no environment counts as not disabled.
  const bool was_disabled = codec::enum_from_name<ProviderEnvironment>(previous_environment) == ProviderEnvironment::Disabled;
  return was_disabled ? "PROVIDER_ENABLED" : "PROVIDER_CONFIG_UPDATED";
}

}  // namespace

// An unknown type matches neither comparison and lands on the notification settings; it is not
// refused here but by load_provider_config once the command runs.
Module provider_settings_module(std::string_view provider_type) {
  const auto type = codec::enum_from_name<ProviderType>(provider_type);
  return type == ProviderType::Einvoice || type == ProviderType::Ewaybill ? Module::ComplianceSettings
                                                                          : Module::NotificationSettings;
}

Result<ProviderConfig> load_provider_config(const db::Connection& company, std::string_view company_id,
                                            std::string_view provider_type) {
  // Checked before the query, so a misspelt type is an error and cannot pass for a type that was
  // merely never configured.
  if (!codec::enum_from_name<ProviderType>(provider_type)) return validation_error("Unknown provider type");
  auto row = TRY(company.query_opt<ProviderConfig>(kSelectConfig, {company_id, provider_type}));
  if (row) return std::move(*row);
  // No row is a normal answer, not an error. Nothing is written: the row first appears when a
  // configuration is saved.
  return ProviderConfig{.company_id = std::string(company_id),
                        .provider_type = std::string(provider_type),
                        .provider_id = std::string(kProductionProviderNotSelected),
                        .environment = "DISABLED",
                        .status = "NOT_CONFIGURED"};
}

// Succeeds only when the environment is Production, a real provider id is set and a secret
// reference is stored. A failed load returns its own error instead of the message below.
Status check_production_provider_ready(const db::Connection& company, std::string_view company_id,
                                       std::string_view provider_type) {
  const ProviderConfig config = TRY(load_provider_config(company, company_id, provider_type));
  if (codec::enum_from_name<ProviderEnvironment>(config.environment) == ProviderEnvironment::Production && config.provider_id != kProductionProviderNotSelected &&
      config.secret_reference_present)
    return {};
  return validation_error(std::string(provider_type) +
                          " Production requires a configured production provider with a secure credential reference "
                          "\u2014 set this up under Provider Configuration first.");
}

namespace {

// Wraps the fixed list in a Result for the binding; it needs neither a company nor a database.
Result<std::vector<ProviderDescriptor>> list_provider_registry() { return provider_registry(); }

// The grants follow the provider type in the call: the e-Invoice and e-Way
// Bill providers are compliance settings, the rest notification settings.
Result<std::optional<Grant>> provider_view_grant(const db::Connection&, std::string_view,
                                                 const std::string& provider_type) {
  return Grant{provider_settings_module(provider_type), Action::View};
}

Result<std::optional<Grant>> provider_edit_grant(const db::Connection&, std::string_view,
                                                 const std::string& provider_type) {
  // Used by the connection test, which therefore asks for Edit although it changes no setting.
  return Grant{provider_settings_module(provider_type), Action::Edit};
}

// Reads the type out of the save's whole input, because a grant function takes the same argument
// as the command it guards.
Result<std::optional<Grant>> provider_save_grant(const db::Connection&, std::string_view,
                                                 const SetProviderConfigInput& input) {
  return Grant{provider_settings_module(input.provider_type), Action::Edit};
}

Result<ProviderConfig> get_provider_config(const db::Connection& conn, std::string_view company_id,
                                           const std::string& provider_type) {
  return load_provider_config(conn, company_id, provider_type);
}

// Validates everything first and writes last, so a refused save leaves both the row and the audit
// log untouched.
Result<ProviderConfig> set_provider_config(const db::Connection& conn, std::string_view company_id,
                                           const SetProviderConfigInput& input) {
  // Read before the write because save_action needs the environment being replaced. It also
  // refuses an unknown provider type, which nothing below checks.
  const ProviderConfig previous = TRY(load_provider_config(conn, company_id, input.provider_type));
  const auto environment = codec::enum_from_name<ProviderEnvironment>(input.environment);
  if (!environment) return validation_error("Invalid provider environment");
  if (*environment == ProviderEnvironment::Production) {
    if (input.provider_id == kProductionProviderNotSelected ||
        !registry_offers(input.provider_type, input.provider_id, "PRODUCTION"))
      return validation_error(
          "PRODUCTION_PROVIDER_NOT_SELECTED: owner selection and secure credential provisioning are required");
    // The reference must come with this very save; one already stored does not count, even though
    // the upsert would have kept it.
    if (!input.secret_reference || input.secret_reference->empty())
      return validation_error("Production requires a secure secret reference");
  }
  // Applies in every environment. An absent reference passes and leaves the stored one alone,
  // while an empty text is refused because it carries no scheme.
  if (input.secret_reference && !has_approved_scheme(*input.secret_reference))
    return validation_error("Secret reference must point to an approved secure backend");
  const std::string_view status = status_of(*environment);
  return db::in_transaction(conn, [&]() -> Result<ProviderConfig> {
    TRY(conn.execute(kUpsertConfig, {new_uuid_v4(), company_id, input.provider_type, input.provider_id,
                                     input.environment, input.account_identifier, input.sender_name,
                                     input.sender_address, input.secret_reference, status, now_rfc3339()}));
    // Read back instead of echoing the input, so the reply tells whether a reference is stored
    // even when this save brought none.
    ProviderConfig current = TRY(load_provider_config(conn, company_id, input.provider_type));
    // The detail names the type, provider and status but leaves the secret reference out. If this
    // row fails, the transaction fails with it and the settings stay as they were.
    TRY_OK(write_audit_log(conn, company_id, "PROVIDER_CONFIG", input.provider_type,
                           save_action(*environment, previous.environment),
                           input.provider_type + " " + input.provider_id + " " + std::string(status)));
    return current;
  });
}

// Judges by the stored environment alone and contacts no provider. A type without a row is tested
// as DISABLED and answers NOT_CONFIGURED.
Result<ProviderConnectionTest> test_provider_connection(const db::Connection& conn, std::string_view company_id,
                                                        const std::string& provider_type) {
  const ProviderConfig config = TRY(load_provider_config(conn, company_id, provider_type));
  ProviderConnectionTest reply;
  const auto environment = codec::enum_from_name<ProviderEnvironment>(config.environment);
  if (environment == ProviderEnvironment::Mock)
    reply = {"CONNECTION_VERIFIED", "Mock provider verified; no external call was made."};
  else if (environment == ProviderEnvironment::Disabled)
    reply = {"NOT_CONFIGURED", "Provider is disabled; no external call was made."};
  else
    reply = {"NOT_SUPPORTED_BY_PROVIDER",
             "TEST CONNECTION: NOT SUPPORTED BY PROVIDER until an owner-selected adapter supplies a non-mutating "
             "endpoint."};
  // The test is recorded whatever its outcome, and if that fails the caller gets the error in
  // place of the reply.
  TRY_OK(write_audit_log(conn, company_id, "PROVIDER_CONFIG", provider_type, "PROVIDER_CONNECTION_TESTED",
                         provider_type + " " + reply.status));
  return reply;
}

Result<TemplateMapping> set_whatsapp_template_mapping(const db::Connection& conn, std::string_view company_id,
                                                      const SetTemplateMappingInput& input) {
  if (!codec::enum_from_name<MappableEvent>(input.event_type))
    return validation_error("Unknown notification event type");
  // Trimming serves only this check, which refuses an id of nothing but spaces; the id is stored
  // and returned exactly as given.
  if (trim_unicode_space(input.provider_template_id).empty())
    return validation_error("Provider template ID cannot be empty");
  return db::in_transaction(conn, [&]() -> Result<TemplateMapping> {
    TRY(conn.execute(kUpsertTemplateMapping,
                     {company_id, input.event_type, input.provider_template_id, now_rfc3339()}));
    // Filed under the same entity as provider saves, with the event type where those have the
    // provider type.
    TRY_OK(write_audit_log(conn, company_id, "PROVIDER_CONFIG", input.event_type, "PROVIDER_CONFIG_UPDATED",
                           "WhatsApp template mapping for " + input.event_type + " set"));
    return TemplateMapping{input.event_type, input.provider_template_id};
  });
}

// Events without a mapping are simply absent from the list.
Result<std::vector<TemplateMapping>> list_whatsapp_template_mapping(const db::Connection& conn,
                                                                    std::string_view company_id) {
  return conn.query_all<TemplateMapping>(kListTemplateMappings, {company_id});
}

}  // namespace

void register_notification_providers(Registry& registry) {
  bind_stateless_command(registry, "list_provider_registry", &list_provider_registry);
  // A save makes its write, its read-back and its audit row one transaction
  // after its checks; the connection test writes only its audit row, so a
  // Team Mode client may run it.
  bind_company_command(registry, "get_provider_config", &get_provider_config, {}, &provider_view_grant);
  // The grant function is passed beside the options because the module depends on the input; the
  // template commands below have a fixed module and name their grant outright.
  bind_company_command(registry, "set_provider_config", &set_provider_config, {.refuses_team_client = true},
                       &provider_save_grant);
  bind_company_command(registry, "test_provider_connection", &test_provider_connection, {}, &provider_edit_grant);
  bind_company_command(registry, "set_whatsapp_template_mapping", &set_whatsapp_template_mapping,
                       {.grant = Grant{Module::NotificationSettings, Action::Edit}, .refuses_team_client = true});
  bind_company_command(registry, "list_whatsapp_template_mapping", &list_whatsapp_template_mapping,
                       {.grant = Grant{Module::NotificationSettings, Action::View}});
}

}  // namespace korva
