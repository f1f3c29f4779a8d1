// What the page shows once the user is signed in: the company selector and
// then the shell with every screen. It loads apart from the start-up pages,
// so the login and first-run forms wait only for their own small script; the
// page asks for this part as soon as the first form is drawn, so it is
// usually there before the user has signed in.
import { CompanySelector } from './screens/companies/CompanySelector';
import { AppShell } from './shell/AppShell';
import { AppDataProvider } from './shell/contexts/AppDataContext';
import { PermissionsProvider } from './shell/contexts/PermissionsContext';
import { VoucherEntryProvider, VoucherWorkspaceProvider } from './shell/contexts/VoucherContexts';
// The areas register their screens with the shell as this module loads.
import './screens/register';

// Whether a company was opened and the screen to open first. App holds them,
// so they outlive this part's unmounting on a lock or a logout and the shell
// reopens directly after an unlock.
export interface OpenedCompany {
  opened: boolean;
  initialItemId: string | null;
}

export function ApplicationPart({ state, onChange }: { state: OpenedCompany; onChange: (next: OpenedCompany) => void }) {
  const open = (itemId: string | null) => onChange({ opened: true, initialItemId: itemId });
  return (
    <AppDataProvider>
      {state.opened ? (
        <PermissionsProvider>
          <VoucherEntryProvider>
            <VoucherWorkspaceProvider>
              <AppShell initialItemId={state.initialItemId} onSwitchCompany={() => onChange({ ...state, opened: false })} />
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
  );
}
