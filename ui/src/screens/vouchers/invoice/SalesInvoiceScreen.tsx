// The sales screen: keyboard-first entry of sales invoices (new, draft,
// posted, and edits of posted ones), the list of invoices, and a view of one
// invoice's entries with paging through the list.
//
// The preview follows the core: the same line arithmetic and inter-state
// rule, so the totals shown are the totals posted. The customer's advance may
// be applied up to what the customer has unapplied; on an edit, what this
// invoice already applied counts as available too, since the edit gives it
// back before applying again.
import { useEffect, useMemo, useRef, useState } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import { usePagedList } from '../../../api/usePagedList';
import { useAppData } from '../../../shell/contexts/AppDataContext';
import { currentFinancialYear, defaultDateInYear, formatDate, formatPaisePlain, formatRupees } from '../../../shell/format';
import { Field, useFieldErrors } from '../../../shell/forms';
import { readUiPreferences } from '../../../shell/preferences';
import { useVoucherDataSource } from '../useVoucherDataSource';
import { isTeamClient } from '../dataSource';
import type { NumberingMode } from '../kit/DocumentNumberField';
import { useFlashMessage, useIdempotencyKey } from '../kit/hooks';
import { invoiceTotalsPreview, isInterState } from '../kit/linePreview';
import { InvoiceEntryForm, type InvoiceEntryFormHandle, type InvoiceLabels } from './InvoiceEntryForm';
import { LoadMore } from '../../../shell/LoadMore';
import { VoucherListFilters, useVoucherListFilter } from '../kit/VoucherListFilters';
import { InvoiceFormFrame, InvoiceListPage, NothingToEnter, useViewedDocument, type SavedResult } from './InvoiceListPage';
import { isInvoiceDirty, itemGstRate, newInvoiceForm, type InvoiceField, type InvoiceFormState } from './invoiceForm';
import { useInvoiceFormState, usePreviewNumber } from './useInvoiceFormState';
import { useInvoiceEntrySession, type EditedVoucher } from './useInvoiceEntrySession';
import { useInvoiceMasters } from './useInvoiceMasters';
import { advancePaise, buildSalesInput, salesFieldErrors, salesFormFromVoucher } from './salesInvoice';
import { printCenterEntry } from '../../print/printCenterEntry';
import { screenEntryById, type ScreenEntry } from '../../../shell/navigation/screenRegistry';
import { usePermissions } from '../../../shell/contexts/PermissionsContext';

const labels: InvoiceLabels = {
  title: 'Sales Invoice',
  party: 'Customer',
  partyType: 'CUSTOMER',
  ownKey: 'F8',
  numberLabel: 'No',
  hint: 'F2 Date · F8 Sales · Alt+C Create · Ctrl+D Delete Line · Ctrl+I Details · Ctrl+Enter Accept · Esc Close',
};

interface Editing extends EditedVoucher {
  appliedPaise: number;
}

// What the customer has unapplied; null while unknown. A failed read counts
// as none, with its reason shown beside the advance.
interface Advance {
  availablePaise: number | null;
  note: string | null;
}

const unknownAdvance: Advance = { availablePaise: null, note: null };

const preferredNumbering = (): NumberingMode => (readUiPreferences().defaultNumberingMode === 'MANUAL' ? 'MANUAL' : 'AUTO');

