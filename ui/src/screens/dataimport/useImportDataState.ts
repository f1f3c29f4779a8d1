// What the bulk import's user has chosen: the import type, the duplicate
// policy, the step on show, the CSV file and the mapping of fields to its
// columns.
import { useState } from 'react';
import { initialImportType, noCsv, setMapping, type ChosenCsv, type Mapping } from './importLogic';

export type ImportStep = 'select' | 'mapping' | 'result';

export function useImportDataState(initialType: string | undefined) {
  const [importType, setImportType] = useState(() => initialImportType(initialType));
  const [policy, setPolicy] = useState('SKIP_EXISTING');
  const [step, setStep] = useState<ImportStep>('select');
  const [csv, setCsv] = useState<ChosenCsv>(noCsv);
  const [mapping, setWorkingMapping] = useState<Mapping>({});

  return {
    importType,
    setImportType,
    policy,
    setPolicy,
    step,
    setStep,
    csv,
    setCsv,
    mapping,
    // The mapping the core suggests for a file just previewed.
    takeMapping: setWorkingMapping,
    mapField: (field: string, column: string) => setWorkingMapping((m) => setMapping(m, field, column)),
  };
}

export type ImportDataState = ReturnType<typeof useImportDataState>;
