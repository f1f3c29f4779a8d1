// What the Tally page does with files and the core: picks and previews a
// Tally file (for the import, its transactions file or a stand-alone check),
// runs the full import with its progress, and exports the whole company as
// one file. One action runs at a time; its failure shows on the error line,
// and nothing of the page's state is set once the page was left.
import { useEffect, useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { openTextFileAs, saveTextFileAs } from '../../api/fileTransfer';
import type { Company } from '../../api/records';
import { useAction } from '../../shared/useAction';
import { todayIso } from '../../shell/format/dates';
import { runFullImport } from './fullImportRun';
import { chooseImport, failureText, fullExportFileName, fullExportOptions, TALLY_XML, WHOLE_COMPANY } from './tallyExchange';
import type { PickedFile, TallyScreenState } from './useTallyScreenState';

// The picker opens within the click; the preview follows. Null when cancelled.
function pickAndPreview(): Promise<PickedFile | null> {
  return openTextFileAs(TALLY_XML.filterName, TALLY_XML.extensions).then(async (file) =>
    file ? { file, preview: await commandApi.previewFullTallyImport(file.content) } : null,
  );
}

export function useTallyScreenData(company: Company | null, state: TallyScreenState, refreshCompanies: () => Promise<void>) {
  const open = useRef(true);
  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  const { busy, error, setError, run } = useAction({ errorText: failureText });
  const [exported, setExported] = useState<{ path: string; vouchers: number } | null>(null);
  const [checked, setChecked] = useState<PickedFile | null>(null);

  // The picker opens within the click: an action runs at once, up to its first wait.
  const chooseMaster = () =>
    void run(async () => {
      const picked = await pickAndPreview();
      if (!picked || !open.current) return;
      state.pickMaster(picked);
    });

  const chooseTransactions = () =>
    void run(async () => {
      const picked = await pickAndPreview();
      if (picked && open.current) state.setTransactions(picked);
    });

  const check = () =>
    void run(async () => {
      const picked = await pickAndPreview();
      if (picked && open.current) setChecked(picked);
    });

  const startImport = () => {
    const { stage, master, mode, transactions, name } = state;
    if (busy || stage === 'importing' || !master || (mode === 'current' && !company)) return;
    void run(() => {
      state.setStage('importing');
      state.setProgress(null);
      const call = chooseImport(mode, company?.id ?? null, master.file.content, transactions?.file.content ?? null, name);
      return runFullImport(call, {
        stillOpen: () => open.current,
        onProgress: state.setProgress,
        onDone: (done) => {
          state.setResult(done);
          state.setStage('done');
          void refreshCompanies();
        },
        onFailed: (text) => {
          setError(text);
          state.setStage('picked');
        },
        onEnd: () => state.setProgress(null),
      });
    });
  };

  const exportFull = () => {
    if (!company) return;
    const { id, name: companyName } = company;
    setExported(null);
    void run(async () => {
      const validation = await commandApi.validateTallyExport(id, WHOLE_COMPANY.fromDate, WHOLE_COMPANY.toDate);
      if (!validation.ready) {
        setError(`Export blocked: ${validation.errors.join('; ')}`);
        return;
      }
      const generated = await commandApi.generateTallyExport(id, WHOLE_COMPANY.fromDate, WHOLE_COMPANY.toDate, fullExportOptions());
      const outcome = await saveTextFileAs(fullExportFileName(companyName, todayIso()), TALLY_XML.filterName, TALLY_XML.extensions, generated.xml);
      if (!open.current) return;
      if (outcome.status === 'saved') setExported({ path: outcome.path, vouchers: generated.summary.vouchers_count });
      else if (outcome.status === 'error') setError(outcome.message);
    });
  };

  // A failure of a later step (switching company, opening a folder) shows on
  // the error line while the page is open.
  const showError = (text: string) => {
    if (open.current) setError(text);
  };

  return { busy, error, setError, showError, exported, checked, chooseMaster, chooseTransactions, check, startImport, exportFull };
}
