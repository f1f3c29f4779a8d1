// The godown master (list and add) and the stock adjustment form. An
// adjustment moves stock only; it posts no ledger entry.
//
// The page error line keeps a load's or an added godown's error until
// another replaces it; the adjustment form's own error line is cleared at the
// start of every submission.
import { useEffect, useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { Godown, Item } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { currentFinancialYear, defaultDateInYear, formatDate, isValidQuantity, parseQuantityMilli } from '../../shell/format';
import { DateInput, ErrorLine, Field, FormActions } from '../../shell/forms';
import { LongText } from '../../shell/LongText';
import { localSource } from '../vouchers/dataSource';
import { itemOption, MasterPicker } from '../vouchers/kit/MasterPicker';
import { itemReader, useMasterRecords } from '../vouchers/kit/masterRecords';

const noGodowns: Godown[] = [];
const tracked = (item: Item) => item.track_inventory;

export const ADJUSTMENT_REQUIRED = 'Item, date, valid quantity, and reason are required';

// What the form holds, checked before anything is sent: the first problem, or none.
export function adjustmentProblem(
  form: { itemId: string; date: string; quantity: string; reason: string },
  year: { start_date: string; end_date: string },
): string | null {
  if (form.itemId === '' || form.date === '' || !isValidQuantity(form.quantity.trim()) || form.reason.trim() === '') return ADJUSTMENT_REQUIRED;
  if (form.date < year.start_date || form.date > year.end_date)
    return `Date must be within the active financial year (${formatDate(year.start_date)} to ${formatDate(year.end_date)}).`;
  return null;
}

export function GodownsStockAdjustment() {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const year = currentFinancialYear(financialYears);
  const [error, setError] = useState<string | null>(null);

  const lists = useCommand(companyId ? () => commandApi.listGodowns(companyId) : null, [companyId], { onError: setError });
  const godowns = lists.data ?? noGodowns;
  // The stock-tracked goods of any status, read a page at a time as they are searched.
  const items = useMasterRecords<Item>(companyId ? itemReader(companyId, localSource, 'GOODS', tracked, null) : null, [companyId], setError);

  const [name, setName] = useState('');
  const [address, setAddress] = useState('');

  const [itemId, setItemId] = useState('');
  const [godownId, setGodownId] = useState('');
  const [date, setDate] = useState(() => defaultDateInYear(year));
  const [mode, setMode] = useState('INCREASE');
  const [quantity, setQuantity] = useState('1');
  const [reason, setReason] = useState('');
  const [formError, setFormError] = useState<string | null>(null);
  const [posted, setPosted] = useState(false);
  const [posting, setPosting] = useState(false);

  // Another active year starts the date afresh inside it.
  const yearId = year?.id ?? null;
  useEffect(() => setDate(defaultDateInYear(year)), [yearId]);

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Inventory</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const addGodown = async (event: FormEvent) => {
    event.preventDefault();
    try {
      await commandApi.createGodown(companyId, { name, address: address === '' ? null : address });
      setName('');
      setAddress('');
      await lists.reload();
    } catch (e) {
      setError(String(e));
    }
  };

  const post = async (event: FormEvent) => {
    event.preventDefault();
    if (!year) return;
    setFormError(null);
    const problem = adjustmentProblem({ itemId, date, quantity, reason }, year);
    if (problem) {
      setFormError(problem);
      return;
    }
    setPosting(true);
    try {
      await commandApi.createStockAdjustment(companyId, {
        financial_year_id: year.id,
        voucher_date: date,
        item_id: itemId,
        godown_id: godownId === '' ? null : godownId,
        batch_id: null,
        quantity_scaled: parseQuantityMilli(quantity.trim()),
        mode,
        // As typed: the reason is the user's own words.
        reason,
      });
      setPosted(true);
      setReason('');
      setQuantity('1');
    } catch (e) {
      setFormError(String(e));
    } finally {
      setPosting(false);
    }
  };

  return (
    <div className="screen">
      <h1>Masters › Godowns</h1>
      <ErrorLine error={error} />

      <form className="card form-grid" onSubmit={addGodown} aria-label="Add Godown">
        <Field label="Name *">
          <input value={name} required onChange={(e) => setName(e.target.value)} />
        </Field>
        <Field label="Address">
          <input value={address} onChange={(e) => setAddress(e.target.value)} />
        </Field>
        <FormActions submit="+ Add Godown" primary={false} className="wide" />
      </form>

      <div className="card">
        <ul className="godown-list" aria-label="Godowns">
          {godowns.map((g) => (
            <li key={g.id}>
              <strong className="long-text" title={g.name}>
                {g.name}
              </strong>
              {g.is_system && (
                <>
                  {' '}
                  <span className="badge">Default</span>
                </>
              )}
              {g.address && (
                <div className="small muted">
                  <LongText text={g.address} />
                </div>
              )}
            </li>
          ))}
        </ul>
      </div>

      <section className="card">
        <h2>Inventory › Stock Adjustment</h2>
        <p className="muted">
          Adjustments update stock only — they do not post any ledger entry (no financial impact yet).
          {year && ` Active financial year: ${formatDate(year.start_date)} to ${formatDate(year.end_date)}.`}
        </p>
        {posted && <p className="muted">Stock adjustment posted.</p>}
        <form className="form-grid" onSubmit={post} aria-label="Stock Adjustment" noValidate>
          <Field label="Item *">
            <MasterPicker master={items} toOption={itemOption} value={itemId} onChange={setItemId} ariaLabel="Item *" placeholder="Select item" required />
          </Field>
          <Field label="Date *">
            <DateInput value={date} required year={year} onChange={setDate} />
          </Field>
          <Field label="Godown">
            <select value={godownId} onChange={(e) => setGodownId(e.target.value)}>
              <option value="">Default (Main Location)</option>
              {godowns.map((g) => (
                <option key={g.id} value={g.id}>
                  {g.name}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Mode">
            <select value={mode} onChange={(e) => setMode(e.target.value)}>
              <option value="INCREASE">Increase</option>
              <option value="DECREASE">Decrease</option>
            </select>
          </Field>
          <Field label="Quantity">
            <input value={quantity} inputMode="decimal" onChange={(e) => setQuantity(e.target.value)} />
          </Field>
          <Field label="Reason *" className="wide">
            <input value={reason} required onChange={(e) => setReason(e.target.value)} />
          </Field>
          <div className="wide">
            <ErrorLine error={formError} />
          </div>
          <FormActions submit="Post Adjustment" busy={posting} busyLabel="Posting..." className="wide" />
        </form>
      </section>
    </div>
  );
}
