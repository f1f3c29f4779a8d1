// Receivables, payables, a party's open bills and its available advance: the
// commands over the bill-wise rows the voucher engine keeps. All only read.
//
// Access: the receivables and payables reports need VIEW of RECEIVABLES and
// PAYABLES. The open bills and the available advance feed the receipt,
// payment and sales screens, so any member of the company may read them, as
// those screens need.
//
// The computations are src/reports/bill_ageing.h, src/reports/party_bills.h
// and available_advance_paise in src/engine/billing.h; other callers (the
// dashboard, year closing, reminders, Team Mode) call those directly.
#pragma once

namespace korva {

class Registry;
void register_party_reports(Registry& registry);

}  // namespace korva
