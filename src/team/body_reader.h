// Team Mode bodies read straight from their text, and replies written with
// their members in ascending byte order.
//
// The reader is stricter than the command bridge's: exactly one object or
// array and nothing after it but space, tab, line feed or carriage return; no
// byte-order mark; a known key given twice refuses the body (even with equal
// values, or null first), while unknown keys may repeat and hold any
// well-formed value, which is scanned but never built and not counted in the
// nesting; integers only as plain JSON integers within 64 bits; texts valid
// UTF-8 with JSON's own escapes and paired surrogates. Descended containers
// nest at most 127 deep, the body's own object being the first. The records
// are then filled through their one description (codec/record.h), with the
// same presences, defaults and array forms as command arguments.
//
// A failure's own detail never leaves the reader: each endpoint answers with
// its one fixed text, and the health reply with "SERVER_ERROR".
#pragma once

#include <string>
#include <string_view>

#include "codec/record.h"
#include "core/app_error.h"
#include "team/team_records.h"

namespace korva::team {

inline constexpr size_t kMaxBodyNesting = 127;

// The record of `desc` read from `text` into `record`; false with the
// reader's own description of the failure in `detail` (for tests only).
bool read_body(const codec::RecordDesc& desc, void* record, std::string_view text, std::string& detail);

// The record, or a Validation error with `failure_text` and nothing else.
template <codec::Record R>
Result<R> read_body_as(std::string_view text, std::string_view failure_text) {
  R record{};
  std::string detail;
  if (!read_body(codec::record_desc<R>(), &record, text, detail)) return validation_error(std::string(failure_text));
  return record;
}

inline Result<SessionRequest> read_session_request(std::string_view body) {
  return read_body_as<SessionRequest>(body, "Invalid session request");
}
inline Result<ReserveRequest> read_reserve_request(std::string_view body) {
  return read_body_as<ReserveRequest>(body, "Invalid number request");
}
inline Result<SalesRequest> read_sales_request(std::string_view body) {
  return read_body_as<SalesRequest>(body, "Invalid sales request");
}
inline Result<SimpleRequest> read_simple_request(std::string_view body) {
  return read_body_as<SimpleRequest>(body, "Invalid receipt request");
}
inline Result<StatusRequest> read_status_request(std::string_view body) {
  return read_body_as<StatusRequest>(body, "Invalid status request");
}
inline Result<LedgerListRequest> read_ledger_list_request(std::string_view body) {
  return read_body_as<LedgerListRequest>(body, "Invalid ledger request");
}
inline Result<ItemListRequest> read_item_list_request(std::string_view body) {
  return read_body_as<ItemListRequest>(body, "Invalid item request");
}
inline Result<SummaryRequest> read_summary_request(std::string_view body) {
  return read_body_as<SummaryRequest>(body, "Invalid summary request");
}
inline Result<VoucherEditRequest> read_voucher_edit_request(std::string_view body) {
  return read_body_as<VoucherEditRequest>(body, "Invalid edit request");
}
inline Result<AuthRequest> read_auth_request(std::string_view body) {
  return read_body_as<AuthRequest>(body, "Invalid Sales list request");
}
inline Result<SimpleListRequest> read_simple_list_request(std::string_view body) {
  return read_body_as<SimpleListRequest>(body, "Invalid voucher list request");
}
inline Result<OutstandingRequest> read_outstanding_request(std::string_view body) {
  return read_body_as<OutstandingRequest>(body, "Invalid outstanding request");
}
// The connection test's reading of a server's health reply.
inline Result<TeamHealth> read_team_health(std::string_view body) {
  return read_body_as<TeamHealth>(body, "SERVER_ERROR");
}

// A reply's text: compact JSON, every object's members in ascending byte
// order whatever the record declares, from the same record writers as the
// local replies. Validation "Could not serialize Team response" when the text
// cannot be formed (a text that is not UTF-8).
template <class R>
Result<std::string> write_reply(const R& reply) {
  auto text = codec::encode_value_tree(reply);
  if (!text) return validation_error("Could not serialize Team response");
  return std::move(*text);
}

// {"error": text}
Result<std::string> write_error_reply(std::string_view text);

}  // namespace korva::team
