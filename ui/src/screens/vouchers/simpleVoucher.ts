// The receipt, payment, contra and journal form without its screen: the
// per-type labels, the screen's own checks in their order, the input sent to
// the core, and the form made from a stored voucher for an edit.
import type { NewSimpleVoucherInput, Voucher } from '../../api/records';
import { amountFieldError, formatDate, formatPaisePlain, formatRupees, isValidAmount, paise, parseAmountPaise } from '../../shell/format';
import type { FieldErrors } from '../../shell/forms';

export type SimpleVoucherType = 'RECEIPT' | 'PAYMENT' | 'CONTRA' | 'JOURNAL';

export interface SimpleVoucherSettings {
  title: string;
  drLabel: string;
  crLabel: string;
  restrictBoth: boolean;
  fkey: string;
}

export const simpleVoucherTypes: Readonly<Record<SimpleVoucherType, SimpleVoucherSettings>> = {
  RECEIPT: { title: 'Receipt', drLabel: 'Receive Into (Cash/Bank)', crLabel: 'Received From', restrictBoth: false, fkey: 'F6' },
  PAYMENT: { title: 'Payment', drLabel: 'Pay To Ledger', crLabel: 'Pay From (Cash/Bank)', restrictBoth: false, fkey: 'F5' },
  CONTRA: { title: 'Contra', drLabel: 'Transfer To (Cash/Bank)', crLabel: 'Transfer From (Cash/Bank)', restrictBoth: true, fkey: 'F4' },
  JOURNAL: { title: 'Journal', drLabel: '', crLabel: '', restrictBoth: false, fkey: 'F7' },
};

export const cashBankGroupNames: readonly string[] = ['Cash-in-Hand', 'Bank Accounts'];
export const cashGroupName = 'Cash-in-Hand';

// Which side holds the party whose bills the panel offers: the receipt's
// payer, the payment's payee; contras and journals have none.
export function partySide(type: SimpleVoucherType): 'DR' | 'CR' | null {
  return type === 'RECEIPT' ? 'CR' : type === 'PAYMENT' ? 'DR' : null;
}

// Which sides offer only cash and bank ledgers.
export function cashBankOnly(type: SimpleVoucherType, side: 'DR' | 'CR'): boolean {
  if (type === 'CONTRA') return true;
  return (type === 'RECEIPT' && side === 'DR') || (type === 'PAYMENT' && side === 'CR');
}

export interface JournalLine {
  ledgerId: string;
  side: 'DR' | 'CR';
  amount: string;
  costCentreId: string;
}

export const blankJournalLines = (): JournalLine[] => [
  { ledgerId: '', side: 'DR', amount: '0', costCentreId: '' },
  { ledgerId: '', side: 'CR', amount: '0', costCentreId: '' },
];

export interface SimpleForm {
  date: string;
  reference: string;
  narration: string;
  debitLedgerId: string;
  creditLedgerId: string;
  amount: string;
  lines: JournalLine[];
  // Allocation text per bill id.
  allocations: Record<string, string>;
}

export function emptySimpleForm(date: string): SimpleForm {
  return { date, reference: '', narration: '', debitLedgerId: '', creditLedgerId: '', amount: '0', lines: blankJournalLines(), allocations: {} };
}

// Whether leaving would lose something the user typed.
export function isEntered(form: SimpleForm, type: SimpleVoucherType): boolean {
  if (form.reference.trim() !== '' || form.narration.trim() !== '') return true;
  if (Object.values(form.allocations).some((t) => t.trim() !== '')) return true;
  if (type === 'JOURNAL') return form.lines.some((l) => l.ledgerId !== '' || l.amount !== '0');
  return form.debitLedgerId !== '' || form.creditLedgerId !== '' || form.amount !== '0';
}

const amountOf = (text: string) => (isValidAmount(text) ? parseAmountPaise(text) : null);

