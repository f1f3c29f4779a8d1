// The balance sheet's texts, shared by its screen view and its sections:
// balances with their side, ledger labels, groups,
// notes and the reconciliation rows. The groups sort with one fixed collator
// so that the screen, the CSV and the PDF agree on every machine.
import type { BalanceSheet, BalanceSheetLine } from '../../api/records';

export type Side = 'DEBIT' | 'CREDIT';
type Formatter = (paise: number) => string;

export function formatSideBalance(amount: number, side: Side, format: Formatter): string {
  const debit = side === 'DEBIT' ? amount >= 0 : amount < 0;
  return `${format(Math.abs(amount))} ${debit ? 'Dr' : 'Cr'}`;
}

export function formatSideBalanceFlagged(amount: number, side: Side, format: Formatter): string {
  const text = formatSideBalance(amount, side, format);
  return amount < 0 ? `${text} (Abnormal)` : text;
}

const PROFIT_AND_LOSS = /profit\s*&\s*loss|loss for the year/i;
const STOCK_IN_HAND = 'Stock-in-Hand';
// Input tax credit is a debit balance among the tax ledgers by its nature,
// never a warning.
const DUTIES_AND_TAXES = 'Duties & Taxes';

// A ledger's own profit and loss balance, posted; the core's "Profit & Loss
// brought forward" (no ledger: the result of earlier years not yet closed)
// is no such balance.
const postedProfitAndLoss = (line: BalanceSheetLine) => line.ledger_id !== '' && PROFIT_AND_LOSS.test(line.ledger_name);

export function balanceSheetLedgerLabel(line: BalanceSheetLine): string {
  let label = line.ledger_name;
  if (line.group_name === STOCK_IN_HAND) label += ' (Ledger Balance)';
  if (postedProfitAndLoss(line)) label += ' (Posted / Historical Ledger Balance)';
  if (line.is_abnormal_balance && line.group_name !== DUTIES_AND_TAXES) label += ' (abnormal balance)';
  return label;
}

export interface BalanceSheetGroup {
  name: string;
  lines: BalanceSheetLine[];
  subtotal: number;
}

const groupCollator = new Intl.Collator('en-IN');

export function balanceSheetGroups(lines: readonly BalanceSheetLine[]): BalanceSheetGroup[] {
  const groups = new Map<string, BalanceSheetGroup>();
  for (const line of lines) {
    let group = groups.get(line.group_name);
    if (!group) {
      group = { name: line.group_name, lines: [], subtotal: 0 };
      groups.set(line.group_name, group);
    }
    group.lines.push(line);
    group.subtotal += line.balance_paise;
  }
  return [...groups.values()].sort((a, b) => groupCollator.compare(a.name, b.name));
}

export const STOCK_NOTE =
  'Ledger Stock-in-Hand is based on posted accounting entries. Inventory valuation is available separately in Stock Summary / Stock Valuation.';
export const PROFIT_AND_LOSS_NOTE =
  'Profit & Loss / Loss for the Year ledgers above are posted, historical balances — distinct from the Current Period Result (Computed) shown in the Reconciliation below.';
export const OUT_OF_BALANCE_NOTE =
  'The difference reflects underlying accounting/source balances. No automatic balancing entry has been created.';

export function balanceSheetNotes(lines: readonly BalanceSheetLine[]): string[] {
  const notes: string[] = [];
  if (lines.some((line) => line.group_name === STOCK_IN_HAND)) notes.push(STOCK_NOTE);
  if (lines.some(postedProfitAndLoss)) notes.push(PROFIT_AND_LOSS_NOTE);
  return notes;
}

export function reconciliationRows(sheet: BalanceSheet, format: Formatter): [label: string, value: string][] {
  const result = sheet.current_period_result_paise;
  return [
    ['Total Assets', formatSideBalanceFlagged(sheet.total_assets_paise, 'DEBIT', format)],
    ['Total Liabilities', formatSideBalanceFlagged(sheet.total_liabilities_paise, 'CREDIT', format)],
    ['Total Equity (including Current Period Result)', formatSideBalanceFlagged(sheet.total_equity_including_current_period_paise, 'CREDIT', format)],
    ['Current Period Result (Computed)', `${result < 0 ? 'Net Loss' : 'Net Profit'}: ${format(Math.abs(result))}`],
    ['Liabilities + Equity', formatSideBalanceFlagged(sheet.liabilities_plus_equity_paise, 'CREDIT', format)],
    [sheet.is_balanced ? 'Difference' : 'Difference — OUT OF BALANCE', format(Math.abs(sheet.balance_difference_paise))],
  ];
}
