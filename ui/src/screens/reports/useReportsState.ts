// What the reports screen keeps for itself: the tab, the dates and the
// ledger, item, godown and batch chosen, the paper of the ledger statement,
// and the tab a drill-down came from. Until the user changes a date, the
// period follows the tab: the returns workings show the last complete return
// month, every other tab the financial year to date (the from date following
// the year); each such change asks for a new run.
import { useEffect, useRef, useState } from 'react';
import { isReportTab, type ReportTabId } from './reportTabs';

export interface ReportChoices {
  from: string;
  to: string;
  ledgerId: string;
  itemId: string;
  godownId: string;
  batchId: string;
}

export interface ReportsOpening {
  initialTab?: string;
  initialLedgerId?: string;
  initialItemId?: string;
}

// The tabs of a monthly return, which open on the last complete month.
const returnTabs: ReadonlySet<ReportTabId> = new Set(['gstr1', 'gstr3b']);

// The month before the one `today` falls in, first to last day.
export function lastReturnMonth(today: string): { from: string; to: string } {
  const [y, m] = today.split('-').map(Number);
  const year = m === 1 ? y - 1 : y;
  const month = m === 1 ? 12 : m - 1;
  const days = new Date(Date.UTC(year, month, 0)).getUTCDate();
  const mm = String(month).padStart(2, '0');
  return { from: `${year}-${mm}-01`, to: `${year}-${mm}-${String(days).padStart(2, '0')}` };
}

function defaultPeriod(tab: ReportTabId, yearStart: string, today: string): { from: string; to: string } {
  return returnTabs.has(tab) ? lastReturnMonth(today) : { from: yearStart, to: today };
}

export function useReportsState({ initialTab, initialLedgerId, initialItemId }: ReportsOpening, yearStart: string, today: string) {
  const [tab, setTab] = useState<ReportTabId>(isReportTab(initialTab) ? initialTab : 'daybook');
  const [choices, setChoices] = useState<ReportChoices>(() => ({
    ...defaultPeriod(tab, yearStart, today),
    ledgerId: initialLedgerId ?? '',
    itemId: initialItemId ?? '',
    godownId: '',
    batchId: '',
  }));
  const [paper, setPaper] = useState<'portrait' | 'landscape'>('portrait');
  const [returnTab, setReturnTab] = useState<ReportTabId | null>(null);

  // The from date follows the financial year until the user changes a date.
  const choicesNow = useRef(choices);
  choicesNow.current = choices;
  const tabNow = useRef(tab);
  tabNow.current = tab;
  const periodTouched = useRef(false);
  const [yearRun, setYearRun] = useState(0);
  useEffect(() => {
    if (periodTouched.current || returnTabs.has(tabNow.current) || choicesNow.current.from === yearStart) return;
    setChoices((c) => ({ ...c, from: yearStart }));
    setYearRun((n) => n + 1);
  }, [yearStart]);

  const setChoice = (patch: Partial<ReportChoices>) => {
    if (patch.from !== undefined || patch.to !== undefined) periodTouched.current = true;
    setChoices((c) => ({ ...c, ...patch }));
  };

  // A tab shown with the period untouched takes its own default period.
  const switchTab = (next: ReportTabId) => {
    if (!periodTouched.current) setChoices((c) => ({ ...c, ...defaultPeriod(next, yearStart, today) }));
    setTab(next);
  };

  // The drill-downs remember the tab they came from; going back returns to it.
  const goBack = () => {
    if (!returnTab) return;
    setTab(returnTab);
    setReturnTab(null);
  };
  const openLedger = (ledgerId: string) => {
    setReturnTab(tab);
    setChoices((c) => ({ ...c, ledgerId }));
    setTab('ledger');
  };
  const openItem = (itemId: string) => {
    setReturnTab(tab);
    setChoices((c) => ({ ...c, itemId, godownId: '', batchId: '' }));
    setTab('stock-movement');
  };

  return { tab, switchTab, choices, setChoices, setChoice, paper, setPaper, returnTab, yearRun, goBack, openLedger, openItem };
}

export type ReportsState = ReturnType<typeof useReportsState>;
