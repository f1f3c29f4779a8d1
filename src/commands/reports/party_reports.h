// Receivables, payables, a party's open bills and its available advance: the
// commands over the bill-wise rows the voucher engine keeps. All only read.
//
// Access: the receivables and payables reports need VIEW of RECEIVABLES and
// PAYABLES. The open bills and the available advance feed the receipt,
// payment and sales screens, so any member of the company may read them, as
// those screens need.
//
// The screens read the open bills a page at a time (get_receivables_page,
// get_payables_page): the rows by day, then party and bill, by the shared
// keyset of list_page.h, with a search over the party's name and the bill
// reference, and beside the page the totals of every row the search keeps
// (the outstanding, by ageing bucket, the number of bills and of parties, and
// the part due before a given day), so a screen that shows only totals asks
// for a page of one row. Without a search, a page reads only its rows and
// the totals sums kept per due date (open_side_slice in bill_ageing.h); a
// search works out the whole side and keeps its matches.
//
// The computations are src/reports/bill_ageing.h, src/reports/party_bills.h
// and available_advance_paise in src/engine/billing.h; other callers (the
// dashboard, year closing, reminders, Team Mode) call those directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "db/list_page.h"
#include "core/money.h"
#include "db/sqlite.h"
#include "reports/bill_ageing.h"

namespace korva {

// The open bills' filter: a search text over the party's name and the bill
// reference (absent for none), and the day before which a kept bill's due
// date makes it overdue in the totals (absent: none is).
struct OpenBillFilter {
  std::optional<std::string> search;
  std::optional<std::string> overdue_before;
};
KORVA_RECORD(OpenBillFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(overdue_before))

// One ageing bucket's share of the kept rows.
struct AgeingBucketTotal {
  std::string ageing_bucket;
  Money outstanding_paise;
  int64_t bill_count = 0;
};
KORVA_RECORD(AgeingBucketTotal, FIELD(ageing_bucket), FIELD(outstanding_paise), FIELD(bill_count))

// Every row the filter keeps, added up; the buckets in ageing order, each
// listed even when empty; then those of the rows that are overdue.
struct OpenBillTotals {
  Money outstanding_paise;
  int64_t bill_count = 0;
  int64_t party_count = 0;
  std::vector<AgeingBucketTotal> buckets;
  Money overdue_paise;
  int64_t overdue_bill_count = 0;
  int64_t overdue_party_count = 0;
};
KORVA_RECORD(OpenBillTotals, FIELD(outstanding_paise), FIELD(bill_count), FIELD(party_count), FIELD(buckets),
             FIELD(overdue_paise), FIELD(overdue_bill_count), FIELD(overdue_party_count))

struct OpenBillPage {
  std::vector<OutstandingBillRow> rows;
  std::optional<std::string> next_cursor;
  OpenBillTotals totals;
};
KORVA_RECORD(OpenBillPage, FIELD(rows), FIELD_OPTIONAL(next_cursor), FIELD(totals))

// A page of the open bills of `voucher_type` ("SALES" or "PURCHASE") as of
// the date, with the totals of the filtered rows.
Result<OpenBillPage> open_bills_page(const db::Connection& conn, std::string_view voucher_type, std::string_view as_of,
                                     const OpenBillFilter& filter, const PageRequest& page);

}  // namespace korva
