// The Tally data exchange screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { TallyExportRange } from './TallyExportRange';
import { TallyImport } from './TallyImport';
import { TallyScreen } from './TallyScreen';

export const tallyScreens: ScreenTable = {
  'tally-import': { render: () => <TallyImport /> },
  tally: { render: ({ onNavigate }) => <TallyScreen onNavigate={onNavigate} /> },
  'data-exchange': { render: () => <TallyExportRange /> },
};
