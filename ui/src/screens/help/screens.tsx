// The Help screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { AboutScreen } from './AboutScreen';
import { HelpSupportScreen } from './HelpSupportScreen';

export const helpScreens: ScreenTable = {
  'help-support': { render: () => <HelpSupportScreen /> },
  about: { render: () => <AboutScreen /> },
};
