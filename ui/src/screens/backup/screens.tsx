// The backup screens, by tab.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { BackupRestore } from './BackupRestore';

export const backupScreens: ScreenTable = {
  backup: { render: () => <BackupRestore /> },
};
