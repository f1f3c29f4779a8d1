// Receipts, payments, contras and journals: one screen for the four types,
// with the entry form (a new voucher, or a posted one being edited) and the
// type's list with view, edit and delete.
//
// A receipt or payment may be set against the party's open bills; what is
// left over is recorded on account. Editing one lists the bills the voucher
// itself settled too (with what it set against them), even those it settled
// in full, so that saving the edit untouched keeps its settlements.
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { CostCentre, Ledger, Voucher, VoucherSummary } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import { BankQuickCreateDialog } from '../accounting/BankQuickCreateDialog';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { useVoucherFormRegistration, useVoucherWorkspace } from '../../shell/contexts/VoucherContexts';
import { currentFinancialYear, formatDate, formatRupees, todayIso } from '../../shell/format';
import { DateInput, ErrorLine, Field } from '../../shell/forms';
import { UnsavedChangesDialog } from '../../shell/keys/UnsavedChangesDialog';
import { useAutoFocus, useFlashMessage, useIdempotencyKey, useSwallowOwnKey, useWindowKeys } from './kit/hooks';
import { classifyVoucherKey, escapeFromOverlay, focusIndexAfterDelete, focusIsFree, handleFormKeyDown } from './kit/keys';
import { SearchableSelect, type SearchableSelectHandle } from './kit/SearchableSelect';
import { VoucherListActions } from './kit/VoucherListActions';
import { VoucherViewCard, type ViewedVoucher } from './kit/VoucherViewCard';
import { postSimpleVoucher } from './dataSource';
import { useOpenBills, type PanelBill } from './useOpenBills';
import { printCenterEntry } from '../print/printCenterEntry';
import type { ScreenEntry } from '../../shell/navigation/screenRegistry';
import {
  blankJournalLines,
  buildSimpleVoucher,
  cashBankGroupNames,
  cashBankOnly,
  emptySimpleForm,
  formFromVoucher,
  isEntered,
  journalTotals,
  partySide,
  simpleVoucherTypes,
  type JournalLine,
  type SimpleForm,
  type SimpleVoucherType,
} from './simpleVoucher';

interface Editing {
  id: string;
  number: string;
  financialYearId: string;
}

const noLedgers: Ledger[] = [];
const noCentres: CostCentre[] = [];

