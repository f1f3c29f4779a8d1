// The home screen: the period's six summary cards, the receivables and
// payables ageing, the trends, the GST and profit cards, low stock, the
// Action Center and the recent vouchers. It only reads.
//
// The screen puts together the period (useDashboardPeriod), the calls for it
// (useDashboardData) and the view (DashboardView).
import { useAppData } from '../../shell/contexts/AppDataContext';
import { usePermissions } from '../../shell/contexts/PermissionsContext';
import { mayDo } from '../../shell/navigation/visibility';
import type { ScreenEntry } from '../../shell/navigation/screenRegistry';
import { DashboardView } from './DashboardView';
import { useDashboardData } from './useDashboardData';
import { useDashboardPeriod } from './useDashboardPeriod';
import './dashboard.css';

export interface DashboardProps {
  onNavigate: (entry: ScreenEntry) => void;
}

export function Dashboard({ onNavigate }: DashboardProps) {
  const { activeCompany, accessibleCompanies, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const period = useDashboardPeriod(financialYears);
  const permissions = usePermissions();
  const mayRead = (module: string) => mayDo(permissions, module, 'VIEW');
  const data = useDashboardData(companyId, period.from, period.to, period.today, mayRead);

  if (!activeCompany) {
    return (
      <div className="screen dashboard">
        <h1>Dashboard</h1>
        <p className="muted">
          {accessibleCompanies.length === 0
            ? 'No company access assigned. Ask an Owner/Admin to grant you access to a company.'
            : 'No company selected yet — pick one from the company selector, or create one under Settings › Company Profile.'}
        </p>
      </div>
    );
  }

  return <DashboardView period={period} data={data} mayRead={mayRead} noYears={financialYears.length === 0} onNavigate={onNavigate} />;
}
