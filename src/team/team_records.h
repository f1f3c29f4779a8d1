// The bodies of the Team Mode protocol: one request record per POST endpoint,
// the health reply, and the small reply objects of the server. The voucher
// inputs and the list filters inside them are the local commands' own
// records, described once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codec/record.h"
#include "commands/inventory/item.h"
#include "commands/masters/ledger.h"
#include "commands/sales/sales_invoice_builder.h"
#include "commands/vouchers/simple_voucher.h"

namespace korva::team {

// POST /session. The user is the one whose password checks out; a `user_id`
// member is skipped like any key the record does not have.
struct SessionRequest {
  std::string company_id;
  std::string device_id;
  std::string device_name;
  std::string app_version;
  std::string username;
  std::string password;  // never logged, stored or echoed
};
KORVA_RECORD(SessionRequest, FIELD(company_id), FIELD(device_id, ONE_LINE), FIELD(device_name, ONE_LINE),
             FIELD(app_version, ONE_LINE), FIELD(username), FIELD(password))

// POST /voucher-number
struct ReserveRequest {
  std::string company_id;
  std::string token;
  std::string financial_year_id;
  std::string voucher_type;
};
KORVA_RECORD(ReserveRequest, FIELD(company_id), FIELD(token), FIELD(financial_year_id), FIELD(voucher_type))

// POST /sales
struct SalesRequest {
  std::string company_id;
  std::string token;
  std::string idempotency_key;
  NewSalesInvoiceInput input;
};
KORVA_RECORD(SalesRequest, FIELD(company_id), FIELD(token), FIELD(idempotency_key), FIELD(input))

// POST /receipt
struct SimpleRequest {
  std::string company_id;
  std::string token;
  std::string idempotency_key;
  NewSimpleVoucherInput input;
};
KORVA_RECORD(SimpleRequest, FIELD(company_id), FIELD(token), FIELD(idempotency_key), FIELD(input))

// POST /request-status
struct StatusRequest {
  std::string company_id;
  std::string token;
  std::string idempotency_key;
};
KORVA_RECORD(StatusRequest, FIELD(company_id), FIELD(token), FIELD(idempotency_key))

// POST /ledgers; a left-out filter is the empty one.
struct LedgerListRequest {
  std::string company_id;
  std::string token;
  LedgerFilter filter;
};
KORVA_RECORD(LedgerListRequest, FIELD(company_id), FIELD(token), FIELD_DEFAULT(filter))

// POST /items; a left-out filter is the empty one.
struct ItemListRequest {
  std::string company_id;
  std::string token;
  ItemFilter filter;
};
KORVA_RECORD(ItemListRequest, FIELD(company_id), FIELD(token), FIELD_DEFAULT(filter))

// POST /company-summary
struct SummaryRequest {
  std::string company_id;
  std::string token;
  std::string from_date;
  std::string to_date;
};
KORVA_RECORD(SummaryRequest, FIELD(company_id), FIELD(token), FIELD(from_date), FIELD(to_date))

// POST /voucher-edit; no narration clears it.
struct VoucherEditRequest {
  std::string company_id;
  std::string token;
  std::string voucher_id;
  int64_t expected_version = 0;
  std::optional<std::string> narration;
};
KORVA_RECORD(VoucherEditRequest, FIELD(company_id), FIELD(token), FIELD(voucher_id), FIELD(expected_version),
             FIELD_OPTIONAL(narration))

// POST /sales-list
struct AuthRequest {
  std::string company_id;
  std::string token;
};
KORVA_RECORD(AuthRequest, FIELD(company_id), FIELD(token))

// POST /simple-list
struct SimpleListRequest {
  std::string company_id;
  std::string token;
  std::string voucher_type;
};
KORVA_RECORD(SimpleListRequest, FIELD(company_id), FIELD(token), FIELD(voucher_type))

// POST /outstanding-bills
struct OutstandingRequest {
  std::string company_id;
  std::string token;
  std::string party_ledger_id;
};
KORVA_RECORD(OutstandingRequest, FIELD(company_id), FIELD(token), FIELD(party_ledger_id))

// ---- replies ----

// GET /health, also read back by the connection test.
struct TeamHealth {
  std::string status;
  std::string server_version;
  std::string company_id;
  std::string company_name;
  std::string database_mode;
  std::string server_time;
};
KORVA_RECORD(TeamHealth, FIELD(status), FIELD(server_version), FIELD(company_id), FIELD(company_name),
             FIELD(database_mode), FIELD(server_time))

// POST /session
struct TeamSessionGrant {
  std::string session_id;
  std::string token;  // session id, one dot, the secret
  std::string company_id;
  std::string device_id;
  std::string created_at;
};
KORVA_RECORD(TeamSessionGrant, FIELD(session_id), FIELD(token), FIELD(company_id), FIELD(device_id),
             FIELD(created_at))

// POST /request-status, when an earlier write with the key is on record.
struct TeamVoucherWriteResult {
  std::string status;  // "SAVED"
  std::string voucher_id;
  std::string voucher_number;
  int64_t version = 0;
};
KORVA_RECORD(TeamVoucherWriteResult, FIELD(status), FIELD(voucher_id), FIELD(voucher_number), FIELD(version))

// POST /voucher-number
struct TeamNumberReservation {
  std::string reservation_id;
  std::string voucher_number;
};
KORVA_RECORD(TeamNumberReservation, FIELD(reservation_id), FIELD(voucher_number))

// POST /voucher-edit
struct TeamNarrationEdit {
  std::string status;  // "SAVED"
  int64_t version = 0;
};
KORVA_RECORD(TeamNarrationEdit, FIELD(status), FIELD(version))

// Every refusal of the server.
struct TeamErrorBody {
  std::string error;
};
KORVA_RECORD(TeamErrorBody, FIELD(error))

}  // namespace korva::team
