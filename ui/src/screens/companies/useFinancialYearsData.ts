// What the financial-years screen asks of the core: creating a year, the
// current-year switch, the year-end summary, closing and reopening (each
// waiting in the page for its confirmation), and the accounting lock date.
// The summary and the confirmation belong to the company they were asked
// for; another company shows neither.
import { useEffect, useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { FinancialYear, YearEndSummary } from '../../api/records';
import { listen } from '../../host/events';
import { useAction } from '../../shared/useAction';
import type { FinancialYearsState } from './useFinancialYearsState';

// What the closing's message box says.
export function closedMessage(warnings: readonly string[]): string {
  return warnings.length === 0 ? 'Financial year closed.' : ['Financial year closed with warnings:', ...warnings].join('\n');
}

type YearAction = 'close' | 'reopen';

export function useFinancialYearsData(companyId: string | null, refreshFinancialYears: () => Promise<void>, state: FinancialYearsState) {
  const { error, setError, run } = useAction();
  // The new-year form has its own error line.
  const form = useAction();

  const [summary, setSummary] = useState<{ companyId: string; data: YearEndSummary } | null>(null);
  const shownSummary = summary !== null && summary.companyId === companyId ? summary.data : null;

  // The close or reopen waiting for its confirmation, and the last outcome.
  const [pending, setPending] = useState<{ companyId: string; year: FinancialYear; action: YearAction } | null>(null);
  const shownPending = pending !== null && pending.companyId === companyId ? pending : null;
  // A warning keeps the notice's colour; a plain success does not.
  const [notice, setNotice] = useState<{ text: string; warning: boolean } | null>(null);

  const lock = useCommand(companyId ? () => commandApi.getAccountingLockDate(companyId) : null, [companyId], {
    onError: setError,
  });
  useEffect(() => {
    state.forgetLockEdit();
  }, [companyId]);
  useEffect(() => {
    state.takeStoredLockDate(lock.data ?? '');
  }, [lock.data]);

  // Runs one of the page's actions: its error replaces the page's error text.
  const act = (action: () => Promise<void>) => {
    setNotice(null);
    return run(action);
  };

  const create = async (event: FormEvent) => {
    event.preventDefault();
    if (!companyId) return;
    await form.run(async () => {
      await commandApi.createFinancialYear({ company_id: companyId, start_date: state.start, end_date: state.end, set_current: state.setCurrent });
      state.finishForm();
      await refreshFinancialYears();
    });
  };

  // No confirmation and no error text: the list shows what happened.
  const makeCurrent = async (year: FinancialYear) => {
    if (!companyId) return;
    try {
      await commandApi.setCurrentFinancialYear(companyId, year.id);
    } catch {
      // the list, reloaded, still shows the current year
    }
    await refreshFinancialYears();
  };

  const showSummary = (year: FinancialYear) =>
    act(async () => {
      if (!companyId) return;
      const data = await commandApi.getYearEndSummary(companyId, year.id);
      setSummary({ companyId, data });
    });

  const ask = (year: FinancialYear, action: YearAction) => {
    if (!companyId) return;
    setNotice(null);
    setPending({ companyId, year, action });
  };

  const close = (year: FinancialYear) =>
    act(async () => {
      if (!companyId) return;
      // A close that comes while the company file's whole check runs (after
      // a crash, on large books a minute or more) waits for it; the core
      // tells each second how long it has waited.
      const stop = await listen('company-file-check', (payload) => {
        const p = payload as { companyId: string; waitedSeconds: number; done: boolean };
        if (p.companyId === companyId && !p.done)
          setNotice({ text: `Checking the company file before closing (${p.waitedSeconds} s)...`, warning: true });
      }).catch(() => null);
      let result;
      try {
        result = await commandApi.closeFinancialYear(companyId, year.id);
      } catch (e) {
        setNotice(null);
        throw e;
      } finally {
        void stop?.().catch(() => {});
      }
      setSummary(null);
      await refreshFinancialYears();
      setNotice({ text: closedMessage(result.warnings), warning: result.warnings.length > 0 });
    });

  const reopen = (year: FinancialYear) =>
    act(async () => {
      if (!companyId) return;
      const result = await commandApi.reopenFinancialYear(companyId, year.id);
      await refreshFinancialYears();
      if (result.warning) setNotice({ text: result.warning, warning: true });
    });

  const confirm = () => {
    if (!shownPending) return;
    setPending(null);
    void (shownPending.action === 'close' ? close(shownPending.year) : reopen(shownPending.year));
  };

  const saveLockDate = () =>
    act(async () => {
      if (!companyId) return;
      await commandApi.setAccountingLockDate(companyId, state.lockDate === '' ? null : state.lockDate);
      state.setSaved(true);
    });

  return {
    error,
    notice,
    creating: form.busy,
    formError: form.error,
    shownSummary,
    hideSummary: () => setSummary(null),
    shownPending,
    cancelPending: () => setPending(null),
    create,
    makeCurrent,
    showSummary,
    ask,
    confirm,
    saveLockDate,
  };
}
