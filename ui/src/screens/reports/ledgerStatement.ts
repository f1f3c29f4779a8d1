// The party ledger statement: a document addressed to the party, built from
// the ledger report and the chosen ledger. The HTML print and the PDF are
// both laid out from this one model (the PDF through the report model).
import type { FinancialYear, Ledger, LedgerStatement } from '../../api/records';
import type { ReportCompanyHeaderData, ReportModel, ReportOrientation } from '../../print/report/reportModel';
import { joinPresent } from '../../print/report/reportModel';
import { formatDate, formatDrCr, formatRupees, padTwoDigits } from '../../shell/format';
import { voucherTypeLabel } from './reportTabs';

export interface LedgerStatementLine {
  date: string;
  particulars: string;
  voucherNumber: string;
  debitPaise: number;
  creditPaise: number;
  runningBalancePaise: number;
}

export interface LedgerStatementModel {
  company: ReportCompanyHeaderData;
  party: {
    name: string;
    accountTypeLabel: string;
    address: string | null;
    gstin?: string | null;
    state?: string | null;
    phone?: string | null;
    email?: string | null;
    groupName: string | null;
  };
  fromDate: string;
  toDate: string;
  periodLabel: string;
  financialYearLabel: string | null;
  openingBalancePaise: number;
  closingBalancePaise: number;
  lines: LedgerStatementLine[];
  totalDebitPaise: number;
  totalCreditPaise: number;
  transactionCount: number;
  generatedAt: string;
}

export function partyAccountTypeLabel(partyType: string): string {
  if (partyType === 'CUSTOMER') return 'Customer';
  if (partyType === 'SUPPLIER') return 'Supplier';
  if (partyType === 'BOTH') return 'Customer / Supplier';
  return 'Ledger';
}

// "2025-26" for the financial year a period lies in; a period in no listed
// year takes the April year of its from date.
export function financialYearLabel(from: string, to: string, years: readonly Pick<FinancialYear, 'start_date' | 'end_date'>[]): string | null {
  if (!from) return null;
  const year = years.find((y) => y.start_date <= from && y.end_date >= to);
  const base = year ? year.start_date : from;
  const y = Number(base.slice(0, 4));
  const m = Number(base.slice(5, 7));
  const first = year || m >= 4 ? y : y - 1;
  return `${first}-${padTwoDigits((first + 1) % 100)}`;
}

// Local time, DD-MM-YYYY HH:MM on a 24-hour clock.
export function generatedAtText(now: Date): string {
  return `${padTwoDigits(now.getDate())}-${padTwoDigits(now.getMonth() + 1)}-${String(now.getFullYear()).padStart(4, '0')} ` +
    `${padTwoDigits(now.getHours())}:${padTwoDigits(now.getMinutes())}`;
}

export function buildLedgerStatementModel(
  company: ReportCompanyHeaderData,
  ledger: Pick<Ledger, 'name' | 'party_type' | 'address' | 'city' | 'pincode' | 'gstin' | 'state' | 'phone' | 'email' | 'is_system' | 'group_name'>,
  report: LedgerStatement,
  from: string,
  to: string,
  years: readonly Pick<FinancialYear, 'start_date' | 'end_date'>[],
  now: Date = new Date(),
): LedgerStatementModel {
  const lines = report.rows.map((r) => ({
    date: r.voucher_date,
    particulars: voucherTypeLabel(r.particulars),
    voucherNumber: r.voucher_number,
    debitPaise: r.debit_paise,
    creditPaise: r.credit_paise,
    runningBalancePaise: r.running_balance_paise,
  }));
  return {
    company,
    party: {
      name: ledger.name,
      accountTypeLabel: partyAccountTypeLabel(ledger.party_type),
      address: joinPresent([ledger.address, ledger.city, ledger.pincode]),
      gstin: ledger.gstin,
      state: ledger.state,
      phone: ledger.phone,
      email: ledger.email,
      groupName: ledger.is_system ? null : ledger.group_name,
    },
    fromDate: from,
    toDate: to,
    periodLabel: `${formatDate(from)} to ${formatDate(to)}`,
    financialYearLabel: financialYearLabel(from, to, years),
    openingBalancePaise: report.opening_balance_paise,
    closingBalancePaise: report.closing_balance_paise,
    lines,
    totalDebitPaise: lines.reduce((t, l) => t + l.debitPaise, 0),
    totalCreditPaise: lines.reduce((t, l) => t + l.creditPaise, 0),
    transactionCount: lines.length,
    generatedAt: generatedAtText(now),
  };
}

// The present "Label: value" items of the party block's two item lines.
export function partyItemLines(party: LedgerStatementModel['party']): [string[], string[]] {
  const present = (pairs: [string, string | null | undefined][]) =>
    pairs.filter(([, v]) => v != null && v !== '').map(([label, v]) => `${label}${v}`);
  return [
    present([['GSTIN: ', party.gstin], ['State: ', party.state], ['Group: ', party.groupName]]),
    present([['Phone: ', party.phone], ['Email: ', party.email]]),
  ];
}

export const NO_TRANSACTIONS_TEXT = 'No transactions during this period.';
export const STATEMENT_NOTICE = 'This is a computer-generated account statement.';

const dash = (paise: number) => (paise === 0 ? '-' : formatRupees(paise));

// The statement as a report for the PDF: the party under the title, the
// period and balances, the entries, the totals and the sign-off.
export function ledgerStatementReport(model: LedgerStatementModel, orientation: ReportOrientation = 'portrait'): ReportModel {
  const { party } = model;
  const entries = model.lines.map((l) => [formatDate(l.date), l.particulars, l.voucherNumber, dash(l.debitPaise), dash(l.creditPaise), formatDrCr(l.runningBalancePaise)]);
  return {
    company: model.company,
    title: 'Party Ledger Statement',
    context: model.periodLabel,
    subjectLines: [`${party.name} · ${party.accountTypeLabel}`, ...(party.address ? [party.address] : []), ...partyItemLines(party).filter((items) => items.length > 0).map((items) => items.join('   '))],
    orientation,
    sections: [
      {
        rows: [
          ['Statement Period', model.periodLabel, 'Opening Balance', formatDrCr(model.openingBalancePaise)],
          ['Financial Year', model.financialYearLabel ?? '-', 'Generated On', model.generatedAt],
        ],
      },
      {
        columns: ['Date', 'Particulars', 'Voucher No.', 'Debit', 'Credit', 'Balance'],
        numericColumns: [3, 4, 5],
        rows: entries.length > 0 ? entries : [['', NO_TRANSACTIONS_TEXT, '', '', '', '']],
      },
      {
        rows: [
          ['Opening Balance', formatDrCr(model.openingBalancePaise)],
          ['Total Debit', formatRupees(model.totalDebitPaise)],
          ['Total Credit', formatRupees(model.totalCreditPaise)],
          ['Closing Balance', formatDrCr(model.closingBalancePaise)],
        ],
        numericColumns: [1],
        boldLastRow: true,
      },
      { rows: [[`Transactions: ${model.transactionCount}`]] },
    ],
    notice: STATEMENT_NOTICE,
    signOff: true,
  };
}
