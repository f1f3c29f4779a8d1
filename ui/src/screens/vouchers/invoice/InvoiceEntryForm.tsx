// The entry form of invoice-like documents: party, place of supply, the line
// grid with its live preview, totals, freight, particulars, narration and the
// action bar, with the voucher keyboard. Sales and purchase invoices and the
// credit/debit notes differ only in `labels`, `headerExtra` (their own header
// fields) and `partyExtra` (the sales advance), keeping their state and
// checks in their own screens.
import { forwardRef, useEffect, useImperativeHandle, useRef, useState, type ReactNode } from 'react';
import type { FinancialYear, Item, Ledger } from '../../../api/records';
import { formatRupees } from '../../../shell/format';
import { CheckedControl, DateInput, ErrorLine, Field, StateSelect, type FieldErrorState } from '../../../shell/forms';
import type { PartyKind } from '../../masters/partyForm';
import { DocumentNumberField } from '../kit/DocumentNumberField';
import { FreightFieldset } from '../kit/FreightFieldset';
import { useAutoFocus, useSwallowOwnKey, useWindowKeys } from '../kit/hooks';
import { ItemQuickCreateDialog } from '../kit/ItemQuickCreateDialog';
import { classifyVoucherKey, escapeAction, escapeFromOverlay, focusField, focusIndexAfterDelete, focusIsFree, handleFormKeyDown, selectOnFocus } from '../kit/keys';
import { formatRatePercent, newInvoiceLine, type InvoiceLine, type TotalsPreview } from '../kit/linePreview';
import { PartySelector } from '../kit/PartySelector';
import { itemOption, MasterPicker } from '../kit/MasterPicker';
import type { MasterRecords } from '../kit/masterRecords';
import type { SearchableSelectHandle } from '../kit/SearchableSelect';
import { detailFields, lineKey, type InvoiceField, type InvoiceFormState, type LineField } from './invoiceForm';

export interface InvoiceLabels {
  title: string;
  party: string;
  partyType: PartyKind;
  // The global key that opens this screen ("F8", "Ctrl+Shift+C"), swallowed
  // while the form is open.
  ownKey: string;
  // No label: the number is the core's alone and the field is not shown.
  numberLabel?: string;
  hint: string;
  // The reference field's label and placeholder (a supplier's invoice number,
  // a note's original invoice).
  reference?: { label: string; placeholder: string };
  // The tax-mode line, inter-state then same state.
  taxHints?: readonly [string, string];
  acceptLabel?: string;
  // Which parts the document has; all by default.
  details?: boolean;
  freight?: boolean;
  drafts?: boolean;
}

// Where the next document starts after a save; a refused save focuses its
// first field in error through the form's field errors.
export type InvoiceFocusTarget = 'party' | 'reference';

export interface InvoiceEntryFormHandle {
  focus: (target: InvoiceFocusTarget) => void;
}

export interface InvoiceEntryFormProps {
  labels: InvoiceLabels;
  companyId: string;
  year: FinancialYear;
  form: InvoiceFormState;
  onChange: (patch: Partial<InvoiceFormState>) => void;
  parties: MasterRecords<Ledger>;
  onPartyCreated: (ledger: Ledger) => void;
  onPartyChosen: (id: string) => void;
  items: MasterRecords<Item>;
  // Offers an item added on the spot.
  onItemCreated: (item: Item) => Promise<void>;
  onItemChosen: (line: number, itemId: string) => void;
  ledgers: MasterRecords<Ledger>;
  preview: TotalsPreview;
  editingNumber: string | null;
  previewNumber: string | null;
  numberLocked?: boolean;
  error: string | null;
  // The errors beside the fields, and the form they focus in.
  fieldErrors: Pick<FieldErrorState<InvoiceField>, 'errors' | 'clear' | 'formRef'>;
  // What a blank place of supply stands for ("Karnataka (the supplier's
  // state)"); without it a blank place shows as not set.
  blankPlace?: string | null;
  saving: boolean;
  headerExtra?: ReactNode;
  partyExtra?: ReactNode;
  onPost: (status: 'POSTED' | 'DRAFT', startNew: boolean) => void;
  // Cancel leaves an edit at once; Escape asks first when something would be lost.
  onLeave: (how: 'cancel' | 'escape') => void;
  // Another dialog of the screen is open: the form's keys leave it alone.
  keysPaused?: boolean;
}

