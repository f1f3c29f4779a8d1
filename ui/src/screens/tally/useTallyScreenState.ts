// What the Tally page holds of a full-company import while it is being set
// up and run: the stage, the master file and the optional transactions file
// with their previews, the new company's name, where the import goes, its
// progress and result, and which parts of the page are opened out. Cancel
// and "import again" start it afresh.
import { useState } from 'react';
import type { Company, FullTallyImportPreview, FullTallyImportResult } from '../../api/records';
import type { OpenTextFileResult } from '../../api/fileTransfer';
import type { ImportMode, TallyImportProgress } from './tallyExchange';

export type TallyStage = 'idle' | 'picked' | 'importing' | 'done';

export interface PickedFile {
  file: OpenTextFileResult;
  preview: FullTallyImportPreview;
}

export function useTallyScreenState(company: Company | null) {
  // Into the open company when there is one.
  const initialMode = (): ImportMode => (company ? 'current' : 'new');
  const [stage, setStage] = useState<TallyStage>('idle');
  const [master, setMaster] = useState<PickedFile | null>(null);
  const [transactions, setTransactions] = useState<PickedFile | null>(null);
  const [name, setName] = useState('');
  const [mode, setMode] = useState<ImportMode>(initialMode);
  const [progress, setProgress] = useState<TallyImportProgress | null>(null);
  const [result, setResult] = useState<FullTallyImportResult | null>(null);
  const [detailsShown, setDetailsShown] = useState(false);
  const [advancedShown, setAdvancedShown] = useState(false);

  const reset = () => {
    setStage('idle');
    setMaster(null);
    setTransactions(null);
    setName('');
    setResult(null);
    setProgress(null);
    setMode(initialMode());
    setDetailsShown(false);
  };

  // A master file picked: its company's name is offered for a new company,
  // and a result shown before goes.
  const pickMaster = (picked: PickedFile) => {
    setMaster(picked);
    setName(picked.preview.company_name ?? '');
    setStage('picked');
    setResult(null);
  };

  return {
    stage,
    setStage,
    master,
    pickMaster,
    transactions,
    setTransactions,
    name,
    setName,
    mode,
    setMode,
    progress,
    setProgress,
    result,
    setResult,
    detailsShown,
    toggleDetails: () => setDetailsShown((shown) => !shown),
    advancedShown,
    toggleAdvanced: () => setAdvancedShown((shown) => !shown),
    reset,
  };
}

export type TallyScreenState = ReturnType<typeof useTallyScreenState>;
