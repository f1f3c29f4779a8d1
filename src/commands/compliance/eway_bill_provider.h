// The e-Way Bill provider: the one interface through which every e-Way Bill
// operation reaches the portal, its offline mock, and the choice between the
// mock and the gateway client by the company's e-Way Bill configuration.
//
// A call to a provider ends one of three ways: a result; a refusal
// (Validation, shown unchanged) when nothing happened; or
// AmbiguousProviderResponse when the provider may have acted and the outcome
// is unknown (then the generating commands ask lookup_by_document first).
// The mock refuses only on the request checks of its `generate` (and on a
// distance whose validity would end beyond the clock's range).
//
// SANDBOX and PRODUCTION are served by the gateway client
// (EwayBillGatewayProvider, which tests may replace with
// set_ewaybill_gateway_factory). The callers never name a provider class.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/compliance/compliance_records.h"
#include "commands/compliance/einvoice_provider.h"
#include "commands/compliance/integration_config.h"
#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

struct EwayBillSourceDocument;

// What a provider returns for one issued (or found) e-Way Bill.
struct GeneratedEwayBill {
  std::string eway_bill_number;
  std::string valid_until;
  bool is_test = false;
};

class EwayBillProvider {
 public:
  virtual ~EwayBillProvider() = default;
  // Stored in the record's `provider` column.
  virtual std::string provider_code() const = 0;
  // Stored in the record's `environment` column.
  virtual std::string environment() const = 0;
  // Checks the request first; nothing reaches the portal when it fails.
  virtual Result<GeneratedEwayBill> generate(const EwayBillSourceDocument& document,
                                             const TransportDetailsInput& transport) const = 0;
  // Sends the transport unchecked.
  virtual Result<GeneratedEwayBill> generate_by_irn(std::string_view irn,
                                                    const TransportDetailsInput& transport) const = 0;
  // The bill the portal already holds for the document, none when it holds
  // none.
  virtual Result<std::optional<GeneratedEwayBill>> lookup_by_document(std::string_view document_number,
                                                                      std::string_view document_date) const = 0;
  virtual Status update_vehicle(std::string_view eway_bill_number, std::string_view vehicle_number) const = 0;
  virtual Status cancel(std::string_view eway_bill_number, std::string_view reason) const = 0;
  virtual Result<std::string> status(std::string_view eway_bill_number) const = 0;
  virtual Result<std::string> health() const = 0;
};

// The MOCK environment: answers locally, keeps no state, touches no
// database; every bill it issues is a test one. The number of a voucher (or
// of an IRN) is the same on every call and every machine.
class OfflineMockEwayBillProvider final : public EwayBillProvider {
 public:
  std::string provider_code() const override { return "MOCK_OFFLINE"; }
  std::string environment() const override { return "MOCK"; }
  Result<GeneratedEwayBill> generate(const EwayBillSourceDocument& document,
                                     const TransportDetailsInput& transport) const override;
  Result<GeneratedEwayBill> generate_by_irn(std::string_view irn, const TransportDetailsInput& transport) const override;
  Result<std::optional<GeneratedEwayBill>> lookup_by_document(std::string_view, std::string_view) const override {
    return std::nullopt;
  }
  Status update_vehicle(std::string_view, std::string_view) const override { return {}; }
  Status cancel(std::string_view, std::string_view) const override { return {}; }
  // Also for a cancelled or unknown number: the mock keeps nothing.
  Result<std::string> status(std::string_view) const override { return std::string("GENERATED"); }
  Result<std::string> health() const override { return std::string("OK"); }
};

// The mock's bill for `text` (a voucher id or an IRN): "TEST-EWB-" and the
// text's 64-bit FNV-1a digits; valid for one day per started 200 km (at
// least one; none or a negative distance is one day), to the same time of
// day as now. A distance whose validity would end beyond the clock's range
// is refused rather than wrapped.
Result<GeneratedEwayBill> mock_eway_bill_generate(std::string_view text, std::optional<int64_t> distance_km);

// The request's problems joined by "; " as one Validation error, or nothing
// when there are none: the first step of every provider's generate.
Status refuse_invalid_eway_bill_request(const EwayBillSourceDocument& document, const TransportDetailsInput& transport);

using EwayBillGatewayFactory = std::function<Result<std::unique_ptr<EwayBillProvider>>(const GatewayEndpoint&)>;

// Replaces the program's gateway client (EwayBillGatewayProvider) for the
// live environments; null restores it. Tests use it to stand in a provider.
void set_ewaybill_gateway_factory(EwayBillGatewayFactory factory);

// The provider for the configuration's environment, compared exactly: MOCK
// the mock; SANDBOX or PRODUCTION the gateway client, which needs a base URL
// that is not blank; anything else "Invalid e-Way Bill environment: <e>".
// No authorization rule: cancel and refresh of an existing bill use it.
// `trusted_ca_pem` is the application state's gateway_test_ca_pem.
Result<std::unique_ptr<EwayBillProvider>> ewaybill_provider_from_config(const IntegrationConfig& config,
                                                                        std::string_view trusted_ca_pem = {});

// The provider a new e-Way Bill of the company is requested from: the
// configuration (MOCK without a row), then for a live environment the
// authorization of `company_gstin`, then the provider of that configuration.
Result<std::unique_ptr<EwayBillProvider>> resolve_ewaybill_provider(const db::Connection& conn,
                                                                    std::string_view company_id,
                                                                    std::string_view company_gstin,
                                                                    std::string_view trusted_ca_pem = {});

}  // namespace korva
