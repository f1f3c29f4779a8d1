// What the reports screen keeps for itself: the tab, the dates and the
// ledger, item, godown and batch chosen, the paper of the ledger statement,
// and the tab a drill-down came from. The from date follows the financial
// year until the user changes it; each such change asks for a new run.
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

export function useReportsState({ initialTab, initialLedgerId, initialItemId }: ReportsOpening, yearStart: string, today: string) {
  const [tab, setTab] = useState<ReportTabId>(isReportTab(initialTab) ? initialTab : 'daybook');
  const [choices, setChoices] = useState<ReportChoices>(() => ({
    from: yearStart,
    to: today,
    ledgerId: initialLedgerId ?? '',
    itemId: initialItemId ?? '',
    godownId: '',
    batchId: '',
  }));
  const [paper, setPaper] = useState<'portrait' | 'landscape'>('portrait');
  const [returnTab, setReturnTab] = useState<ReportTabId | null>(null);

  // The from date follows the financial year until the user changes it.
  const choicesNow = useRef(choices);
  choicesNow.current = choices;
  const fromTouched = useRef(false);
  const [yearRun, setYearRun] = useState(0);
  useEffect(() => {
    if (fromTouched.current || choicesNow.current.from === yearStart) return;
    setChoices((c) => ({ ...c, from: yearStart }));
    setYearRun((n) => n + 1);
  }, [yearStart]);

  const setChoice = (patch: Partial<ReportChoices>) => {
    if (patch.from !== undefined) fromTouched.current = true;
    setChoices((c) => ({ ...c, ...patch }));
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

  return { tab, switchTab: setTab, choices, setChoices, setChoice, paper, setPaper, returnTab, yearRun, goBack, openLedger, openItem };
}

export type ReportsState = ReturnType<typeof useReportsState>;
