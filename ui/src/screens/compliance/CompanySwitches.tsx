// The company's own e-Invoice and e-Way Bill switches. e-Way Bills are
// generated only while the company's switch is on. Each switch sends the
// opposite of the stored value with the stored threshold unchanged, then
// reloads the companies, so what is shown is always what is stored.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { ErrorLine } from '../../shell/forms';
import { TaxSwitch } from '../settings/sections/GstTaxSettings';

export function CompanySwitches({ canEdit }: { canEdit: boolean }) {
  const { activeCompany, refreshCompanies } = useAppData();
  const [error, setError] = useState<string | null>(null);
  if (!activeCompany) return null;
  const company = activeCompany;

  const flip = (call: () => Promise<unknown>) => async () => {
    setError(null);
    try {
      await call();
      await refreshCompanies();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    }
  };

  return (
    <section className="card compliance-switches" aria-label="Company switches">
      <h2>e-Invoice and e-Way Bill for this company</h2>
      <TaxSwitch
        label="e-Invoice"
        enabled={company.e_invoice_enabled}
        disabled={!canEdit}
        onToggle={flip(() => commandApi.setEinvoiceSettings(company.id, !company.e_invoice_enabled, company.e_invoice_min_turnover_paise ?? null))}
      />
      <TaxSwitch
        label="e-Way Bill"
        enabled={company.e_way_bill_enabled}
        disabled={!canEdit}
        onToggle={flip(() => commandApi.setEwayBillSettings(company.id, !company.e_way_bill_enabled, company.e_way_bill_min_value_paise ?? null))}
      />
      <ErrorLine error={error} />
    </section>
  );
}
