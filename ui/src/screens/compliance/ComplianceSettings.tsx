// Settings › GST & Compliance: the company's own decision on e-Invoice and
// e-Way Bill applicability and automation, one tab at a time. The first tab
// holds the settings panel; the history tab lists the compliance jobs.
import { useState } from 'react';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { usePermissions } from '../../shell/contexts/PermissionsContext';
import { ApplicabilityPanel } from './ApplicabilityPanel';
import { CompanySwitches } from './CompanySwitches';
import { ComplianceHistory } from './ComplianceHistory';
import './compliance.css';

const TABS = ['Applicability & Automation', 'Compliance History'] as const;
type Tab = (typeof TABS)[number];

export const COMPLIANCE_NOTE =
  "e-Invoice/E-Way Bill applicability here is this company's OWN configurable decision — not a fixed rule baked into the software. Statutory thresholds change; review this periodically rather than relying on a default.";

export function ComplianceSettings() {
  const { activeCompany } = useAppData();
  const { can } = usePermissions();
  const [tab, setTab] = useState<Tab>('Applicability & Automation');

  if (!activeCompany) {
    return (
      <div className="screen">
        <h1>GST & Compliance</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  return (
    <div className="screen compliance-settings">
      <h1>Settings › GST & Compliance</h1>
      <p className="compliance-note">{COMPLIANCE_NOTE}</p>
      <div className="compliance-tabs" role="tablist" aria-label="GST & Compliance">
        {TABS.map((name) => (
          <button key={name} type="button" role="tab" aria-selected={tab === name} className={tab === name ? 'active' : undefined} onClick={() => setTab(name)}>
            {name}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={tab}>
        {tab === 'Applicability & Automation' && (
          <>
            <CompanySwitches canEdit={can('COMPLIANCE_SETTINGS', 'EDIT')} />
            <ApplicabilityPanel key={activeCompany.id} companyId={activeCompany.id} canEdit={can('COMPLIANCE_SETTINGS', 'EDIT')} />
          </>
        )}
        {tab === 'Compliance History' && <ComplianceHistory key={activeCompany.id} companyId={activeCompany.id} canGenerate={can('EINVOICE', 'CREATE')} />}
      </div>
    </div>
  );
}
