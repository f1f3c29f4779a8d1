// The e-Invoice provider: the one interface through which every e-Invoice
// operation reaches the portal, and its offline mock.
//
// A call to a provider ends one of three ways: a result; a refusal
// (Validation, shown unchanged) when nothing happened; or
// AmbiguousProviderResponse when the provider may have acted and the outcome
// is unknown (then generation asks lookup_by_document before anything else).
// The mock only ever refuses with Validation.
//
// Which provider serves a generation is decided by the company's
// configuration alone (choose_einvoice_provider): MOCK gives the offline
// mock; SANDBOX and PRODUCTION need the GSTIN's authorization and a base URL,
// and are served by the gateway client (EinvoiceGatewayProvider, which tests
// may replace with set_einvoice_gateway_factory). The callers never name a
// provider class.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/compliance/einvoice_document.h"
#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

// What a provider returns for one issued e-Invoice.
struct EinvoiceGenerateResult {
  std::string irn;
  std::string ack_no;
  std::string ack_date;
  std::optional<std::string> signed_qr_code;
  bool is_test = false;
};

class EinvoiceProvider {
 public:
  virtual ~EinvoiceProvider() = default;
  // Stored in the record's `provider` column.
  virtual std::string provider_code() const = 0;
  // Stored in the record's `environment` column.
  virtual std::string environment() const = 0;
  virtual std::vector<std::string> validate(const EinvoiceDocument& doc) const = 0;
  virtual Result<EinvoiceGenerateResult> generate(const EinvoiceDocument& doc) const = 0;
  // The IRN the portal already holds for the document, none when it holds
  // none.
  virtual Result<std::optional<EinvoiceGenerateResult>> lookup_by_document(std::string_view document_type,
                                                                           std::string_view document_number,
                                                                           std::string_view document_date,
                                                                           std::string_view supplier_gstin) const = 0;
  virtual Status cancel(std::string_view irn, std::string_view reason) const = 0;
  virtual Result<std::string> status(std::string_view irn) const = 0;
  virtual Result<std::string> health() const = 0;
};

// The MOCK environment: answers locally, keeps no state, touches no
// database; every IRN it issues is a test one. The IRN and QR text of a
// voucher are the same on every call and every machine (they hash the
// voucher id only); the acknowledgement is new on every call.
class OfflineMockProvider final : public EinvoiceProvider {
 public:
  std::string provider_code() const override { return "MOCK_OFFLINE"; }
  std::string environment() const override { return "MOCK"; }
  std::vector<std::string> validate(const EinvoiceDocument& doc) const override;
  Result<EinvoiceGenerateResult> generate(const EinvoiceDocument& doc) const override;
  Result<std::optional<EinvoiceGenerateResult>> lookup_by_document(std::string_view, std::string_view,
                                                                   std::string_view,
                                                                   std::string_view) const override {
    return std::nullopt;
  }
  Status cancel(std::string_view, std::string_view) const override { return {}; }
  Result<std::string> status(std::string_view) const override { return std::string("GENERATED"); }
  Result<std::string> health() const override { return std::string("OK"); }
};

// The documents' problems joined by "; " as one Validation error, or
// nothing when there are none: the first step of every provider's generate.
Status refuse_invalid_einvoice(const EinvoiceDocument& doc);

// What a live gateway client is built from: provider and credential source
// of the configuration influence nothing.
struct GatewayEndpoint {
  std::string base_url;
  std::optional<std::string> client_id;
  std::string environment;  // "SANDBOX" or "PRODUCTION"
  // Trusted in place of the system store when not empty: the application
  // state's test hook (AppState::gateway_test_ca_pem), nothing else.
  std::string trusted_ca_pem;
};
using EinvoiceGatewayFactory = std::function<Result<std::unique_ptr<EinvoiceProvider>>(const GatewayEndpoint&)>;

// Replaces the program's gateway client (EinvoiceGatewayProvider) for the
// live environments; null restores it. Tests use it to stand in a provider.
void set_einvoice_gateway_factory(EinvoiceGatewayFactory factory);

// The provider a new e-Invoice of the company is requested from, by the
// live-provider rule: the configuration (MOCK without a row), then for a
// live environment the authorization of `company_gstin` and the base URL.
// `trusted_ca_pem` is the application state's gateway_test_ca_pem.
Result<std::unique_ptr<EinvoiceProvider>> choose_einvoice_provider(const db::Connection& conn,
                                                                   std::string_view company_id,
                                                                   std::string_view company_gstin,
                                                                   std::string_view trusted_ca_pem = {});

}  // namespace korva
