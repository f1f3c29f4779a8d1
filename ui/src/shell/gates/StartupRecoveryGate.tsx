// Stands in front of everything when the core found a problem at start. A
// master-database problem shows at once; a company-database problem only after
// the user has passed set-up, login or unlock. While a problem stands the
// application stays out of reach until the next start.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { StartupRecovery } from '../../api/records';
import { RecoveryScreen } from '../../screens/backup/RecoveryScreen';
import { SetupGate } from './SetupGate';
import { WaitingPage } from './WaitingPage';

export const unreadableStartup: StartupRecovery = {
  category: 'MASTER_DB_FAILURE',
  company_name: null,
  message: 'The master database could not be opened safely.',
  audit_available: false,
};

type Check = { state: 'checking' } | { state: 'done'; issue: StartupRecovery | null };

export function StartupRecoveryGate({ children }: { children: ReactNode }) {
  const [check, setCheck] = useState<Check>({ state: 'checking' });
  const asked = useRef(false);

  useEffect(() => {
    // Asked once in the life of the page.
    if (asked.current) return;
    asked.current = true;
    commandApi.getStartupRecovery().then(
      (issue) => setCheck({ state: 'done', issue }),
      () => setCheck({ state: 'done', issue: unreadableStartup }),
    );
  }, []);

  if (check.state === 'checking') return <WaitingPage text="Checking application data..." />;
  const { issue } = check;
  if (!issue) return <>{children}</>;
  if (issue.category === 'MASTER_DB_FAILURE') return <RecoveryScreen issue={issue} />;
  return (
    <SetupGate>
      <RecoveryScreen issue={issue} />
    </SetupGate>
  );
}