export function journalTotals(lines: readonly JournalLine[]): { debit: number; credit: number } {
  let debit = 0;
  let credit = 0;
  for (const l of lines) {
    const a = amountOf(l.amount);
    if (a === null) continue;
    if (l.side === 'DR') debit += a;
    else credit += a;
  }
  return { debit, credit };
}

// The order a voucher asks for its two ledgers: a receipt or payment the cash
// or bank ledger first, then the party; a contra where the money leaves
// ("Transfer From", the credit) before where it goes, the order people say it in.
export function ledgerOrder(type: SimpleVoucherType): readonly ['DR', 'CR'] | readonly ['CR', 'DR'] {
  return type === 'PAYMENT' || type === 'CONTRA' ? ['CR', 'DR'] : ['DR', 'CR'];
}

// The fields that carry their own errors: a receipt's, payment's or contra's
// ledgers and amount, a journal line's ledger and amount by its position.
export type SimpleField = 'debit' | 'credit' | 'amount' | `${'ledger' | 'amount'}-${number}`;

export const journalKey = (field: 'ledger' | 'amount', line: number): SimpleField => `${field}-${line}`;

// A refusal: the errors beside the fields, all found at once, and the error
// of the voucher as a whole (null when the fields say it all).
export type SimpleBuild =
  | { ok: true; input: NewSimpleVoucherInput }
  | { ok: false; error: string | null; fields: FieldErrors<SimpleField> };

const refuse = (error: string | null, fields: FieldErrors<SimpleField> = {}): SimpleBuild => ({ ok: false, error, fields });

// Every problem of the ledgers and the amount, each beside its field.
export function simpleFieldErrors(form: SimpleForm): FieldErrors<SimpleField> {
  const fields: FieldErrors<SimpleField> = {};
  if (form.debitLedgerId === '') fields.debit = 'Select a ledger';
  if (form.creditLedgerId === '') fields.credit = 'Select a ledger';
  const amount = amountFieldError('Amount', form.amount);
  if (amount) fields.amount = amount;
  return fields;
}

// Every problem of a journal's lines, each beside its field.
export function journalFieldErrors(lines: readonly JournalLine[]): FieldErrors<SimpleField> {
  const fields: FieldErrors<SimpleField> = {};
  for (const [at, l] of lines.entries()) {
    if (l.ledgerId === '') fields[journalKey('ledger', at)] = 'Select a ledger';
    const amount = amountFieldError('Amount', l.amount);
    if (amount) fields[journalKey('amount', at)] = amount;
  }
  return fields;
}

// The screen's checks, then the input. `billIds` are the
// bills shown in the allocation panel; only their texts are read.
export function buildSimpleVoucher(form: SimpleForm, type: SimpleVoucherType, financialYearId: string, billIds: readonly string[]): SimpleBuild {
  let entries: NewSimpleVoucherInput['entries'];
  const allocations: NewSimpleVoucherInput['allocations'] = [];
  if (type === 'JOURNAL') {
    // The balance is judged once every amount reads; a missing ledger does
    // not hide it.
    const fields = journalFieldErrors(form.lines);
    const { debit, credit } = journalTotals(form.lines);
    const amountsRead = form.lines.every((l) => amountOf(l.amount) !== null);
    const unbalanced = amountsRead && debit !== credit ? `Journal is not balanced: Dr ${formatRupees(debit)} vs Cr ${formatRupees(credit)}` : null;
    if (Object.keys(fields).length > 0 || unbalanced) return refuse(unbalanced ?? null, fields);
    entries = form.lines.map((l) => {
      const a = parseAmountPaise(l.amount);
      return {
        ledger_id: l.ledgerId,
        debit_paise: l.side === 'DR' ? a : paise(0),
        credit_paise: l.side === 'CR' ? a : paise(0),
        cost_centre_id: l.costCentreId === '' ? null : l.costCentreId,
      };
    });
  } else {
    const fields = simpleFieldErrors(form);
    const amount = amountOf(form.amount);
    if (Object.keys(fields).length > 0 || amount === null) return { ok: false, error: null, fields };
    entries = [
      { ledger_id: form.debitLedgerId, debit_paise: amount, credit_paise: paise(0) },
      { ledger_id: form.creditLedgerId, debit_paise: paise(0), credit_paise: amount },
    ];
    if (partySide(type) !== null) {
      let allocated = 0;
      for (const billId of billIds) {
        const a = amountOf(form.allocations[billId] ?? '');
        if (a === null || a <= 0) continue;
        allocations.push({ against_bill_id: billId, amount_paise: a });
        allocated += a;
      }
      if (allocations.length > 0) {
        const remainder = amount - allocated;
        if (remainder < 0) return refuse('Bill allocations exceed the total amount');
        if (remainder > 0) allocations.push({ against_bill_id: null, amount_paise: paise(remainder), unmatched_reference_type: 'ON_ACCOUNT' });
      }
    }
  }
  return {
    ok: true,
    input: {
      voucher_type: type,
      financial_year_id: financialYearId,
      voucher_date: form.date,
      reference_number: form.reference === '' ? null : form.reference,
      reference_date: null,
      narration: form.narration === '' ? null : form.narration,
      status: 'POSTED',
      entries,
      allocations,
    },
  };
}

