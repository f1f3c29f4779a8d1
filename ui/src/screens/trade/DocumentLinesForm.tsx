// The one entry form of the trade documents that book nothing at once:
// quotations, sales orders, purchase orders, and (in its "goods" layout)
// delivery and receipt notes. It shows the party, the place of supply, the
// date, the line grid and the save bar, with the voucher keyboard; the screen
// keeps the state, the checks and the save. The place of supply is always on
// show and can be changed: it decides whether the conversion books IGST.
import { forwardRef, useEffect, useImperativeHandle, useRef, useState, type ReactNode } from 'react';
import type { FinancialYear, Item, Ledger } from '../../api/records';
import { formatQuantity, formatRupees } from '../../shell/format';
import { CheckedControl, DateInput, ErrorLine, Field, StateSelect, type FieldErrorState } from '../../shell/forms';
import type { PartyKind } from '../masters/partyForm';
import { useAutoFocus, useSwallowOwnKey, useWindowKeys } from '../vouchers/kit/hooks';
import { ItemQuickCreateDialog } from '../vouchers/kit/ItemQuickCreateDialog';
import { classifyVoucherKey, escapeFromOverlay, focusField, focusIndexAfterDelete, focusIsFree, handleFormKeyDown, selectOnFocus } from '../vouchers/kit/keys';
import { PartySelector } from '../vouchers/kit/PartySelector';
import { itemOption, MasterPicker } from '../vouchers/kit/MasterPicker';
import type { MasterRecords } from '../vouchers/kit/masterRecords';
import type { SearchableSelectHandle } from '../vouchers/kit/SearchableSelect';
import { documentLineAmount, documentLineKey, emptyDocumentLine, summariseLines, type DocumentField, type DocumentLine } from './documentLines';

export interface DocumentFormState {
  partyId: string;
  placeOfSupply: string;
  date: string;
  lines: DocumentLine[];
  narration: string;
}

export function newDocumentForm(date: string, companyState: string): DocumentFormState {
  return { partyId: '', placeOfSupply: companyState, date, lines: [emptyDocumentLine()], narration: '' };
}

export interface DocumentLinesFormHandle {
  focusParty: () => void;
}

export interface DocumentLinesFormProps {
  title: string;
  dateLabel: string;
  // Beside the date: a document's mode, the number the note will take.
  headerExtra?: ReactNode;
  statusText?: string;
  hint: string;
  party: { label: string; type: PartyKind; list: MasterRecords<Ledger>; onCreated: (ledger: Ledger) => void };
  companyId: string;
  year: FinancialYear;
  form: DocumentFormState;
  onChange: (patch: Partial<DocumentFormState>) => void;
  onPartyChosen: (id: string) => void;
  items: MasterRecords<Item>;
  // Offers an item added on the spot.
  onItemCreated: (item: Item) => Promise<void>;
  // Goods notes: numbered rows with HSN/SAC, unit and amount, the summary
  // bar and the narration; choosing an item moves on to the next line.
  goods?: boolean;
  // A global key that opens this screen, kept from the shell while the form is open.
  ownKey?: string;
  // The problems found before saving, each beside its field; the first takes the focus.
  fieldErrors: Pick<FieldErrorState<DocumentField>, 'errors' | 'clear' | 'formRef'>;
  // The core's refusal of the save.
  error: string | null;
  saving: boolean;
  saveLabel: string;
  onSave: () => void;
  onClose: () => void;
  // The screen's discard question is open: the form's keys leave it alone.
  keysPaused?: boolean;
}

type Cell = 'item' | 'qty' | 'rate';

