// The purchase screen: keyboard-first entry of a supplier's invoices (new,
// draft, posted, and edits of posted ones), their list, and a view of one
// invoice's entries with paging through the list. It shares the invoice form
// with the sales screen; what is its own is the supplier's invoice number and
// date, and the place of supply that falls back to the supplier's state.
import { useMemo, useRef, useState } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import type { PurchaseInvoiceResult } from '../../../api/records';
import { usePagedList } from '../../../api/usePagedList';
import { useAppData } from '../../../shell/contexts/AppDataContext';
import { currentFinancialYear, defaultDateInYear, formatDate, formatRupees } from '../../../shell/format';
import { DateInput, Field, useFieldErrors } from '../../../shell/forms';
import { readUiPreferences } from '../../../shell/preferences';
import { InvoiceEntryForm, type InvoiceEntryFormHandle, type InvoiceLabels } from '../invoice/InvoiceEntryForm';
import { isInvoiceDirty, itemGstRate, newInvoiceForm, type InvoiceField } from '../invoice/invoiceForm';
import { useInvoiceEntrySession, type EditedVoucher } from '../invoice/useInvoiceEntrySession';
import { useInvoiceFormState, usePreviewNumber } from '../invoice/useInvoiceFormState';
import { LoadMore } from '../../../shell/LoadMore';
import { VoucherListFilters, useVoucherListFilter } from '../kit/VoucherListFilters';
import { InvoiceFormFrame, InvoiceListPage, NothingToEnter, useViewedDocument } from '../invoice/InvoiceListPage';
import { useInvoiceMasters } from '../invoice/useInvoiceMasters';
import { printCenterEntry } from '../../print/printCenterEntry';
import type { ScreenEntry } from '../../../shell/navigation/screenRegistry';
import type { NumberingMode } from '../kit/DocumentNumberField';
import { useFlashMessage } from '../kit/hooks';
import { invoiceTotalsPreview, isInterState } from '../kit/linePreview';
import { buildPurchaseInput, placeOfSupplyFallback, purchaseFieldErrors, purchaseFormFromVoucher, resolvedPlaceOfSupply } from './purchaseInvoice';

const labels: InvoiceLabels = {
  title: 'Purchase Voucher',
  party: 'Supplier',
  partyType: 'SUPPLIER',
  ownKey: 'F9',
  numberLabel: 'No',
  hint: 'F2 Date · F9 Purchase · Alt+C Create · Ctrl+D Delete Line · Ctrl+Enter Accept · Esc Close',
  reference: { label: 'Supplier Inv No *', placeholder: '' },
  taxHints: ['Interstate — Input IGST applies', 'Same state — Input CGST + SGST applies'],
  acceptLabel: 'Accept / Post',
  details: false,
};

const preferredNumbering = (): NumberingMode => (readUiPreferences().defaultNumberingMode === 'MANUAL' ? 'MANUAL' : 'AUTO');

