// The credit and debit note screen: one component for both, its type choosing
// the wording and the kind of party. A note is entered on the shared invoice
// form and always posted; the form then stays open for the next note. The
// list shows the notes of the type with a view of one note's entries.
import { useMemo, useRef, useState } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import type { NewCreditNoteInput, NewDebitNoteInput } from '../../../api/records';
import { usePagedList } from '../../../api/usePagedList';
import { useAppData } from '../../../shell/contexts/AppDataContext';
import { currentFinancialYear, defaultDateInYear, formatDate, formatRupees } from '../../../shell/format';
import { DateInput, Field, useFieldErrors } from '../../../shell/forms';
import { InvoiceEntryForm, type InvoiceEntryFormHandle } from '../invoice/InvoiceEntryForm';
import { itemGstRate, newInvoiceForm, type InvoiceField } from '../invoice/invoiceForm';
import { useInvoiceEntrySession, type EditedVoucher } from '../invoice/useInvoiceEntrySession';
import { useInvoiceFormState } from '../invoice/useInvoiceFormState';
import { LoadMore } from '../../../shell/LoadMore';
import { VoucherListFilters, useVoucherListFilter } from '../kit/VoucherListFilters';
import { InvoiceFormFrame, InvoiceListPage, NothingToEnter, useViewedDocument } from '../invoice/InvoiceListPage';
import { useInvoiceMasters } from '../invoice/useInvoiceMasters';
import { printCenterEntry } from '../../print/printCenterEntry';
import type { ScreenEntry } from '../../../shell/navigation/screenRegistry';
import { useFlashMessage } from '../kit/hooks';
import { emptyFreight, invoiceTotalsPreview, isInterState } from '../kit/linePreview';
import { OriginalInvoicePicker } from './OriginalInvoicePicker';
import { buildNoteInput, noteFieldErrors, noteTotals, isNoteDirty, noteFormFromVoucher, noteWording, type NoteType } from './note';