export const InvoiceEntryForm = forwardRef<InvoiceEntryFormHandle, InvoiceEntryFormProps>(function InvoiceEntryForm(props, ref) {
  const { labels, companyId, year, form, onChange, parties, items, preview, saving, editingNumber } = props;
  const { errors, clear } = props.fieldErrors;
  const [activeLine, setActiveLine] = useState(0);
  const [itemDialogLine, setItemDialogLine] = useState<number | null>(null);
  const [partyDialogOpen, setPartyDialogOpen] = useState(false);
  const [narrationFocused, setNarrationFocused] = useState(false);
  const partyRef = useRef<SearchableSelectHandle>(null);
  const referenceRef = useRef<HTMLInputElement>(null);
  const dateBox = useRef<HTMLSpanElement>(null);
  const detailsBox = useRef<HTMLDivElement>(null);
  // The form error takes the focus as it shows.
  const errorRef = useAutoFocus<HTMLDivElement>(props.error);
  const itemRefs = useRef<(SearchableSelectHandle | null)[]>([]);
  const cellRefs = useRef<Record<LineField, (HTMLInputElement | null)[]>>({ qty: [], rate: [], discount: [] });

  // A new document starts at its party; an edit where the user clicks.
  useEffect(() => {
    if (editingNumber === null && focusIsFree()) partyRef.current?.focus();
    // Only when the form appears.
  }, []);


  const focusLine = (line: number, field: LineField | 'item') =>
    setTimeout(() => (field === 'item' ? itemRefs.current[line]?.focus() : focusField(cellRefs.current[field][line])), 0);

  useImperativeHandle(ref, () => ({
    // After the event, so that the form of the next document is there.
    focus: (target) => {
      setTimeout(() => (target === 'party' ? partyRef : referenceRef).current?.focus(), 0);
    },
  }));

  // A changed cell loses its error.
  const setLine = (at: number, patch: Partial<InvoiceLine>, field: LineField) => {
    clear(lineKey(field, at));
    onChange({ lines: form.lines.map((l, i) => (i === at ? { ...l, ...patch } : l)) });
  };

  const deleteLine = (at: number, keepOne: boolean) => {
    if (keepOne && form.lines.length <= 1) return;
    const n = form.lines.length;
    // The lines' errors are keyed by position, which the removal shifts.
    clear();
    onChange({ lines: form.lines.filter((_, i) => i !== at) });
    const to = focusIndexAfterDelete(at, n);
    setActiveLine(to);
    focusLine(to, 'item');
  };

  const toggleDetails = () => {
    const open = !form.detailsOpen;
    onChange({ detailsOpen: open });
    if (open) setTimeout(() => detailsBox.current?.querySelector('input')?.focus(), 0);
  };

  const withDetails = labels.details ?? true;
  const withDrafts = labels.drafts ?? true;
  const reference = labels.reference ?? { label: 'Reference', placeholder: 'Optional' };
  const [interHint, sameHint] = labels.taxHints ?? ['Interstate — IGST applies', 'Same state — CGST + SGST applies'];

  const quickCreateOpen = itemDialogLine !== null || partyDialogOpen;
  const keysOn = !props.keysPaused;
  useSwallowOwnKey(keysOn, labels.ownKey);
  useWindowKeys(keysOn, (event) => {
    if (event.defaultPrevented) return;
    if (event.key === 'Escape') {
      if (escapeFromOverlay(event.target)) return;
      const action = escapeAction(quickCreateOpen, withDetails && form.detailsOpen);
      if (action === 'collapse-details') onChange({ detailsOpen: false });
      else if (action === 'leave-voucher') {
        event.preventDefault();
        props.onLeave('escape');
      }
      return;
    }
    if (quickCreateOpen) return;
    const action = classifyVoucherKey(event, labels.ownKey);
    if (!action) return;
    event.preventDefault();
    if (action === 'focus-date') {
      const input = dateBox.current?.querySelector('input');
      input?.focus();
      input?.select();
    } else if (action === 'delete-current-line') deleteLine(activeLine, true);
    else if (action === 'toggle-details') {
      if (withDetails) toggleDetails();
    }
    else if (action === 'accept' && !saving) props.onPost('POSTED', editingNumber === null);
  });

  const itemOf = new Map(items.records.map((it) => [it.id, it]));
  const party = parties.records.find((p) => p.id === form.partyId);

  return (
    <div className="voucher-entry invoice-entry">
      {editingNumber && <div className="banner">Editing Posted Voucher — {editingNumber}</div>}
      <form
        ref={props.fieldErrors.formRef}
        noValidate
        className="invoice-form"
        aria-label={`${labels.title} entry`}
        onSubmit={(e) => {
          e.preventDefault();
          props.onPost('POSTED', editingNumber === null);
        }}
        onKeyDown={(e) =>
          handleFormKeyDown(e, {
            onPost: () => props.onPost('POSTED', editingNumber === null),
            onSaveDraft: editingNumber === null && withDrafts ? () => props.onPost('DRAFT', false) : undefined,
            disabled: saving,
          })
        }
      >
        <div className="voucher-topbar">
          <strong>{labels.title}</strong>
          {editingNumber ? (
            <span>No {editingNumber}</span>
          ) : labels.numberLabel === undefined ? null : (
            <CheckedControl error={errors.number}>
              <DocumentNumberField
                label={labels.numberLabel}
                mode={props.numberLocked ? 'AUTO' : form.numberingMode}
                onModeChange={(numberingMode) => {
                  clear('number');
                  if (!props.numberLocked) onChange({ numberingMode });
                }}
                manualValue={form.manualNumber}
                onManualValueChange={(manualNumber) => {
                  clear('number');
                  onChange({ manualNumber });
                }}
                previewNumber={props.previewNumber}
              />
            </CheckedControl>
          )}
          <Field label="Date">
            <span ref={dateBox}>
              <DateInput value={form.date} year={year} required onChange={(date) => date !== '' && onChange({ date })} />
            </span>
          </Field>
          <Field label={reference.label} error={errors.reference}>
            <input
              ref={referenceRef}
              placeholder={reference.placeholder}
              value={form.reference}
              onChange={(e) => {
                clear('reference');
                onChange({ reference: e.target.value });
              }}
            />
          </Field>
          {props.headerExtra}
          <span>Status: {editingNumber ? 'Posted' : 'Draft'}</span>
          <span className="muted small">{labels.hint}</span>
          {/* Out of the Tab order: the header's last field leads on to the party, not away from the voucher. */}
          <button type="button" tabIndex={-1} onClick={() => props.onLeave('cancel')}>
            Cancel
          </button>
        </div>

        <div className="party-bar">
          <CheckedControl error={errors.party}>
            <PartySelector
              ref={partyRef}
              label={labels.party}
              partyType={labels.partyType}
              companyId={companyId}
              parties={parties}
              value={form.partyId}
              onChange={(id) => {
                if (id !== '') clear('party');
                // The party brings its state as the place of supply.
                clear('place');
                props.onPartyChosen(id);
              }}
              onPartyCreated={props.onPartyCreated}
              onSelectFocusNext={() => focusLine(0, 'item')}
              onDialogOpenChange={setPartyDialogOpen}
            />
          </CheckedControl>
          {form.placeSelectShown || errors.place ? (
            <Field label="Place of Supply *" error={errors.place}>
              <StateSelect
                required={!props.blankPlace}
                value={form.placeOfSupply}
                onChange={(placeOfSupply) => {
                  clear('place');
                  onChange({ placeOfSupply });
                }}
                blankLabel={props.blankPlace ?? 'Select state'}
              />
            </Field>
          ) : (
            <span>
              Place of Supply: {form.placeOfSupply || props.blankPlace || 'not set'}{' '}
              <button type="button" className="link-button" onClick={() => onChange({ placeSelectShown: true })}>
                Change
              </button>
            </span>
          )}
          <span className="muted small">{preview.interState ? interHint : sameHint}</span>
          {party?.shipping_address && <span className="muted small">Ship To: {party.shipping_address}</span>}
        </div>

        <table className="line-grid invoice-lines">
          <thead>
            <tr>
              <th>Item</th>
              <th>Qty</th>
              <th>Rate</th>
              <th>Type</th>
              <th>Disc %</th>
              <th>Taxable</th>
              <th>GST</th>
              <th>Amount</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {items.loaded && items.records.length === 0 && (
              <tr>
                <td colSpan={9} className="muted">
                  No items yet. Create your first item using + Add Item.
                </td>
              </tr>
            )}
            {form.lines.map((line, at) => {
              const p = preview.lines[at];
              const item = itemOf.get(line.item_id);
              const amount = (v: number) => (p?.valid ? formatRupees(v) : '—');
              return (
                <tr key={at} className={activeLine === at ? 'active' : undefined} onFocus={() => setActiveLine(at)}>
                  <td>
                    <CheckedControl error={errors[lineKey('item', at)]}>
                    <MasterPicker
                      ref={(el) => {
                        itemRefs.current[at] = el;
                      }}
                      master={items}
                      toOption={itemOption}
                      value={line.item_id}
                      onChange={(id) => {
                        clear(lineKey('item', at));
                        props.onItemChosen(at, id);
                      }}
                      ariaLabel={`Item ${at + 1}`}
                      placeholder="Search item…"
                      emptyLabel="No items yet"
                      onSelectFocusNext={() => focusLine(at, 'qty')}
                      onKeyDownCapture={(e) => {
                        if (e.altKey && ['n', 'c'].includes(e.key.toLowerCase())) {
                          e.preventDefault();
                          setItemDialogLine(at);
                        }
                      }}
                    />
                    </CheckedControl>
                    {item && (
                      <div className="muted small">
                        {item.unit_code}
                        {item.hsn_sac ? ` · HSN ${item.hsn_sac}` : ''}
                        {item.gst_rate_type === 'TAXABLE' ? ` · GST ${formatRatePercent(item.gst_rate_basis_points ?? 0)}` : ''}
                        {line.rateAutoFilled ? ' · rate from price list' : ''}
                      </div>
                    )}
                  </td>
                  <td>
                    <CheckedControl error={errors[lineKey('qty', at)]}>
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
                  <td>
                    <CheckedControl error={errors[lineKey('rate', at)]}>
                      <input
                        ref={(el) => {
                          cellRefs.current.rate[at] = el;
                        }}
                        aria-label={`Rate ${at + 1}`}
                        inputMode="decimal"
                        value={line.rate}
                        onFocus={selectOnFocus}
                        onChange={(e) => setLine(at, { rate: e.target.value, rateAutoFilled: false }, 'rate')}
                        onKeyDown={(e) => {
                          if (e.key === 'Enter' && !e.ctrlKey && !e.shiftKey) {
                            e.preventDefault();
                            e.stopPropagation();
                            focusLine(at, 'discount');
                          }
                        }}
                      />
                    </CheckedControl>
                  </td>
                  <td>
                    <select
                      aria-label={`Rate type ${at + 1}`}
                      title="Whether the rate above already includes GST"
                      value={line.rateIsInclusive ? 'INCL' : 'EXCL'}
                      onChange={(e) => setLine(at, { rateIsInclusive: e.target.value === 'INCL' }, 'rate')}
                    >
                      <option value="EXCL">Excl</option>
                      <option value="INCL">Incl</option>
                    </select>
                  </td>
                  <td>
                    <CheckedControl error={errors[lineKey('discount', at)]}>
                    <input
                      ref={(el) => {
                        cellRefs.current.discount[at] = el;
                      }}
                      aria-label={`Discount ${at + 1}`}
                      title="Discount % — applied to this line before GST (0–100, blank = 0) · Enter moves to the next line"
                      inputMode="decimal"
                      value={line.discount}
                      onFocus={selectOnFocus}
                      onChange={(e) => setLine(at, { discount: e.target.value }, 'discount')}
                      onKeyDown={(e) => {
                        if (e.key !== 'Enter' || e.ctrlKey || e.shiftKey || line.item_id === '') return;
                        e.preventDefault();
                        e.stopPropagation();
                        if (at === form.lines.length - 1) onChange({ lines: [...form.lines, newInvoiceLine()] });
                        focusLine(at + 1, 'item');
                      }}
                    />
                    </CheckedControl>
                  </td>
                  <td>{amount(p?.taxablePaise ?? 0)}</td>
                  <td>{amount(p?.gstPaise ?? 0)}</td>
                  <td>{amount(p?.amountPaise ?? 0)}</td>
                  <td>
                    {/* Alt+N and Ctrl+D are the keys; Tab and Enter never reach these. */}
                    <button type="button" tabIndex={-1} title="Add New Item (Alt+N)" aria-label={`Add new item for line ${at + 1}`} onClick={() => setItemDialogLine(at)}>
                      +
                    </button>
                    <button type="button" tabIndex={-1} title="Remove this line (Ctrl+D)" aria-label={`Remove line ${at + 1}`} onClick={() => deleteLine(at, false)}>
                      ✕
                    </button>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
        <button type="button" className="link-button" tabIndex={-1} onClick={() => onChange({ lines: [...form.lines, newInvoiceLine()] })}>
          + Row
        </button>

        <div className="summary-bar" aria-label="Totals">
          <span>Taxable {formatRupees(preview.taxablePaise)}</span>
          <span>CGST {formatRupees(preview.cgstPaise)}</span>
          <span>SGST {formatRupees(preview.sgstPaise)}</span>
          <span>IGST {formatRupees(preview.igstPaise)}</span>
          <span>Round Off {formatRupees(preview.roundOffPaise)}</span>
          <strong>Grand Total {formatRupees(preview.grandTotalPaise)}</strong>
        </div>

        {(labels.freight ?? true) && (
          <details
            open={form.freightOpen || errors.freight !== undefined}
            onToggle={(e) => e.currentTarget.open !== form.freightOpen && onChange({ freightOpen: e.currentTarget.open })}
          >
            <summary>Freight / Other Charges</summary>
            <FreightFieldset
              value={form.freight}
              ledgers={props.ledgers}
              amountError={errors.freight}
              onChange={(freight) => {
                if (freight.amount !== form.freight.amount) clear('freight');
                onChange({ freight });
              }}
            />
          </details>
        )}

        {props.partyExtra}

        {withDetails && (
        <details open={form.detailsOpen} onToggle={(e) => e.currentTarget.open !== form.detailsOpen && onChange({ detailsOpen: e.currentTarget.open })}>
          <summary>More Details (Order, Delivery, Dispatch, Terms, Reference Date)</summary>
          <div className="form-grid" ref={detailsBox}>
            {detailFields.map(([key, label]) => (
              <Field key={key} label={label}>
                <input
                  value={form.details[key]}
                  placeholder={key === 'dispatched_through' ? 'Optional — transporter name' : key === 'payment_terms' ? 'Optional — e.g. Net 30' : undefined}
                  onChange={(e) => onChange({ details: { ...form.details, [key]: e.target.value } })}
                />
              </Field>
            ))}
          </div>
        </details>
        )}

        <Field label="Narration">
          <textarea
            rows={narrationFocused || form.narration !== '' ? 3 : 1}
            value={form.narration}
            onFocus={() => setNarrationFocused(true)}
            onChange={(e) => onChange({ narration: e.target.value })}
          />
        </Field>
        <div ref={errorRef} tabIndex={-1}>
          <ErrorLine error={props.error} />
        </div>
        <div className="actions">
          {editingNumber ? (
            <>
              <button type="submit" className="primary" disabled={saving}>
                {saving ? 'Saving…' : 'Update / Save Changes'}
              </button>
              <button type="button" onClick={() => props.onLeave('cancel')}>
                Cancel
              </button>
            </>
          ) : (
            <>
              <button type="submit" className="primary" disabled={saving} title={`Save ${labels.title} (Ctrl+Enter)`}>
                {saving ? 'Saving...' : (labels.acceptLabel ?? 'Save / Post')}
              </button>
              <span className="muted small">Ctrl+Enter</span>
              {withDrafts && (
                <>
                  <button type="button" disabled={saving} onClick={() => props.onPost('DRAFT', false)}>
                    Save Draft
                  </button>
                  <button type="button" disabled={saving} title="Post without starting a new voucher" onClick={() => props.onPost('POSTED', false)}>
                    Post (stay on this voucher)
                  </button>
                </>
              )}
            </>
          )}
        </div>
      </form>
      <ItemQuickCreateDialog
        open={itemDialogLine !== null}
        companyId={companyId}
        onClose={() => {
          const at = itemDialogLine;
          setItemDialogLine(null);
          if (at !== null) focusLine(at, 'item');
        }}
        onCreated={(item) => {
          const at = itemDialogLine ?? 0;
          setItemDialogLine(null);
          void props.onItemCreated(item).then(() => {
            props.onItemChosen(at, item.id);
            focusLine(at, 'qty');
          });
        }}
      />
    </div>
  );
});

