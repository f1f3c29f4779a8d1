// Adds a goods item without leaving the voucher. The typed name, code,
// HSN/SAC and rate stay between openings until an item has been created.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { createPortal } from 'react-dom';
import { commandApi } from '../../../api/commandApi.gen';
import type { Item, UnitOfMeasure } from '../../../api/records';
import { paise } from '../../../shell/format';
import { ErrorLine, Field } from '../../../shell/forms';
import { formatRatePercent } from './linePreview';

export const itemGstRates: readonly number[] = [0, 25, 300, 500, 1200, 1800, 2800];

export interface ItemQuickCreateDialogProps {
  open: boolean;
  companyId: string;
  onClose: () => void;
  onCreated: (item: Item) => void;
}

export function ItemQuickCreateDialog({ open, companyId, onClose, onCreated }: ItemQuickCreateDialogProps) {
  const [units, setUnits] = useState<UnitOfMeasure[]>([]);
  const [unitId, setUnitId] = useState('');
  const [name, setName] = useState('');
  const [code, setCode] = useState('');
  const [hsn, setHsn] = useState('');
  const [rate, setRate] = useState(1800);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    let live = true;
    setError(null);
    nameRef.current?.focus();
    commandApi.listUnitsOfMeasure(companyId).then(
      (list) => {
        if (!live) return;
        setUnits(list);
        setUnitId(list[0]?.id ?? '');
      },
      (e) => live && setError(String(e)),
    );
    return () => {
      live = false;
    };
  }, [open, companyId]);

  if (!open) return null;

  const create = async (event: FormEvent) => {
    event.preventDefault();
    event.stopPropagation();
    setBusy(true);
    try {
      const item = await commandApi.createItem(companyId, {
        name,
        item_type: 'GOODS',
        item_code: code === '' ? null : code,
        hsn_sac: hsn === '' ? null : hsn,
        gst_rate_type: 'TAXABLE',
        gst_rate_basis_points: rate,
        unit_id: unitId,
        track_inventory: true,
        opening_qty_milli: 0,
        opening_rate_paise: paise(0),
      });
      setName('');
      setCode('');
      setHsn('');
      onCreated(item);
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  return createPortal(
    <div
      className="overlay modal-backdrop"
      onKeyDown={(e) => {
        // The dialog's keys stay in it: the voucher under it must not move
        // the focus, post or close on them.
        e.stopPropagation();
        if (e.key === 'Escape') onClose();
      }}
    >
      <form className="modal-card modal card form-grid" role="dialog" aria-modal="true" aria-label="Quick Add Item" onSubmit={create}>
        <h2 className="wide">Add Item</h2>
        <Field label="Item Name">
          <input ref={nameRef} required value={name} onChange={(e) => setName(e.target.value)} />
        </Field>
        <Field label="Item Code">
          <input value={code} onChange={(e) => setCode(e.target.value)} />
        </Field>
        <Field label="Unit">
          <select required value={unitId} onChange={(e) => setUnitId(e.target.value)}>
            {units.map((u) => (
              <option key={u.id} value={u.id}>
                {u.code} — {u.name}
              </option>
            ))}
          </select>
        </Field>
        <Field label="HSN/SAC">
          <input value={hsn} onChange={(e) => setHsn(e.target.value)} />
        </Field>
        <Field label="GST Rate">
          <select value={rate} onChange={(e) => setRate(Number(e.target.value))}>
            {itemGstRates.map((bp) => (
              <option key={bp} value={bp}>
                {formatRatePercent(bp)}
              </option>
            ))}
          </select>
        </Field>
        <div className="wide">
          <ErrorLine error={error} />
        </div>
        <div className="actions wide">
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="primary" disabled={busy || unitId === ''}>
            {busy ? 'Creating...' : 'Create Item'}
          </button>
        </div>
      </form>
    </div>,
    document.body,
  );
}
