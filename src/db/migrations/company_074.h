// Company migration 74: the posted entries by date, with what a balance
// sums.
//
// A balance as of a date inside a month reads the days of that month after
// the date from the entries. Read ledger by ledger, that is a seek into each
// ledger's posted entries, one per ledger of the company, and the seeks grew
// slower as the entries' index grew deeper. Read by date, it is one range of
// the days' entries, as many as the books post in those days, covered by
// the index so that no entry's row is read.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC074PostedEntriesByDate = R"sql(
CREATE INDEX idx_voucher_entries_posted_date
  ON voucher_entries(voucher_status, voucher_date, ledger_id, debit_paise, credit_paise);
)sql";

}  // namespace korva::db::migrations
