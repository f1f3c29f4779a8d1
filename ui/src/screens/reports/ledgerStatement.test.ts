import { describe, expect, it } from 'vitest';
import type { Ledger, LedgerStatement } from '../../api/records';
import { buildLedgerStatementModel, financialYearLabel, generatedAtText, ledgerStatementReport, partyAccountTypeLabel, partyItemLines } from './ledgerStatement';

const years = [
  { start_date: '2024-04-01', end_date: '2025-03-31' },
  { start_date: '2025-04-01', end_date: '2026-03-31' },
];

describe('financialYearLabel', () => {
  it.each<[string, string, typeof years, string | null]>([
    ['2025-04-01', '2026-03-31', years, '2025-26'],
    ['2025-06-01', '2025-06-30', years, '2025-26'],
    ['2026-02-01', '2026-05-31', years, '2025-26'],
    ['2026-04-01', '2026-04-30', years, '2026-27'],
    ['2099-04-01', '2100-03-31', [{ start_date: '2099-04-01', end_date: '2100-03-31' }], '2099-00'],
    ['2099-05-01', '2099-05-31', [], '2099-00'],
    // A period across two years lies in neither: the April year of its start.
    ['2025-01-01', '2025-06-30', years, '2024-25'],
    ['', '2026-03-31', years, null],
  ])('from %s to %s: %j', (from, to, list, label) => {
    expect(financialYearLabel(from, to, list)).toBe(label);
  });
});

const company = { name: 'Shree Traders', address: 'Pune, Maharashtra', gstin: '27AAACS1234A1Z5', logo: null };
const ledger = (over: Partial<Ledger> = {}) =>
  ({
    name: 'M/s Acme Traders', party_type: 'CUSTOMER', address: ' 12 MG Road ', city: 'Pune', pincode: null, gstin: '27AAACA1234A1Z5',
    state: 'Maharashtra', phone: null, email: 'acme@example.in', is_system: false, group_name: 'Sundry Debtors', ...over,
  }) as unknown as Ledger;

function report(lines: number, opening = 0): LedgerStatement {
  let balance = opening;
  const rows = Array.from({ length: lines }, (_, i) => {
    const debit = i % 2 === 0 ? 100_000 : 0;
    const credit = i % 2 === 0 ? 0 : 250_000;
    balance += debit - credit;
    return { voucher_id: `v${i}`, voucher_date: '2025-06-10', voucher_number: `V/${i + 1}`, particulars: i % 2 === 0 ? 'SALES' : 'RECEIPT', debit_paise: debit, credit_paise: credit, running_balance_paise: balance };
  });
  return { opening_balance_paise: opening, rows, closing_balance_paise: balance } as unknown as LedgerStatement;
}

const at = new Date(2026, 2, 31, 9, 5);

describe('the statement model', () => {
  it('reads the party, the period, the totals and the local time', () => {
    const m = buildLedgerStatementModel(company, ledger(), report(2), '2025-04-01', '2026-03-31', years, at);
    expect(m.party).toMatchObject({ name: 'M/s Acme Traders', accountTypeLabel: 'Customer', address: '12 MG Road, Pune', groupName: 'Sundry Debtors' });
    expect(m.periodLabel).toBe('01-04-2025 to 31-03-2026');
    expect(m.financialYearLabel).toBe('2025-26');
    expect(m.lines.map((l) => l.particulars)).toEqual(['Sales', 'Receipt']);
    expect([m.totalDebitPaise, m.totalCreditPaise, m.transactionCount, m.closingBalancePaise]).toEqual([100_000, 250_000, 2, -150_000]);
    expect(m.generatedAt).toBe('31-03-2026 09:05');
    expect(generatedAtText(new Date(2026, 11, 1, 23, 59))).toBe('01-12-2026 23:59');
  });

  it.each([
    ['CUSTOMER', 'Customer'], ['SUPPLIER', 'Supplier'], ['BOTH', 'Customer / Supplier'], ['NONE', 'Ledger'], ['', 'Ledger'],
  ])('labels a %j party %j', (type, label) => {
    expect(partyAccountTypeLabel(type)).toBe(label);
  });

  it('leaves out what is absent: a system ledger\'s group, an empty address', () => {
    const m = buildLedgerStatementModel(company, ledger({ is_system: true, address: null, city: 'Pune', gstin: null, email: null }), report(0), '2025-04-01', '2026-03-31', years, at);
    expect(m.party.address).toBe('Pune');
    expect(partyItemLines(m.party)).toEqual([['State: Maharashtra'], []]);
    const bare = buildLedgerStatementModel(company, ledger({ address: ' ', city: null, pincode: null }), report(0), '2025-04-01', '2026-03-31', years, at);
    expect(bare.party.address).toBeNull();
  });
});

// The PDF is drawn by the core from this report (its layout is tested there).
describe('the statement as a report for the PDF', () => {
  it('puts the party under the title, "₹" balances with their side, the count and the sign-off', () => {
    const r = ledgerStatementReport(buildLedgerStatementModel(company, ledger(), report(2), '2025-04-01', '2026-03-31', years, at));
    expect([r.title, r.context, r.orientation]).toEqual(['Party Ledger Statement', '01-04-2025 to 31-03-2026', 'portrait']);
    expect(r.subjectLines).toEqual(['M/s Acme Traders · Customer', '12 MG Road, Pune', 'GSTIN: 27AAACA1234A1Z5   State: Maharashtra   Group: Sundry Debtors', 'Email: acme@example.in']);
    const [period, entries, totals, count] = r.sections;
    expect(period.rows[0]).toEqual(['Statement Period', '01-04-2025 to 31-03-2026', 'Opening Balance', '₹0.00 Dr']);
    expect(entries.rows[1]).toEqual(['10-06-2025', 'Receipt', 'V/2', '-', '₹2,500.00', '₹1,500.00 Cr']);
    expect(totals.rows.at(-1)).toEqual(['Closing Balance', '₹1,500.00 Cr']);
    expect(totals.boldLastRow).toBe(true);
    expect(count.rows).toEqual([['Transactions: 2']]);
    expect([r.notice, r.signOff]).toEqual(['This is a computer-generated account statement.', true]);
  });

  it('says when there are no entries, in landscape too', () => {
    const r = ledgerStatementReport(buildLedgerStatementModel(company, ledger(), report(0, 5000), '2025-04-01', '2026-03-31', years, at), 'landscape');
    expect(r.orientation).toBe('landscape');
    expect(r.sections[1].rows).toEqual([['', 'No transactions during this period.', '', '', '', '']]);
    expect(r.sections[3].rows).toEqual([['Transactions: 0']]);
  });
});
