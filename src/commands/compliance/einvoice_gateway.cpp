/*
 * Turns e-Invoice operations into exchanges with the gateway. Generate, lookup and cancel first
 * take a bearer token from token(), which uses one cache per object, then hand the request and
 * their own error texts to the shared frame; status passes token() along, and health goes without
 * it. Generate and lookup both build their answer in result_of, so an IRN found later has the same
 * shape as one just issued.
 */
#include "commands/compliance/einvoice_gateway.h"

#include <utility>

#include "commands/compliance/compliance_records.h"

namespace korva {

namespace {

using gateway::OutcomeTexts;

constexpr OutcomeTexts kGenerate{"Gateway returned an unreadable generate response: ",
                                 "e-Invoice generation rejected (HTTP ", "Generate request failed: "};
constexpr OutcomeTexts kLookup{"Gateway returned an unreadable lookup response: ", "e-Invoice lookup rejected (HTTP ",
                               "Lookup request failed: "};
constexpr OutcomeTexts kCancel{"", "e-Invoice cancellation rejected (HTTP ", "Cancel request failed: "};

}  // namespace

// tokens_ takes its clock from the member connection_, since the parameter has already been moved
// from. This relies on connection_ being declared before tokens_ in the class: members are
// initialized in declaration order.
EinvoiceGatewayProvider::EinvoiceGatewayProvider(gateway::Connection connection, std::string client_id,
                                                 std::string environment)
    : connection_(std::move(connection)),
      client_id_(std::move(client_id)),
      environment_(std::move(environment)),
      tokens_(connection_.clock) {}

std::vector<std::string> EinvoiceGatewayProvider::validate(const EinvoiceDocument& doc) const {
  return validate_einvoice_document(doc);
}

Result<std::string> EinvoiceGatewayProvider::token() const {
  return gateway::obtain_token<AuthResponse>(connection_, tokens_, "/einvoice/authenticate", client_id_);
}

// is_test comes from the environment this object was built with, not from the reply. The reply is
// taken by value so its strings can be moved out.
EinvoiceGenerateResult EinvoiceGatewayProvider::result_of(GenerateResponse reply) const {
  return EinvoiceGenerateResult{std::move(reply.irn), std::move(reply.ack_no), std::move(reply.ack_date),
                                std::move(reply.signed_qr_code), is_sandbox(environment_)};
}

Result<EinvoiceGenerateResult> EinvoiceGatewayProvider::generate(const EinvoiceDocument& doc) const {
  // A document with problems never reaches the gateway, not even to
  // authenticate.
  TRY_OK(refuse_invalid_einvoice(doc));
  // A failure to authenticate returns here, before the generate request is sent.
  const std::string bearer = TRY(token());
  // The body is the document's own text, the bytes the preview shows and
  // the request fingerprint hashes.
  return result_of(TRY(gateway::exchange<GenerateResponse>(
      connection_,
      {.method = "POST", .path = "/einvoice/generate", .bearer_token = bearer, .json_body = einvoice_document_json(doc)},
      kGenerate)));
}

Result<std::optional<EinvoiceGenerateResult>> EinvoiceGatewayProvider::lookup_by_document(
    std::string_view document_type, std::string_view document_number, std::string_view document_date,
    std::string_view supplier_gstin) const {
  const std::string bearer = TRY(token());
  const gateway::QueryMembers query = {{"document_type", std::string(document_type)},
                                       {"document_number", std::string(document_number)},
                                       {"document_date", std::string(document_date)},
                                       {"supplier_gstin", std::string(supplier_gstin)}};
  std::optional<GenerateResponse> found = TRY(gateway::exchange_lookup<GenerateResponse>(
      connection_, {.path = "/einvoice/by-document-details", .query = query, .bearer_token = bearer}, kLookup));
  // No match is a successful answer, distinct from a failed lookup: obtain_irn then returns its
  // earlier ambiguous error.
  if (!found) return std::nullopt;
  return result_of(std::move(*found));
}

Status EinvoiceGatewayProvider::cancel(std::string_view irn, std::string_view reason) const {
  const std::string bearer = TRY(token());
  const std::string body = gateway::compact_json({{"irn", irn}, {"reason", reason}});
  return gateway::exchange_unread(
      connection_, {.method = "POST", .path = "/einvoice/cancel", .bearer_token = bearer, .json_body = body}, kCancel);
}

Result<std::string> EinvoiceGatewayProvider::status(std::string_view irn) const {
  // The token goes in as a callable, so read_status decides when to authenticate.
  return gateway::read_status<StatusResponse>(connection_, "/einvoice/status/", irn, "IRN", [this] { return token(); });
}

Result<std::string> EinvoiceGatewayProvider::health() const { return gateway::health(connection_); }

}  // namespace korva
