/*
 * Chooses which provider serves an e-Way Bill request and implements the offline mock. A new bill
 * goes through configuration, then the GSTIN authorization unless the environment is the mock,
 * then construction of the provider; work on an existing bill can enter at the construction step.
 * The mock derives its bill number from a hash of the source text and its expiry from the distance
 * and the clock. A process-wide factory, guarded by a mutex, can take the place of the gateway
 * client.
 */
#include "commands/compliance/eway_bill_provider.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "commands/compliance/einvoice_document.h"
#include "commands/compliance/eway_bill_gateway.h"
#include "commands/compliance/eway_bill_source.h"
#include "core/text.h"
#include "core/timestamp.h"

namespace korva {

namespace {

// The mutex guards the factory; both the setter and the reader take it.
struct GatewayRegistration {
  std::mutex mutex;
  EwayBillGatewayFactory factory;
};

// The function-local static is built on first use, and C++ makes that initialisation thread-safe,
// so the order of static initialisation elsewhere does not matter.
GatewayRegistration& gateway_registration() {
  static GatewayRegistration registration;
  return registration;
}

// Days of validity: one per started 200 km, at least one. Written as a
// quotient plus one for a remainder, because k + 199 wraps for the largest
// distances.
int64_t mock_validity_days(std::optional<int64_t> distance_km) {
  // Examples: no distance, 0 and 200 km give 1 day; 201 km gives 200 / 200 + 1 = 2 days; 400 km
  // gives 2.
  if (!distance_km) return 1;
  const int64_t k = std::max<int64_t>(*distance_km, 0);
  return std::max<int64_t>(k / 200 + (k % 200 != 0 ? 1 : 0), 1);
}

}  // namespace

Result<GeneratedEwayBill> mock_eway_bill_generate(std::string_view text, std::optional<int64_t> distance_km) {
  // The clock is read once, so the range check and the expiry below use the same instant.
  const UtcTime now = utc_now();
  const int64_t days = mock_validity_days(distance_km);
  // The clock counts nanoseconds in 64 bits (it ends in April 2262); the
  // days left before that end are compared, so nothing is multiplied out of
  // range.
  using Days = std::chrono::duration<int64_t, std::ratio<86400>>;
  // Rounding down drops the last partial day: with 10.9 days left the limit is 10, so adding an
  // accepted number of days cannot pass the clock's end.
  const int64_t days_left = std::chrono::floor<Days>(UtcTime::max() - now).count();
  if (days > days_left)
    return validation_error("Distance is too large: the e-Way Bill would be valid beyond the last date this system "
                            "can record");
  GeneratedEwayBill bill;
  // Only the text enters the number, so repeating a request with another distance changes the
  // expiry but not the number.
  bill.eway_bill_number = "TEST-EWB-" + fnv1a64_hex(text);
  bill.valid_until = format_rfc3339(now + Days(days));
  bill.is_test = true;
  return bill;
}

Status refuse_invalid_eway_bill_request(const EwayBillSourceDocument& document,
                                        const TransportDetailsInput& transport) {
  const std::vector<std::string> problems = validate_eway_bill_request(document, transport);
  if (problems.empty()) return {};
  // All problems reach the user in one message, for example "Dispatch From is required; Ship To is
  // required".
  std::string joined;
  for (const std::string& problem : problems) {
    if (!joined.empty()) joined += "; ";
    joined += problem;
  }
  return validation_error(std::move(joined));
}

Result<GeneratedEwayBill> OfflineMockEwayBillProvider::generate(const EwayBillSourceDocument& document,
                                                                const TransportDetailsInput& transport) const {
  TRY_OK(refuse_invalid_eway_bill_request(document, transport));
  return mock_eway_bill_generate(document.source_voucher_id, transport.distance_km);
}

Result<GeneratedEwayBill> OfflineMockEwayBillProvider::generate_by_irn(std::string_view irn,
                                                                       const TransportDetailsInput& transport) const {
  // The IRN takes the place of the voucher id as the hashed text, and the transport details are
  // not checked, as with the gateway client.
  return mock_eway_bill_generate(irn, transport.distance_km);
}

void set_ewaybill_gateway_factory(EwayBillGatewayFactory factory) {
  GatewayRegistration& r = gateway_registration();
  std::lock_guard lock(r.mutex);
  r.factory = std::move(factory);
}

Result<std::unique_ptr<EwayBillProvider>> ewaybill_provider_from_config(const IntegrationConfig& config,
                                                                        std::string_view trusted_ca_pem) {
  const std::optional<IntegrationEnvironment> environment =
      codec::enum_from_name<IntegrationEnvironment>(config.environment);
  // The mock is returned before the base URL is examined, so a mock configuration needs none. An
  // unknown name gives an empty optional, which does not equal Mock and falls to the next test.
  if (environment == IntegrationEnvironment::Mock) return std::make_unique<OfflineMockEwayBillProvider>();
  if (!environment) return validation_error("Invalid e-Way Bill environment: " + config.environment);
  if (!config.gateway_base_url || trim_unicode_space(*config.gateway_base_url).empty())
    return validation_error(config.environment + " e-Way Bill integration has no gateway_base_url configured");

  EwayBillGatewayFactory factory;
  {
    // The factory is copied under the lock and called after it is released, so a factory that
    // itself calls the setter does not deadlock.
    GatewayRegistration& r = gateway_registration();
    std::lock_guard lock(r.mutex);
    factory = r.factory;
  }
  // The base URL as stored, untrimmed; no client id is the empty text.
  GatewayEndpoint endpoint{*config.gateway_base_url, config.client_id.value_or(""), config.environment,
                           std::string(trusted_ca_pem)};
  if (factory) return factory(endpoint);
  return std::make_unique<EwayBillGatewayProvider>(
      gateway::Connection{.base_url = endpoint.base_url, .trusted_ca_pem = endpoint.trusted_ca_pem},
      endpoint.client_id.value_or(""), endpoint.environment);
}

Result<std::unique_ptr<EwayBillProvider>> resolve_ewaybill_provider(const db::Connection& conn,
                                                                    std::string_view company_id,
                                                                    std::string_view company_gstin,
                                                                    std::string_view trusted_ca_pem) {
  const IntegrationConfig config = TRY(load_integration_config(conn, company_id, "EWAYBILL"));
  // An unknown environment name also differs from Mock, so it passes through the authorization
  // step before ewaybill_provider_from_config can refuse it.
  if (codec::enum_from_name<IntegrationEnvironment>(config.environment) != IntegrationEnvironment::Mock) {
    const GstinAuthorization authorization =
        TRY(load_gstin_authorization(conn, company_id, "EWAYBILL", company_gstin));
    TRY_OK(ensure_gstin_authorized(authorization, config.environment));
  }
  return ewaybill_provider_from_config(config, trusted_ca_pem);
}

}  // namespace korva
