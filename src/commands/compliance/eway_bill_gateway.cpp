/*
 * Carries e-Way Bill operations to the gateway over HTTP through the shared frame. Calls that act
 * on a bill or look one up first obtain a bearer token, then send a request and hand the frame a
 * set of error texts naming the operation. The two generate calls differ only in path and body and
 * share one sender. The generate and lookup replies become the same result type, so a bill found
 * after an unclear outcome looks like a newly issued one. The token cache is the only state that
 * changes between calls.
 */
#include "commands/compliance/eway_bill_gateway.h"

#include <utility>

#include "commands/compliance/compliance_records.h"
#include "commands/compliance/eway_bill_source.h"

namespace korva {

namespace {

using gateway::OutcomeTexts;

// In each set the texts stand in the order unreadable reply, rejection, failed request. The
// rejection text stops after "(HTTP " because the frame completes it.
constexpr OutcomeTexts kGenerate{"Gateway returned an unreadable generate response: ",
                                 "e-Way Bill generation rejected (HTTP ", "Generate request failed: "};
constexpr OutcomeTexts kLookup{"Gateway returned an unreadable lookup response: ", "e-Way Bill lookup rejected (HTTP ",
                               "Lookup request failed: "};
// The unreadable-reply text is empty here and for the cancel, since both go through
// exchange_unread, which does not parse the reply.
constexpr OutcomeTexts kUpdateVehicle{"", "Vehicle update rejected (HTTP ", "Vehicle update request failed: "};
constexpr OutcomeTexts kCancel{"", "Cancellation rejected (HTTP ", "Cancel request failed: "};

}  // namespace

// The cache takes its clock from the member connection_, because the parameter has been moved from
// by then. This relies on connection_ being declared before tokens_ in the class.
EwayBillGatewayProvider::EwayBillGatewayProvider(gateway::Connection connection, std::string client_id,
                                                 std::string environment)
    : connection_(std::move(connection)),
      client_id_(std::move(client_id)),
      environment_(std::move(environment)),
      tokens_(connection_.clock) {}

// Const callers can refresh the token because the cache is mutable.
Result<std::string> EwayBillGatewayProvider::token() const {
  return gateway::obtain_token<EwbAuthResponse>(connection_, tokens_, "/ewaybill/authenticate", client_id_);
}

GeneratedEwayBill EwayBillGatewayProvider::result_of(EwbGenerateResponse reply) const {
  return GeneratedEwayBill{std::move(reply.eway_bill_number), std::move(reply.valid_until),
                           is_sandbox(environment_)};
}

Result<GeneratedEwayBill> EwayBillGatewayProvider::send_generate(std::string_view path,
                                                                 const nlohmann::json& body) const {
  // A failed authentication returns here, before the generate request is sent, so no bill can have
  // been issued by it.
  const std::string bearer = TRY(token());
  return result_of(TRY(gateway::exchange<EwbGenerateResponse>(
      connection_,
      {.method = "POST", .path = std::string(path), .bearer_token = bearer, .json_body = gateway::compact_json(body)},
      kGenerate)));
}

Result<GeneratedEwayBill> EwayBillGatewayProvider::generate(const EwayBillSourceDocument& document,
                                                            const TransportDetailsInput& transport) const {
  // The check comes before send_generate because that authenticates first; an invalid request
  // therefore causes no traffic at all.
  TRY_OK(refuse_invalid_eway_bill_request(document, transport));
  return send_generate("/ewaybill/generate", {{"payload", serialize_eway_bill_source_document(document)},
                                              {"transport", serialize_transport_details(transport)}});
}

Result<GeneratedEwayBill> EwayBillGatewayProvider::generate_by_irn(std::string_view irn,
                                                                   const TransportDetailsInput& transport) const {
  return send_generate("/ewaybill/generate-by-irn", {{"irn", irn}, {"transport", serialize_transport_details(transport)}});
}

Result<std::optional<GeneratedEwayBill>> EwayBillGatewayProvider::lookup_by_document(
    std::string_view document_number, std::string_view document_date) const {
  const std::string bearer = TRY(token());
  const gateway::QueryMembers query = {{"document_number", std::string(document_number)},
                                       {"document_date", std::string(document_date)}};
  // An error and an empty result must stay apart: empty means the gateway holds no bill for this
  // number and date, while an error leaves that question open.
  std::optional<EwbGenerateResponse> found = TRY(gateway::exchange_lookup<EwbGenerateResponse>(
      connection_, {.path = "/ewaybill/by-document-details", .query = query, .bearer_token = bearer}, kLookup));
  if (!found) return std::nullopt;
  return result_of(std::move(*found));
}

Status EwayBillGatewayProvider::update_vehicle(std::string_view eway_bill_number,
                                               std::string_view vehicle_number) const {
  const std::string bearer = TRY(token());
  const std::string body =
      gateway::compact_json({{"eway_bill_number", eway_bill_number}, {"vehicle_number", vehicle_number}});
  return gateway::exchange_unread(
      connection_, {.method = "POST", .path = "/ewaybill/update-vehicle", .bearer_token = bearer, .json_body = body},
      kUpdateVehicle);
}

Status EwayBillGatewayProvider::cancel(std::string_view eway_bill_number, std::string_view reason) const {
  const std::string bearer = TRY(token());
  const std::string body = gateway::compact_json({{"eway_bill_number", eway_bill_number}, {"reason", reason}});
  return gateway::exchange_unread(
      connection_, {.method = "POST", .path = "/ewaybill/cancel", .bearer_token = bearer, .json_body = body}, kCancel);
}

Result<std::string> EwayBillGatewayProvider::status(std::string_view eway_bill_number) const {
  // The token is passed as a callable, so nothing is authenticated until read_status asks for it.
  return gateway::read_status<EwbStatusResponse>(connection_, "/ewaybill/status/", eway_bill_number,
                                                 "e-Way Bill number", [this] { return token(); });
}

Result<std::string> EwayBillGatewayProvider::health() const { return gateway::health(connection_); }

}  // namespace korva
