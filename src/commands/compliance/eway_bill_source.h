// What an e-Way Bill is made from: the source document, taken from a posted
// sales or purchase voucher's GST register row, and the transport details
// the user sends with the command. The checks on the pair run before any
// provider may issue a number; they collect every problem of one request so
// the user sees them all at once.
//
// The transport details arrive as the record TransportDetailsInput
// (commands/compliance/compliance_records.h), read by the one argument reader: a
// missing key, null and a bytes payload get the common argument texts, and
// `distance_km` is taken only as a JSON integer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/compliance/compliance_records.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

// Built from the books each time, never stored.
struct EwayBillSourceDocument {
  std::string source_voucher_id;  // exactly as the caller passed it
  std::string document_number;
  std::string document_date;
  Money total_value_paise;
  std::optional<std::string> place_of_supply;
};

// The document of a POSTED SALES or PURCHASE voucher; reads only. Refusals:
// "Posted voucher not found" (missing, not posted or unreadable),
// "e-Way Bill is only supported for Sales/Purchase, not <type>", the
// register's own error, "Voucher not found in GST register".
Result<EwayBillSourceDocument> load_eway_bill_source_document(const db::Connection& conn,
                                                              std::string_view voucher_id);

// Every failed check's message in check order; empty when the request may go
// to a provider. Callers join the messages with "; ".
std::vector<std::string> validate_eway_bill_request(const EwayBillSourceDocument& doc,
                                                    const TransportDetailsInput& transport);

// The JSON forms a gateway receives: every member present (null when
// absent), values as received, members in ascending key order when written.
nlohmann::json serialize_eway_bill_source_document(const EwayBillSourceDocument& doc);
nlohmann::json serialize_transport_details(const TransportDetailsInput& transport);

}  // namespace korva
