// The e-Way Bill gateway client: the EwayBillProvider of the SANDBOX and
// PRODUCTION environments, speaking the e-Way Bill side of the gateway's
// HTTPS JSON protocol through the shared frame (exchange/gateway_frame.h).
//
// One object serves one command. It keeps its access token in memory only,
// reuses it while it is valid, so a generate followed by the command's
// look-up after an ambiguous outcome authenticates once. It is used by one
// thread at a time, so the cache needs no lock.
//
// Request bodies are assembled member by member: every object, nested ones
// included, lists its members in byte order of their names, and an absent
// value is written as null, never left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "commands/compliance/eway_bill_provider.h"
#include "exchange/gateway_frame.h"

namespace korva {

// The gateway's replies, read strictly (see gateway_frame.h).
struct EwbAuthResponse {
  std::string access_token;
  int64_t expires_in_seconds = 0;
};
KORVA_RECORD(EwbAuthResponse, FIELD(access_token), FIELD(expires_in_seconds))

struct EwbGenerateResponse {
  std::string eway_bill_number;
  std::string valid_until;  // the gateway's text, not parsed
};
KORVA_RECORD(EwbGenerateResponse, FIELD(eway_bill_number), FIELD(valid_until))

struct EwbStatusResponse {
  std::string status;
};
KORVA_RECORD(EwbStatusResponse, FIELD(status))

class EwayBillGatewayProvider final : public EwayBillProvider {
 public:
  // `connection.base_url` is never blank: the provider is not built without
  // one. An absent client id is sent as "".
  EwayBillGatewayProvider(gateway::Connection connection, std::string client_id, std::string environment);

  std::string provider_code() const override { return "GATEWAY_HTTP"; }
  std::string environment() const override { return environment_; }
  // Checks the request first; nothing is sent, not even the authentication,
  // when it fails.
  Result<GeneratedEwayBill> generate(const EwayBillSourceDocument& document,
                                     const TransportDetailsInput& transport) const override;
  // Sends the transport unchecked: the gateway takes the e-Invoice's details.
  Result<GeneratedEwayBill> generate_by_irn(std::string_view irn, const TransportDetailsInput& transport) const override;
  Result<std::optional<GeneratedEwayBill>> lookup_by_document(std::string_view document_number,
                                                              std::string_view document_date) const override;
  Status update_vehicle(std::string_view eway_bill_number, std::string_view vehicle_number) const override;
  Status cancel(std::string_view eway_bill_number, std::string_view reason) const override;
  // The number goes as one percent-encoded path segment.
  Result<std::string> status(std::string_view eway_bill_number) const override;
  Result<std::string> health() const override;

 private:
  Result<std::string> token() const;
  Result<GeneratedEwayBill> send_generate(std::string_view path, const nlohmann::json& body) const;
  GeneratedEwayBill result_of(EwbGenerateResponse reply) const;

  gateway::Connection connection_;
  std::string client_id_;
  std::string environment_;
  mutable gateway::TokenCache tokens_;
};

}  // namespace korva
