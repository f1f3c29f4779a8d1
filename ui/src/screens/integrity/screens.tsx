// The Audit & Integrity and Company Transfer screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { AuditIntegrity } from './AuditIntegrity';
import { CompanyTransfer } from './CompanyTransfer';

export const integrityScreens: ScreenTable = {
  audit: { render: () => <AuditIntegrity /> },
  'company-transfer': { render: ({ onNavigate }) => <CompanyTransfer onNavigate={onNavigate} /> },
};
