// Messaging and gateway providers per company: one configuration record per
// provider type ("EINVOICE", "EWAYBILL", "WHATSAPP", "EMAIL") kept in
// `integration_provider_config`, the fixed registry of the providers this
// system knows, the connection test, the production readiness check the
// notification settings ask before a channel may go to PRODUCTION, and the
// WhatsApp template identifiers per notification event
// (`whatsapp_template_mapping`), which nothing else reads.
//
// Invariants kept here:
// - No credential ever enters: a configuration holds at most a secret
//   reference, a text naming an entry of a secure store by its scheme
//   ("os-keychain://", "team-secret://", "gateway-managed://"). Its text is
//   never read back out of the database: replies, errors and audit rows only
//   say whether one is on file. Once stored it is kept by every later save
//   that sends none, whatever the environment.
// - No registry entry offers PRODUCTION, so every PRODUCTION save and every
//   readiness check refuses.
// - The settings module of a provider type guards its commands:
//   COMPLIANCE_SETTINGS for EINVOICE and EWAYBILL, NOTIFICATION_SETTINGS for
//   any other text (which then fails with "Unknown provider type").
// - The saves refuse on a Team Mode client; the readers and the connection
//   test (whose only write is its audit row) do not.
// - The e-Invoice and e-Way Bill generation never reads these records: it
//   keeps its own gateway configuration (integration_config.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "db/permission_catalogue.h"
#include "db/sqlite.h"

namespace korva {

enum class ProviderType { Einvoice, Ewaybill, Whatsapp, Email };
KORVA_ENUM_NAMES(ProviderType, {ProviderType::Einvoice, "EINVOICE"}, {ProviderType::Ewaybill, "EWAYBILL"},
                 {ProviderType::Whatsapp, "WHATSAPP"}, {ProviderType::Email, "EMAIL"})

enum class ProviderEnvironment { Disabled, Mock, Sandbox, Production };
KORVA_ENUM_NAMES(ProviderEnvironment, {ProviderEnvironment::Disabled, "DISABLED"},
                 {ProviderEnvironment::Mock, "MOCK"}, {ProviderEnvironment::Sandbox, "SANDBOX"},
                 {ProviderEnvironment::Production, "PRODUCTION"})

// The provider id a configuration carries until an owner selects a real
// production provider.
inline constexpr std::string_view kProductionProviderNotSelected = "PRODUCTION_PROVIDER_NOT_SELECTED";

// One provider type's configuration as the commands answer it.
struct ProviderConfig {
  std::string company_id;
  std::string provider_type;
  std::string provider_id;
  std::string environment;
  std::optional<std::string> account_identifier;
  std::optional<std::string> sender_name;
  std::optional<std::string> sender_address;
  bool secret_reference_present = false;
  std::string status;
  std::string updated_at;  // "" for a type never saved
};
KORVA_RECORD(ProviderConfig, FIELD(company_id), FIELD(provider_type), FIELD(provider_id), FIELD(environment),
             FIELD_OPTIONAL(account_identifier), FIELD_OPTIONAL(sender_name), FIELD_OPTIONAL(sender_address),
             FIELD(secret_reference_present), FIELD(status), FIELD(updated_at))

// A save as sent. The type and environment are plain texts: the save checks
// them.
struct SetProviderConfigInput {
  std::string provider_type;
  std::string provider_id;
  std::string environment;
  std::optional<std::string> account_identifier;
  std::optional<std::string> sender_name;
  std::optional<std::string> sender_address;
  std::optional<std::string> secret_reference;
};
KORVA_RECORD(SetProviderConfigInput, FIELD(provider_type), FIELD(provider_id), FIELD(environment),
             FIELD_OPTIONAL(account_identifier), FIELD_OPTIONAL(sender_name), FIELD_OPTIONAL(sender_address),
             FIELD_OPTIONAL(secret_reference))

// One entry of the provider registry.
struct ProviderDescriptor {
  std::string provider_type;
  std::string provider_id;
  std::string display_name;
  std::vector<std::string> environments;
  bool production_selected = false;
  bool test_connection_supported = false;
};
KORVA_RECORD(ProviderDescriptor, FIELD(provider_type), FIELD(provider_id), FIELD(display_name), FIELD(environments),
             FIELD(production_selected), FIELD(test_connection_supported))

struct ProviderConnectionTest {
  std::string status;
  std::string message;
};
KORVA_RECORD(ProviderConnectionTest, FIELD(status), FIELD(message))

// A WhatsApp template mapping as sent and as answered: the provider's
// template identifier for one of the five mappable notification events,
// stored as entered (only its emptiness is judged without its white space).
struct SetTemplateMappingInput {
  std::string event_type;
  std::string provider_template_id;
};
KORVA_RECORD(SetTemplateMappingInput, FIELD(event_type), FIELD(provider_template_id))

struct TemplateMapping {
  std::string event_type;
  std::string provider_template_id;
};
KORVA_RECORD(TemplateMapping, FIELD(event_type), FIELD(provider_template_id))

// The module whose grants guard a provider type's configuration.
Module provider_settings_module(std::string_view provider_type);

// The type's configuration, or the unconfigured default when it was never
// saved (nothing is written). "Unknown provider type" for any other text; a
// failed read is the Db error.
Result<ProviderConfig> load_provider_config(const db::Connection& company, std::string_view company_id,
                                            std::string_view provider_type);

// Whether the type's configuration is a selected production provider with
// a secret reference on file; else the validation error "<type> Production
// requires a configured production provider ...".
Status check_production_provider_ready(const db::Connection& company, std::string_view company_id,
                                       std::string_view provider_type);

}  // namespace korva
