// The Communications & Notifications screen, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { NotificationsScreen } from './NotificationsScreen';

export const notificationsScreens: ScreenTable = {
  notifications: { render: () => <NotificationsScreen /> },
};
