// The dashboard, the shell's home tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { Dashboard } from './Dashboard';

export const dashboardScreens: ScreenTable = {
  dashboard: { render: ({ onNavigate }) => <Dashboard onNavigate={onNavigate} /> },
};