export const DocumentLinesForm = forwardRef<DocumentLinesFormHandle, DocumentLinesFormProps>(function DocumentLinesForm(props, ref) {
  const { form, onChange, items, goods = false, saving } = props;
  const { errors, clear } = props.fieldErrors;
  const [activeLine, setActiveLine] = useState(0);
  const [itemDialogLine, setItemDialogLine] = useState<number | null>(null);
  const [partyDialogOpen, setPartyDialogOpen] = useState(false);
  const [narrationFocused, setNarrationFocused] = useState(false);
  const partyRef = useRef<SearchableSelectHandle>(null);
  const dateBox = useRef<HTMLSpanElement>(null);
  const itemRefs = useRef<(SearchableSelectHandle | null)[]>([]);
  const cellRefs = useRef<Record<'qty' | 'rate', (HTMLInputElement | null)[]>>({ qty: [], rate: [] });
  const errorRef = useAutoFocus<HTMLDivElement>(props.error);
  // For handlers that run after later renders (a picker's choice, a created item).
  const formNow = useRef(form);
  formNow.current = form;

  useImperativeHandle(ref, () => ({ focusParty: () => setTimeout(() => partyRef.current?.focus(), 0) }), []);

  // A new document starts at its party.
  useEffect(() => {
    if (focusIsFree()) partyRef.current?.focus();
  }, []);

  const focusLine = (line: number, cell: Cell) =>
    setTimeout(() => (cell === 'item' ? itemRefs.current[line]?.focus() : focusField(cellRefs.current[cell][line])), 0);

  // A changed cell loses its error.
  const setLine = (at: number, patch: Partial<DocumentLine>, cell: 'qty' | 'rate') => {
    clear(documentLineKey(cell, at));
    onChange({ lines: form.lines.map((l, i) => (i === at ? { ...l, ...patch } : l)) });
  };

  // On to the next line's item, adding a line after the last.
  const nextLine = (at: number, lines: DocumentLine[] = formNow.current.lines) => {
    if (at === lines.length - 1) onChange({ lines: [...lines, emptyDocumentLine()] });
    focusLine(at + 1, 'item');
  };

  const deleteLine = (at: number) => {
    const n = form.lines.length;
    const rest = form.lines.filter((_, i) => i !== at);
    // The errors are kept by line position, which the removal shifts.
    clear();
    onChange({ lines: rest.length === 0 ? [emptyDocumentLine()] : rest });
    const to = focusIndexAfterDelete(at, n);
    setActiveLine(to);
    focusLine(to, goods ? 'item' : 'qty');
  };

  const chooseItem = (at: number, itemId: string) => {
    clear(documentLineKey('item', at));
    const lines = formNow.current.lines.map((l, i) => (i === at ? { ...l, item_id: itemId } : l));
    formNow.current = { ...formNow.current, lines };
    onChange({ lines });
    return lines;
  };

  const quickCreateOpen = itemDialogLine !== null || partyDialogOpen;
  const keysOn = !props.keysPaused;
  useSwallowOwnKey(keysOn && props.ownKey !== undefined, props.ownKey ?? '');
  useWindowKeys(keysOn, (event) => {
    if (event.defaultPrevented || event.isComposing) return;
    if (event.key === 'Escape') {
      if (escapeFromOverlay(event.target) || quickCreateOpen) return;
      event.preventDefault();
      props.onClose();
      return;
    }
    if (quickCreateOpen) return;
    const action = classifyVoucherKey(event, '');
    if (action === 'delete-current-line') {
      event.preventDefault();
      deleteLine(activeLine);
    } else if (action === 'accept') {
      event.preventDefault();
      if (!saving) props.onSave();
    } else if (action === 'toggle-details') {
      event.preventDefault();
    } else if (action === 'focus-date' && goods) {
      event.preventDefault();
      const input = dateBox.current?.querySelector('input');
      input?.focus();
      input?.select();
    }
  });

  const itemOf = new Map(items.records.map((it) => [it.id, it]));
  const summary = goods ? summariseLines(form.lines) : null;
  const columns = goods ? ['#', 'Item', 'HSN/SAC', 'Qty', 'Unit', 'Rate', 'Amount', ''] : ['Item', 'Qty', 'Rate', ''];

  return (
    <div className="voucher-entry document-entry">
      <form
        ref={props.fieldErrors.formRef}
        className="invoice-form"
        aria-label={`${props.title} entry`}
        onSubmit={(e) => {
          e.preventDefault();
          if (!saving) props.onSave();
        }}
        onKeyDown={(e) => handleFormKeyDown(e, { onPost: props.onSave, disabled: saving })}
      >
        <div className="voucher-topbar">
          <strong>{props.title}</strong>
          {props.headerExtra}
          <Field label={props.dateLabel}>
            <span ref={dateBox}>
              <DateInput value={form.date} year={props.year} required onChange={(date) => date !== '' && onChange({ date })} />
            </span>
          </Field>
          {props.statusText && <span>{props.statusText}</span>}
          <span className="muted small">{props.hint}</span>
          <button type="button" title="Close (Esc)" aria-label="Close" tabIndex={-1} onClick={props.onClose}>
            ×
          </button>
        </div>

        <div className="party-bar">
          <CheckedControl error={errors.party}>
            <PartySelector
              ref={partyRef}
              label={props.party.label}
              partyType={props.party.type}
              companyId={props.companyId}
              parties={props.party.list}
              value={form.partyId}
              onChange={(id) => {
                if (id !== '') clear('party');
                props.onPartyChosen(id);
              }}
              onPartyCreated={props.party.onCreated}
              onSelectFocusNext={() => focusLine(0, 'item')}
              onDialogOpenChange={setPartyDialogOpen}
            />
          </CheckedControl>
          <Field label="Place of Supply *">
            <StateSelect required value={form.placeOfSupply} onChange={(placeOfSupply) => onChange({ placeOfSupply })} blankLabel="Select state" />
          </Field>
        </div>

        <table className="line-grid">
          <thead>
            <tr>
              {columns.map((c, i) => (
                <th key={i}>{c}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {items.loaded && items.records.length === 0 && (
              <tr>
                <td colSpan={columns.length} className="muted">
                  {goods ? 'No stock items yet. Create one using + Add Item.' : 'No items yet. Create your first item using Alt+C.'}
                </td>
              </tr>
            )}
            {form.lines.map((line, at) => {
              const item = itemOf.get(line.item_id);
              const amount = goods ? documentLineAmount(line) : null;
              return (
                <tr key={at} className={activeLine === at ? 'active' : undefined} onFocus={() => setActiveLine(at)}>
                  {goods && <td>{at + 1}</td>}
                  <td>
                    <CheckedControl error={errors[documentLineKey('item', at)]}>
                    <MasterPicker
                      ref={(el) => {
                        itemRefs.current[at] = el;
                      }}
                      master={items}
                      toOption={itemOption}
                      value={line.item_id}
                      onChange={(id) => {
                        const lines = chooseItem(at, id);
                        if (goods) nextLine(at, lines);
                      }}
                      ariaLabel={`Item ${at + 1}`}
                      placeholder="Search item…"
                      emptyLabel="No items yet"
                      onSelectFocusNext={() => {
                        if (!goods) focusLine(at, 'qty');
                      }}
                      onKeyDownCapture={(e) => {
                        if (e.altKey && ['n', 'c'].includes(e.key.toLowerCase())) {
                          e.preventDefault();
                          setItemDialogLine(at);
                        }
                      }}
                    />
                    </CheckedControl>
                    {goods && item?.description && <div className="muted small">{item.description}</div>}
                  </td>
                  {goods && <td>{item?.hsn_sac || '—'}</td>}
                  <td>
                    <CheckedControl error={errors[documentLineKey('qty', at)]}>
                      <input
                        ref={(el) => {
                          cellRefs.current.qty[at] = el;
                        }}
                        aria-label={`Quantity ${at + 1}`}
                        inputMode="decimal"
                        value={line.qty}
                        onFocus={selectOnFocus}
                        onChange={(e) => setLine(at, { qty: e.target.value }, 'qty')}
                      />
                    </CheckedControl>
                  </td>
                  {goods && <td>{item?.unit_code || '—'}</td>}
                  <td>
                    <CheckedControl error={errors[documentLineKey('rate', at)]}>
                      <input
                        ref={(el) => {
                          cellRefs.current.rate[at] = el;
                        }}
                        aria-label={`Rate ${at + 1}`}
                        inputMode="decimal"
                        value={line.rate}
                        onFocus={selectOnFocus}
                        onChange={(e) => setLine(at, { rate: e.target.value }, 'rate')}
                        onKeyDown={(e) => {
                          if (e.key !== 'Enter' || e.ctrlKey || e.shiftKey) return;
                          e.preventDefault();
                          e.stopPropagation();
                          if (line.item_id !== '') nextLine(at);
                        }}
                      />
                    </CheckedControl>
                  </td>
                  {goods && <td>{amount === null ? '—' : formatRupees(amount)}</td>}
                  <td>
                    <button
                      type="button"
                      tabIndex={-1}
                      title={goods ? 'Remove this line' : 'Remove line'}
                      aria-label={`Remove line ${at + 1}`}
                      onClick={() => {
                        if (goods || form.lines.length > 1) deleteLine(at);
                      }}
                    >
                      {goods ? '✕' : '×'}
                    </button>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
        <button type="button" className="link-button" tabIndex={-1} onClick={() => onChange({ lines: [...form.lines, emptyDocumentLine()] })}>
          {goods ? '+ Row' : '+ Add Line'}
        </button>

        {summary && (
          <>
            <div className="summary-bar" aria-label="Totals">
              <span>Items {summary.items}</span>
              <span>Total Qty {formatQuantity(summary.totalQtyMilli)}</span>
              <strong>Subtotal {formatRupees(summary.subtotalPaise)}</strong>
            </div>
            <Field label="Narration">
              <textarea
                rows={narrationFocused ? 3 : 1}
                placeholder="Optional"
                value={form.narration}
                onFocus={() => setNarrationFocused(true)}
                onChange={(e) => onChange({ narration: e.target.value })}
              />
            </Field>
          </>
        )}

        <div ref={errorRef} tabIndex={-1}>
          <ErrorLine error={props.error} />
        </div>
        <div className="actions">
          {goods ? (
            <>
              <button type="submit" className="primary" disabled={saving} title="Save (Ctrl+Enter)">
                {saving ? 'Saving…' : props.saveLabel}
              </button>
              <span className="muted small">Ctrl+Enter</span>
              <button type="button" onClick={props.onClose}>
                Cancel
              </button>
            </>
          ) : (
            <>
              <button type="button" onClick={props.onClose}>
                Cancel
              </button>
              <button type="submit" className="primary" disabled={saving}>
                {props.saveLabel}
              </button>
            </>
          )}
        </div>
      </form>
      <ItemQuickCreateDialog
        open={itemDialogLine !== null}
        companyId={props.companyId}
        onClose={() => {
          const at = itemDialogLine;
          setItemDialogLine(null);
          if (at !== null) focusLine(at, 'item');
        }}
        onCreated={(item) => {
          const at = itemDialogLine ?? 0;
          setItemDialogLine(null);
          void props.onItemCreated(item).then(() => {
            chooseItem(at, item.id);
            focusLine(at, 'qty');
          });
        }}
      />
    </div>
  );
});