export function PurchaseInvoiceScreen({ onNavigate, startOnList }: { onNavigate?: (entry: ScreenEntry) => void; startOnList?: boolean } = {}) {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const companyState = activeCompany?.state ?? '';
  const year = currentFinancialYear(financialYears);

  const { form, setForm, formNow, change, setLineItem } = useInvoiceFormState(
    () => newInvoiceForm({ date: defaultDateInYear(year), companyState, numberingMode: preferredNumbering() }),
    year,
    companyState,
  );
  // The supplier's invoice date as the user set it; until then it is the
  // voucher's date. Every new purchase starts afresh: a date carried from the
  // last supplier's bill would spoil the match with the supplier's return.
  const [typedSupplierDate, setSupplierDate] = useState<string | null>(null);
  const supplierDate = typedSupplierDate ?? form.date;
  const [numberAsked, setNumberAsked] = useState(0);
  const [pageError, setPageError] = useState<string | null>(null);
  const [result, setResult] = useState<PurchaseInvoiceResult | null>(null);
  const [flash, setFlash] = useFlashMessage();
  const formRef = useRef<InvoiceEntryFormHandle>(null);
  const fieldErrors = useFieldErrors<InvoiceField>();
  // The voucher date carries over; the supplier's invoice date does not.
  const session = useInvoiceEntrySession<EditedVoucher>({
    resetForm: () => {
      setForm((f) => newInvoiceForm({ date: f.date, companyState, numberingMode: preferredNumbering() }));
      setSupplierDate(null);
      setNumberAsked((n) => n + 1);
    },
    isDirty: () => isInvoiceDirty(form, companyState),
    saveDraft: () => saveInvoice('DRAFT', false),
    startOnList,
  });
  const { formOpen, editing, setError, closeForm } = session;
  const view = useViewedDocument(companyId ? (id) => commandApi.getPurchaseInvoice(companyId, id) : null, setPageError);

  const masters = useInvoiceMasters(companyId, 'SUPPLIER', true, setPageError);
  const { parties, items } = masters;
  const listFilter = useVoucherListFilter();
  const list = usePagedList(
    companyId && !formOpen ? (page) => commandApi.listPurchaseInvoicesPage(companyId, listFilter.filter, page) : null,
    [companyId, formOpen, listFilter.key],
    { onError: setPageError },
  );
  const invoices = list.rows;

  const itemOf = useMemo(() => new Map(items.map((i) => [i.id, i])), [items]);
  const supplier = parties.find((p) => p.id === form.partyId);
  const place = resolvedPlaceOfSupply(form, supplier, companyState);
  // A blank place shows what it stands for: the supplier's state, else the company's.
  const fallback = placeOfSupplyFallback(supplier, companyState);
  const previewNumber = usePreviewNumber(companyId, year, 'PURCHASE', formOpen && !editing && form.numberingMode === 'AUTO', numberAsked);
  const preview = invoiceTotalsPreview(form.lines, (id) => itemGstRate(itemOf.get(id)), form.freight, isInterState(companyState, place));

  // A supplier with a state brings it as the place of supply.
  const chooseSupplier = (id: string) => {
    const supplier = masters.partiesNow.current.find((p) => p.id === id);
    change({ partyId: id, placeOfSupply: supplier?.state ? supplier.state : formNow.current.placeOfSupply });
  };

  const saveInvoice = async (status: 'POSTED' | 'DRAFT', startNew: boolean): Promise<boolean> => {
    if (!companyId || !year) return false;
    setError(null);
    if (fieldErrors.show(purchaseFieldErrors(form, place))) return false;
    return session.runSave(async () => {
      if (editing) {
        const saved = await commandApi.updatePurchaseInvoice(companyId, editing.id, buildPurchaseInput(form, supplierDate, place, editing.financialYearId, 'POSTED'));
        setResult(saved);
        setFlash(`Purchase Voucher ${saved.voucher_number} updated`);
        closeForm();
      } else {
        const override = form.numberingMode === 'MANUAL' ? form.manualNumber.trim() : null;
        const saved = await commandApi.createPurchaseInvoice(companyId, buildPurchaseInput(form, supplierDate, place, year.id, status), override);
        setResult(saved);
        if (startNew) {
          setFlash(`Purchase Voucher ${saved.voucher_number} saved`);
          session.startNew();
          formRef.current?.focus('reference');
        } else closeForm();
      }
    });
  };

  const openEdit = async (id: string) => {
    if (!companyId) return;
    try {
      const [voucher, freight] = await Promise.all([commandApi.getPurchaseInvoice(companyId, id), commandApi.getVoucherFreightCharge(companyId, id)]);
      const next = purchaseFormFromVoucher(voucher, freight, companyState);
      await masters.ensure(next);
      setForm(next);
      setSupplierDate(voucher.reference_date ?? voucher.voucher_date);
      fieldErrors.clear();
      session.openEdit({ id: voucher.id, number: voucher.voucher_number, financialYearId: voucher.financial_year_id });
      view.setViewed(null);
    } catch (e) {
      setPageError(String(e));
    }
  };

  if (!activeCompany || !companyId || !year) return <NothingToEnter title="Purchase" hasCompany={companyId !== null} />;

  if (formOpen) {
    return (
      <InvoiceFormFrame
        flash={flash}
        message="This purchase voucher has unsaved changes."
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
          onPartyChosen={chooseSupplier}
          items={masters.itemMaster}
          onItemCreated={masters.addItem}
          onItemChosen={setLineItem}
          ledgers={masters.ledgerMaster}
          preview={preview}
          previewNumber={previewNumber}
          fieldErrors={fieldErrors}
          blankPlace={fallback && `${fallback.place} (${fallback.from})`}
          headerExtra={
            <Field label="Supplier Inv Date *">
              <DateInput value={supplierDate} required onChange={(d) => d !== '' && setSupplierDate(d)} />
            </Field>
          }
          onPost={(status, startNew) => void saveInvoice(status, startNew)}
          {...session.formProps}
        />
      </InvoiceFormFrame>
    );
  }

  return (
    <InvoiceListPage
      heading="Transactions › Purchase"
      newLabel="+ New Purchase"
      onNew={() => {
        fieldErrors.clear();
        session.openNew();
      }}
      ownKey={labels.ownKey}
      result={result}
      flash={flash}
      view={view}
      pageError={pageError}
      columns={['Voucher No', 'Date', 'Supplier', 'Supplier Inv No', 'Taxable', 'GST', 'Total']}
      cells={(inv) => [
        inv.voucher_number,
        formatDate(inv.voucher_date),
        inv.supplier_name,
        inv.supplier_invoice_number ?? '-',
        formatRupees(inv.taxable_paise),
        formatRupees(inv.gst_paise),
        formatRupees(inv.grand_total_paise),
      ]}
      rows={invoices}
      loading={masters.loading || list.loading}
      emptyText="No purchase invoices yet."
      filters={<VoucherListFilters value={listFilter.value} onChange={listFilter.setValue} />}
      filtered={listFilter.active}
      more={<LoadMore list={list} />}
      voucherType="PURCHASE"
      onEdit={(id) => void openEdit(id)}
      onPrint={onNavigate && ((voucherId) => onNavigate(printCenterEntry({ voucherId, documentType: 'PURCHASE_INVOICE' }, 'purchase-invoice')))}
      onDeleted={() => void list.reload()}
      onError={setPageError}
    />
  );
}
