// The settings screens, by tab. The Settings Center starts afresh on every
// navigation, so a link to one of its categories opens that category.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { SettingsCenter } from './SettingsCenter';

export const settingsScreens: ScreenTable = {
  'settings-center': {
    fresh: true,
    render: ({ params, onNavigate }) => <SettingsCenter onNavigate={onNavigate} initialCategory={params.settingsCategory} />,
  },
};
