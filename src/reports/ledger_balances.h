// Ledger balances and the trial balance: the one rule for what a ledger owes
// or is owed, shared by the trial balance, the balance sheet, the dashboard's
// cash figure and the year-end checks.
//
// A signed balance is positive in debit, negative in credit. A ledger's
// signed opening is its opening amount when the opening type is exactly
// "DEBIT" (any other text, lower-case "debit" included, counts as credit);
// its net balance is that opening plus the debits less the credits of its
// entries in POSTED vouchers (dated on or before the as-of date, when one is
// given; dates compare as text). Openings carry no date and always count.
// Only ledgers whose status is exactly "ACTIVE" take part.
//
// The items' opening stock is the opening of the system ledger "Opening
// Stock" (db/seeds.h), and year closing moves that ledger on to each closed
// year's closing stock, so the trial balance carries the stock the open part
// of the books began with as a debit row like any other, and balances
// whenever the opening position does (as the balance sheet does).
//
// The sums are one reading for every ledger, not a query per ledger: the
// kept totals of every date less the kept years and months after the as-of
// date and the kept days after it in its month, gathered per
// ledger in the program (kept_ledger_sums); the nets are folded in 128 bits
// and a figure outside 64 bits is refused, never wrapped.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/closed_sets.h"
#include "db/sqlite.h"
#include "engine/kept_balances.h"

namespace korva {

// One ACTIVE ledger with its net balance, zero included, and its signed
// opening within it.
struct LedgerBalance {
  std::string ledger_id;
  std::string ledger_name;
  std::string group_name;  // the ledger's own group, not its top-level one
  StoredEnum<GroupNature> nature;  // the own group's nature, as stored
  Money net_paise;
  Money opening_paise;
  bool is_opening_stock = false;  // the system ledger "Opening Stock" (db/seeds.h)
};

// Every ACTIVE ledger in name order ignoring case (names are unique so
// ignoring case, so the order has no ties), with its net balance as of
// `as_of_date` (none: every posted voucher counts; "" sorts before every
// date and leaves the openings alone).
Result<std::vector<LedgerBalance>> ledger_balances(const db::Connection& conn,
                                                   const std::optional<std::string>& as_of_date);

// Exactly one of the two amounts is non-zero, and it is positive.
struct TrialBalanceRow {
  std::string ledger_id;
  std::string ledger_name;
  std::string group_name;
  Money debit_paise;
  Money credit_paise;
};
KORVA_RECORD(TrialBalanceRow, FIELD(ledger_id), FIELD(ledger_name), FIELD(group_name), FIELD(debit_paise),
             FIELD(credit_paise))

// The opening position the rows begin with, apart: the items' opening stock
// (the opening of "Opening Stock"), the other ledgers' debit and credit
// openings, and the difference (debits less credits, the stock included). A
// difference that is not zero puts the trial balance out by exactly that
// from the books' first day: an opening position entered without its other
// side (items' stock with no capital, or a capital that leaves it out).
struct TrialBalance {
  std::vector<TrialBalanceRow> rows;
  Money total_debit_paise;
  Money total_credit_paise;
  bool is_balanced = true;
  Money opening_stock_paise;
  Money opening_debit_paise;
  Money opening_credit_paise;
  Money opening_difference_paise;
};
KORVA_RECORD(TrialBalance, FIELD(rows), FIELD(total_debit_paise), FIELD(total_credit_paise), FIELD(is_balanced),
             FIELD(opening_stock_paise), FIELD(opening_debit_paise), FIELD(opening_credit_paise),
             FIELD(opening_difference_paise))

// The ledgers of ledger_balances with a non-zero net, in that order: a
// debit net on the debit side, a credit net on the credit side. Balanced
// when the two totals are exactly equal; an inactive ledger with a balance
// is left out and so leaves the totals apart. The openings are those of the
// same ledgers.
Result<TrialBalance> trial_balance_rows(const db::Connection& conn, const std::optional<std::string>& as_of_date);

// What the opening difference of `tb` is made of and what to do about it,
// for a refusal: "the opening balances differ by ₹1,000.00 Dr (the items'
// opening stock ₹1,000.00, the ledgers' openings ₹0.00 Dr / ₹0.00 Cr): enter
// the capital that includes the opening stock". None when there is none.
std::optional<std::string> opening_difference_text(const TrialBalance& tb);

// The net balance of the ACTIVE ledgers whose own group is exactly "Bank
// Accounts" or "Cash-in-Hand" (case-sensitive; ledgers of their sub-groups do
// not count), as their rows of the trial balance add up: signed, so an
// overdrawn bank lowers it. POSTED is every ledger's posted sums as of the
// date (kept_ledger_sums of kept_span(none, as_of), every voucher), which the
// dashboard reads once for this and its receivables.
Result<Money> cash_and_bank_balance(const db::Connection& conn, const KeptLedgerSums& posted);

}  // namespace korva
