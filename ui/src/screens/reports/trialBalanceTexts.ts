// The opening position of a trial balance, told the same way on its screen,
// its print and PDF, its CSV and in the year-end summary: when the opening
// balances do not balance (items' opening stock entered with no capital, or
// a capital that leaves the stock out), the trial balance is out by exactly
// that from the books' first day, and the difference stands on a line of its
// own under the rows, with what makes it and what to do.
import type { TrialBalance } from '../../api/records';
import type { ReportSection } from '../../print/report/reportModel';
import { formatRupees } from '../../shell/format';

export interface OpeningPosition {
  opening_stock_paise: number;
  opening_debit_paise: number;
  opening_credit_paise: number;
  opening_difference_paise: number;
}

export const OPENING_DIFFERENCE_LABEL = 'Difference in opening balances';

// The difference on its side, [debit, credit] (one of them 0); null when the
// opening balances balance.
export function openingDifferenceSides(p: OpeningPosition): [number, number] | null {
  const d = p.opening_difference_paise;
  if (!d) return null;
  return d > 0 ? [d, 0] : [0, -d];
}

// What makes the difference and what to do about it; null when there is none.
export function openingDifferenceNote(p: OpeningPosition, format: (paise: number) => string = formatRupees): string | null {
  const d = p.opening_difference_paise;
  if (!d) return null;
  const todo = d > 0
    ? 'Enter the capital that includes the opening stock.'
    : "Enter the items' opening stock, or the debit openings the capital stands for.";
  return `The opening balances differ by ${format(Math.abs(d))} ${d > 0 ? 'Dr' : 'Cr'}: ` +
    `the items' opening stock ${format(p.opening_stock_paise)}, ` +
    `the ledgers' openings ${format(p.opening_debit_paise)} Dr / ${format(p.opening_credit_paise)} Cr. ${todo}`;
}

// The rows a table of the trial balance ends with (its CSV, the CA hub's
// ledger summary): the difference on its side, then the note; none when the
// opening balances balance.
export function openingDifferenceRows<T>(p: OpeningPosition, amount: (paise: number) => T): (string | T)[][] {
  const opening = openingDifferenceSides(p);
  const note = openingDifferenceNote(p);
  if (!opening || !note) return [];
  return [[OPENING_DIFFERENCE_LABEL, '', amount(opening[0]), amount(opening[1])], [note]];
}

// The printed trial balance (the report's print and PDF, the CA hub's PDF):
// the rows and their total, then the opening difference and its note when
// there is one.
export function trialBalanceSections(tb: TrialBalance): ReportSection[] {
  const dash = (paise: number) => (paise === 0 ? '-' : formatRupees(paise));
  const sections: ReportSection[] = [
    {
      columns: ['Ledger', 'Group', 'Debit', 'Credit'],
      numericColumns: [2, 3],
      boldLastRow: true,
      rows: [
        ...tb.rows.map((r) => [r.ledger_name, r.group_name, dash(r.debit_paise), dash(r.credit_paise)]),
        ['Total', '', formatRupees(tb.total_debit_paise), formatRupees(tb.total_credit_paise)],
      ],
    },
  ];
  const [difference, note] = openingDifferenceRows(tb, dash);
  if (difference && note) {
    sections.push({ columns: ['', '', 'Debit', 'Credit'], numericColumns: [2, 3], rows: [difference] });
    sections.push({ rows: [note] });
  }
  return sections;
}