export function SalesInvoiceScreen({ onNavigate, startOnList }: { onNavigate?: (entry: ScreenEntry) => void; startOnList?: boolean } = {}) {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const companyState = activeCompany?.state ?? '';
  const year = currentFinancialYear(financialYears);

  const { form, setForm, formNow, change: changeForm } = useInvoiceFormState(
    () => newInvoiceForm({ date: defaultDateInYear(year), companyState, numberingMode: preferredNumbering() }),
    year,
    companyState,
  );
  const [advance, setAdvance] = useState<Advance>(unknownAdvance);
  const [numberAsked, setNumberAsked] = useState(0);
  const [pageError, setPageError] = useState<string | null>(null);
  const [result, setResult] = useState<SavedResult | null>(null);
  const [flash, setFlash] = useFlashMessage();
  const idempotency = useIdempotencyKey();
  const formRef = useRef<InvoiceEntryFormHandle>(null);
  const fieldErrors = useFieldErrors<InvoiceField>();
  // Only the date carries over to the next invoice.
  const session = useInvoiceEntrySession<Editing>({
    resetForm: () => {
      setForm((f) => newInvoiceForm({ date: f.date, companyState, numberingMode: preferredNumbering() }));
      setAdvance(unknownAdvance);
      setNumberAsked((n) => n + 1);
    },
    isDirty: () => isInvoiceDirty(form, companyState),
    saveDraft: () => saveInvoice('DRAFT', false),
    startOnList,
  });
  const { formOpen, editing, setError, closeForm } = session;
  const view = useViewedDocument(companyId ? (id) => commandApi.getSalesInvoice(companyId, id) : null, setPageError);

  // New invoices and the lists go through the data source: the core's own
  // commands, or the team server in Team Mode, which numbers the invoice
  // itself (no preview is asked, and a typed number is not sent).
  const dataSource = useVoucherDataSource(companyId);
  const masters = useInvoiceMasters(companyId, 'CUSTOMER', true, setPageError, dataSource.get);
  // A company this workstation cannot work on shows why, not an empty form
  // in the full window.
  useEffect(() => {
    if (dataSource.unreachable) closeForm();
  }, [dataSource.unreachable]);
  const { items, partiesNow } = masters;
  const listFilter = useVoucherListFilter();
  const list = usePagedList(
    companyId && !formOpen
      ? async (page) => {
          const source = await dataSource.get();
          if (source.mode === 'LOCAL') return commandApi.listSalesInvoicesPage(companyId, listFilter.filter, page);
          return { rows: await source.listSales(companyId), next_cursor: null };
        }
      : null,
    [companyId, formOpen, listFilter.key, dataSource.get],
    { onError: setPageError },
  );
  const invoices = list.rows;

  const itemOf = useMemo(() => new Map(items.map((i) => [i.id, i])), [items]);
  const preview = invoiceTotalsPreview(form.lines, (id) => itemGstRate(itemOf.get(id)), form.freight, isInterState(companyState, form.placeOfSupply));

  // The number the next invoice would get, asked afresh after every save.
  const previewNumber = usePreviewNumber(
    companyId,
    year,
    'SALES',
    formOpen && !editing && form.numberingMode === 'AUTO' && dataSource.mode === 'LOCAL',
    numberAsked,
  );

  // ---- the customer's advance ----
  // A team client's own books do not hold the server's customers: there the
  // advance stays unknown here and the server checks it when it posts.
  const advanceAsked = useRef(0);
  const readAdvance = (customerId: string) => {
    const mine = ++advanceAsked.current;
    setAdvance(unknownAdvance);
    if (!companyId || customerId === '') return;
    dataSource
      .get()
      .then((source) => (isTeamClient(source) ? null : commandApi.getAvailableAdvance(companyId, customerId)))
      .then(
        (paise) => mine === advanceAsked.current && paise !== null && setAdvance({ availablePaise: paise, note: null }),
        (e) => mine === advanceAsked.current && setAdvance({ availablePaise: 0, note: String(e) }),
      );
  };

  // ---- rates from the customer's price list ----
  // Each line's latest question; an answer to an older one is dropped.
  const priceAsked = useRef(new Map<number, number>());
  const priceCounter = useRef(0);
  const askPrices = (lines: InvoiceFormState['lines'], customerId: string, date: string, only?: number) => {
    if (!companyId || customerId === '') return;
    lines.forEach((line, at) => {
      if (only !== undefined && at !== only) return;
      if (line.item_id === '' || (line.rate !== '0' && !line.rateAutoFilled)) return;
      const mine = ++priceCounter.current;
      priceAsked.current.set(at, mine);
      commandApi.resolveCustomerItemPrice(companyId, customerId, line.item_id, date).then(
        (ratePaise) => {
          if (priceAsked.current.get(at) !== mine || ratePaise === null) return;
          setForm((f) =>
            f.lines[at]?.item_id === line.item_id
              ? { ...f, lines: f.lines.map((l, i) => (i === at ? { ...l, rate: formatPaisePlain(ratePaise), rateAutoFilled: true } : l)) }
              : f,
          );
        },
        () => undefined,
      );
    });
  };

  const change = (patch: Partial<InvoiceFormState>) => {
    const before = changeForm(patch);
    // A new date asks the rates again on a new invoice.
    if (patch.date !== undefined && patch.date !== before.date && !editing) askPrices(formNow.current.lines, formNow.current.partyId, formNow.current.date);
  };

  const chooseCustomer = (id: string) => {
    const customer = partiesNow.current.find((p) => p.id === id);
    const f = formNow.current;
    change({ partyId: id, advance: '0', placeOfSupply: customer?.state ? customer.state : f.placeOfSupply });
    readAdvance(id);
    if (!editing) askPrices(f.lines, id, f.date);
  };

  const chooseItem = (at: number, itemId: string) => {
    const f = formNow.current;
    const lines = f.lines.map((l, i) => (i === at ? { ...l, item_id: itemId } : l));
    change({ lines });
    askPrices(lines, f.partyId, f.date, at);
  };

  const saveInvoice = async (status: 'POSTED' | 'DRAFT', startNew: boolean): Promise<boolean> => {
    if (!companyId || !year) return false;
    setError(null);
    const limit = advance.availablePaise === null ? null : advance.availablePaise + (editing?.appliedPaise ?? 0);
    if (fieldErrors.show(salesFieldErrors(form, { status: editing ? 'POSTED' : status, advanceLimitPaise: limit, grandTotalPaise: preview.grandTotalPaise }))) return false;
    return session.runSave(async () => {
      if (editing) {
        const saved = await commandApi.updateSalesInvoice(companyId, editing.id, buildSalesInput(form, editing.financialYearId, 'POSTED'));
        setResult(saved);
        setFlash(`Sales Invoice ${saved.voucher_number} updated`);
        closeForm();
      } else {
        const override = form.numberingMode === 'MANUAL' ? form.manualNumber.trim() : null;
        const source = await dataSource.get();
        const input = buildSalesInput(form, year.id, status);
        const saved = await source.postSales(companyId, input, idempotency.keyFor({ input, override }), override);
        idempotency.renew();
        setResult(saved);
        if (startNew) {
          setFlash(`Sales Invoice ${saved.voucher_number} saved`);
          session.startNew();
          formRef.current?.focus('party');
        } else closeForm();
      }
    });
  };

  const openEdit = async (id: string) => {
    if (!companyId) return;
    try {
      const [voucher, freight, applied] = await Promise.all([
        commandApi.getSalesInvoice(companyId, id),
        commandApi.getVoucherFreightCharge(companyId, id),
        commandApi.getSalesInvoiceAdvanceApplied(companyId, id),
      ]);
      const next = salesFormFromVoucher(voucher, freight, applied, companyState);
      await masters.ensure(next);
      setForm(next);
      fieldErrors.clear();
      session.openEdit({ id: voucher.id, number: voucher.voucher_number, financialYearId: voucher.financial_year_id, appliedPaise: applied });
      readAdvance(next.partyId);
      view.setViewed(null);
    } catch (e) {
      setPageError(String(e));
    }
  };

  if (!activeCompany || !companyId || !year || dataSource.unreachable)
    return <NothingToEnter title="Sales" hasCompany={companyId !== null} reason={dataSource.unreachable} />;

  if (formOpen) {
    const advanceTyped = advancePaise(form.advance) ?? 0;
    const partyExtra =
      form.partyId === '' ? null : (
        <div className="advance-bar">
          <Field label="Advance Applied" error={fieldErrors.errors.advance}>
            <input
              inputMode="decimal"
              placeholder="0"
              value={form.advance}
              onChange={(e) => {
                fieldErrors.clear('advance');
                change({ advance: e.target.value });
              }}
            />
          </Field>
          {advance.availablePaise !== null && advance.note === null && <span>Available: {formatRupees(advance.availablePaise)}</span>}
          {advance.note !== null && <span className="muted small">Available advance could not be read: {advance.note}</span>}
          <span>Balance Due: {formatRupees(Math.max(0, preview.grandTotalPaise - advanceTyped))}</span>
        </div>
      );
    return (
      <InvoiceFormFrame
        flash={flash}
        message="This invoice has unsaved changes."
        {...session.frameProps}
      >
        <InvoiceEntryForm
          ref={formRef}
          labels={labels}
          companyId={companyId}
          year={year}
          form={form}
          onChange={change}
          parties={masters.partyMaster}
          onPartyCreated={masters.addParty}
          onPartyChosen={chooseCustomer}
          items={masters.itemMaster}
          onItemCreated={masters.addItem}
          onItemChosen={chooseItem}
          ledgers={masters.ledgerMaster}
          preview={preview}
          previewNumber={previewNumber}
          partyExtra={partyExtra}
          fieldErrors={fieldErrors}
          onPost={(status, startNew) => void saveInvoice(status, startNew)}
          {...session.formProps}
        />
        {dataSource.dialog}
      </InvoiceFormFrame>
    );
  }

  return (
    <>
      <InvoiceListPage
        heading="Transactions › Sales"
        newLabel="+ New Sales Invoice"
        onNew={() => {
          fieldErrors.clear();
          session.openNew();
        }}
        ownKey={labels.ownKey}
        result={result}
        flash={flash}
        view={view}
        pageError={pageError}
        columns={['Invoice No', 'Date', 'Customer', 'Taxable', 'GST', 'Total']}
        cells={(inv) => [inv.voucher_number, formatDate(inv.voucher_date), inv.customer_name, formatRupees(inv.taxable_paise), formatRupees(inv.gst_paise), formatRupees(inv.grand_total_paise)]}
        rows={invoices}
        loading={list.loading}
        emptyText="No sales invoices yet."
        filters={<VoucherListFilters value={listFilter.value} onChange={listFilter.setValue} />}
        filtered={listFilter.active}
        more={<LoadMore list={list} />}
        voucherType="SALES"
        onEdit={(id) => void openEdit(id)}
        onDeleted={() => void list.reload()}
        onError={setPageError}
        onPrint={onNavigate && ((voucherId) => onNavigate(printCenterEntry({ voucherId, documentType: 'SALES_INVOICE' }, 'sales-invoice')))}
        viewActions={onNavigate && ((voucher) => <ComplianceActions voucher={voucher} onNavigate={onNavigate} />)}
      />
      {dataSource.dialog}
    </>
  );
}

// e-Invoice and e-Way Bill for a posted invoice, each opening its screen with
// the invoice chosen; offered only to a user who may create the document.
function ComplianceActions({ voucher, onNavigate }: { voucher: { id: string; status: string }; onNavigate: (entry: ScreenEntry) => void }) {
  const { can } = usePermissions();
  if (voucher.status !== 'POSTED') return null;
  const open = (id: string) => {
    const entry = screenEntryById(id);
    if (entry) onNavigate({ ...entry, params: { ...entry.params, voucherId: voucher.id } });
  };
  return (
    <>
      {can('EINVOICE', 'CREATE') && (
        <button type="button" onClick={() => open('einvoice')}>
          e-Invoice
        </button>
      )}
      {can('EWAYBILL', 'CREATE') && (
        <button type="button" onClick={() => open('ewaybill')}>
          e-Way Bill
        </button>
      )}
    </>
  );
}
