// A company's gateway integration, per purpose ("EINVOICE", "EWAYBILL"):
// which environment serves it ("MOCK", the default of every company;
// "SANDBOX"; "PRODUCTION"), the gateway's base URL and client id, and per
// GSTIN whether the gateway has authorized it; with the gate that lets a
// live environment be used for a generation.
//
// Invariants kept here:
// - Value lists are exact and case-sensitive; values are stored as sent.
// - The upserts keep a row's id (and its created state); an absent optional
//   overwrites the stored value with NULL.
// - The token columns stay NULL: gateway tokens live in memory only.
// - The loaders fall back on the default record only when there is no row;
//   any other failure is the Db error (a broken read must never look like
//   MOCK on a PRODUCTION company).
// - The two set commands need COMPLIANCE_SETTINGS EDIT and write an audit
//   row in the same transaction; the client id never appears in an audit
//   row or an error text. The get commands need company access only.
//
// set_integration_config refuses, in order: "Unknown integration purpose:
// <p>", "Invalid environment: <e>", "credential_source must be GATEWAY or
// DIRECT", "<env> environment requires a gateway_base_url — refusing to
// leave it pointing nowhere", "gateway_base_url must use HTTPS for
// SANDBOX/PRODUCTION". set_gstin_authorization: the purpose, then "Invalid
// GSTIN authorization status: <s>".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "commands/compliance/compliance_records.h"
#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

struct IntegrationConfig {
  std::string company_id;
  std::string purpose;
  std::string environment;
  std::optional<std::string> provider;
  std::optional<std::string> gateway_base_url;
  std::optional<std::string> client_id;
  std::string credential_source;
  std::string updated_at;  // "" for the default record
};
KORVA_RECORD(IntegrationConfig, FIELD(company_id), FIELD(purpose), FIELD(environment), FIELD_OPTIONAL(provider),
             FIELD_OPTIONAL(gateway_base_url), FIELD_OPTIONAL(client_id), FIELD(credential_source), FIELD(updated_at))

struct GstinAuthorization {
  std::string company_id;
  std::string purpose;
  std::string gstin;
  std::string status;
  std::optional<std::string> message;
  std::string updated_at;  // "" for the default record
};
KORVA_RECORD(GstinAuthorization, FIELD(company_id), FIELD(purpose), FIELD(gstin), FIELD(status),
             FIELD_OPTIONAL(message), FIELD(updated_at))

// The configuration of the purpose, the MOCK default when there is no row.
Result<IntegrationConfig> load_integration_config(const db::Connection& conn, std::string_view company_id,
                                                  std::string_view purpose);
// The GSTIN's authorization (exact match), NOT_CONFIGURED when there is no
// row.
Result<GstinAuthorization> load_gstin_authorization(const db::Connection& conn, std::string_view company_id,
                                                    std::string_view purpose, std::string_view gstin);

// Whether a generation may use `environment` with this authorization: MOCK
// always; SANDBOX with ACTIVE or SANDBOX_READY; PRODUCTION with ACTIVE only;
// anything else never.
Status ensure_gstin_authorized(const GstinAuthorization& authorization, std::string_view environment);

// The operations of the four commands on a company connection.
Result<IntegrationConfig> get_integration_config_op(const db::Connection& conn, std::string_view company_id,
                                                    std::string purpose);
Result<IntegrationConfig> set_integration_config_op(const db::Connection& conn, std::string_view company_id,
                                                    SetIntegrationConfigInput input);
Result<GstinAuthorization> get_gstin_authorization_op(const db::Connection& conn, std::string_view company_id,
                                                      std::string purpose, std::string gstin);
Result<GstinAuthorization> set_gstin_authorization_op(const db::Connection& conn, std::string_view company_id,
                                                      std::string purpose, std::string gstin, std::string status,
                                                      std::optional<std::string> message);

}  // namespace korva
