#include "reports/ledger_balances.h"

#include <string_view>

#include "engine/kept_balances.h"

namespace korva {

namespace {

// The ledgers in the order of the report; their sums come from
// kept_ledger_sums: the kept totals less the kept rows after the as-of date,
// down to the days after it in its month.
constexpr std::string_view kActiveLedgers =
    "SELECT l.id AS ledger_id, l.name AS ledger_name, g.name AS group_name, g.nature AS nature,"
    " l.opening_balance_paise AS opening_balance_paise, l.opening_balance_type AS opening_balance_type"
    " FROM ledgers l JOIN account_groups g ON g.id = l.group_id"
    " WHERE l.status = 'ACTIVE' ORDER BY l.name COLLATE NOCASE";

// The same of the ledgers whose own group is exactly one of the two (case
// and all: the column compares as bytes; ledgers of their sub-groups do not
// count).
constexpr std::string_view kCashAndBankLedgers =
    "SELECT l.id AS ledger_id, l.name AS ledger_name, g.name AS group_name, g.nature AS nature,"
    " l.opening_balance_paise AS opening_balance_paise, l.opening_balance_type AS opening_balance_type"
    " FROM ledgers l JOIN account_groups g ON g.id = l.group_id"
    " WHERE l.status = 'ACTIVE' AND g.name IN ('Bank Accounts', 'Cash-in-Hand')";

constexpr std::string_view kBalancesTooLarge = "Ledger balances are too large to report";

struct ActiveLedger {
  std::string ledger_id;
  std::string ledger_name;
  std::string group_name;
  StoredEnum<GroupNature> nature;
  Money opening_balance_paise;
  StoredEnum<BalanceSide> opening_balance_type;
};
KORVA_RECORD(ActiveLedger, FIELD(ledger_id), FIELD(ledger_name), FIELD(group_name), FIELD(nature),
             FIELD(opening_balance_paise), FIELD(opening_balance_type))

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
  const auto ledgers = TRY(conn.query_all<ActiveLedger>(kActiveLedgers));
  std::vector<LedgerBalance> out;
  out.reserve(ledgers.size());
  for (const ActiveLedger& l : ledgers) {
    MoneySum net;
    add_net(net, l, sums);
    out.push_back(LedgerBalance{l.ledger_id, l.ledger_name, l.group_name, l.nature, TRY(net.total(kBalancesTooLarge))});
  }
  return out;
}

Result<TrialBalance> trial_balance_rows(const db::Connection& conn, const std::optional<std::string>& as_of_date) {
  const auto balances = TRY(ledger_balances(conn, as_of_date));
  TrialBalance tb;
  MoneySum debit, credit;
  for (const LedgerBalance& b : balances) {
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
  return tb;
}

Result<Money> cash_and_bank_balance(const db::Connection& conn, const KeptLedgerSums& posted) {
  MoneySum total;
  for (const ActiveLedger& l : TRY(conn.query_all<ActiveLedger>(kCashAndBankLedgers))) add_net(total, l, posted);
  return total.total("Cash and bank balance is too large to report");
}

}  // namespace korva
