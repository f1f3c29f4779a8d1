#include "reports/ledger_balances.h"

#include <string_view>

#include "core/money_text.h"
#include "db/seeds.h"
#include "engine/kept_balances.h"

namespace korva {

namespace {

// The ledgers in the order of the report; their sums come from
// kept_ledger_sums: the kept totals less the kept rows after the as-of date,
// down to the days after it in its month.
// ?1: the name of the system ledger "Opening Stock".
#define KORVA_ACTIVE_LEDGER_COLUMNS                                                                          \
  "SELECT l.id AS ledger_id, l.name AS ledger_name, g.name AS group_name, g.nature AS nature,"               \
  " l.opening_balance_paise AS opening_balance_paise, l.opening_balance_type AS opening_balance_type,"       \
  " l.is_system = 1 AND l.name = ?1 COLLATE NOCASE AS is_opening_stock"                                      \
  " FROM ledgers l JOIN account_groups g ON g.id = l.group_id"
constexpr std::string_view kActiveLedgers =
    KORVA_ACTIVE_LEDGER_COLUMNS " WHERE l.status = 'ACTIVE' ORDER BY l.name COLLATE NOCASE";

// The same of the ledgers whose own group is exactly one of the two (case
// and all: the column compares as bytes; ledgers of their sub-groups do not
// count).
constexpr std::string_view kCashAndBankLedgers =
    KORVA_ACTIVE_LEDGER_COLUMNS " WHERE l.status = 'ACTIVE' AND g.name IN ('Bank Accounts', 'Cash-in-Hand')";
#undef KORVA_ACTIVE_LEDGER_COLUMNS

constexpr std::string_view kBalancesTooLarge = "Ledger balances are too large to report";

struct ActiveLedger {
  std::string ledger_id;
  std::string ledger_name;
  std::string group_name;
  StoredEnum<GroupNature> nature;
  Money opening_balance_paise;
  StoredEnum<BalanceSide> opening_balance_type;
  bool is_opening_stock = false;
};
KORVA_RECORD(ActiveLedger, FIELD(ledger_id), FIELD(ledger_name), FIELD(group_name), FIELD(nature),
             FIELD(opening_balance_paise), FIELD(opening_balance_type), FIELD(is_opening_stock))

// The signed opening: exactly "DEBIT" is a debit, every other text a credit.
// Stored amounts are never negative (the writes refuse them), so the
// negation cannot overflow.
Money signed_opening(const ActiveLedger& l) {
  if (l.opening_balance_type == BalanceSide::Debit) return l.opening_balance_paise;
  return Money(-l.opening_balance_paise.paise());
}

// The ledger's opening and its posted sums of POSTED, debit less credit.
void add_net(MoneySum& net, const ActiveLedger& l, const KeptLedgerSums& posted) {
  // Exactly "DEBIT": every other text is a credit opening.
  if (l.opening_balance_type == BalanceSide::Debit)
    net += l.opening_balance_paise;
  else
    net -= l.opening_balance_paise;
  if (const auto s = posted.find(l.ledger_id); s != posted.end()) {
    net += s->second.debit_paise;
    net -= s->second.credit_paise;
  }
}

}  // namespace

Result<std::vector<LedgerBalance>> ledger_balances(const db::Connection& conn,
                                                   const std::optional<std::string>& as_of_date) {
  const KeptLedgerSums sums =
      TRY(kept_ledger_sums(conn, kept_span(std::nullopt, as_of_date), KeptVouchers::kEvery, kBalancesTooLarge));
  const auto ledgers = TRY(conn.query_all<ActiveLedger>(kActiveLedgers, {db::kOpeningStockLedger}));
  std::vector<LedgerBalance> out;
  out.reserve(ledgers.size());
  for (const ActiveLedger& l : ledgers) {
    MoneySum net;
    add_net(net, l, sums);
    out.push_back(LedgerBalance{l.ledger_id, l.ledger_name, l.group_name, l.nature, TRY(net.total(kBalancesTooLarge)),
                                signed_opening(l), l.is_opening_stock});
  }
  return out;
}

Result<TrialBalance> trial_balance_rows(const db::Connection& conn, const std::optional<std::string>& as_of_date) {
  const auto balances = TRY(ledger_balances(conn, as_of_date));
  TrialBalance tb;
  MoneySum debit, credit, stock, opening_debit, opening_credit, opening_difference;
  for (const LedgerBalance& b : balances) {
    opening_difference += b.opening_paise;
    if (b.is_opening_stock)
      stock += b.opening_paise;
    else if (b.opening_paise > Money(0))
      opening_debit += b.opening_paise;
    else
      opening_credit -= b.opening_paise;
    if (b.net_paise == Money(0)) continue;
    if (b.net_paise > Money(0)) {
      tb.rows.push_back({b.ledger_id, b.ledger_name, b.group_name, b.net_paise, Money(0)});
      debit += b.net_paise;
    } else {
      const Money owed = TRY(checked_negate(b.net_paise, kBalancesTooLarge));
      tb.rows.push_back({b.ledger_id, b.ledger_name, b.group_name, Money(0), owed});
      credit += owed;
    }
  }
  tb.total_debit_paise = TRY(debit.total(kBalancesTooLarge));
  tb.total_credit_paise = TRY(credit.total(kBalancesTooLarge));
  tb.is_balanced = tb.total_debit_paise == tb.total_credit_paise;
  tb.opening_stock_paise = TRY(stock.total(kBalancesTooLarge));
  tb.opening_debit_paise = TRY(opening_debit.total(kBalancesTooLarge));
  tb.opening_credit_paise = TRY(opening_credit.total(kBalancesTooLarge));
  tb.opening_difference_paise = TRY(opening_difference.total(kBalancesTooLarge));
  return tb;
}

std::optional<std::string> opening_difference_text(const TrialBalance& tb) {
  const Money d = tb.opening_difference_paise;
  if (d == Money(0)) return std::nullopt;
  const bool debit = d > Money(0);
  // The magnitude is written apart from the sign, so the smallest value
  // cannot overflow (money_text.h).
  std::string amount = format_rupees(d);
  if (!debit) amount.erase(0, 1);
  return "the opening balances differ by " + amount + (debit ? " Dr" : " Cr") + " (the items' opening stock " +
         format_rupees(tb.opening_stock_paise) + ", the ledgers' openings " + format_rupees(tb.opening_debit_paise) +
         " Dr / " + format_rupees(tb.opening_credit_paise) + " Cr): " +
         (debit ? "enter the capital that includes the opening stock"
                : "enter the items' opening stock, or the debit openings the capital stands for");
}

Result<Money> cash_and_bank_balance(const db::Connection& conn, const KeptLedgerSums& posted) {
  MoneySum total;
  for (const ActiveLedger& l : TRY(conn.query_all<ActiveLedger>(kCashAndBankLedgers, {db::kOpeningStockLedger})))
    add_net(total, l, posted);
  return total.total("Cash and bank balance is too large to report");
}

}  // namespace korva
