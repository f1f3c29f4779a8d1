// e-Way Bills as the user meets them: generate one for a posted sales or
// purchase voucher (directly, or from the IRN of an active e-Invoice), list
// them, cancel one, refresh its status. The numbers come from the provider
// the company's e-Way Bill configuration names (eway_bill_provider.h).
//
// Invariants kept here:
// - At most one GENERATED bill per voucher: a generation returns the
//   voucher's GENERATED bill unchanged (no provider call, no audit row), and
//   two generations of one voucher are serialised by a per-voucher lock held
//   from that look-up to the insert. Only "no row" counts as no bill; a
//   failed look-up ends the command before any provider call.
// - No lock on the database and no transaction is held while a provider is
//   called. After the call, a new bill's insert, its audit row and its
//   read-back form one transaction; so do a cancel's update and audit row.
// - An ambiguous generation is never repeated: the provider is asked for the
//   document's bill, and only a found bill is stored.
// - A SANDBOX or PRODUCTION bill is cancelled or refreshed only through the
//   same environment the company's configuration names now; a MOCK bill
//   always through the mock. A refresh leaves a CANCELLED bill as it is.
// - Transport values are stored as received, untrimmed.
//
// Refusals, in order. generate_eway_bill: "Company <id> not found", the
// session, access and EWAYBILL CREATE texts, "e-Way Bill is not enabled for
// this company", then the source document's and the provider's. By IRN the
// same, with "Active e-Invoice record not found — ..." after the switch.
// cancel_eway_bill: the company gate and EWAYBILL CANCEL, "A cancellation
// reason is required", "Active e-Way Bill record not found", the environment
// rule, the provider's. refresh_eway_bill_status: the company gate and
// EWAYBILL VIEW, "e-Way Bill record not found", the environment rule, the
// provider's.
#pragma once

#include <string>
#include <vector>

#include "commands/compliance/compliance_records.h"
#include "core/app_error.h"
#include "db/app_state.h"
#include "db/sqlite.h"

namespace korva {

Result<db::Rows<EwayBillRecord>> list_eway_bills(const db::Connection& conn, std::string_view company_id);

Result<EwayBillRecord> generate_eway_bill(AppState& state, const db::Connection& conn, std::string_view company_id,
                                          const std::string& voucher_id, const TransportDetailsInput& transport);

Result<EwayBillRecord> generate_eway_bill_by_irn(AppState& state, const db::Connection& conn,
                                                 std::string_view company_id, const std::string& einvoice_record_id,
                                                 const TransportDetailsInput& transport);

Status cancel_eway_bill(AppState& state, const db::Connection& conn, std::string_view company_id,
                        const std::string& record_id, const std::string& reason);

Result<EwayBillRecord> refresh_eway_bill_status(AppState& state, const db::Connection& conn,
                                                std::string_view company_id, const std::string& record_id);

}  // namespace korva
