// The entry form of receipts, payments, contras and journals: the date and
// reference, the two ledgers and the amount (with the party's open bills on a
// receipt or payment) or the journal's lines with their totals, the
// narration and the action bar, with the voucher keyboard and the quick
// creation of a bank ledger. The state is the screen's (useSimpleVoucherFormState);
// the checks and the save are the screen's too.
import { forwardRef, useEffect, useImperativeHandle, useRef, useState, type FormEvent } from 'react';
import type { CostCentre, FinancialYear, Ledger } from '../../api/records';
import { BankQuickCreateDialog } from '../accounting/BankQuickCreateDialog';
import { formatDate, formatRupees } from '../../shell/format';
import { CheckedControl, DateInput, ErrorLine, Field, type FieldErrorState } from '../../shell/forms';
import { useAutoFocus, useSwallowOwnKey, useWindowKeys } from './kit/hooks';
import { classifyVoucherKey, escapeFromOverlay, focusField, focusIsFree, handleFormKeyDown, selectOnFocus } from './kit/keys';
import { ledgerOption, MasterPicker } from './kit/MasterPicker';
import type { MasterRecords } from './kit/masterRecords';
import type { SearchableSelectHandle } from './kit/SearchableSelect';
import type { PanelBill } from './useOpenBills';
import type { SimpleVoucherFormState } from './useSimpleVoucherFormState';
import {
  cashBankOnly,
  journalKey,
  journalTotals,
  ledgerOrder,
  partySide,
  simpleVoucherTypes,
  type SimpleField,
  type SimpleVoucherType,
} from './simpleVoucher';

export interface SimpleVoucherEntryFormHandle {
  // The first ledger of a fresh voucher.
  focusFirst: () => void;
}

export interface SimpleVoucherEntryFormProps {
  voucherType: SimpleVoucherType;
  companyId: string;
  year: FinancialYear;
  state: SimpleVoucherFormState;
  // The ledgers, and the cash and bank ledgers for the sides that take only those.
  ledgers: MasterRecords<Ledger>;
  cashBank: MasterRecords<Ledger>;
  centres: readonly CostCentre[];
  // The ledgers have been read once: a new voucher then starts at its first ledger.
  ledgersLoaded: boolean;
  // Offers a bank ledger added here.
  onBankCreated: (ledger: Ledger) => void;
  openBills: { bills: readonly PanelBill[]; note: string | null };
  editingNumber: string | null;
  error: string | null;
  // The errors beside the ledgers and the amounts, and the form they focus in.
  fieldErrors: Pick<FieldErrorState<SimpleField>, 'errors' | 'clear' | 'formRef'>;
  saving: boolean;
  onPost: () => void;
  // Cancel leaves an edit at once; Escape asks first when something would be lost.
  onLeave: (how: 'cancel' | 'escape') => void;
  // Another dialog of the screen is open: the form's keys leave it alone.
  keysPaused: boolean;
}

