/*
 * Decides which provider serves a company and holds the parts that do not depend on the gateway
 * protocol. choose_einvoice_provider reads the configuration, returns the mock at once for MOCK,
 * and otherwise checks authorization and base URL before building a live client. A process-wide
 * registration, guarded by a mutex, can replace that client.
 */
#include "commands/compliance/einvoice_provider.h"

#include <mutex>
#include <utility>

#include "commands/compliance/einvoice_gateway.h"
#include "commands/compliance/integration_config.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"

namespace korva {

namespace {

struct GatewayRegistration {
  std::mutex mutex;
  EinvoiceGatewayFactory factory;
};

// A function-local static is built on first use, and its initialization is thread-safe, so callers
// need not care about start-up order.
GatewayRegistration& gateway_registration() {
  static GatewayRegistration registration;
  return registration;
}

}  // namespace

// Reports all problems at once, in the order of the checks: problems "A" and "B" give the single
// error "A; B".
Status refuse_invalid_einvoice(const EinvoiceDocument& doc) {
  const std::vector<std::string> issues = validate_einvoice_document(doc);
  if (issues.empty()) return {};
  std::string joined;
  for (const std::string& issue : issues) {
    if (!joined.empty()) joined += "; ";
    joined += issue;
  }
  return validation_error(std::move(joined));
}

std::vector<std::string> OfflineMockProvider::validate(const EinvoiceDocument& doc) const {
  return validate_einvoice_document(doc);
}

Result<EinvoiceGenerateResult> OfflineMockProvider::generate(const EinvoiceDocument& doc) const {
  TRY_OK(refuse_invalid_einvoice(doc));
  const std::string digits = fnv1a64_hex(doc.source_voucher_id);
  EinvoiceGenerateResult result;
  result.irn = "TEST-IRN-" + digits;
  result.ack_no = "TEST-ACK-" + new_uuid_v4();
  result.ack_date = format_rfc3339(utc_now());
  result.signed_qr_code = "TEST-QR-" + digits;
  result.is_test = true;
  return result;
}

void set_einvoice_gateway_factory(EinvoiceGatewayFactory factory) {
  GatewayRegistration& r = gateway_registration();
  std::lock_guard lock(r.mutex);
  r.factory = std::move(factory);
}

Result<std::unique_ptr<EinvoiceProvider>> choose_einvoice_provider(const db::Connection& conn,
                                                                   std::string_view company_id,
                                                                   std::string_view company_gstin,
                                                                   std::string_view trusted_ca_pem) {
  const IntegrationConfig config = TRY(load_integration_config(conn, company_id, "EINVOICE"));
  // The mock is returned before the GSTIN and base URL are looked at, so a company without either
  // can still use it.
  if (codec::enum_from_name<IntegrationEnvironment>(config.environment) == IntegrationEnvironment::Mock) return std::make_unique<OfflineMockProvider>();
  const GstinAuthorization authorization =
      TRY(load_gstin_authorization(conn, company_id, "EINVOICE", company_gstin));
  TRY_OK(ensure_gstin_authorized(authorization, config.environment));
  if (!config.gateway_base_url || trim_unicode_space(*config.gateway_base_url).empty())
    return validation_error(config.environment + " e-Invoice integration has no gateway_base_url configured");

  // The factory is copied under the lock and called after it is released. Calling it while locked
  // would deadlock if it registered another factory, because std::mutex is not recursive.
  EinvoiceGatewayFactory factory;
  {
    GatewayRegistration& r = gateway_registration();
    std::lock_guard lock(r.mutex);
    factory = r.factory;
  }
  GatewayEndpoint endpoint{*config.gateway_base_url, config.client_id, config.environment,
                           std::string(trusted_ca_pem)};
  if (factory) return factory(endpoint);
  return std::make_unique<EinvoiceGatewayProvider>(
      gateway::Connection{.base_url = endpoint.base_url, .trusted_ca_pem = endpoint.trusted_ca_pem},
      endpoint.client_id.value_or(""), endpoint.environment);
}

}  // namespace korva