// The form of a stored voucher, for an edit. The date stays the caller's
// until the voucher's own is set here.
export function formFromVoucher(voucher: Pick<Voucher, 'voucher_date' | 'reference_number' | 'narration' | 'entries'>, type: SimpleVoucherType): SimpleForm {
  const form = emptySimpleForm(voucher.voucher_date);
  form.reference = voucher.reference_number ?? '';
  form.narration = voucher.narration ?? '';
  if (type === 'JOURNAL') {
    if (voucher.entries.length > 0) {
      form.lines = voucher.entries.map((e) => ({
        ledgerId: e.ledger_id,
        side: e.debit_paise > 0 ? 'DR' : 'CR',
        amount: formatPaisePlain(e.debit_paise > 0 ? e.debit_paise : e.credit_paise),
        costCentreId: e.cost_centre_id ?? '',
      }));
    }
    return form;
  }
  const dr = voucher.entries.find((e) => e.debit_paise > 0);
  const cr = voucher.entries.find((e) => e.credit_paise > 0);
  form.debitLedgerId = dr?.ledger_id ?? '';
  form.creditLedgerId = cr?.ledger_id ?? '';
  form.amount = formatPaisePlain(dr ? dr.debit_paise : cr ? cr.credit_paise : 0);
  return form;
}

// ---- cash that would go below zero ----

// What the voucher takes out of each cash ledger it credits more than it
// debits (the paise, positive), in entry order.
export function cashOutflows(entries: NewSimpleVoucherInput['entries'], isCash: (ledgerId: string) => boolean): [string, number][] {
  const net = new Map<string, number>();
  for (const e of entries) {
    if (isCash(e.ledger_id)) net.set(e.ledger_id, (net.get(e.ledger_id) ?? 0) + e.credit_paise - e.debit_paise);
  }
  return [...net].filter(([, out]) => out > 0);
}

// The warning shown before a voucher leaves cash below zero: a drawer cannot
// hold less than nothing, so the entry is most likely the wrong way round or
// on the wrong ledger. `balances` are the ledgers' balances on the voucher's
// date before it (debit positive); null when no ledger goes below zero.
export function cashBelowZeroWarning(
  outflows: readonly [string, number][],
  balances: ReadonlyMap<string, number>,
  nameOf: (ledgerId: string) => string,
  date: string,
): string | null {
  const short = outflows
    .map(([id, out]) => ({ id, after: (balances.get(id) ?? 0) - out }))
    .filter(({ id, after }) => balances.has(id) && after < 0);
  if (short.length === 0) return null;
  const lines = short.map(({ id, after }) => `${nameOf(id)} would stand at ${formatRupees(after)} on ${formatDate(date)}.`);
  return `${lines.join(' ')} Cash in hand cannot go below zero: check the ledgers and the amount. Post anyway?`;
}
