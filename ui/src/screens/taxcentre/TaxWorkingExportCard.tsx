// The "CA / Tax Professional Export" tab: one JSON file with the year's
// reconciliation, income-tax working, challans and every prepared working,
// downloaded for the company's tax professional.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { downloadBase64File, textToBase64 } from '../../api/fileTransfer';
import { ErrorLine } from '../../shell/forms';
import { exportFileName, exportText, gstPair, quarters, type TaxCentreProps } from './taxCentre';

export function TaxWorkingExportCard({ companyId, companyName, year, fyLabel, ayLabel, workings }: TaxCentreProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const exportWorking = async () => {
    if (!year) return;
    setBusy(true);
    setError(null);
    try {
      const { gstr1, gstr3b } = gstPair(workings);
      const [adjustments, working, challans] = await Promise.all([
        commandApi.listIncomeTaxAdjustments(companyId, fyLabel, ayLabel),
        commandApi.getTaxableIncomeWorking(companyId, fyLabel, ayLabel, year.start_date, year.end_date),
        Promise.all(quarters.flatMap((q) => ['TDS', 'TCS'].map((type) => commandApi.listTaxChallans(companyId, fyLabel, q, type)))),
      ]);
      // Compared over the GSTR-1 working's own window, as on the GST tab.
      const reconciliation =
        gstr1 && gstr3b ? await commandApi.reconcileGstr1Gstr3b(companyId, gstr1.id, gstr3b.id, gstr1.source_from, gstr1.source_to) : null;
      const text = exportText({ company: companyName, createdAt: new Date(), reconciliation, adjustments, working, challans, workings });
      downloadBase64File(exportFileName(companyName), textToBase64(text), 'application/json');
    } catch (e) {
      // A failed call, or a stored summary that cannot be read, makes no file.
      setError(`Export failed: ${String(e)}`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="card">
      <h2>CA / Tax Professional Export</h2>
      <p className="muted">
        This KORVA TAX WORKING EXPORT includes available GST reconciliation, income-tax adjustments/working and TDS/TCS challans. It is not a
        statutory upload package.
      </p>
      <div className="actions">
        <button type="button" className="primary" disabled={busy || workings.length === 0} onClick={() => void exportWorking()}>
          {busy ? 'Preparing...' : 'Export Working JSON'}
        </button>
      </div>
      <ErrorLine error={error} />
    </section>
  );
}
