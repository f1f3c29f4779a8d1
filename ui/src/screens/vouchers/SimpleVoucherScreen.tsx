// Receipts, payments, contras and journals: one screen for the four types,
// with the entry form (a new voucher, or a posted one being edited) and the
// type's list with view, edit and delete.
//
// A receipt or payment may be set against the party's open bills; what is
// left over is recorded on account. Editing one lists the bills the voucher
// itself settled too (with what it set against them), even those it settled
// in full, so that saving the edit untouched keeps its settlements.
//
// The screen puts together the form's state (useSimpleVoucherFormState), the
// life of the entry (useInvoiceEntrySession, shared with the invoice
// screens), the masters (useSimpleVoucherMasters), the form and the list;
// the checks and the save are here.
import { useCallback, useEffect, useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { NewSimpleVoucherInput, VoucherSummary } from '../../api/records';
import { usePagedList } from '../../api/usePagedList';
import { LoadMore } from '../../shell/LoadMore';
import { VoucherListFilters, useVoucherListFilter } from './kit/VoucherListFilters';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { currentFinancialYear } from '../../shell/format';
import { useFieldErrors } from '../../shell/forms';
import type { ScreenEntry } from '../../shell/navigation/screenRegistry';
import { printCenterEntry } from '../print/printCenterEntry';
import { simpleVoucherSource } from './dataSource';
import { InvoiceFormFrame, NothingToEnter, useViewedDocument } from './invoice/InvoiceListPage';
import { useInvoiceEntrySession, type EditedVoucher } from './invoice/useInvoiceEntrySession';
import { useFlashMessage, useIdempotencyKey } from './kit/hooks';
import { SimpleVoucherEntryForm, type SimpleVoucherEntryFormHandle } from './SimpleVoucherEntryForm';
import { SimpleVoucherList } from './SimpleVoucherList';
import { buildSimpleVoucher, cashBelowZeroWarning, cashGroupName, cashOutflows, isEntered, partySide, simpleVoucherTypes, type SimpleField, type SimpleVoucherType } from './simpleVoucher';
import { UnsavedChangesDialog } from '../../shell/keys/UnsavedChangesDialog';
import { useOpenBills } from './useOpenBills';
import { useSimpleVoucherFormState } from './useSimpleVoucherFormState';
import { useSimpleVoucherMasters } from './useSimpleVoucherMasters';
import { useVoucherDataSource } from './useVoucherDataSource';

export function SimpleVoucherScreen({ voucherType, onNavigate, startOnList }: { voucherType: SimpleVoucherType; onNavigate?: (entry: ScreenEntry) => void; startOnList?: boolean }) {
  const { title } = simpleVoucherTypes[voucherType];
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const year = currentFinancialYear(financialYears);

  const state = useSimpleVoucherFormState(voucherType);
  const { form, setForm } = state;
  const [pageError, setPageError] = useState<string | null>(null);
  const [saved, setSaved] = useFlashMessage();
  const idempotency = useIdempotencyKey();
  const formRef = useRef<SimpleVoucherEntryFormHandle>(null);
  const fieldErrors = useFieldErrors<SimpleField>();
  const entered = isEntered(form, voucherType);
  const session = useInvoiceEntrySession<EditedVoucher>({ resetForm: state.reset, isDirty: () => entered, startOnList });
  const { formOpen, editing, setError, closeForm } = session;
  const view = useViewedDocument(companyId ? (id) => commandApi.getSimpleVoucher(companyId, id) : null, setPageError);

  // New vouchers, the ledgers, the list and the open bills go through the
  // data source of this voucher type (the team server's takes receipts only).
  const dataSource = useVoucherDataSource(companyId);
  const getSource = dataSource.get;
  const typedSource = useCallback(() => getSource().then((s) => simpleVoucherSource(s, voucherType)), [getSource, voucherType]);
  const masters = useSimpleVoucherMasters(companyId, voucherType, setPageError, typedSource);
  // A company this workstation cannot work on shows why, not an empty form
  // in the full window.
  useEffect(() => {
    if (dataSource.unreachable) closeForm();
  }, [dataSource.unreachable]);
  const listFilter = useVoucherListFilter();
  const list = usePagedList(
    companyId && !formOpen
      ? async (page) => {
          const source = await typedSource();
          if (source.mode === 'LOCAL') return commandApi.listSimpleVouchersPage(companyId, voucherType, listFilter.filter, page);
          return { rows: await source.listSimple(companyId, voucherType), next_cursor: null };
        }
      : null,
    [companyId, voucherType, formOpen, listFilter.key, typedSource],
    { onError: setPageError },
  );
  const vouchers: VoucherSummary[] = list.rows;

  const side = partySide(voucherType);
  const partyId = side === 'DR' ? form.debitLedgerId : side === 'CR' ? form.creditLedgerId : '';
  const openBills = useOpenBills(companyId, side !== null && formOpen ? partyId : '', editing?.id ?? null, typedSource);
  // The edited voucher's own settlements fill their texts once they are read.
  useEffect(() => {
    setForm((f) => ({ ...f, allocations: openBills.ownTexts }));
  }, [openBills.ownTexts]);

  // A new voucher that would leave a cash ledger below zero asks first; the
  // balances are the local books', so a team client (whose books are the
  // server's) is not asked. A balance that cannot be read asks nothing.
  const [cashWarning, setCashWarning] = useState<string | null>(null);
  const readCashWarning = async (input: NewSimpleVoucherInput): Promise<string | null> => {
    if (!companyId) return null;
    const source = await typedSource().catch(() => null);
    if (source?.mode !== 'LOCAL') return null;
    const cash = new Map(masters.cashBank.records.filter((l) => l.group_name === cashGroupName).map((l) => [l.id, l.name]));
    const outflows = cashOutflows(input.entries, (id) => cash.has(id));
    if (outflows.length === 0) return null;
    const balances = new Map<string, number>();
    await Promise.all(
      outflows.map(([id]) =>
        commandApi.getLedgerReport(companyId, id, input.voucher_date, input.voucher_date).then(
          (statement) => balances.set(id, statement.closing_balance_paise),
          () => undefined,
        ),
      ),
    );
    return cashBelowZeroWarning(outflows, balances, (id) => cash.get(id) ?? id, input.voucher_date);
  };

  const save = async (cashAsked = false) => {
    // While the warning is up only its own "Post Anyway" saves.
    if (session.formProps.saving || (cashWarning !== null && !cashAsked) || !companyId || !year) return;
    setError(null);
    const built = buildSimpleVoucher(form, voucherType, editing?.financialYearId ?? year.id, openBills.bills.map((b) => b.bill_id));
    fieldErrors.show(built.ok ? {} : built.fields);
    if (!built.ok) {
      setError(built.error);
      return;
    }
    if (!editing && !cashAsked) {
      const warning = await readCashWarning(built.input);
      if (warning !== null) {
        setCashWarning(warning);
        return;
      }
    }
    await session.runSave(async () => {
      if (editing) {
        const voucher = await commandApi.updateSimpleVoucher(companyId, editing.id, built.input);
        setSaved(`${title} ${voucher.voucher_number} updated`);
        closeForm();
      } else {
        const source = await typedSource();
        const voucher = await source.postReceipt(companyId, built.input, idempotency.keyFor(built.input));
        idempotency.renew();
        setSaved(`${title} ${voucher.voucher_number} saved`);
        session.startNew();
        formRef.current?.focusFirst();
      }
    });
  };

  const openEdit = async (id: string) => {
    if (!companyId) return;
    try {
      const v = await commandApi.getSimpleVoucher(companyId, id);
      await masters.ensure(v);
      state.load(v);
      fieldErrors.clear();
      session.openEdit({ id: v.id, number: v.voucher_number, financialYearId: v.financial_year_id });
      view.setViewed(null);
    } catch (e) {
      setPageError(String(e));
    }
  };

  if (!activeCompany || !companyId || !year || dataSource.unreachable)
    return <NothingToEnter title={title} hasCompany={companyId !== null} reason={dataSource.unreachable} />;

  if (formOpen) {
    return (
      <InvoiceFormFrame flash={saved} message={`This ${title.toLowerCase()} voucher has unsaved changes.`} {...session.frameProps}>
        <SimpleVoucherEntryForm
          ref={formRef}
          voucherType={voucherType}
          companyId={companyId}
          year={year}
          state={state}
          ledgers={masters.ledgers}
          cashBank={masters.cashBank}
          centres={masters.centres}
          ledgersLoaded={masters.loaded}
          onBankCreated={masters.addBank}
          openBills={openBills}
          fieldErrors={fieldErrors}
          onPost={() => void save()}
          {...session.formProps}
          keysPaused={session.formProps.keysPaused || cashWarning !== null}
        />
        <UnsavedChangesDialog
          open={cashWarning !== null}
          canSaveDraft={false}
          title="Cash would go below zero"
          message={cashWarning ?? ''}
          stayLabel="Go Back"
          discardLabel="Post Anyway"
          onStay={() => {
            setCashWarning(null);
            formRef.current?.focusFirst();
          }}
          onSaveDraftAndSwitch={() => undefined}
          onDiscardAndSwitch={() => {
            setCashWarning(null);
            void save(true);
          }}
        />
        {dataSource.dialog}
      </InvoiceFormFrame>
    );
  }

  return (
    <>
      <SimpleVoucherList
        title={title}
        voucherType={voucherType}
        vouchers={vouchers}
        loading={masters.loading}
        filters={<VoucherListFilters value={listFilter.value} onChange={listFilter.setValue} />}
        filtered={listFilter.active}
        more={<LoadMore list={list} />}
        flash={saved}
        pageError={pageError}
        view={view}
        onNew={() => {
          fieldErrors.clear();
          session.openNew();
        }}
        onEdit={(id) => void openEdit(id)}
        onDeleted={() => void list.reload()}
        onError={setPageError}
        onPrint={onNavigate && ((voucherId) => onNavigate(printCenterEntry({ voucherId, documentType: voucherType }, voucherType.toLowerCase())))}
      />
      {dataSource.dialog}
    </>
  );
}