export function NoteScreen({ type, onNavigate, startOnList }: { type: NoteType; onNavigate?: (entry: ScreenEntry) => void; startOnList?: boolean }) {
  const { labels } = noteWording[type];
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const companyState = activeCompany?.state ?? '';
  const year = currentFinancialYear(financialYears);
  const fresh = (date: string) => newInvoiceForm({ date, companyState, numberingMode: 'AUTO' });

  const { form, setForm, change, setLineItem } = useInvoiceFormState(() => fresh(defaultDateInYear(year)), year, companyState);
  const [pageError, setPageError] = useState<string | null>(null);
  const [flash, setFlash] = useFlashMessage();
  const formRef = useRef<InvoiceEntryFormHandle>(null);
  const fieldErrors = useFieldErrors<InvoiceField>();
  const session = useInvoiceEntrySession<EditedVoucher>({
    resetForm: () => setForm((f) => fresh(f.date)),
    isDirty: (editing) => isNoteDirty(form, companyState, editing !== null),
    startOnList,
  });
  const { formOpen, editing, setError, closeForm } = session;
  const view = useViewedDocument(companyId ? (id) => commandApi.getNote(companyId, id) : null, setPageError);

  const masters = useInvoiceMasters(companyId, labels.partyType, false, setPageError);
  const { parties, items } = masters;
  const listFilter = useVoucherListFilter();
  const list = usePagedList(
    companyId && !formOpen ? (page) => commandApi.listNotesPage(companyId, type, listFilter.filter, page) : null,
    [companyId, formOpen, type, listFilter.key],
    { onError: setPageError },
  );
  const notes = list.rows;

  const customerName = parties.find((p) => p.id === form.partyId)?.name ?? null;

  const itemOf = useMemo(() => new Map(items.map((i) => [i.id, i])), [items]);
  const preview = noteTotals(type, invoiceTotalsPreview(form.lines, (id) => itemGstRate(itemOf.get(id)), emptyFreight, isInterState(companyState, form.placeOfSupply)));

  const chooseParty = (id: string) => {
    const party = masters.partiesNow.current.find((p) => p.id === id);
    change({ partyId: id, placeOfSupply: party?.state || companyState, placeSelectShown: false });
  };

  const accept = async () => {
    if (!companyId || !year) return;
    setError(null);
    if (fieldErrors.show(noteFieldErrors(form, labels.party))) return;
    await session.runSave(async () => {
      const input = buildNoteInput(type, form, editing?.financialYearId ?? year.id);
      const credit = type === 'CREDIT_NOTE';
      if (editing) {
        const saved = credit
          ? await commandApi.updateCreditNote(companyId, editing.id, input as NewCreditNoteInput)
          : await commandApi.updateDebitNote(companyId, editing.id, input as NewDebitNoteInput);
        setFlash(`${labels.title} ${saved.voucher_number} updated`);
        closeForm();
      } else {
        const saved = credit ? await commandApi.createCreditNote(companyId, input as NewCreditNoteInput) : await commandApi.createDebitNote(companyId, input as NewDebitNoteInput);
        setFlash(`${labels.title} ${saved.voucher_number} saved`);
        setForm((f) => fresh(f.date));
        formRef.current?.focus('party');
      }
    });
  };

  const openEdit = async (id: string) => {
    if (!companyId) return;
    try {
      const voucher = await commandApi.getNote(companyId, id);
      const next = noteFormFromVoucher(type, voucher, companyState, form.date);
      await masters.ensure(next);
      setForm(next);
      fieldErrors.clear();
      session.openEdit({ id: voucher.id, number: voucher.voucher_number, financialYearId: voucher.financial_year_id });
      view.setViewed(null);
    } catch (e) {
      setPageError(String(e));
    }
  };

  if (!activeCompany || !companyId || !year) return <NothingToEnter title={labels.title} hasCompany={companyId !== null} />;

  if (formOpen) {
    return (
      <InvoiceFormFrame flash={flash} message={`This ${labels.title.toLowerCase()} has unsaved changes.`} {...session.frameProps}>
        <InvoiceEntryForm
          ref={formRef}
          labels={labels}
          companyId={companyId}
          year={year}
          form={form}
          onChange={change}
          parties={masters.partyMaster}
          onPartyCreated={masters.addParty}
          onPartyChosen={chooseParty}
          items={masters.itemMaster}
          onItemCreated={masters.addItem}
          onItemChosen={setLineItem}
          ledgers={masters.ledgerMaster}
          preview={preview}
          previewNumber={null}
          fieldErrors={fieldErrors}
          headerExtra={
            <>
              {type === 'CREDIT_NOTE' && (
                <Field label="Original Invoice">
                  <OriginalInvoicePicker
                    companyId={companyId}
                    customerName={form.partyId === '' ? null : customerName}
                    reference={form.reference}
                    onChoose={(inv) => change({ reference: inv.voucher_number, details: { ...form.details, reference_date: inv.voucher_date } })}
                    onError={setPageError}
                  />
                </Field>
              )}
              <Field label="Original Invoice Date">
                <DateInput value={form.details.reference_date} onChange={(d) => change({ details: { ...form.details, reference_date: d } })} />
              </Field>
            </>
          }
          onPost={() => void accept()}
          {...session.formProps}
        />
      </InvoiceFormFrame>
    );
  }

  return (
    <InvoiceListPage
      heading={`Transactions › ${labels.title}`}
      newLabel={`+ New ${labels.title}`}
      onNew={() => {
        fieldErrors.clear();
        session.openNew();
      }}
      ownKey={labels.ownKey}
      flash={flash}
      view={view}
      pageError={pageError}
      columns={['Voucher No', 'Date', 'Amount']}
      cells={(note) => [note.voucher_number, formatDate(note.voucher_date), formatRupees(note.total_paise)]}
      rows={notes}
      loading={masters.loading || list.loading}
      emptyText={`No ${labels.title.toLowerCase()}s yet.`}
      filters={<VoucherListFilters value={listFilter.value} onChange={listFilter.setValue} />}
      filtered={listFilter.active}
      more={<LoadMore list={list} />}
      voucherType={type}
      onEdit={(id) => void openEdit(id)}
      onPrint={onNavigate && ((voucherId) => onNavigate(printCenterEntry({ voucherId, documentType: type }, type === 'CREDIT_NOTE' ? 'credit-notes' : 'debit-notes')))}
      onDeleted={() => void list.reload()}
      onError={setPageError}
    />
  );
}
