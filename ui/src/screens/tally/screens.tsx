// The Tally data exchange screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { TallyExportRange } from './TallyExportRange';
import { TallyImport } from './TallyImport';

export const tallyScreens: ScreenTable = {
  'tally-import': { render: () => <TallyImport /> },
  'data-exchange': { render: () => <TallyExportRange /> },
};
