// The users' screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { UsersAccessScreen } from './access/UsersAccessScreen';

export const usersScreens: ScreenTable = {
  users: { render: () => <UsersAccessScreen /> },
};