export const SimpleVoucherEntryForm = forwardRef<SimpleVoucherEntryFormHandle, SimpleVoucherEntryFormProps>(function SimpleVoucherEntryForm(props, ref) {
  const { voucherType, companyId, year, state, ledgers, centres, openBills, editingNumber, saving, onPost, onLeave, fieldErrors } = props;
  const settings = simpleVoucherTypes[voucherType];
  const { title } = settings;
  const { form, setField, setLine, activeLine } = state;
  const [bankSide, setBankSide] = useState<'DR' | 'CR' | null>(null);

  const entryRef = useRef<HTMLDivElement>(null);
  const dateBox = useRef<HTMLSpanElement>(null);
  const debitRef = useRef<SearchableSelectHandle>(null);
  const creditRef = useRef<SearchableSelectHandle>(null);
  const amountRef = useRef<HTMLInputElement>(null);
  const lineRefs = useRef<(SearchableSelectHandle | null)[]>([]);
  // The form error takes the focus as it shows, so a screen reader reads it.
  const errorRef = useAutoFocus<HTMLDivElement>(props.error);

  const firstLedger = ledgerOrder(voucherType)[0] === 'DR' ? debitRef : creditRef;
  const focusFirst = () =>
    setTimeout(() => (voucherType === 'JOURNAL' ? lineRefs.current[0]?.focus() : firstLedger.current?.focus()), 0);

  useImperativeHandle(ref, () => ({ focusFirst }));

  // A new voucher starts at its first ledger, unless the user has meanwhile
  // gone elsewhere (Quick Find opened, or another field of the form taken,
  // while the ledgers were loading: a slow team server, a sign-in first).
  // Asked again as the focus moves: Quick Find may open in between.
  useEffect(() => {
    if (editingNumber !== null || !props.ledgersLoaded) return;
    const timer = setTimeout(() => {
      if (focusIsFree(entryRef.current)) (voucherType === 'JOURNAL' ? lineRefs.current[0] : firstLedger.current)?.focus();
    }, 0);
    return () => clearTimeout(timer);
    // When the form appears, and once the ledgers are there.
  }, [props.ledgersLoaded]);

  const removeLine = (at: number) => {
    // The lines' errors are keyed by position, which the removal shifts.
    fieldErrors.clear();
    const to = state.removeLine(at);
    if (to !== null) setTimeout(() => lineRefs.current[to]?.focus(), 0);
  };

  useSwallowOwnKey(true, settings.fkey);
  useWindowKeys(true, (event) => {
    // Another dialog of the screen is open: its keys are its own.
    if (event.defaultPrevented || props.keysPaused) return;
    if (event.key === 'Escape') {
      if (bankSide !== null || escapeFromOverlay(event.target)) return;
      event.preventDefault();
      onLeave('escape');
      return;
    }
    const action = classifyVoucherKey(event, settings.fkey);
    if (!action) return;
    event.preventDefault();
    if (action === 'focus-date') {
      const input = dateBox.current?.querySelector('input');
      input?.focus();
      input?.select();
    } else if (action === 'delete-current-line') {
      if (voucherType === 'JOURNAL' && activeLine !== null) removeLine(activeLine);
    } else if (action === 'accept') {
      onPost();
    }
  });


  const ledgerField = (which: 'DR' | 'CR') => {
    const label = which === 'DR' ? settings.drLabel : settings.crLabel;
    const value = which === 'DR' ? form.debitLedgerId : form.creditLedgerId;
    const offersBank = which === 'DR' ? voucherType !== 'PAYMENT' : voucherType !== 'RECEIPT';
    const key = which === 'DR' ? 'debit' : 'credit';
    return (
      <Field key={which} group label={`${label} *`} error={fieldErrors.errors[key]}>
        <MasterPicker
          ref={which === 'DR' ? debitRef : creditRef}
          master={cashBankOnly(voucherType, which) ? props.cashBank : ledgers}
          toOption={ledgerOption}
          value={value}
          onChange={(id) => {
            if (id !== '') fieldErrors.clear(key);
            setField(which === 'DR' ? { debitLedgerId: id } : { creditLedgerId: id });
          }}
          ariaLabel={label}
          required
          placeholder="Search ledger…"
          emptyLabel="No ledgers yet"
          onKeyDownCapture={(e) => {
            if (offersBank && e.altKey && ['n', 'c'].includes(e.key.toLowerCase())) {
              e.preventDefault();
              setBankSide(which);
            }
          }}
        />
        {offersBank && (
          <button type="button" className="link-button" tabIndex={-1} title="Alt+N" onClick={() => setBankSide(which)}>
            + Add Bank
          </button>
        )}
      </Field>
    );
  };

  const side = partySide(voucherType);
  const partyId = side === 'DR' ? form.debitLedgerId : side === 'CR' ? form.creditLedgerId : '';
  const totals = journalTotals(form.lines);
  const difference = Math.abs(totals.debit - totals.credit);

  return (
    <div ref={entryRef} className="voucher-entry">
      {editingNumber !== null && <div className="banner">Editing Posted Voucher — {editingNumber}</div>}
      <div className="voucher-topbar">
        <strong>{title}</strong>
        <span>Date: {formatDate(form.date)}</span>
        <span>Status: {editingNumber !== null ? 'Posted' : 'Draft'}</span>
        {editingNumber !== null && <span>No: {editingNumber}</span>}
        <button type="button" className="link-button" title="Close (Esc)" aria-label="Close (Esc)" onClick={() => onLeave('cancel')}>
          ×
        </button>
      </div>
      <form
        ref={fieldErrors.formRef}
        noValidate
        className="card form-grid"
        aria-label={`${title} entry`}
        onSubmit={(e: FormEvent) => {
          e.preventDefault();
          onPost();
        }}
        onKeyDown={(e) => handleFormKeyDown(e, { onPost, disabled: saving })}
      >
        <Field label="Date *">
          <span ref={dateBox}>
            <DateInput value={form.date} year={year} required onChange={(date) => date !== '' && setField({ date })} />
          </span>
        </Field>
        <Field label="Reference">
          <input value={form.reference} onChange={(e) => setField({ reference: e.target.value })} />
        </Field>
        {voucherType !== 'JOURNAL' ? (
          <>
            {ledgerOrder(voucherType).map(ledgerField)}
            <Field label="Amount (₹) *" error={fieldErrors.errors.amount}>
              <input
                ref={amountRef}
                inputMode="decimal"
                required
                value={form.amount}
                onFocus={selectOnFocus}
                onChange={(e) => {
                  fieldErrors.clear('amount');
                  setField({ amount: e.target.value });
                }}
              />
            </Field>
            {side !== null && partyId !== '' && <BillPanel bills={openBills.bills} note={openBills.note} texts={form.allocations} onChange={(allocations) => setField({ allocations })} />}
          </>
        ) : (
          <div className="wide journal-lines">
            {form.lines.map((line, at) => (
              <div key={at} className={activeLine === at ? 'journal-line active' : 'journal-line'} onFocus={() => state.setActiveLine(at)}>
                <CheckedControl error={fieldErrors.errors[journalKey('ledger', at)]}>
                  <MasterPicker
                    ref={(el) => {
                      lineRefs.current[at] = el;
                    }}
                    master={ledgers}
                    toOption={ledgerOption}
                    value={line.ledgerId}
                    onChange={(ledgerId) => {
                      if (ledgerId !== '') fieldErrors.clear(journalKey('ledger', at));
                      setLine(at, { ledgerId });
                    }}
                    ariaLabel="Ledger"
                    placeholder="Search ledger…"
                    emptyLabel="No ledgers yet"
                  />
                </CheckedControl>
                <select aria-label="Side" value={line.side} onChange={(e) => setLine(at, { side: e.target.value as 'DR' | 'CR' })}>
                  <option value="DR">Dr</option>
                  <option value="CR">Cr</option>
                </select>
                <CheckedControl error={fieldErrors.errors[journalKey('amount', at)]}>
                  <input
                    aria-label="Amount"
                    inputMode="decimal"
                    value={line.amount}
                    onFocus={selectOnFocus}
                    onChange={(e) => {
                      fieldErrors.clear(journalKey('amount', at));
                      setLine(at, { amount: e.target.value });
                    }}
                  />
                </CheckedControl>
                <select aria-label="Cost centre" value={line.costCentreId} onChange={(e) => setLine(at, { costCentreId: e.target.value })}>
                  <option value="">No cost centre</option>
                  {centres.map((c) => (
                    <option key={c.id} value={c.id}>
                      {c.name}
                    </option>
                  ))}
                </select>
                {/* Ctrl+D removes the line from the keyboard: Tab passes this button by, so Enter or Space never delete a line by accident. */}
                <button type="button" tabIndex={-1} title="Remove line (Ctrl+D)" aria-label="Remove line" onClick={() => removeLine(at)}>
                  ×
                </button>
              </div>
            ))}
            <button type="button" className="link-button" onClick={state.addLine}>
              + Add row
            </button>
            <div className="totals-bar">
              <span>Total Debit: {formatRupees(totals.debit)}</span>
              <span>Total Credit: {formatRupees(totals.credit)}</span>
              <span className={difference !== 0 ? 'error' : undefined}>Difference: {formatRupees(difference)}</span>
            </div>
          </div>
        )}
        <Field label="Narration" className="wide">
          <textarea
            rows={state.narrationOpen ? 3 : 1}
            value={form.narration}
            onFocus={() => state.setNarrationOpen(true)}
            onChange={(e) => setField({ narration: e.target.value })}
          />
        </Field>
        <div className="wide" ref={errorRef} tabIndex={-1}>
          <ErrorLine error={props.error} />
        </div>
        <div className="actions wide">
          {editingNumber !== null ? (
            <>
              <button type="submit" className="primary" disabled={saving} title="Update / Save Changes">
                {saving ? 'Saving…' : 'Update / Save Changes'}
              </button>
              <button type="button" className="link-button" disabled={saving} onClick={() => onLeave('cancel')}>
                Cancel
              </button>
            </>
          ) : (
            <>
              <button type="submit" className="primary" disabled={saving} title={`Save ${title} (Ctrl+Enter)`}>
                {saving ? 'Saving...' : 'Accept / Post'}
              </button>
              <span className="muted small">Ctrl+Enter</span>
            </>
          )}
        </div>
      </form>
      <p className="muted small command-bar">
        F2 Date · {settings.fkey} {title}
        {voucherType === 'JOURNAL' ? ' · Ctrl+D Delete Line' : ''} · Ctrl+Enter Accept · Esc Close
      </p>
      <BankQuickCreateDialog
        open={bankSide !== null}
        companyId={companyId}
        onClose={() => {
          const from = bankSide;
          setBankSide(null);
          (from === 'DR' ? debitRef : creditRef).current?.focus();
        }}
        onCreated={(ledger) => {
          const to = bankSide;
          setBankSide(null);
          props.onBankCreated(ledger);
          setField(to === 'DR' ? { debitLedgerId: ledger.id } : { creditLedgerId: ledger.id });
          setTimeout(() => focusField(amountRef.current), 0);
        }}
      />
    </div>
  );
});

// The party's bills that the amount may be set against.
function BillPanel({ bills, note, texts, onChange }: { bills: readonly PanelBill[]; note: string | null; texts: Record<string, string>; onChange: (texts: Record<string, string>) => void }) {
  if (note) return <p className="muted small wide">Outstanding bills are not shown: {note}</p>;
  if (bills.length === 0) return null;
  return (
    <div className="wide bill-panel">
      <p className="muted small">Optionally allocate against outstanding bills. Any unallocated remainder is recorded on account.</p>
      {bills.map((b) => (
        <label key={b.bill_id} className="bill-row">
          <span>
            <strong>{b.bill_reference}</strong>
            <br />
            <span className="muted small">
              {b.due_date ? `Due ${formatDate(b.due_date)} · ` : ''}Outstanding {formatRupees(b.outstanding_paise)}
            </span>
          </span>
          <input
            inputMode="decimal"
            placeholder="0"
            aria-label={`Allocate to ${b.bill_reference}`}
            value={texts[b.bill_id] ?? ''}
            onFocus={selectOnFocus}
            onChange={(e) => onChange({ ...texts, [b.bill_id]: e.target.value })}
          />
        </label>
      ))}
    </div>
  );
}
