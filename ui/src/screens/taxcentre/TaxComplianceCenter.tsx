// The tax compliance centre: the company's return workings from preparation
// to a filing recorded by hand, the income-tax adjustments, the TDS/TCS
// challans and the working file for the tax professional, one tab at a time.
//
// Nothing here files a return. The core decides every rule and checks every
// permission again; the screen only hides the controls a role may not use.
import { useCallback, useEffect, useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { TaxFilingWork, TaxProfile, TaxReturnRegistryEntry } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { usePermissions } from '../../shell/contexts/PermissionsContext';
import { currentFinancialYear } from '../../shell/format';
import { ErrorLine } from '../../shell/forms';
import type { ScreenEntry } from '../../shell/navigation/screenRegistry';
import { FilingHistoryTable } from './FilingHistoryTable';
import { GstTab } from './GstTab';
import { IncomeTaxTab } from './IncomeTaxTab';
import { assessmentYearLabel, financialYearLabel, type TaxCentreProps } from './taxCentre';
import { TaxProfileForm } from './TaxProfileForm';
import { TaxWorkingExportCard } from './TaxWorkingExportCard';
import { TdsTab } from './TdsTab';
import './taxCentre.css';

export const taxCenterTabs = ['GST', 'Income Tax', 'TDS / TCS', 'Filing History', 'Tax Profile', 'CA / Tax Professional Export'] as const;
type TaxCenterTab = (typeof taxCenterTabs)[number];

export function TaxComplianceCenter({ onNavigate }: { onNavigate: (entry: ScreenEntry) => void }) {
  const { activeCompany, financialYears } = useAppData();
  const { can } = usePermissions();
  const companyId = activeCompany?.id ?? null;
  const year = currentFinancialYear(financialYears);
  const [tab, setTab] = useState<TaxCenterTab>('GST');
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [profile, setProfile] = useState<TaxProfile | null>(null);
  const [registry, setRegistry] = useState<TaxReturnRegistryEntry[]>([]);
  const [workings, setWorkings] = useState<TaxFilingWork[]>([]);

  // The three lists load together; each applies on its own, so a profile
  // that cannot be read leaves its tab empty and the others still show. An
  // answer for a company no longer open is dropped.
  const latest = useRef(0);
  const load = useCallback(async () => {
    const mine = ++latest.current;
    if (!companyId) return;
    const [p, r, w] = await Promise.allSettled([
      commandApi.getTaxProfile(companyId),
      commandApi.listTaxReturnRegistry(),
      commandApi.listTaxFilingWork(companyId),
    ]);
    if (mine !== latest.current) return;
    const failure = [p, r, w].find((x) => x.status === 'rejected');
    setError(failure ? String(failure.reason) : null);
    if (p.status === 'fulfilled') setProfile(p.value);
    if (r.status === 'fulfilled') setRegistry(r.value);
    if (w.status === 'fulfilled') setWorkings(w.value);
  }, [companyId]);

  useEffect(() => {
    setProfile(null);
    setWorkings([]);
    void load();
  }, [load]);

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Tax &amp; Compliance</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const shared: TaxCentreProps = {
    companyId,
    companyName: activeCompany.name,
    year,
    fyLabel: financialYearLabel(year),
    ayLabel: assessmentYearLabel(year),
    registry,
    workings,
    can,
    onPrepared: (work) => setWorkings((list) => [work, ...list]),
    onNotice: setNotice,
    onNavigate,
  };

  return (
    <div className="screen tax-centre">
      <h1>Tax &amp; Compliance Center</h1>
      <p className="tax-centre-note">
        Books remain the source of truth. KORVA prepares and exports GST/tax return working data for offline validation — it does not submit any
        return to GSTN/ERI/TDS-CPC. Validate exported data using the official GST Offline Tool/Portal before filing.
      </p>
      <ErrorLine error={error} />
      {notice && <p className="notice">{notice}</p>}
      <div className="tax-centre-tabs" role="tablist" aria-label="Tax & Compliance Center">
        {taxCenterTabs.map((name) => (
          <button key={name} type="button" role="tab" aria-selected={tab === name} className={tab === name ? 'nav-item active' : 'nav-item'} onClick={() => setTab(name)}>
            {name}
          </button>
        ))}
      </div>
      {/* Keyed by company: no card keeps a result of the company before. */}
      <div key={companyId} role="tabpanel" aria-label={tab}>
        {tab === 'GST' && <GstTab {...shared} />}
        {tab === 'Income Tax' && <IncomeTaxTab {...shared} />}
        {tab === 'TDS / TCS' && <TdsTab {...shared} />}
        {tab === 'Filing History' && <FilingHistoryTable {...shared} onChanged={load} />}
        {tab === 'Tax Profile' && profile && (
          <TaxProfileForm
            profile={profile}
            editable={can('TAX_SETTINGS', 'EDIT')}
            onSaved={(saved) => {
              setProfile(saved);
              setNotice('Tax profile saved.');
            }}
          />
        )}
        {tab === 'CA / Tax Professional Export' && <TaxWorkingExportCard {...shared} />}
      </div>
    </div>
  );
}