export function SimpleVoucherScreen({ voucherType, onNavigate }: { voucherType: SimpleVoucherType; onNavigate?: (entry: ScreenEntry) => void }) {
  const settings = simpleVoucherTypes[voucherType];
  const { title } = settings;
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const year = currentFinancialYear(financialYears);

  const [formOpen, setFormOpen] = useState(true);
  const [form, setForm] = useState<SimpleForm>(() => emptySimpleForm(todayIso()));
  const [narrationOpen, setNarrationOpen] = useState(false);
  const [activeLine, setActiveLine] = useState<number | null>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const [pageError, setPageError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [viewed, setViewed] = useState<ViewedVoucher | null>(null);
  const [bankSide, setBankSide] = useState<'DR' | 'CR' | null>(null);
  const [asking, setAsking] = useState(false);
  const [saved, setSaved] = useFlashMessage();
  const idempotency = useIdempotencyKey();

  const dateBox = useRef<HTMLSpanElement>(null);
  const debitRef = useRef<SearchableSelectHandle>(null);
  const creditRef = useRef<SearchableSelectHandle>(null);
  const amountRef = useRef<HTMLInputElement>(null);
  const lineRefs = useRef<(SearchableSelectHandle | null)[]>([]);
  // The form error takes the focus as it shows, so a screen reader reads it.
  const errorRef = useAutoFocus<HTMLDivElement>(formError);

  const masters = useCommand(
    companyId
      ? () =>
          Promise.all([commandApi.listLedgers(companyId, {}), voucherType === 'JOURNAL' ? commandApi.listCostCentres(companyId) : Promise.resolve(noCentres)])
      : null,
    [companyId, voucherType],
    { onError: setPageError },
  );
  const ledgers = (masters.data?.[0] ?? noLedgers).filter((l) => l.status === 'ACTIVE');
  const centres = masters.data?.[1] ?? noCentres;
  const list = useCommand(companyId && !formOpen ? () => commandApi.listSimpleVouchers(companyId, voucherType) : null, [companyId, voucherType, formOpen], {
    onError: setPageError,
  });
  const vouchers: VoucherSummary[] = list.data ?? [];

  const side = partySide(voucherType);
  const partyId = side === 'DR' ? form.debitLedgerId : side === 'CR' ? form.creditLedgerId : '';
  const openBills = useOpenBills(companyId, side !== null && formOpen ? partyId : '', editing?.id ?? null);
  // The edited voucher's own settlements fill their texts once they are read.
  useEffect(() => {
    setForm((f) => ({ ...f, allocations: openBills.ownTexts }));
  }, [openBills.ownTexts]);

  const entered = isEntered(form, voucherType);
  useVoucherWorkspace(formOpen);
  useVoucherFormRegistration(formOpen, { isDirty: entered });

  const focusFirst = () =>
    setTimeout(() => (voucherType === 'JOURNAL' ? lineRefs.current[0]?.focus() : debitRef.current?.focus()), 0);

  // A new voucher starts at its first ledger, unless the user has meanwhile
  // gone elsewhere (Quick Find opened while the ledgers were loading).
  useEffect(() => {
    if (formOpen && editing === null && masters.data && focusIsFree()) focusFirst();
    // Each time the form opens, once the ledgers are there.
  }, [formOpen, masters.data === undefined]);

  const clearForm = () => {
    setForm((f) => emptySimpleForm(f.date));
    setNarrationOpen(false);
    setFormError(null);
    setActiveLine(null);
  };

  const leaveForm = () => {
    setAsking(false);
    setEditing(null);
    setFormOpen(false);
    setFormError(null);
  };

  // Esc, and the close button of a new voucher, ask first when something was entered.
  const requestLeave = () => (entered ? setAsking(true) : leaveForm());

  const save = async () => {
    if (saving || !companyId || !year) return;
    setFormError(null);
    const built = buildSimpleVoucher(form, voucherType, editing?.financialYearId ?? year.id, openBills.bills.map((b) => b.bill_id));
    if (!built.ok) {
      setFormError(built.error);
      const focus = built.focus;
      // After the error line took the focus: the field to correct gets it.
      setTimeout(() => {
        if (focus?.field === 'journal-ledger') lineRefs.current[focus.line]?.focus();
        else if (focus?.field === 'debit') debitRef.current?.focus();
        else if (focus?.field === 'credit') creditRef.current?.focus();
        else if (focus?.field === 'amount') amountRef.current?.focus();
      }, 0);
      return;
    }
    setSaving(true);
    try {
      if (editing) {
        const voucher = await commandApi.updateSimpleVoucher(companyId, editing.id, built.input);
        setSaved(`${title} ${voucher.voucher_number} updated`);
        clearForm();
        leaveForm();
      } else {
        const voucher = await postSimpleVoucher(companyId, built.input, idempotency.key);
        idempotency.renew();
        setSaved(`${title} ${voucher.voucher_number} saved`);
        clearForm();
        focusFirst();
      }
    } catch (e) {
      setFormError(String(e));
    } finally {
      setSaving(false);
    }
  };


  const removeLine = (at: number) => {
    if (form.lines.length <= 2) return;
    const n = form.lines.length;
    setForm((f) => ({ ...f, lines: f.lines.filter((_, i) => i !== at) }));
    const to = focusIndexAfterDelete(at, n);
    setActiveLine(to);
    setTimeout(() => lineRefs.current[to]?.focus(), 0);
  };

  useSwallowOwnKey(formOpen, settings.fkey);
  useWindowKeys(formOpen, (event) => {
    if (event.defaultPrevented) return;
    if (event.key === 'Escape') {
      if (bankSide !== null || asking || escapeFromOverlay(event.target)) return;
      event.preventDefault();
      requestLeave();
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
      void save();
    }
  });

  const openEdit = async (id: string) => {
    if (!companyId) return;
    try {
      const v = await commandApi.getSimpleVoucher(companyId, id);
      setForm(formFromVoucher(v, voucherType));
      setNarrationOpen((v.narration ?? '') !== '');
      setEditing({ id: v.id, number: v.voucher_number, financialYearId: v.financial_year_id });
      setViewed(null);
      setFormError(null);
      setFormOpen(true);
    } catch (e) {
      setPageError(String(e));
    }
  };

  const openView = useCallback(
    async (id: string) => {
      if (!companyId) return;
      try {
        const voucher: Voucher = await commandApi.getSimpleVoucher(companyId, id);
        setViewed({ voucher, message: null });
      } catch (e) {
        setPageError(String(e));
      }
    },
    [companyId],
  );

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>{title}</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }
  if (!year) {
    return (
      <div className="screen">
        <h1>{title}</h1>
        <p className="muted">Create a financial year first.</p>
      </div>
    );
  }

  const setField = (patch: Partial<SimpleForm>) => setForm((f) => ({ ...f, ...patch }));
  const setLine = (at: number, patch: Partial<JournalLine>) => setForm((f) => ({ ...f, lines: f.lines.map((l, i) => (i === at ? { ...l, ...patch } : l)) }));
  const optionsFor = (cashBank: boolean) =>
    ledgers.filter((l) => !cashBank || cashBankGroupNames.includes(l.group_name)).map((l) => ({ id: l.id, label: l.name }));

  const ledgerField = (which: 'DR' | 'CR') => {
    const label = which === 'DR' ? settings.drLabel : settings.crLabel;
    const value = which === 'DR' ? form.debitLedgerId : form.creditLedgerId;
    const offersBank = which === 'DR' ? voucherType !== 'PAYMENT' : voucherType !== 'RECEIPT';
    return (
      <div className="field">
        <span>{label} *</span>
        <SearchableSelect
          ref={which === 'DR' ? debitRef : creditRef}
          options={optionsFor(cashBankOnly(voucherType, which))}
          value={value}
          onChange={(id) => setField(which === 'DR' ? { debitLedgerId: id } : { creditLedgerId: id })}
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
      </div>
    );
  };

  const totals = journalTotals(form.lines);
  const difference = Math.abs(totals.debit - totals.credit);

  const entryForm = (
    <div className="voucher-entry">
      {editing && <div className="banner">Editing Posted Voucher — {editing.number}</div>}
      <div className="voucher-topbar">
        <strong>{title}</strong>
        <span>Date: {formatDate(form.date)}</span>
        <span>Status: {editing ? 'Posted' : 'Draft'}</span>
        {editing && <span>No: {editing.number}</span>}
        <button
          type="button"
          className="link-button"
          title="Close (Esc)"
          aria-label="Close (Esc)"
          onClick={() => (editing ? leaveForm() : requestLeave())}
        >
          ×
        </button>
      </div>
      <form
        className="card form-grid"
        aria-label={`${title} entry`}
        onSubmit={(e: FormEvent) => {
          e.preventDefault();
          void save();
        }}
        onKeyDown={(e) => handleFormKeyDown(e, { onPost: () => void save(), disabled: saving })}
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
            {ledgerField('DR')}
            {ledgerField('CR')}
            <Field label="Amount (₹) *">
              <input
                ref={amountRef}
                inputMode="decimal"
                required
                value={form.amount}
                onFocus={(e) => e.target.select()}
                onChange={(e) => setField({ amount: e.target.value })}
              />
            </Field>
            {side !== null && partyId !== '' && <BillPanel bills={openBills.bills} note={openBills.note} texts={form.allocations} onChange={(allocations) => setField({ allocations })} />}
          </>
        ) : (
          <div className="wide journal-lines">
            {form.lines.map((line, at) => (
              <div key={at} className={activeLine === at ? 'journal-line active' : 'journal-line'} onFocus={() => setActiveLine(at)}>
                <SearchableSelect
                  ref={(el) => {
                    lineRefs.current[at] = el;
                  }}
                  options={optionsFor(false)}
                  value={line.ledgerId}
                  onChange={(ledgerId) => setLine(at, { ledgerId })}
                  ariaLabel="Ledger"
                  placeholder="Search ledger…"
                  emptyLabel="No ledgers yet"
                />
                <select aria-label="Side" value={line.side} onChange={(e) => setLine(at, { side: e.target.value as 'DR' | 'CR' })}>
                  <option value="DR">Dr</option>
                  <option value="CR">Cr</option>
                </select>
                <input aria-label="Amount" inputMode="decimal" value={line.amount} onFocus={(e) => e.target.select()} onChange={(e) => setLine(at, { amount: e.target.value })} />
                <select aria-label="Cost centre" value={line.costCentreId} onChange={(e) => setLine(at, { costCentreId: e.target.value })}>
                  <option value="">No cost centre</option>
                  {centres.map((c) => (
                    <option key={c.id} value={c.id}>
                      {c.name}
                    </option>
                  ))}
                </select>
                <button type="button" title="Remove line" aria-label="Remove line" onClick={() => removeLine(at)}>
                  ×
                </button>
              </div>
            ))}
            <button type="button" className="link-button" onClick={() => setField({ lines: [...form.lines, { ...blankJournalLines()[0] }] })}>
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
            rows={narrationOpen ? 3 : 1}
            value={form.narration}
            onFocus={() => setNarrationOpen(true)}
            onChange={(e) => setField({ narration: e.target.value })}
          />
        </Field>
        <div className="wide" ref={errorRef} tabIndex={-1}>
          <ErrorLine error={formError} />
        </div>
        <div className="actions wide">
          {editing ? (
            <>
              <button type="submit" className="primary" disabled={saving} title="Update / Save Changes">
                {saving ? 'Saving…' : 'Update / Save Changes'}
              </button>
              <button type="button" className="link-button" disabled={saving} onClick={leaveForm}>
                Cancel
              </button>
            </>
          ) : (
            <>
              <button type="submit" className="primary" disabled={saving} title={`Save ${title} (Ctrl+A)`}>
                {saving ? 'Saving...' : 'Accept / Post'}
              </button>
              <span className="muted small">Ctrl+A</span>
            </>
          )}
        </div>
      </form>
      <p className="muted small command-bar">
        F2 Date · {settings.fkey} {title}
        {voucherType === 'JOURNAL' ? ' · Ctrl+D Delete Line' : ''} · Ctrl+A Accept · Esc Close
      </p>
      {saved && <p className="success" role="status">{saved}</p>}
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
          void masters.reload().then(() => {
            setField(to === 'DR' ? { debitLedgerId: ledger.id } : { creditLedgerId: ledger.id });
            amountRef.current?.focus();
          });
        }}
      />
      <UnsavedChangesDialog
        open={asking}
        canSaveDraft={false}
        title="Discard changes?"
        message={`This ${title.toLowerCase()} voucher has unsaved changes.`}
        stayLabel="Continue Editing"
        discardLabel="Discard Changes"
        onStay={() => setAsking(false)}
        onSaveDraftAndSwitch={() => undefined}
        onDiscardAndSwitch={() => {
          clearForm();
          leaveForm();
        }}
      />
    </div>
  );

  if (formOpen) return <div className="screen voucher-screen">{entryForm}</div>;

  return (
    <div className="screen voucher-screen">
      <div className="heading-row">
        <h1>Transactions › {title}</h1>
        <button
          type="button"
          className="primary"
          onClick={() => {
            clearForm();
            setEditing(null);
            setViewed(null);
            setFormOpen(true);
          }}
        >
          + New {title}
        </button>
      </div>
      {saved && <p className="success" role="status">{saved}</p>}
      <VoucherViewCard
        viewed={viewed}
        list={vouchers}
        onOpen={(id) => void openView(id)}
        onEdge={(message) => setViewed((v) => (v ? { ...v, message } : v))}
        onClose={() => setViewed(null)}
        onPrint={onNavigate && ((voucherId) => onNavigate(printCenterEntry({ voucherId, documentType: voucherType }, voucherType.toLowerCase())))}
      />
      <ErrorLine error={pageError} />
      {masters.loading ? (
        <p className="muted">Loading...</p>
      ) : (
        <table>
          <thead>
            <tr>
              <th>Voucher No</th>
              <th>Date</th>
              <th>Amount</th>
              <th>Status</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {vouchers.length === 0 ? (
              <tr>
                <td colSpan={5} className="muted">
                  No {title.toLowerCase()} vouchers yet.
                </td>
              </tr>
            ) : (
              vouchers.map((v) => (
                <tr key={v.id}>
                  <td>{v.voucher_number}</td>
                  <td>{formatDate(v.voucher_date)}</td>
                  <td>{formatRupees(v.total_paise)}</td>
                  <td>
                    <span className={v.status === 'POSTED' ? 'badge' : 'badge muted'}>{v.status}</span>
                  </td>
                  <td>
                    <VoucherListActions
                      voucherId={v.id}
                      voucherNumber={v.voucher_number}
                      voucherType={voucherType}
                      status={v.status}
                      onView={() => void openView(v.id)}
                      onEdit={() => void openEdit(v.id)}
                      onDeleted={() => {
                        setViewed(null);
                        void list.reload();
                      }}
                      onError={setPageError}
                    />
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      )}
    </div>
  );
}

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
            onChange={(e) => onChange({ ...texts, [b.bill_id]: e.target.value })}
          />
        </label>
      ))}
    </div>
  );
}
