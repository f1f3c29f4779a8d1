// The shell's own screens.
import type { ScreenTable } from '../screens/screenTable';
import { AllTools } from './AllTools';

export const shellScreens: ScreenTable = {
  'all-tools': { render: ({ onNavigate }) => <AllTools onNavigate={onNavigate} /> },
};
