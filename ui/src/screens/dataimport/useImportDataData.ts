// What the bulk import asks of the core: the template, the preview of the
// file (its columns, sample rows and suggested mapping), the validation
// (nothing kept) and the import, and the company's import history. One
// action runs at a time; its error shows on the error line and the step is
// kept. Another company starts the steps over.
import { useEffect, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { downloadTextFile } from '../../api/fileTransfer';
import type { DataImportPreview, DataImportResult } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import { useAction } from '../../shared/useAction';
import { noCsv, templateFileName } from './importLogic';
import type { ImportDataState } from './useImportDataState';

export function useImportDataData(companyId: string | null, state: ImportDataState) {
  const { importType, policy, mapping, csv, setStep } = state;
  const { error, setError, busy, run: act } = useAction();
  const [preview, setPreview] = useState<DataImportPreview | null>(null);
  const [result, setResult] = useState<{ value: DataImportResult; validation: boolean } | null>(null);
  const history = useCommand(companyId ? () => commandApi.listImportHistory(companyId) : null, [companyId], { onError: setError });

  // Another company starts the steps over; its own history loads above.
  useEffect(() => {
    setStep('select');
    setPreview(null);
    setResult(null);
  }, [companyId]);

  const downloadTemplate = () =>
    act(async () => {
      const text = await commandApi.getImportTemplate(importType);
      downloadTextFile(templateFileName(importType), text, 'text/csv;charset=utf-8;');
    });

  const toMapping = (text: string) =>
    act(async () => {
      if (!companyId) return;
      const shown = await commandApi.previewDataImport(companyId, importType, text);
      setPreview(shown);
      state.takeMapping(shown.suggested_mapping);
      setResult(null);
      setStep('mapping');
    });

  const validate = (text: string) =>
    act(async () => {
      if (!companyId) return;
      const value = await commandApi.validateDataImport(companyId, importType, text, { ...mapping }, policy);
      setResult({ value, validation: true });
      setStep('result');
    });

  const commit = (text: string) =>
    act(async () => {
      if (!companyId) return;
      const value = await commandApi.commitDataImport(companyId, importType, text, { ...mapping }, policy, csv.name || null);
      setResult({ value, validation: false });
      setStep('result');
      await history.reload();
    });

  const startOver = () => {
    setError(null);
    setStep('select');
    setPreview(null);
    setResult(null);
    state.setCsv(noCsv);
  };

  return { error, setError, preview, result, busy, batches: history.data ?? [], downloadTemplate, toMapping, validate, commit, startOver };
}
