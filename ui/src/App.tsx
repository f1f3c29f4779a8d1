// The whole page: the session and the start-up check are asked for at once;
// then the recovery gate, the set-up gate (first run, login, unlock), the
// company selector and finally the shell. A lock, a logout or a company switch
// unmounts everything below the set-up gate; the two values held here outlive
// them, so the shell reopens directly after an unlock or a new login.
import { useState } from 'react';
import { CompanySelector } from './screens/companies/CompanySelector';
import { AppShell } from './shell/AppShell';
import { AppDataProvider } from './shell/contexts/AppDataContext';
import { PermissionsProvider } from './shell/contexts/PermissionsContext';
import { SessionProvider } from './shell/contexts/SessionContext';
import { VoucherEntryProvider, VoucherWorkspaceProvider } from './shell/contexts/VoucherContexts';
import { SetupGate } from './shell/gates/SetupGate';
import { StartupRecoveryGate } from './shell/gates/StartupRecoveryGate';
// The areas register their screens with the shell as this module loads.
import './screens/register';

export function App() {
  const [companyOpened, setCompanyOpened] = useState(false);
  const [initialItemId, setInitialItemId] = useState<string | null>(null);

  const open = (itemId: string | null) => {
    setInitialItemId(itemId);
    setCompanyOpened(true);
  };

  return (
    <SessionProvider>
      <StartupRecoveryGate>
        <SetupGate>
          <AppDataProvider>
            {companyOpened ? (
              <PermissionsProvider>
                <VoucherEntryProvider>
                  <VoucherWorkspaceProvider>
                    <AppShell initialItemId={initialItemId} onSwitchCompany={() => setCompanyOpened(false)} />
                  </VoucherWorkspaceProvider>
                </VoucherEntryProvider>
              </PermissionsProvider>
            ) : (
              <CompanySelector
                onOpened={() => open(null)}
                onCreateCompany={() => open('companies')}
                onImportCompany={() => open('company-transfer')}
              />
            )}
          </AppDataProvider>
        </SetupGate>
      </StartupRecoveryGate>
    </SessionProvider>
  );
}
