// Stands in front of everything when the core found a problem at start. A
// master-database problem shows at once; a company-database problem only after
// the user has passed set-up, login or unlock. While a problem stands the
// application stays out of reach until the next start.
import type { ReactNode } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { StartupRecovery } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import { gatePages } from './gatePages';
import { SetupGate } from './SetupGate';
import { WaitingPage } from './WaitingPage';

export const unreadableStartup: StartupRecovery = {
  category: 'MASTER_DB_FAILURE',
  company_name: null,
  message: 'The master database could not be opened safely.',
  audit_available: false,
};

export function StartupRecoveryGate({ children }: { children: ReactNode }) {
  // Asked once when the page starts; an unreadable answer is a master problem.
  const check = useCommand(
    () => commandApi.getStartupRecovery().then(
      (issue) => ({ issue }),
      () => ({ issue: unreadableStartup }),
    ),
    [],
  );

  if (check.data === undefined) return <WaitingPage text="Checking application data..." />;
  const { issue } = check.data;
  if (!issue) return <>{children}</>;
  const { Recovery } = gatePages();
  if (issue.category === 'MASTER_DB_FAILURE') return <Recovery issue={issue} />;
  return (
    <SetupGate>
      <Recovery issue={issue} />
    </SetupGate>
  );
}
