// The e-Invoice gateway client: the EinvoiceProvider of the SANDBOX and
// PRODUCTION environments, speaking the gateway's HTTPS JSON protocol
// through the shared frame (exchange/gateway_frame.h).
//
// One object serves one command or one compliance job. It keeps its access
// token in memory only (never in the database), reuses it while it is valid
// and authenticates again only when it has run out, so one command
// authenticates at most once per token lifetime. It is used by one thread at
// a time, so the cache needs no lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "commands/compliance/einvoice_provider.h"
#include "exchange/gateway_frame.h"

namespace korva {

// The gateway's replies, read strictly (see gateway_frame.h).
struct AuthResponse {
  std::string access_token;
  int64_t expires_in_seconds = 0;
};
KORVA_RECORD(AuthResponse, FIELD(access_token), FIELD(expires_in_seconds))

struct GenerateResponse {
  std::string irn;
  std::string ack_no;
  std::string ack_date;
  std::optional<std::string> signed_qr_code;
};
KORVA_RECORD(GenerateResponse, FIELD(irn), FIELD(ack_no), FIELD(ack_date), FIELD_OPTIONAL(signed_qr_code))

struct StatusResponse {
  std::string status;
};
KORVA_RECORD(StatusResponse, FIELD(status))

class EinvoiceGatewayProvider final : public EinvoiceProvider {
 public:
  // `connection.base_url` is never blank: the provider is not built without
  // one. An absent client id is sent as "".
  EinvoiceGatewayProvider(gateway::Connection connection, std::string client_id, std::string environment);

  std::string provider_code() const override { return "GATEWAY_HTTP"; }
  std::string environment() const override { return environment_; }
  std::vector<std::string> validate(const EinvoiceDocument& doc) const override;
  Result<EinvoiceGenerateResult> generate(const EinvoiceDocument& doc) const override;
  Result<std::optional<EinvoiceGenerateResult>> lookup_by_document(std::string_view document_type,
                                                                   std::string_view document_number,
                                                                   std::string_view document_date,
                                                                   std::string_view supplier_gstin) const override;
  Status cancel(std::string_view irn, std::string_view reason) const override;
  Result<std::string> status(std::string_view irn) const override;
  Result<std::string> health() const override;

 private:
  Result<std::string> token() const;
  EinvoiceGenerateResult result_of(GenerateResponse reply) const;

  gateway::Connection connection_;
  std::string client_id_;
  std::string environment_;
  mutable gateway::TokenCache tokens_;
};

}  // namespace korva
